// The rank run as a job: every keyword of a run asked on every engine of it,
// over one or more routes (the machine's own connection and proxies), each
// route sending one request at a time per engine with a random pause between
// any two of its own requests. A route that the engine challenges rests, and
// the keyword in flight is asked again whole on another route; when every
// route rests the job waits and goes on by itself. The job never processes
// events itself: transfers and pauses are driven by the Qt event loop of the
// thread that made it, and what it learns goes into the RunModel and to a
// RunObserver as it comes.
#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "query/engine.h"
#include "query/run_model.h"
#include "text/text.h"
#include "web/http_client.h"

namespace qinghe {

class CookieJar;

// A way out to the engines: the direct connection or a proxy.
struct Route {
    Text proxy;    // the proxy URL with its password; empty for the direct connection
    Text display;  // what messages show: "直连" or the proxy without its password
};
// The direct connection, shown as "直连".
Route DirectRoute();

// Carries the job's requests; HttpTransport over HttpClient, a fake in tests.
class PageTransport {
public:
    using Done = std::function<void(HttpResult result)>;
    virtual ~PageTransport() = default;
    // done is called once from the event loop, never from inside Start.
    virtual std::uint64_t Start(HttpRequest request, Done done) = 0;
    virtual void Cancel(std::uint64_t id) = 0;
};

// The transport over HttpClient.
class HttpTransport : public PageTransport {
public:
    std::uint64_t Start(HttpRequest request, Done done) override;
    void Cancel(std::uint64_t id) override;

private:
    HttpClient m_client;
};

// The job's clock: a monotonic millisecond count for pacing and rests, the
// wall clock for what is recorded and said.
class JobClock {
public:
    virtual ~JobClock() = default;
    virtual std::int64_t MonotonicMs() = 0;
    virtual std::int64_t WallSeconds() = 0;
};
JobClock& SystemJobClock();

struct JobSettings {
    std::vector<Route> routes{DirectRoute()};
    // Per engine, "host:port" of a loopback stand-in (plain http); none: the engine's own host.
    std::map<EngineId, Text> hosts;
    int pauseMinMs = 500;  // the random pause between two requests of one route and engine
    int pauseMaxMs = 2000;
    // The first rest of a challenged route and engine, in seconds; none: 10 to
    // 20 minutes at random. Each further challenge doubles it, up to maxRestSeconds.
    std::optional<int> firstRestSeconds;
    int maxRestSeconds = 2 * 60 * 60;
    // How long the job waits while every route rests; none: as long as it takes.
    // Past it the rest of the run is left unchecked and the run ends blocked.
    std::optional<int> waitBlockedSeconds;
    // Stop a keyword's pages after the first one on which the site stands.
    bool firstOnly = false;
    int timeoutSeconds = 15;
    // Other routes a keyword is tried on after a network failure of its route.
    int networkRetries = 2;
    // Network failures in a row after which a route is set aside for the run.
    int failuresToSetAside = 3;
    // The engine behind an id; none: EngineFor. Tests give engines of their own.
    std::function<const SearchEngine&(EngineId)> engineFor;
};

// How far a run has come, for the status pane and the terminal.
struct JobProgress {
    int done = 0;   // keyword × engine results settled
    int total = 0;  // keyword × engine results the run asks
    int routesWorking = 0;
    int routesResting = 0;
    int routesSetAside = 0;
    // Every route rests: the job goes on by itself at this wall-clock time.
    std::optional<std::int64_t> resumesAt;
    int keywordsLeft = 0;
    std::int64_t secondsLeft = 0;  // estimated from the pauses and the routes
};

enum class JobEnd {
    Finished,  // every result asked was settled
    Stopped,   // Stop(): what was not asked is "not checked"
    GaveUp,    // every route rested longer than the wait allowed
};

class RunObserver {
public:
    virtual ~RunObserver() = default;
    // A keyword's result on one engine is settled (in whatever order).
    virtual void ResultSettled(int keyword, EngineId engine, const KeywordResult& result) = 0;
    virtual void ProgressChanged(const JobProgress& progress) { (void)progress; }
    // Something worth a line in the status pane (a route set aside).
    virtual void Said(const Text& message) { (void)message; }
    // An engine challenged the route (it now rests).
    virtual void RouteChallenged(const Route& route, EngineId engine) { (void)route, (void)engine; }
    // blocked: an engine's challenge kept the run from asking everything.
    virtual void RunEnded(JobEnd end, bool blocked) = 0;
};

class RankJob {
public:
    // model: the run, with the results a resumed run keeps already settled;
    // every pending result is asked. The transport, clock and observer must
    // outlive the job.
    RankJob(RunModel& model, JobSettings settings, PageTransport& transport, RunObserver& observer,
            JobClock& clock = SystemJobClock());
    ~RankJob();
    RankJob(const RankJob&) = delete;
    RankJob& operator=(const RankJob&) = delete;

    // Starts asking; the first request goes out from the event loop.
    void Start();
    // Ends the run at once: transfers end, what is not settled becomes "not
    // checked", and the observer hears RunEnded(Stopped). Safe from inside a callback.
    void Stop();
    bool IsRunning() const { return m_running; }
    JobProgress Progress() const;
    const RunModel& Model() const { return m_model; }

private:
    struct Item;
    struct Slot;
    struct RouteState;

    void Pump();
    void ScheduleWake(std::int64_t atMs);
    void Send(int slot, int item);
    void OnPage(int slot, int item, HttpResult result);
    void OnNetworkFailure(int slot, int item, const Text& reason);
    void OnChallenge(int slot, int item);
    void Requeue(int item);
    void Settle(int item, Outcome outcome, Text error = Text());
    void Finish(JobEnd end, bool blocked);
    void LeaveUnchecked();
    void Report();
    int PauseMs();
    bool RouteUsable(int route) const;

    RunModel& m_model;
    JobSettings m_settings;
    PageTransport& m_transport;
    RunObserver& m_observer;
    JobClock& m_clock;
    std::vector<Item> m_items;
    std::vector<Slot> m_slots;  // [route * engines + engine index]
    std::vector<RouteState> m_routes;
    ReadScratch m_scratch;
    QTimer m_wake;
    int m_runNumber = 0;
    bool m_running = false;
    bool m_ended = false;
    bool m_challenged = false;
    std::optional<std::int64_t> m_waitingSinceMs;  // every route has rested since then
};

}  // namespace qinghe

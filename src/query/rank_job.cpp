#include "query/rank_job.h"

#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <deque>

#include "text/charset.h"
#include "web/cookie_jar.h"

namespace qinghe {
namespace {

// Holds nothing: both readings come from the system each time.
class SystemClock : public JobClock {
public:
    std::int64_t MonotonicMs() override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::int64_t WallSeconds() override { return QDateTime::currentSecsSinceEpoch(); }
};

// A transport failure that says nothing of the engine: the route could not
// carry the request (no HTTP status came, or the proxy wanted credentials).
bool IsNetworkFailure(const HttpResult& result) {
    return result.status == 0 || result.status == 407;
}

}  // namespace

Route DirectRoute() {
    return {Text(), Gbk(u8"直连")};
}

JobClock& SystemJobClock() {
    static SystemClock clock;  // stateless, so one serves every job and thread
    return clock;
}

struct RankJob::Item {
    int keyword = 0;
    EngineId engine = EngineId::Baidu;
    int engineIndex = 0;
    bool settled = false;
    int slot = -1;  // the route and engine it is being asked on; -1 when queued
    std::uint64_t transfer = 0;
    bool inFlight = false;
    // The pages read so far on its route; dropped whole when it goes back to the queue.
    int reached = 0;
    int requests = 0;
    int totalRequests = 0;  // over every route it was tried on
    std::vector<RankedPosition> positions;
    std::vector<OrganicResult> organic;
    bool firstOnly = false;
    int networkFailures = 0;
    bool challenged = false;  // an engine's challenge sent it back to the queue
    Text lastError;
    std::vector<int> failedRoutes;
};

struct RankJob::Slot {
    int route = 0;
    int engineIndex = 0;
    int item = -1;  // the keyword whose pages it is asking, -1 when free
    std::int64_t nextAllowedMs = 0;
    std::int64_t restsUntilMs = 0;
    int challenges = 0;
};

struct RankJob::RouteState {
    std::unique_ptr<CookieJar> cookies = std::make_unique<CookieJar>();
    int failuresInARow = 0;
    bool setAside = false;
};

RankJob::RankJob(RunModel& model, JobSettings settings, PageTransport& transport,
                 RunObserver& observer, JobClock& clock)
    : m_model(model),
      m_settings(std::move(settings)),
      m_transport(transport),
      m_observer(observer),
      m_clock(clock) {
    if (m_settings.routes.empty())
        m_settings.routes.push_back(DirectRoute());
    m_settings.pauseMaxMs = std::max(m_settings.pauseMaxMs, m_settings.pauseMinMs);
    if (!m_settings.engineFor)
        m_settings.engineFor = [](EngineId id) -> const SearchEngine& { return EngineFor(id); };
    m_wake.setSingleShot(true);
    m_wake.callOnTimeout([this] { Pump(); });
}

RankJob::~RankJob() {
    for (Item& item : m_items) {
        if (item.inFlight)
            m_transport.Cancel(item.transfer);
    }
}

void RankJob::Start() {
    if (m_running || m_ended)
        return;
    const RunPlan& plan = m_model.Plan();
    const int engines = static_cast<int>(plan.engines.size());
    for (int k = 0; k < m_model.KeywordCount(); ++k) {
        for (int e = 0; e < engines; ++e) {
            if (m_model.Result(k, plan.engines[e]).outcome != Outcome::Pending)
                continue;
            Item item;
            item.keyword = k;
            item.engine = plan.engines[e];
            item.engineIndex = e;
            m_items.push_back(std::move(item));
        }
    }
    m_routes.resize(m_settings.routes.size());
    for (int r = 0; r < static_cast<int>(m_settings.routes.size()); ++r) {
        for (int e = 0; e < engines; ++e) {
            Slot slot;
            slot.route = r;
            slot.engineIndex = e;
            m_slots.push_back(slot);
        }
    }
    m_runNumber = RandomInRange(1221, 6894);
    m_running = true;
    // Never from inside Start: the caller finishes its own work first.
    m_wake.start(0);
}

int RankJob::PauseMs() {
    return RandomInRange(m_settings.pauseMinMs, m_settings.pauseMaxMs);
}

bool RankJob::RouteUsable(int route) const {
    return !m_routes[route].setAside;
}

void RankJob::Pump() {
    if (!m_running)
        return;
    if (m_model.Plan().range <= 0) {
        // No range chosen: no page is asked, nothing can stand within it.
        for (int i = 0; i < static_cast<int>(m_items.size()); ++i)
            Settle(i, Outcome::NotRanked);
        Finish(JobEnd::Finished, false);
        return;
    }
    const std::int64_t now = m_clock.MonotonicMs();
    std::optional<std::int64_t> wake;
    auto wakeAt = [&](std::int64_t at) { wake = wake ? std::min(*wake, at) : at; };

    bool anyQueued = false;
    for (int s = 0; s < static_cast<int>(m_slots.size()); ++s) {
        Slot& slot = m_slots[s];
        if (!RouteUsable(slot.route))
            continue;
        if (slot.item >= 0 && m_items[slot.item].inFlight)
            continue;
        if (slot.item < 0) {
            // The next queued keyword of this engine, one that has not failed on
            // this route when another will do.
            int pick = -1;
            for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
                const Item& item = m_items[i];
                if (item.settled || item.slot >= 0 || item.engineIndex != slot.engineIndex)
                    continue;
                anyQueued = true;
                const bool failedHere =
                    std::find(item.failedRoutes.begin(), item.failedRoutes.end(), slot.route) !=
                    item.failedRoutes.end();
                if (!failedHere) {
                    pick = i;
                    break;
                }
                if (pick < 0)
                    pick = i;
            }
            if (pick < 0)
                continue;
            if (now < slot.restsUntilMs) {
                wakeAt(slot.restsUntilMs);
                continue;
            }
            slot.item = pick;
            m_items[pick].slot = s;
        }
        if (now < slot.restsUntilMs) {
            // Only a slot between two pages of a keyword can be here: it rests
            // only after a challenge, which sends its keyword back.
            wakeAt(slot.restsUntilMs);
            continue;
        }
        if (now < slot.nextAllowedMs) {
            wakeAt(slot.nextAllowedMs);
            continue;
        }
        Send(s, slot.item);
    }

    bool inFlight = false;
    bool unsettled = false;
    for (const Item& item : m_items) {
        inFlight = inFlight || item.inFlight;
        unsettled = unsettled || !item.settled;
    }
    if (!unsettled) {
        Finish(JobEnd::Finished, false);
        return;
    }
    bool anyRouteLeft = false;
    for (int r = 0; r < static_cast<int>(m_routes.size()); ++r)
        anyRouteLeft = anyRouteLeft || RouteUsable(r);
    if (!anyRouteLeft) {
        // Every route was set aside: what is left cannot be asked.
        for (Item& item : m_items) {
            if (!item.settled && !item.inFlight)
                Settle(static_cast<int>(&item - m_items.data()), Outcome::Failed,
                       item.lastError.empty() ? Gbk(u8"没有可用的线路") : item.lastError);
        }
        if (!inFlight) {
            Finish(JobEnd::Finished, false);
            return;
        }
    }

    // Every route that could ask what is queued rests: the run waits.
    bool working = inFlight;
    for (const Slot& slot : m_slots)
        working = working || (slot.item >= 0 && RouteUsable(slot.route));
    if (!working && anyQueued && wake) {
        if (!m_waitingSinceMs)
            m_waitingSinceMs = now;
        if (m_settings.waitBlockedSeconds &&
            *wake - *m_waitingSinceMs > std::int64_t{*m_settings.waitBlockedSeconds} * 1000) {
            LeaveUnchecked();
            Finish(JobEnd::GaveUp, true);
            return;
        }
    } else {
        m_waitingSinceMs.reset();
    }
    Report();
    if (wake)
        ScheduleWake(*wake);
}

void RankJob::ScheduleWake(std::int64_t atMs) {
    const std::int64_t delay = std::max<std::int64_t>(0, atMs - m_clock.MonotonicMs());
    // A second timer request keeps the earlier of the two.
    if (m_wake.isActive() && m_wake.remainingTime() <= delay)
        return;
    m_wake.start(static_cast<int>(std::min<std::int64_t>(delay, 24LL * 3600 * 1000)));
}

void RankJob::Send(int s, int i) {
    Slot& slot = m_slots[s];
    Item& item = m_items[i];
    const SearchEngine& engine = m_settings.engineFor(item.engine);
    RequestContext context;
    if (const auto host = m_settings.hosts.find(item.engine); host != m_settings.hosts.end())
        context.host = host->second;
    context.runNumber = m_runNumber;
    PageRequest page = engine.Request(m_model.Plan().keywords[item.keyword], item.reached, context);
    HttpRequest request;
    request.url = std::move(page.url);
    request.headers = std::move(page.headers);
    request.proxy = m_settings.routes[slot.route].proxy;
    request.cookies = m_routes[slot.route].cookies.get();
    request.timeoutSeconds = m_settings.timeoutSeconds;
    item.inFlight = true;
    ++item.requests;
    ++item.totalRequests;
    item.transfer = m_transport.Start(std::move(request), [this, s, i](HttpResult result) {
        m_items[i].inFlight = false;
        OnPage(s, i, std::move(result));
        Pump();
    });
}

void RankJob::OnPage(int s, int i, HttpResult result) {
    if (!m_running)
        return;
    Slot& slot = m_slots[s];
    Item& item = m_items[i];
    const SearchEngine& engine = m_settings.engineFor(item.engine);
    slot.nextAllowedMs = m_clock.MonotonicMs() + PauseMs();
    if (engine.IsVerificationUrl(result.finalUrl)) {
        OnChallenge(s, i);
        return;
    }
    if (result.Failed() && IsNetworkFailure(result)) {
        OnNetworkFailure(s, i, result.error);
        return;
    }
    m_routes[slot.route].failuresInARow = 0;
    const SharedText page = SharePage(std::move(result.body));
    // A failed status may still carry the challenge (Baidu's short page that
    // only links to its verification host).
    const Text& site = m_model.Plan().site;
    PageReading reading = engine.Read(page, site, item.reached, m_scratch);
    if (reading.kind == PageKind::Verification) {
        OnChallenge(s, i);
        return;
    }
    if (result.Failed()) {
        slot.item = -1;
        Settle(i, Outcome::Failed, result.error);
        return;
    }
    if (reading.kind == PageKind::Unrecognised) {
        slot.item = -1;
        Settle(i, Outcome::Failed, Gbk(u8"无法识别的页面"));
        return;
    }

    const int range = m_model.Plan().range;
    const bool firstPage = item.requests == 1;
    bool foundHere = false;
    for (RankedPosition& position : reading.positions) {
        const std::optional<int> number = PositionNumber(position.position);
        // A continuation page overlaps what was seen; only new positions count.
        if (number ? (*number <= item.reached || *number > range) : !firstPage)
            continue;
        item.positions.push_back(std::move(position));
        foundHere = true;
    }
    for (OrganicResult& result : reading.organic) {
        if (result.position > item.reached && result.position <= range)
            item.organic.push_back(std::move(result));
    }

    const int bound = engine.MaxRequestsPer100() * std::max(1, range / kRangeStep);
    bool done = reading.kind == PageKind::NoResults || reading.highestPosition <= item.reached;
    if (!done) {
        item.reached = reading.highestPosition;
        done = item.reached >= range || item.requests >= bound;
    }
    if (!done && m_settings.firstOnly && foundHere) {
        item.firstOnly = true;
        done = true;
    }
    if (done) {
        slot.item = -1;
        Settle(i, item.positions.empty() ? Outcome::NotRanked : Outcome::Ranked);
    }
}

void RankJob::OnChallenge(int s, int i) {
    Slot& slot = m_slots[s];
    m_challenged = true;
    ++slot.challenges;
    std::int64_t rest = m_settings.firstRestSeconds ? *m_settings.firstRestSeconds
                                                    : RandomInRange(10 * 60, 20 * 60);
    for (int n = 1; n < slot.challenges && rest < m_settings.maxRestSeconds; ++n)
        rest *= 2;
    rest = std::min<std::int64_t>(rest, m_settings.maxRestSeconds);
    slot.restsUntilMs = m_clock.MonotonicMs() + rest * 1000;
    slot.item = -1;
    m_items[i].challenged = true;
    Requeue(i);
    m_observer.RouteChallenged(m_settings.routes[slot.route], m_items[i].engine);
}

void RankJob::OnNetworkFailure(int s, int i, const Text& reason) {
    Slot& slot = m_slots[s];
    RouteState& route = m_routes[slot.route];
    Item& item = m_items[i];
    item.lastError = reason;
    item.failedRoutes.push_back(slot.route);
    ++item.networkFailures;
    slot.item = -1;
    if (++route.failuresInARow >= m_settings.failuresToSetAside && !route.setAside) {
        route.setAside = true;
        m_observer.Said(JoinText(Gbk(u8"线路 "), m_settings.routes[slot.route].display,
                                 Gbk(u8" 连续失败，本次查询不再使用（"), reason, Gbk(u8"）")));
    }
    bool otherRoute = false;
    for (int r = 0; r < static_cast<int>(m_routes.size()); ++r)
        otherRoute = otherRoute || (r != slot.route && RouteUsable(r));
    if (item.networkFailures <= m_settings.networkRetries && otherRoute) {
        Requeue(i);
        return;
    }
    Settle(i, Outcome::Failed, reason);
}

void RankJob::Requeue(int i) {
    Item& item = m_items[i];
    item.slot = -1;
    item.reached = 0;
    item.requests = 0;
    item.positions.clear();
    item.organic.clear();
    item.firstOnly = false;
}

void RankJob::Settle(int i, Outcome outcome, Text error) {
    Item& item = m_items[i];
    if (item.settled)
        return;
    item.settled = true;
    if (item.slot >= 0 && m_slots[item.slot].item == i)
        m_slots[item.slot].item = -1;
    KeywordResult result;
    result.outcome = outcome;
    result.error = std::move(error);
    if (outcome == Outcome::Ranked || outcome == Outcome::NotRanked) {
        result.positions = std::move(item.positions);
        result.organic = std::move(item.organic);
        result.firstOnly = item.firstOnly;
    }
    result.time = m_clock.WallSeconds();
    if (item.slot >= 0)
        result.route = m_settings.routes[m_slots[item.slot].route].display;
    result.requests = item.totalRequests;
    m_model.SetResult(item.keyword, item.engine, result);
    m_observer.ResultSettled(item.keyword, item.engine, m_model.Result(item.keyword, item.engine));
}

void RankJob::LeaveUnchecked() {
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        Item& item = m_items[i];
        if (item.settled)
            continue;
        if (item.inFlight) {
            m_transport.Cancel(item.transfer);
            item.inFlight = false;
        }
        item.slot = -1;
        // A keyword an engine's challenge kept from its verdict keeps the
        // challenge as its reason; the others were simply not asked.
        if (item.challenged)
            Settle(i, Outcome::Blocked,
                   JoinText(EngineName(item.engine), Gbk(u8"要求安全验证")));
        else
            Settle(i, Outcome::NotChecked);
    }
}

void RankJob::Stop() {
    if (!m_running)
        return;
    LeaveUnchecked();
    Finish(JobEnd::Stopped, m_challenged);
}

void RankJob::Finish(JobEnd end, bool blocked) {
    if (!m_running)
        return;
    m_running = false;
    m_ended = true;
    m_wake.stop();
    Report();
    m_observer.RunEnded(end, blocked);
}

JobProgress RankJob::Progress() const {
    JobProgress progress;
    progress.total = static_cast<int>(m_items.size());
    std::vector<bool> keywordLeft(static_cast<std::size_t>(m_model.KeywordCount()), false);
    int requestsDone = 0;
    for (const Item& item : m_items) {
        if (item.settled) {
            ++progress.done;
            requestsDone += item.totalRequests;
        } else {
            keywordLeft[static_cast<std::size_t>(item.keyword)] = true;
        }
    }
    progress.keywordsLeft =
        static_cast<int>(std::count(keywordLeft.begin(), keywordLeft.end(), true));
    const std::int64_t now = m_clock.MonotonicMs();
    std::optional<std::int64_t> earliestReturn;
    for (int r = 0; r < static_cast<int>(m_routes.size()); ++r) {
        if (m_routes[r].setAside) {
            ++progress.routesSetAside;
            continue;
        }
        bool resting = true;
        for (const Slot& slot : m_slots) {
            if (slot.route != r)
                continue;
            if (slot.restsUntilMs <= now) {
                resting = false;
            } else {
                earliestReturn = earliestReturn ? std::min(*earliestReturn, slot.restsUntilMs)
                                                : slot.restsUntilMs;
            }
        }
        ++(resting ? progress.routesResting : progress.routesWorking);
    }
    if (progress.routesWorking == 0 && earliestReturn && progress.done < progress.total)
        progress.resumesAt = m_clock.WallSeconds() + (*earliestReturn - now + 999) / 1000;
    // The requests still to come, at the average so far (a page per ten
    // results where nothing is known yet), each followed by the mean pause,
    // spread over the working routes.
    const int left = progress.total - progress.done;
    const double perItem = progress.done > 0 ? static_cast<double>(requestsDone) / progress.done
                                             : std::max(1, m_model.Plan().range / 10);
    const double meanPauseMs = (m_settings.pauseMinMs + m_settings.pauseMaxMs) / 2.0 + 300.0;
    const int lanes = std::max(1, progress.routesWorking) *
                      std::max<int>(1, static_cast<int>(m_model.Plan().engines.size()));
    progress.secondsLeft =
        static_cast<std::int64_t>(left * perItem * meanPauseMs / 1000.0 / lanes + 0.5);
    if (progress.resumesAt)
        progress.secondsLeft += *progress.resumesAt - m_clock.WallSeconds();
    return progress;
}

void RankJob::Report() {
    m_observer.ProgressChanged(Progress());
}

}  // namespace qinghe

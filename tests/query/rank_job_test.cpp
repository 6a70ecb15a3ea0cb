// The rank job against a scripted engine and transport: pages are short texts
// ("results 10: 3 7" = a result page covering positions up to 10 on which the
// site stands at 3 and 7), so each test shows only the scheduling it is about.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "query/rank_job.h"
#include "text/charset.h"
#include "text/regex.h"

namespace qinghe {
namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "rank_job_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// URL "job://<keyword>/<offset>"; the page text is the whole reading.
class ScriptedEngine : public SearchEngine {
public:
    EngineId Id() const override { return EngineId::Baidu; }
    PageRequest Request(const Text& keyword, int offset, const RequestContext&) const override {
        return {JoinText("job://", keyword, "/", NumberToText(offset)), Text()};
    }
    int MaxRequestsPer100() const override { return 10; }
    PageReading Read(const SharedText& page, const Text&, int, ReadScratch&) const override {
        PageReading reading;
        std::istringstream in(page->str());
        std::string kind;
        in >> kind;
        if (kind == "challenge") {
            reading.kind = PageKind::Verification;
        } else if (kind == "none") {
            reading.kind = PageKind::NoResults;
        } else if (kind == "results") {
            reading.kind = PageKind::Results;
            std::string high;
            in >> high;  // "10:"
            reading.highestPosition = std::stoi(high);
            int position = 0;
            while (in >> position) {
                reading.positions.push_back({NumberToText(position), "http://site/", "site"});
                reading.organic.push_back({position, "site", "http://site/", "site"});
            }
        }
        return reading;
    }
    bool IsVerificationUrl(const Text& finalUrl) const override {
        return finalUrl.view().starts_with("job://verify");
    }
};

struct Sent {
    std::string proxy;
    std::string url;
    std::int64_t atMs;
};

// Answers each request after a delay with what the script says for the
// route (the proxy text) and URL.
class ScriptedTransport : public PageTransport {
public:
    using Script = std::function<HttpResult(const std::string& proxy, const std::string& url)>;
    explicit ScriptedTransport(Script script, int delayMs = 1)
        : m_script(std::move(script)), m_delayMs(delayMs) {
        m_clock.start();
    }

    std::uint64_t Start(HttpRequest request, Done done) override {
        const std::uint64_t id = ++m_next;
        sent.push_back({request.proxy.str(), request.url.str(), m_clock.elapsed()});
        auto timer = std::make_shared<QTimer>();
        timer->setSingleShot(true);
        HttpResult result = m_script(request.proxy.str(), request.url.str());
        if (result.finalUrl.empty())
            result.finalUrl = request.url;
        QObject::connect(timer.get(), &QTimer::timeout, [this, id, result, done]() mutable {
            m_timers.erase(id);
            done(std::move(result));
        });
        timer->start(m_delayMs);
        m_timers[id] = timer;
        return id;
    }
    void Cancel(std::uint64_t id) override {
        if (m_timers.erase(id) > 0)
            ++cancelled;
    }

    std::vector<Sent> sent;
    int cancelled = 0;

private:
    Script m_script;
    int m_delayMs;
    QElapsedTimer m_clock;
    std::uint64_t m_next = 0;
    std::map<std::uint64_t, std::shared_ptr<QTimer>> m_timers;
};

HttpResult Page(const std::string& text) {
    HttpResult result;
    result.status = 200;
    result.body = Bytes(std::string_view(text));
    return result;
}

HttpResult Failure(long status, const char8_t* reason) {
    HttpResult result;
    result.status = status;
    result.error = Gbk(reason);
    return result;
}

class Recorder : public RunObserver {
public:
    void ResultSettled(int keyword, EngineId, const KeywordResult& result) override {
        settled.emplace_back(keyword, result);
    }
    void Said(const Text& message) override { said.push_back(message); }
    void RunEnded(JobEnd how, bool wasBlocked) override {
        end = how;
        blocked = wasBlocked;
        ended = true;
    }
    std::vector<std::pair<int, KeywordResult>> settled;
    std::vector<Text> said;
    JobEnd end = JobEnd::Finished;
    bool blocked = false;
    bool ended = false;
};

Route Proxy(const char* name) {
    return {Text(name), Text(name)};
}

struct JobRun {
    RunModel model;
    Recorder observer;
    ScriptedEngine engine;
    std::unique_ptr<RankJob> job;

    JobRun(std::vector<std::string> keywords, JobSettings settings, PageTransport& transport,
           int range = 100) {
        App();
        RunPlan plan;
        plan.site = "site";
        for (const std::string& k : keywords)
            plan.keywords.push_back(Text(k));
        plan.range = range;
        model = RunModel(plan);
        settings.engineFor = [this](EngineId) -> const SearchEngine& { return engine; };
        job = std::make_unique<RankJob>(model, std::move(settings), transport, observer);
    }
    // Runs the event loop until the run ends (or a generous bound passes).
    void Wait(int boundMs = 20000) {
        job->Start();
        QElapsedTimer clock;
        clock.start();
        while (!observer.ended && clock.elapsed() < boundMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        ASSERT_TRUE(observer.ended) << "the run never ended";
    }
    const KeywordResult& Result(int k) const { return model.Result(k, EngineId::Baidu); }
};

JobSettings Fast() {
    JobSettings settings;
    settings.pauseMinMs = 5;
    settings.pauseMaxMs = 10;
    return settings;
}

TEST(RankJob, ThreeRoutesTwoChallengedStillRankEveryKeyword) {
    std::map<std::string, int> asked;
    ScriptedTransport transport([&](const std::string& proxy, const std::string&) {
        // Routes a and b are challenged at their second request.
        if (proxy != "c" && ++asked[proxy] == 2)
            return Page("challenge");
        return Page("results 100: 4");
    });
    JobSettings settings = Fast();
    settings.routes = {Proxy("a"), Proxy("b"), Proxy("c")};
    settings.firstRestSeconds = 3600;  // longer than the run: a and b never come back
    JobRun run({"k1", "k2", "k3", "k4", "k5", "k6"}, settings, transport);
    run.Wait();

    EXPECT_EQ(run.observer.end, JobEnd::Finished);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(run.Result(k).outcome, Outcome::Ranked) << k;
        EXPECT_EQ(CellText(run.Result(k), 100), Text("4 ")) << k;
    }
    // A challenged route receives nothing while it rests.
    EXPECT_EQ(asked["a"], 2);
    EXPECT_EQ(asked["b"], 2);
    // No two requests of one route closer than the shortest pause.
    std::map<std::string, std::int64_t> last;
    for (const Sent& s : transport.sent) {
        if (last.count(s.proxy)) {
            EXPECT_GE(s.atMs - last[s.proxy], 5) << s.proxy;
        }
        last[s.proxy] = s.atMs;
    }
}

TEST(RankJob, OneRouteChallengedOnceWaitsOutTheRestAndFinishes) {
    int requests = 0;
    ScriptedTransport transport([&](const std::string&, const std::string&) {
        return ++requests == 2 ? Page("challenge") : Page("results 100: 9");
    });
    JobSettings settings = Fast();
    settings.firstRestSeconds = 1;
    JobRun run({"k1", "k2", "k3"}, settings, transport);
    run.Wait();
    EXPECT_EQ(run.observer.end, JobEnd::Finished);
    EXPECT_FALSE(run.observer.blocked);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(run.Result(k).outcome, Outcome::Ranked);
    EXPECT_EQ(requests, 4);  // the challenged keyword asked again whole
}

TEST(RankJob, ARouteAlwaysChallengedGivesUpAfterTheWait) {
    ScriptedTransport transport(
        [](const std::string&, const std::string&) { return Page("challenge"); });
    JobSettings settings = Fast();
    settings.firstRestSeconds = 600;
    settings.waitBlockedSeconds = 1;
    JobRun run({"k1", "k2"}, settings, transport);
    run.Wait();
    EXPECT_EQ(run.observer.end, JobEnd::GaveUp);
    EXPECT_TRUE(run.observer.blocked);
    // Neither keyword got a verdict; the one the challenge sent back says why.
    EXPECT_EQ(run.Result(0).outcome, Outcome::Blocked);
    EXPECT_EQ(run.Result(0).error, Gbk(u8"百度要求安全验证"));
    EXPECT_EQ(CellText(run.Result(0), 100), Gbk(u8"未查询"));
    EXPECT_EQ(run.Result(1).outcome, Outcome::NotChecked);
    EXPECT_EQ(CellText(run.Result(1), 100), Gbk(u8"未查询"));
    EXPECT_EQ(transport.sent.size(), 1u);
}

TEST(RankJob, ServerErrorsAndUnknownPagesAreFailuresWithTheirReason) {
    struct Case {
        const char* name;
        HttpResult answer;
        const char8_t* reason;
    };
    const Case cases[] = {
        {"503", Failure(503, u8"HTTP 503"), u8"HTTP 503"},
        {"403", Failure(403, u8"HTTP 403"), u8"HTTP 403"},
        {"empty body", Failure(200, u8"返回空白页面"), u8"返回空白页面"},
        {"unknown page", Page("login please"), u8"无法识别的页面"},
    };
    for (const Case& c : cases) {
        ScriptedTransport transport(
            [&](const std::string&, const std::string&) { return c.answer; });
        JobRun run({"k1"}, Fast(), transport);
        run.Wait();
        EXPECT_EQ(run.Result(0).outcome, Outcome::Failed) << c.name;
        EXPECT_EQ(run.Result(0).error, Gbk(c.reason)) << c.name;
        EXPECT_EQ(CellText(run.Result(0), 100), Gbk(u8"查询失败")) << c.name;
        EXPECT_EQ(transport.sent.size(), 1u) << c.name;  // an answer is not retried
    }
}

TEST(RankJob, NetworkFailuresMoveToOtherRoutesAndSetABadRouteAside) {
    ScriptedTransport transport([](const std::string& proxy, const std::string&) {
        return proxy == "bad" ? Failure(0, u8"连接被拒绝") : Page("results 100: 2");
    });
    JobSettings settings = Fast();
    settings.routes = {Proxy("bad"), Proxy("good")};
    JobRun run({"k1", "k2", "k3", "k4", "k5"}, settings, transport);
    run.Wait();
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(run.Result(k).outcome, Outcome::Ranked) << k;
    int toBad = 0;
    for (const Sent& s : transport.sent)
        toBad += s.proxy == "bad";
    EXPECT_EQ(toBad, 3);  // set aside after three failures in a row
    ASSERT_EQ(run.observer.said.size(), 1u);
    EXPECT_NE(run.observer.said[0].str().find("bad"), std::string::npos);
}

TEST(RankJob, AFailingOnlyRouteFailsTheKeywordWithTheReason) {
    ScriptedTransport transport(
        [](const std::string&, const std::string&) { return Failure(0, u8"连接超时"); });
    JobRun run({"k1"}, Fast(), transport);
    run.Wait();
    EXPECT_EQ(run.Result(0).outcome, Outcome::Failed);
    EXPECT_EQ(run.Result(0).error, Gbk(u8"连接超时"));
}

TEST(RankJob, ContinuationCoversTheRangeAndFirstOnlyStopsAtTheFirstHit) {
    // Ten results a page: the site on page 2 (position 14) and page 5 (47).
    auto script = [](const std::string&, const std::string& url) {
        const int offset = std::stoi(url.substr(url.rfind('/') + 1));
        std::string page = "results " + std::to_string(offset + 10) + ":";
        if (offset == 10)
            page += " 14";
        if (offset == 40)
            page += " 47";
        return Page(page);
    };
    {
        ScriptedTransport transport(script);
        JobRun run({"k1"}, Fast(), transport);
        run.Wait();
        EXPECT_EQ(CellText(run.Result(0), 100), Text("14 47 "));
        EXPECT_EQ(transport.sent.size(), 10u);
        EXPECT_FALSE(run.Result(0).firstOnly);
    }
    {
        ScriptedTransport transport(script);
        JobSettings settings = Fast();
        settings.firstOnly = true;
        JobRun run({"k1"}, settings, transport);
        run.Wait();
        EXPECT_EQ(CellText(run.Result(0), 100), Text("14 "));
        EXPECT_EQ(transport.sent.size(), 2u);
        EXPECT_TRUE(run.Result(0).firstOnly);
    }
}

TEST(RankJob, StopEndsTheTransferAtOnceAndLeavesTheRestUnchecked) {
    ScriptedTransport transport(
        [](const std::string&, const std::string&) { return Page("results 100: 1"); },
        60000);
    JobRun run({"k1", "k2"}, Fast(), transport);
    run.job->Start();
    while (transport.sent.empty())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    run.job->Stop();
    EXPECT_TRUE(run.observer.ended);
    EXPECT_EQ(run.observer.end, JobEnd::Stopped);
    EXPECT_EQ(transport.cancelled, 1);
    EXPECT_EQ(run.Result(0).outcome, Outcome::NotChecked);
    EXPECT_EQ(run.Result(1).outcome, Outcome::NotChecked);
}

TEST(RankJob, AResumedRunAsksOnlyWhatIsPending) {
    ScriptedTransport transport(
        [](const std::string&, const std::string&) { return Page("none"); });
    App();
    JobRun run({"k1", "k2"}, Fast(), transport);
    KeywordResult kept;
    kept.outcome = Outcome::Ranked;
    kept.positions = {{"3", "", ""}};
    run.model.SetResult(0, EngineId::Baidu, kept);
    run.Wait();
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].url, "job://k2/0");
    EXPECT_EQ(CellText(run.Result(0), 100), Text("3 "));
    EXPECT_EQ(CellText(run.Result(1), 100), Gbk(u8"100名以后 :("));
}

}  // namespace
}  // namespace qinghe

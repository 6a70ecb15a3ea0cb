// The route check over real HTTP: a search server that answers a result page,
// a "proxy" that answers the verification page itself, a password-protected
// forward proxy, and a port where nothing listens.
#include "tracking/route_check.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <optional>
#include <string>
#include <thread>

#include "support/http_proxy.h"
#include "support/search_server.h"
#include "support/test_data.h"
#include "text/charset.h"

namespace qinghe::testing {
namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "route_check_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Answers every request with a page of its own, after a pause: an origin for
// the direct route, or a "proxy" that never forwards.
std::string HttpOk(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

Route ProxyRoute(const std::string& url, const std::string& display) {
    return {Text(url), Text(display)};
}

class RouteCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        BypassProxyForLoopback();
    }

    // Runs the check until done; nothing if it never comes (bounded wait).
    std::optional<std::vector<RouteCheckResult>> RunCheck(RouteCheck& check) {
        std::optional<std::vector<RouteCheckResult>> results;
        QEventLoop loop;
        check.Start([this](int route, const RouteCheckResult&) { m_settled.push_back(route); },
                    [&](const std::vector<RouteCheckResult>& r) {
                        results = r;
                        loop.quit();
                    });
        if (!results) {
            QTimer::singleShot(30000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return results;
    }

    HttpTransport m_transport;
    std::vector<int> m_settled;
};

TEST_F(RouteCheckTest, EachRouteIsToldUsableChallengedOrFailedWithItsTime) {
    const std::string results = ReadTestFile(TestDataPath("pages/modern-2020-python.html"));
    const std::string challenge = ReadTestFile(TestDataPath("pages/verification-2026-dom.html"));
    SearchServer search([&](const httplib::Request&) { return PageReply(results); });
    search.Start();
    // The challenging route answers only after a pause, so its time can be seen.
    RawServer challenger([&](RawServer::Connection& c) {
        c.WaitForStop(std::chrono::milliseconds(80));
        c.Send(HttpOk(challenge));
    });
    HttpProxy guarded("user", "s3cret-word");
    const int refused = UnusedLoopbackPort();

    struct Case {
        const char* name;
        Route route;
        RouteVerdict verdict;
        const char* shown;  // UTF-8
    };
    const Case cases[] = {
        {"Direct", DirectRoute(), RouteVerdict::Usable, "可用"},
        {"ProxyWithPassword", ProxyRoute(guarded.Url("user:s3cret-word"), "http://127.0.0.1:p1"),
         RouteVerdict::Usable, "可用"},
        {"Challenged", ProxyRoute(LoopbackUrl(challenger.port(), ""), "http://127.0.0.1:p2"),
         RouteVerdict::Challenged, "要求验证"},
        {"NothingListens", ProxyRoute(LoopbackUrl(refused, ""), "http://127.0.0.1:p3"),
         RouteVerdict::Failed, "失败（代理连接失败）"},
        {"WrongPassword", ProxyRoute(guarded.Url("user:wrong"), "http://127.0.0.1:p4"),
         RouteVerdict::Failed, "失败（代理要求认证）"},
    };
    std::vector<Route> routes;
    for (const Case& c : cases)
        routes.push_back(c.route);
    RouteCheckOptions options;
    options.host = Text(search.host());
    // Made after the servers, so its kept-alive connections close before they stop.
    HttpTransport transport;
    RouteCheck check(routes, EngineFor(EngineId::Baidu), options, transport);

    const auto answers = RunCheck(check);

    ASSERT_TRUE(answers.has_value());
    ASSERT_EQ(answers->size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const RouteCheckResult& r = (*answers)[i];
        EXPECT_EQ(r.route, cases[i].route.display);
        EXPECT_EQ(r.verdict, cases[i].verdict);
        EXPECT_EQ(RouteVerdictText(r), Gbk(cases[i].shown));
        EXPECT_GE(r.elapsedMs, 0);
        EXPECT_EQ(r.route.str().find("s3cret"), std::string::npos);
    }
    EXPECT_EQ(m_settled.size(), std::size(cases));
    EXPECT_FALSE(check.IsRunning());
    // One search each for the direct route and the good password, asking the
    // fixed keyword of the check.
    const auto searches = search.Searches();
    ASSERT_EQ(searches.size(), 2u);
    for (const RecordedRequest& r : searches)
        EXPECT_NE(r.target.find("wd="), std::string::npos) << r.target;
    EXPECT_EQ(challenger.Requests().size(), 1u);
}

TEST_F(RouteCheckTest, AllRoutesAreAskedBeforeAnyAnswers) {
    // A server that holds every answer until both requests have come proves
    // the routes go out at the same time, not one after another.
    std::atomic<int> arrived{0};
    RawServer slow([&](RawServer::Connection& c) {
        ++arrived;
        for (int i = 0; i < 500 && arrived.load() < 2; ++i)
            c.WaitForStop(std::chrono::milliseconds(10));
        c.Send(HttpOk(ReadTestFile(TestDataPath("pages/modern-2020-python.html"))));
    });
    const std::string proxy = LoopbackUrl(slow.port(), "");
    RouteCheck check({ProxyRoute(proxy, "a"), ProxyRoute(proxy, "b")}, EngineFor(EngineId::Baidu),
                     {}, m_transport);

    const auto answers = RunCheck(check);

    ASSERT_TRUE(answers.has_value());
    EXPECT_EQ(arrived.load(), 2);
    for (const RouteCheckResult& r : *answers)
        EXPECT_EQ(r.verdict, RouteVerdict::Usable) << RouteVerdictText(r).str();
}

TEST_F(RouteCheckTest, AnUnreadablePageFailsTheRoute) {
    RawServer odd([](RawServer::Connection& c) { c.Send(HttpOk("<html>login first</html>")); });
    RouteCheck check({ProxyRoute(LoopbackUrl(odd.port(), ""), "odd")}, EngineFor(EngineId::Baidu),
                     {}, m_transport);

    const auto answers = RunCheck(check);

    ASSERT_TRUE(answers.has_value());
    EXPECT_EQ(RouteVerdictText(answers->front()), Gbk(u8"失败（无法识别的页面）"));
}

TEST_F(RouteCheckTest, NoRoutesEndAtOnce) {
    RouteCheck check({}, EngineFor(EngineId::Baidu), {}, m_transport);
    bool done = false;
    check.Start(nullptr, [&](const std::vector<RouteCheckResult>& r) {
        done = true;
        EXPECT_TRUE(r.empty());
    });
    EXPECT_TRUE(done);
}

TEST_F(RouteCheckTest, DroppingTheCheckEndsItsTransfersWithoutTellingAnyone) {
    RawServer stalled([](RawServer::Connection& c) { c.WaitForStop(std::chrono::seconds(30)); });
    bool told = false;
    {
        RouteCheck check({ProxyRoute(LoopbackUrl(stalled.port(), ""), "stalled")},
                         EngineFor(EngineId::Baidu), {}, m_transport);
        check.Start([&](int, const RouteCheckResult&) { told = true; },
                    [&](const std::vector<RouteCheckResult>&) { told = true; });
        QElapsedTimer waited;
        waited.start();
        while (stalled.Requests().empty() && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_TRUE(check.IsRunning());
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_FALSE(told);
}

}  // namespace
}  // namespace qinghe::testing

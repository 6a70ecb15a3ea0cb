// HttpClient against loopback servers, driven by a real Qt event loop.
#include "web/http_client.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/http_proxy.h"
#include "support/loopback_server.h"
#include "support/socks5_server.h"
#include "text/charset.h"
#include "web/cookie_jar.h"

namespace qinghe {
namespace {

using testing::HttpProxy;
using testing::HttpServer;
using testing::RawServer;
using testing::Socks5Server;

// A hang guard, not a speed check: a test that never gets its answer fails
// instead of blocking the suite.
constexpr int kGuardMs = 60000;

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "http_client_test";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QCoreApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QCoreApplication> m_app;
};
[[maybe_unused]] const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs the event loop until the condition holds (checked every few ms).
bool RunUntil(const std::function<bool()>& condition) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (condition())
            loop.quit();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(5);
    guard.start(kGuardMs);
    if (!condition())
        loop.exec();
    return condition();
}

HttpResult Fetch(HttpClient& client, HttpRequest request) {
    std::optional<HttpResult> got;
    client.Start(std::move(request), [&](HttpResult r) { got = std::move(r); });
    EXPECT_TRUE(RunUntil([&] { return got.has_value(); })) << "no answer came";
    return got.value_or(HttpResult{});
}

HttpRequest Get(const std::string& url) {
    HttpRequest request;
    request.url = Text(url);
    request.timeoutSeconds = 10;
    return request;
}

std::string BodyOf(const HttpResult& r) {
    return std::string(r.body.view());
}

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_server.routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Reply", "yes");
            res.set_content("hello", "text/plain");
        });
        for (const int status : {403, 429, 503}) {
            m_server.routes().Get("/" + std::to_string(status), [status](const httplib::Request&,
                                                                         httplib::Response& res) {
                res.status = status;
                res.set_content("page " + std::to_string(status), "text/html");
            });
        }
        m_server.routes().Get(
            "/empty", [](const httplib::Request&, httplib::Response& res) { res.status = 200; });
        // Each hop sets a cookie of its own and sends the client one hop on.
        m_server.routes().Get("/hop1", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "first=1; Path=/");
            res.set_redirect("/hop2");
        });
        m_server.routes().Get("/hop2", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "second=2");
            res.set_redirect("/verify/captcha?from=hop2", 302);
        });
        m_server.routes().Get("/verify/captcha",
                              [](const httplib::Request&, httplib::Response& res) {
                                  res.set_content("verify", "text/html");
                              });
        m_server.routes().Get("/loop", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("/loop");
        });
        m_server.routes().Get("/set", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "session=abc; HttpOnly");
            res.set_content("set", "text/plain");
        });
        m_server.Start();
    }

    std::string SentHeader(std::size_t request, const std::string& name) const {
        const auto requests = m_server.Requests();
        return request < requests.size() ? requests[request].Header(name) : "(no request)";
    }

    HttpServer m_server;
    HttpClient m_client;
};

struct StatusCase {
    const char* name;
    const char* path;
    const char8_t* error;  // empty when the request succeeds
    const char* body;
    friend void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }
};

TEST_F(HttpClientTest, StatusAndBodyDecideTheOutcome) {
    const StatusCase cases[] = {
        {"ok", "/ok", u8"", "hello"},
        {"forbidden", "/403", u8"HTTP 403", "page 403"},
        {"too many requests", "/429", u8"HTTP 429", "page 429"},
        {"unavailable", "/503", u8"HTTP 503", "page 503"},
        {"empty page", "/empty", u8"返回空白页面", ""},
        {"not found", "/missing", u8"HTTP 404", nullptr},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        const HttpResult r = Fetch(m_client, Get(m_server.Url(c.path)));
        EXPECT_EQ(r.error, Gbk(std::u8string_view(c.error)));
        EXPECT_EQ(r.Failed(), *c.error != u8'\0');
        if (c.body != nullptr) {
            EXPECT_EQ(BodyOf(r), c.body);
        }
        EXPECT_EQ(r.finalUrl, Text(m_server.Url(c.path)));
    }
}

TEST_F(HttpClientTest, SendsTheHeaderBlockAndReturnsTheFinalHeaders) {
    HttpRequest request = Get(m_server.Url("/ok"));
    request.headers = "User-Agent: test-agent\r\nBad Name: x\r\nAccept: */*";
    const HttpResult r = Fetch(m_client, request);
    ASSERT_FALSE(r.Failed()) << AnsiToUtf8(r.error).str();
    EXPECT_EQ(r.status, 200);
    EXPECT_NE(r.headers.str().find("X-Reply: yes"), std::string::npos) << r.headers.str();
    EXPECT_EQ(r.headers.str().find("HTTP/"), std::string::npos) << "no status line";
    EXPECT_EQ(SentHeader(0, "User-Agent"), "test-agent");
    EXPECT_EQ(SentHeader(0, "Accept"), "*/*");
    EXPECT_EQ(SentHeader(0, "Accept-Encoding"), "") << "bodies are taken as they come";
    const auto sent = m_server.Requests().at(0);
    EXPECT_FALSE(sent.HasHeader("Bad Name"));
}

TEST_F(HttpClientTest, RedirectChainEndsAtTheLastUrlWithEveryHopsCookies) {
    CookieJar jar;
    HttpRequest request = Get(m_server.Url("/hop1"));
    request.cookies = &jar;
    const HttpResult r = Fetch(m_client, request);
    ASSERT_FALSE(r.Failed()) << AnsiToUtf8(r.error).str();
    EXPECT_EQ(r.finalUrl, Text(m_server.Url("/verify/captcha?from=hop2")));
    EXPECT_EQ(BodyOf(r), "verify");
    // The cookie set by a redirect goes with the very next request.
    EXPECT_EQ(SentHeader(1, "Cookie"), "first=1");
    EXPECT_EQ(SentHeader(2, "Cookie"), "first=1; second=2");
    EXPECT_EQ(jar.CookiesFor(Text(m_server.Url("/"))), "first=1; second=2");
}

TEST_F(HttpClientTest, EndlessRedirectsFail) {
    const HttpResult r = Fetch(m_client, Get(m_server.Url("/loop")));
    EXPECT_TRUE(r.Failed());
    EXPECT_TRUE(r.error.str().starts_with(Gbk(u8"网络错误（").str())) << AnsiToUtf8(r.error).str();
    EXPECT_EQ(m_server.Requests().size(), 11u) << "the first request and ten redirects";
}

TEST_F(HttpClientTest, CookiesGoBackThroughTheirOwnJarOnly) {
    CookieJar mine;
    CookieJar other;
    HttpRequest set = Get(m_server.Url("/set"));
    set.cookies = &mine;
    ASSERT_FALSE(Fetch(m_client, set).Failed());

    HttpRequest again = Get(m_server.Url("/ok"));
    again.headers = "Accept: */*";
    again.cookies = &mine;
    ASSERT_FALSE(Fetch(m_client, again).Failed());
    again.cookies = &other;
    ASSERT_FALSE(Fetch(m_client, again).Failed());
    again.cookies = nullptr;
    ASSERT_FALSE(Fetch(m_client, again).Failed());

    EXPECT_EQ(SentHeader(1, "Cookie"), "session=abc");
    EXPECT_FALSE(m_server.Requests().at(2).HasHeader("Cookie"));
    EXPECT_FALSE(m_server.Requests().at(3).HasHeader("Cookie"));
    EXPECT_TRUE(other.CookiesFor(Text(m_server.Url("/"))).empty());
}

TEST_F(HttpClientTest, DoneIsNeverCalledFromInsideStart) {
    for (const std::string& url : {m_server.Url("/ok"), std::string("not a url at all"),
                                   testing::LoopbackUrl(testing::UnusedLoopbackPort(), "/")}) {
        SCOPED_TRACE(url);
        bool called = false;
        m_client.Start(Get(url), [&](HttpResult) { called = true; });
        EXPECT_FALSE(called);
        EXPECT_TRUE(RunUntil([&] { return called; }));
    }
}

struct FailureCase {
    const char* name;
    std::function<void(RawServer::Connection&)> respond;
    const char8_t* error;  // a trailing "…" matches any rest
    int timeoutSeconds = 10;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

TEST(HttpClientFailures, EachFaultHasItsReason) {
    const FailureCase cases[] = {
        {"reset after the request", [](RawServer::Connection& c) { c.Reset(); }, u8"连接被重置"},
        {"closed without an answer", [](RawServer::Connection&) {}, u8"连接被重置"},
        {"silent server", [](RawServer::Connection& c) { c.WaitForStop(std::chrono::seconds(30)); },
         u8"连接超时", 1},
        {"stall in the middle of the body",
         [](RawServer::Connection& c) {
             c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
             c.WaitForStop(std::chrono::seconds(30));
         },
         u8"连接超时", 1},
        {"body over the limit",
         [](RawServer::Connection& c) {
             c.Send("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\nxx");
         },
         u8"响应过大"},
        {"not HTTP at all", [](RawServer::Connection& c) { c.Send("garbage\r\n\r\n"); },
         u8"网络错误（…"},
    };
    HttpClient client;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server(c.respond);
        HttpRequest request = Get(server.Url("/"));
        request.timeoutSeconds = c.timeoutSeconds;
        const HttpResult r = Fetch(client, request);
        std::string expected = Gbk(std::u8string_view(c.error)).str();
        const std::string any = Gbk(u8"…").str();
        if (expected.ends_with(any)) {
            expected.resize(expected.size() - any.size());
            EXPECT_TRUE(r.error.str().starts_with(expected)) << AnsiToUtf8(r.error).str();
        } else {
            EXPECT_EQ(r.error, Text(expected)) << AnsiToUtf8(r.error).str();
        }
    }
}

TEST(HttpClientFailures, RefusedPortAndUnknownScheme) {
    HttpClient client;
    const HttpResult refused =
        Fetch(client, Get(testing::LoopbackUrl(testing::UnusedLoopbackPort(), "/")));
    EXPECT_EQ(refused.error, Gbk(u8"连接被拒绝"));
    EXPECT_EQ(refused.status, 0);
    EXPECT_TRUE(refused.finalUrl.empty());

    const HttpResult ftp = Fetch(client, Get("ftp://127.0.0.1/file"));
    EXPECT_TRUE(ftp.error.str().starts_with(Gbk(u8"网络错误（").str()))
        << AnsiToUtf8(ftp.error).str();
}

// A server that drips its body a byte at a time for as long as the client
// listens, and notes when the client has gone (a write then fails).
class HeldServer {
public:
    HeldServer()
        : m_server([this](RawServer::Connection& c) {
              c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\nfirst part");
              ++m_connected;
              while (!c.WaitForStop(std::chrono::milliseconds(10))) {
                  if (!c.Send("x")) {
                      m_closed = true;
                      break;
                  }
              }
          }) {}
    std::string Url() const { return m_server.Url("/slow"); }
    int Connected() const { return m_connected; }
    bool Closed() const { return m_closed; }

private:
    std::atomic<int> m_connected{0};
    std::atomic<bool> m_closed{false};
    RawServer m_server;
};

TEST(HttpClientCancel, CancelEndsASlowTransferAtOnceWithoutItsCallback) {
    HeldServer server;
    HttpClient client;
    bool called = false;
    const auto id = client.Start(Get(server.Url()), [&](HttpResult) { called = true; });
    ASSERT_TRUE(RunUntil([&] { return server.Connected() == 1; }));
    EXPECT_EQ(client.ActiveTransfers(), 1);
    client.Cancel(id);
    EXPECT_EQ(client.ActiveTransfers(), 0);
    client.Cancel(id);  // a second time, and an id never given, are ignored
    client.Cancel(id + 100);
    EXPECT_TRUE(RunUntil([&] { return server.Closed(); })) << "the connection stays open";
    EXPECT_FALSE(called);
}

TEST(HttpClientCancel, DestroyingTheClientEndsItsTransfersWithoutCallbacks) {
    HeldServer server;
    auto client = std::make_unique<HttpClient>();
    bool called = false;
    client->Start(Get(server.Url()), [&](HttpResult) { called = true; });
    client->Start(Get(server.Url()), [&](HttpResult) { called = true; });
    ASSERT_TRUE(RunUntil([&] { return server.Connected() == 2; }));
    client.reset();
    EXPECT_TRUE(RunUntil([&] { return server.Closed(); }));
    EXPECT_FALSE(called);
}

TEST(HttpClientCancel, ACallbackMayDestroyTheClientAndCancelOthers) {
    HttpServer server;
    server.routes().Get("/ok", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    server.Start();
    HeldServer held;
    auto client = std::make_unique<HttpClient>();
    bool heldCalled = false;
    const auto heldId = client->Start(Get(held.Url()), [&](HttpResult) { heldCalled = true; });
    ASSERT_TRUE(RunUntil([&] { return held.Connected() == 1; }));
    int calls = 0;
    client->Start(Get(server.Url("/ok")), [&](HttpResult) {
        ++calls;
        client->Cancel(heldId);
        client.reset();
    });
    EXPECT_TRUE(RunUntil([&] { return client == nullptr; }));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(heldCalled);
}

TEST(HttpClientConcurrency, TransfersRunSideBySide) {
    // No answer goes out before every request has arrived: done one after the
    // other, the transfers could not finish.
    constexpr int kTransfers = 5;
    std::mutex mutex;
    std::condition_variable all;
    int arrived = 0;
    RawServer server([&](RawServer::Connection& c) {
        std::unique_lock lock(mutex);
        ++arrived;
        all.notify_all();
        const bool together =
            all.wait_for(lock, std::chrono::seconds(20), [&] { return arrived == kTransfers; });
        lock.unlock();
        const std::string body = together ? "together" : "alone";
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body);
    });
    HttpClient client;
    std::vector<HttpResult> results;
    for (int i = 0; i < kTransfers; ++i)
        client.Start(Get(server.Url("/" + std::to_string(i))),
                     [&](HttpResult r) { results.push_back(std::move(r)); });
    EXPECT_EQ(client.ActiveTransfers(), kTransfers);
    ASSERT_TRUE(RunUntil([&] { return results.size() == kTransfers; }));
    for (const HttpResult& r : results)
        EXPECT_EQ(BodyOf(r), "together");
    EXPECT_EQ(client.ActiveTransfers(), 0);
}

struct ProxyCase {
    const char* name;
    const char* credentials;  // user:password@ part of the proxy URL, or empty
    bool proxyWantsLogin;
    const char8_t* error;  // empty when the request succeeds
    friend void PrintTo(const ProxyCase& c, std::ostream* os) { *os << c.name; }
};

TEST(HttpClientProxy, HttpForwardProxy) {
    HttpServer origin;
    origin.routes().Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("through", "text/plain");
    });
    origin.Start();
    const ProxyCase cases[] = {
        {"open proxy", "", false, u8""},
        {"right password", "user:s%40cret", true, u8""},
        {"no password", "", true, u8"代理要求认证"},
        {"wrong password", "user:guess", true, u8"代理要求认证"},
    };
    HttpClient client;
    for (const ProxyCase& c : cases) {
        SCOPED_TRACE(c.name);
        HttpProxy proxy(c.proxyWantsLogin ? "user" : "", "s@cret");
        HttpRequest request = Get(origin.Url("/page"));
        request.proxy = Text(proxy.Url(c.credentials));
        const HttpResult r = Fetch(client, request);
        EXPECT_EQ(r.error, Gbk(std::u8string_view(c.error))) << AnsiToUtf8(r.error).str();
        if (*c.error == u8'\0') {
            EXPECT_EQ(BodyOf(r), "through");
        }
        // The request went to the proxy, not around it (no_proxy names 127.0.0.1).
        ASSERT_FALSE(proxy.Requests().empty());
        EXPECT_TRUE(proxy.Requests()[0].starts_with("GET " + origin.Url("/page") + " HTTP/1.1"))
            << proxy.Requests()[0];
    }
}

TEST(HttpClientProxy, NoRouteGivenTakesTheEnvironmentsProxy) {
    HttpServer origin;
    origin.routes().Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("through", "text/plain");
    });
    origin.Start();
    HttpProxy proxy;
    ::setenv("http_proxy", proxy.Url().c_str(), 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");
    HttpClient client;
    const HttpResult r = Fetch(client, Get(origin.Url("/page")));
    ::unsetenv("http_proxy");
    testing::BypassProxyForLoopback();
    EXPECT_EQ(BodyOf(r), "through");
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

TEST(HttpClientProxy, UnreachableProxy) {
    HttpClient client;
    for (const char* scheme : {"http", "socks5"}) {
        SCOPED_TRACE(scheme);
        HttpRequest request = Get("http://127.0.0.1:9/page");
        request.proxy = Text(std::string(scheme) +
                             "://u:p@127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()));
        EXPECT_EQ(Fetch(client, request).error, Gbk(u8"代理连接失败"));
    }
}

TEST(HttpClientProxy, Socks5WithPassword) {
    HttpServer origin;
    origin.routes().Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("socks", "text/plain");
    });
    origin.Start();
    const std::string port = std::to_string(origin.port());
    struct Case {
        const char* name;
        std::string proxyScheme;
        std::string credentials;
        std::string host;
        const char8_t* error;
        std::string target;  // as the proxy was asked for it
    };
    const Case cases[] = {
        {"address resolved here", "socks5", "user:pw", "127.0.0.1", u8"", "127.0.0.1:" + port},
        {"name resolved by the proxy", "socks5h", "user:pw", "localhost", u8"",
         "localhost:" + port},
        {"wrong password", "socks5", "user:nope", "127.0.0.1", u8"代理要求认证", ""},
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Socks5Server socks("user", "pw");
        HttpRequest request = Get("http://" + c.host + ":" + port + "/page");
        request.proxy = Text(c.proxyScheme + "://" + c.credentials +
                             "@127.0.0.1:" + std::to_string(socks.port()));
        const HttpResult r = Fetch(client, request);
        EXPECT_EQ(r.error, Gbk(std::u8string_view(c.error))) << AnsiToUtf8(r.error).str();
        if (c.target.empty()) {
            EXPECT_EQ(socks.RefusedLogins(), 1);
            EXPECT_TRUE(socks.Targets().empty());
        } else {
            EXPECT_EQ(BodyOf(r), "socks");
            EXPECT_EQ(socks.Targets(), std::vector<std::string>{c.target});
        }
    }
}

}  // namespace
}  // namespace qinghe

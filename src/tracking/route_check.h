// "检测" of the proxy dialog: one search through every route at the same time,
// each told as usable (a page of results), challenged (the engine's
// verification) or failed with the reason, and the time it took. Driven by the
// event loop of the calling thread through a PageTransport; nothing blocks.
#pragma once

#include <QElapsedTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "query/engine.h"
#include "query/rank_job.h"
#include "text/text.h"

namespace qinghe {

class CookieJar;

enum class RouteVerdict { Checking, Usable, Challenged, Failed };

struct RouteCheckResult {
    Text route;  // the route's display text: never a password
    RouteVerdict verdict = RouteVerdict::Checking;
    Text reason;  // for Failed: "连接被拒绝", "HTTP 503", "无法识别的页面", …
    std::int64_t elapsedMs = 0;  // from the start of the check to the answer
};

// "检测中…", "可用", "要求验证" or "失败（连接被拒绝）".
Text RouteVerdictText(const RouteCheckResult& result);

struct RouteCheckOptions {
    Text keyword;  // empty: "天气"
    // "host:port" of a loopback stand-in (plain http); empty: the engine's own host.
    Text host;
    int timeoutSeconds = 15;
};

// One check over a set of routes. Destroying it ends the transfers still on
// their way; done is then never called.
class RouteCheck {
public:
    using Done = std::function<void(const std::vector<RouteCheckResult>& results)>;
    // routes, engine and transport must outlive the check.
    RouteCheck(std::vector<Route> routes, const SearchEngine& engine, RouteCheckOptions options,
               PageTransport& transport);
    ~RouteCheck();
    RouteCheck(const RouteCheck&) = delete;
    RouteCheck& operator=(const RouteCheck&) = delete;

    // Sends one request per route; each answer is told to settled (route index,
    // result) and done runs once every route has answered, from the event loop.
    // With no routes done runs at once.
    void Start(std::function<void(int route, const RouteCheckResult& result)> settled, Done done);
    bool IsRunning() const { return m_pending > 0; }
    const std::vector<RouteCheckResult>& Results() const { return m_results; }

private:
    void OnAnswer(int route, HttpResult result);

    std::vector<Route> m_routes;
    const SearchEngine& m_engine;
    RouteCheckOptions m_options;
    PageTransport& m_transport;
    std::vector<RouteCheckResult> m_results;
    std::vector<std::uint64_t> m_transfers;
    std::vector<std::unique_ptr<CookieJar>> m_jars;
    std::function<void(int, const RouteCheckResult&)> m_settled;
    Done m_done;
    QElapsedTimer m_timer;
    ReadScratch m_scratch;
    int m_pending = 0;
};

}  // namespace qinghe

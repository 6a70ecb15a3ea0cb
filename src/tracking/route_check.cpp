#include "tracking/route_check.h"

#include <utility>

#include "text/charset.h"
#include "text/regex.h"
#include "web/cookie_jar.h"

namespace qinghe {
namespace {

// No position is looked for: any site will do for reading the page.
const char kAnySite[] = "www.example.com";

}  // namespace

Text RouteVerdictText(const RouteCheckResult& result) {
    switch (result.verdict) {
        case RouteVerdict::Checking:
            return Gbk(u8"检测中…");
        case RouteVerdict::Usable:
            return Gbk(u8"可用");
        case RouteVerdict::Challenged:
            return Gbk(u8"要求验证");
        case RouteVerdict::Failed:
            break;
    }
    return JoinText(Gbk(u8"失败（"), result.reason, Gbk(u8"）"));
}

RouteCheck::RouteCheck(std::vector<Route> routes, const SearchEngine& engine,
                       RouteCheckOptions options, PageTransport& transport)
    : m_routes(std::move(routes)),
      m_engine(engine),
      m_options(std::move(options)),
      m_transport(transport) {
    if (m_options.keyword.empty())
        m_options.keyword = Gbk(u8"天气");
}

RouteCheck::~RouteCheck() {
    for (std::size_t i = 0; i < m_transfers.size(); ++i) {
        if (m_results[i].verdict == RouteVerdict::Checking)
            m_transport.Cancel(m_transfers[i]);
    }
}

void RouteCheck::Start(std::function<void(int, const RouteCheckResult&)> settled, Done done) {
    m_settled = std::move(settled);
    m_done = std::move(done);
    m_results.clear();
    m_transfers.assign(m_routes.size(), 0);
    m_jars.clear();
    for (const Route& route : m_routes) {
        RouteCheckResult result;
        result.route = route.display;
        m_results.push_back(std::move(result));
        m_jars.push_back(std::make_unique<CookieJar>());
    }
    m_pending = static_cast<int>(m_routes.size());
    m_timer.start();
    if (m_routes.empty()) {
        if (m_done)
            m_done(m_results);
        return;
    }
    RequestContext context;
    context.host = m_options.host;
    for (std::size_t i = 0; i < m_routes.size(); ++i) {
        PageRequest page = m_engine.Request(m_options.keyword, 0, context);
        HttpRequest request;
        request.url = std::move(page.url);
        request.headers = std::move(page.headers);
        request.proxy = m_routes[i].proxy;
        request.cookies = m_jars[i].get();
        request.timeoutSeconds = m_options.timeoutSeconds;
        const int route = static_cast<int>(i);
        m_transfers[i] = m_transport.Start(std::move(request), [this, route](HttpResult result) {
            OnAnswer(route, std::move(result));
        });
    }
}

void RouteCheck::OnAnswer(int route, HttpResult http) {
    RouteCheckResult& result = m_results[static_cast<std::size_t>(route)];
    result.elapsedMs = m_timer.elapsed();
    if (m_engine.IsVerificationUrl(http.finalUrl)) {
        result.verdict = RouteVerdict::Challenged;
    } else {
        // A failed status may still carry the challenge, as in a run.
        const PageReading reading =
            m_engine.Read(SharePage(std::move(http.body)), Text(kAnySite), 0, m_scratch);
        if (reading.kind == PageKind::Verification) {
            result.verdict = RouteVerdict::Challenged;
        } else if (http.Failed()) {
            result.verdict = RouteVerdict::Failed;
            result.reason = http.error;
        } else if (reading.kind == PageKind::Unrecognised) {
            result.verdict = RouteVerdict::Failed;
            result.reason = Gbk(u8"无法识别的页面");
        } else {
            result.verdict = RouteVerdict::Usable;
        }
    }
    --m_pending;
    if (m_settled)
        m_settled(route, result);
    // The last answer may be the caller's cue to drop the check: nothing of it
    // is touched after done.
    if (m_pending == 0 && m_done) {
        const Done done = m_done;
        const std::vector<RouteCheckResult> results = m_results;
        done(results);
    }
}

}  // namespace qinghe

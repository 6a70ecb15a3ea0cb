// The query layer: the search URL with its keyword encoding (search_request.h),
// the reading of result pages (result_page_parser.h) and the rank query driver
// below, which fills the result column for every keyword of the current site.
#pragma once

#include <functional>
#include <vector>

#include "form/form.h"
#include "query/query_report.h"
#include "text/text.h"

namespace qinghe {

// Fetches one result page with the given request header block: the response
// body (empty when none could be had) and, in finalUrl, the URL that finally
// answered after redirects.
using PageFetch = std::function<Bytes(const Text& url, const Text& requestHeaders, Text& finalUrl)>;

struct QuerySettings {
    // Host of the search engine's web search; tests point it at a loopback server.
    Text searchHost = "www.baidu.com";
    // Empty: WebRequest with the URL and the header block, the window processing
    // its events while the transfer runs. Tests substitute their own.
    PageFetch fetch;
    // Told of every run and verdict; none when null.
    QueryReport* report = nullptr;
};

// Requests one slice of 100 results may take when the engine serves fewer per page.
constexpr int kMaxRequestsPerSlice = 10;

class RankQuery {
public:
    // keywords: the process-wide KeywordArray, read afresh at every step.
    RankQuery(Form& form, const TextArray& keywords, QuerySettings settings = {});

    // The click handler of 按钮_查询排名. A press while a query runs is ignored.
    void Run();
    // "继续查询": the same query over the result cells that are empty, "未查询"
    // or "查询失败" only; every other cell stays as it is. Ignored while a query
    // runs.
    void Resume();
    bool IsRunning() const { return m_running; }

private:
    struct Pass;     // the working state of one query
    struct Keyword;  // the working state of one keyword's pages of one kind
    void Query(bool resumed);
    bool QueryKeyword(Pass& pass, int keyword, SearchKind kind);
    void StopBlocked(Pass& pass, int keyword, SearchKind kind);
    bool CanGoOn(int keyword);
    void QuerySlice(Pass& pass, Keyword& state, int offset);
    void WriteVerdict(int keyword, SearchKind kind, Outcome outcome, const Text& cell,
                      std::vector<RankedPosition> positions);
    Bytes Fetch(const Text& url, const Text& requestHeaders, int keyword, Text& finalUrl,
                bool& abandoned);

    Form& m_form;
    const TextArray& m_keywords;
    QuerySettings m_settings;
    bool m_running = false;
};

}  // namespace qinghe

// The typed model of a rank run: what was asked (site, a snapshot of the
// keywords, the range, the engines) and, per keyword and engine, what came of
// it. The window's table, copy and export, the command line's output, the
// history recorder and the digest all read this model; the cell texts are only
// how it is shown (CellText), and nothing reads them back.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qinghe {

// The search engines a run can ask. The order is the order of the window's
// columns and of the command line's rows.
enum class EngineId { Baidu, BaiduMobile, So360, Sogou, Shenma, Bing };
constexpr int kEngineCount = 6;

// Every engine, in column order.
std::span<const EngineId> AllEngines();
// The engine's stable key in files, JSON and on the command line: "baidu",
// "baidu-mobile", "360", "sogou", "shenma", "bing".
std::string_view EngineKey(EngineId engine);
std::optional<EngineId> EngineFromKey(std::string_view key);
// The result column's title: "百度排名", "移动排名", "360排名", "搜狗排名",
// "神马排名", "必应排名".
Text EngineColumnTitle(EngineId engine);
// The engine's name in messages: "百度", "百度移动", "360", "搜狗", "神马", "必应".
Text EngineName(EngineId engine);

// What became of a keyword on one engine in one run.
enum class Outcome {
    Pending,     // not asked yet in this run (an empty cell)
    Ranked,      // the site stands at one or more positions
    NotRanked,   // no position within the search range ("N名以后 :(")
    Failed,      // a page could not be had or read ("查询失败"); the reason is kept
    NotChecked,  // the run stopped before the keyword ("未查询")
    Blocked,     // an engine's challenge kept it from a verdict ("未查询"; the reason kept)
};

// One position of the site and the result that matched.
struct RankedPosition {
    Text position;    // as the cell shows it ("12"); the page's own number
    Text landingUrl;  // empty when the page named none
    Text source;      // the displayed source as read ("www.example.com" or "搜狐网"); may be empty
};

// One organic result of a page: never an ad, never the side column.
struct OrganicResult {
    int position = 0;  // from 1, continued across pages
    Text host;         // lower-case host of the real address; empty when the page gives none
    Text url;          // the real address; empty when the page gives none
    Text source;       // the displayed source as read; may be empty
};

struct KeywordResult {
    Outcome outcome = Outcome::Pending;
    Text error;  // for Failed and Blocked: "HTTP 503", "连接超时", "无法识别的页面", …
    std::vector<RankedPosition> positions;
    std::vector<OrganicResult> organic;  // every organic result read, in position order
    std::int64_t time = 0;               // seconds since 1970 UTC, when the result was settled
    Text route;                          // "直连", or the proxy's host:port (never its password)
    bool firstOnly = false;              // the pages stopped after the first one naming the site
    int requests = 0;                    // pages asked for
};

// The search range grows in steps of this many results: 100, 200 … 800, the
// entries of 组合框_搜索范围.
constexpr int kRangeStep = 100;

// What a run asks.
struct RunPlan {
    Text site;                   // the site address looked for
    std::vector<Text> keywords;  // a snapshot, in list order
    int range = 100;             // 100 .. 800
    std::vector<EngineId> engines{EngineId::Baidu};
    std::int64_t startTime = 0;  // seconds since 1970 UTC
    bool resumed = false;        // a resumed run over what was left without a verdict
};

class RunModel {
public:
    RunModel() = default;
    explicit RunModel(RunPlan plan);

    const RunPlan& Plan() const { return m_plan; }
    int KeywordCount() const { return static_cast<int>(m_plan.keywords.size()); }
    bool Asks(EngineId engine) const;
    // keyword from 0; an engine the run does not ask, or a keyword out of range,
    // gives a pending result.
    const KeywordResult& Result(int keyword, EngineId engine) const;
    void SetResult(int keyword, EngineId engine, KeywordResult result);
    // Keywords × engines not pending.
    int Settled() const;

private:
    RunPlan m_plan;
    std::vector<KeywordResult> m_results;  // [keyword * engines + engine index]
};

// The smallest position that is a number; none when there is none.
std::optional<int> BestPositionOf(const std::vector<RankedPosition>& positions);
// The number of a position text made of decimal digits only.
std::optional<int> PositionNumber(const Text& position);

// The cell text of a result: the positions each followed by a space ("7 123 "),
// the range followed by "名以后 :(", "查询失败", "未查询" (not checked, or kept
// from its verdict by a challenge), or empty while pending.
Text CellText(const KeywordResult& result, int range);
// The tooltip's position lines: each position with its landing URL, one a line
// ("7  https://…"; the position alone when the page named none).
Text PositionsToolTip(const std::vector<RankedPosition>& positions);

}  // namespace qinghe

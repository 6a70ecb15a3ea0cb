// The history layer: every rank check remembered in one SQLite file beside the
// site directory ("排名历史.db"), so the window, and a command line, can show
// the change since the last check, the best position ever, a keyword × run
// table, a CSV or JSON export, and, from the organic results kept with each
// verdict, the competitors on the site's keywords. It knows only the text
// layer; texts are code-page-936 Texts at this layer's edge and UTF-8 inside
// the file, times are seconds since 1970 UTC. A history file that cannot be
// used never stops the caller: every operation gives nothing or false, and
// LastFault says what happened.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "history/sqlite.h"
#include "text/text.h"

namespace qinghe {

// The history file's name in UTF-8, as it lies beside the site directory.
extern const char kHistoryFileNameUtf8[];  // "排名历史.db"
// The schema version kept in PRAGMA user_version. Version 1 files (desktop
// and mobile Baidu only, no results) are upgraded in place when opened.
constexpr int kHistorySchemaVersion = 2;

// Engines are named by stable key texts: "baidu", "baidu-mobile", "360",
// "sogou", "shenma", "bing" (others are kept as given).
inline constexpr char kBaiduEngine[] = "baidu";
inline constexpr char kBaiduMobileEngine[] = "baidu-mobile";
// The engine's name for people: "百度", "百度移动", "360", "搜狗", "神马",
// "必应"; an unknown key is shown as it is.
Text EngineLabel(std::string_view engine);

// What became of a keyword in one run, as recorded.
enum class HistoryOutcome { Ranked = 0, NotRanked = 1, Failed = 2, NotChecked = 3 };

struct HistoryPosition {
    Text position;    // as the cell shows it ("12")
    Text landingUrl;  // empty when the page named none
};

// The smallest position among those given; none when none is a number.
std::optional<int> BestOf(const std::vector<HistoryPosition>& positions);

using RunId = std::int64_t;

struct HistoryRun {
    RunId id = 0;  // given by the store
    Text site;
    std::int64_t startTime = 0;
    int range = 100;
    bool resumed = false;
};

// One organic result of a result page, as kept for the competitors view.
struct SerpEntry {
    int position = 0;  // 1 and up, counted over the pages read
    Text host;         // may be empty (the engine showed only a source name)
    Text url;
    Text source;  // the name the engine showed for the result's site

    bool operator==(const SerpEntry&) const = default;
};

// A verdict's key is (run, keyword, engine): recording the same key again
// replaces the earlier verdict.
struct HistoryVerdict {
    Text keyword;
    std::string engine = kBaiduEngine;
    HistoryOutcome outcome = HistoryOutcome::NotChecked;
    Text cellText;  // exactly as the cell showed it
    std::vector<HistoryPosition> positions;
    std::int64_t time = 0;
    Text error;  // why it failed ("HTTP 503"); empty otherwise
    Text route;  // "直连" or the proxy's host:port; empty when not known
    // The check stopped at the site's first position: results end there.
    bool firstOnly = false;
    // The first organic results of the pages read, in position order. The
    // store keeps them; only Serp gives them back (SiteHistory and
    // PreviousVerdict leave them empty: the export does not need them).
    std::vector<SerpEntry> results;
    // Filled by the store when it gives verdicts back.
    std::optional<int> best;
    HistoryRun run;
};

struct BestPosition {
    int position = 0;
    std::int64_t time = 0;  // the first verdict that reached it
};

// Keywords at the top of the results in one run.
struct RunCounts {
    HistoryRun run;
    int top3 = 0, top10 = 0, top50 = 0, top100 = 0;
    int failed = 0;
    int verdicts = 0;
};

// The keyword × run table of one site and engine. Runs are newest first; only
// runs that gave a verdict of the engine have a column.
struct HistoryTable {
    // What a cell holds: a best position (1 and up) or one of these.
    static constexpr int kNone = 0;         // no verdict in that run
    static constexpr int kNotRanked = -1;   // not within the run's range
    static constexpr int kFailed = -2;      // a page could not be had or read
    static constexpr int kNotChecked = -3;  // the run stopped before the keyword
    std::vector<Text> keywords;             // in the order they were first recorded
    std::vector<HistoryRun> runs;
    std::vector<std::vector<int>> cells;                // [keyword][run]
    std::vector<std::optional<BestPosition>> bestEver;  // per keyword
    // What a cell's tooltip says besides its text: the route the verdict went
    // by, the reason it failed, "找到即停". Few distinct notes exist, so a cell
    // holds an index into noteTexts (0: the empty note).
    std::vector<Text> noteTexts{Text()};
    std::vector<std::vector<int>> notes;  // [keyword][run]
    int Cell(int keyword, int run) const { return cells[keyword][run]; }
    const Text& Note(int keyword, int run) const { return noteTexts[notes[keyword][run]]; }
};

// A verdict's note as the table keeps it: "线路：直连；原因：HTTP 503；找到即停",
// each piece only when there is something to say.
Text VerdictNote(const Text& route, const Text& error, bool firstOnly);

// The counts of one column of the table.
RunCounts CountRun(const HistoryTable& table, int run);

// The results of one keyword's verdict, with the run they belong to.
struct SerpPage {
    HistoryRun run;
    HistoryOutcome outcome = HistoryOutcome::NotChecked;
    bool firstOnly = false;
    std::vector<SerpEntry> results;
};

// How one host stood on the site's keywords in one run.
struct CompetitorFigures {
    int keywords = 0;  // keywords on whose pages it stood
    int top3 = 0;      // of them, at position 1 to 3 (its best one per page)
    int top10 = 0;
    int best = 0;
    double average = 0;     // of its best position per keyword
    double visibility = 0;  // percent; see ClickShare
};

struct CompetitorRow {
    Text host;  // the host, or the source name when the engine gave no host
    bool bySource = false;
    bool own = false;  // the host holds the site's address
    std::optional<CompetitorFigures> current;
    std::optional<CompetitorFigures> previous;
};

// Rows ordered by visibility in the run, then keywords, then name.
struct CompetitorsView {
    std::optional<HistoryRun> run;
    std::optional<HistoryRun> previous;
    std::vector<CompetitorRow> rows;
};

// For the chart: visibility[host][run] in percent.
struct VisibilitySeries {
    std::vector<HistoryRun> runs;  // oldest first
    std::vector<Text> hosts;
    std::vector<bool> own;
    std::vector<std::vector<double>> visibility;
};

// The share of clicks, in percent, that a result at the position gets.
double ClickShare(int position);

// What the last operation of a store ran into.
enum class HistoryFault {
    None,
    // The file cannot be opened or written (locked, read-only, full disk, a
    // newer schema, no directory): nothing was recorded; the caller goes on.
    Unavailable,
    // The file was not a database or was damaged: it was moved aside under a
    // dated name and a new one was started; what was being done was not done.
    Recreated,
};

// How the store reaches the file system; tests substitute faults.
struct HistoryEnvironment {
    // A registered SQLite VFS; null for the default one.
    const char* vfs = nullptr;
    // Moves a file (UTF-8 names); null: rename(2).
    std::function<bool(const std::string& from, const std::string& to)> moveFile;
    // How long a write waits for another process's lock before giving up.
    int busyTimeoutMs = 500;
};

class HistoryStore {
public:
    // path: the history file, a code-page-936 text.
    explicit HistoryStore(Text path, HistoryEnvironment environment = {});

    // Opens the file, creating it and its tables when missing. A file that is
    // not a database, or is damaged, is moved aside ("排名历史-损坏-<local date>.db")
    // and a new one is created; now (seconds since 1970 UTC) gives that date.
    // False when the history cannot be used (LastFault says why).
    bool Open(std::int64_t now);
    bool IsOpen() const { return m_db.IsOpen(); }
    void Close() { m_db.Close(); }
    const Text& Path() const { return m_path; }
    // Where the last damaged file was moved to (code page 936); empty when none.
    const Text& MovedAsidePath() const { return m_movedAside; }
    HistoryFault LastFault() const { return m_fault; }

    // ---- recording; each call is one committed transaction ----
    // The run's id; none when it could not be recorded.
    std::optional<RunId> BeginRun(const HistoryRun& run);
    bool EndRun(RunId run, std::int64_t endTime, bool blocked);
    bool RecordVerdict(RunId run, const HistoryVerdict& verdict);

    // ---- reading ----
    // The most recent verdict of the keyword and engine before the given run (or
    // the latest of all when none is given) that was ranked or not ranked:
    // failed and unchecked ones are passed over.
    std::optional<HistoryVerdict> PreviousVerdict(const Text& site, const Text& keyword,
                                                  std::string_view engine,
                                                  std::optional<RunId> before = std::nullopt);
    std::optional<BestPosition> BestPositionEver(const Text& site, const Text& keyword,
                                                 std::string_view engine);
    // Per run of the site that gave verdicts of the engine, newest first (the
    // table's columns counted).
    std::vector<RunCounts> CountsPerRun(const Text& site, std::string_view engine);
    HistoryTable Table(const Text& site, std::string_view engine);
    // Every verdict of the site, all engines, oldest run first, keywords in the
    // order they were recorded; since: only runs started at or after it.
    std::vector<HistoryVerdict> SiteHistory(const Text& site,
                                            std::optional<std::int64_t> since = std::nullopt);
    // Sites that have history, in the order first recorded.
    std::vector<Text> Sites();

    // ---- competitors (history/competitors.cpp) ----
    // The results kept with the keyword's verdict of the engine in the given
    // run; without a run, those of the latest verdict that kept any. None when
    // there is no such verdict.
    std::optional<SerpPage> Serp(const Text& site, const Text& keyword, std::string_view engine,
                                 std::optional<RunId> run = std::nullopt);
    // One row per host found on the site's result pages of the engine in the
    // run (the latest run with verdicts of the engine when none is given),
    // with the same figures for the previous run (the one before it with
    // verdicts of the engine when none is given). Empty when there is no run.
    CompetitorsView Competitors(const Text& site, std::string_view engine,
                                std::optional<RunId> run = std::nullopt,
                                std::optional<RunId> previous = std::nullopt);
    // Visibility per run (oldest first) of the latest run's `hosts` most
    // visible hosts, and of the site's own host whatever its place.
    VisibilitySeries Visibility(const Text& site, std::string_view engine, int hosts = 10);

    // The connection, for tests and benchmarks that look inside the file.
    sql::Database& database() { return m_db; }

private:
    bool OpenFile(bool create);
    bool PrepareSchema();
    bool MoveAsideAndRecreate(std::int64_t now);
    // Classifies the connection's last error after a failed operation.
    void Fail();
    std::optional<std::int64_t> SiteId(const Text& site, bool create);
    // The site's runs, oldest first.
    std::vector<HistoryRun> RunsOf(std::int64_t siteId, const Text& site);
    std::optional<std::int64_t> KeywordId(std::int64_t site, const Text& keyword, bool create);
    // The start of each read: clears the last fault and finds what was recorded
    // before; none when the file is not open or the site (keyword) never was.
    std::optional<std::int64_t> KnownSite(const Text& site);
    std::optional<std::int64_t> KnownKeyword(const Text& site, const Text& keyword);
    bool UpgradeFrom1();
    // The engine's id; none when the key was never recorded (create: add it).
    std::optional<std::int64_t> EngineId(std::string_view engine, bool create);
    // The id of a host, URL or source text (0 for an empty one).
    std::optional<std::int64_t> NameId(int table, const Text& text);
    std::optional<std::int64_t> OriginId(std::int64_t host, std::int64_t source);
    // The site's runs that gave verdicts of the engine, oldest first.
    std::vector<HistoryRun> RunsWithEngine(std::int64_t siteId, const Text& site,
                                           std::int64_t engineId);
    bool StoreResults(std::int64_t verdict, const std::vector<SerpEntry>& results);

    Text m_path;
    std::string m_utf8Path;
    HistoryEnvironment m_environment;
    sql::Database m_db;
    HistoryFault m_fault = HistoryFault::None;
    Text m_movedAside;
    std::int64_t m_openedAt = 0;
};

// ---- presenting ---------------------------------------------------------------------

// How a verdict compares with the previous one of the same keyword and engine.
enum class RankChange {
    NoComparison,  // no earlier verdict, or this one failed or was not checked
    Better,        // a better (smaller) best position
    Worse,
    Entered,     // ranked now, not within the range before
    DroppedOut,  // ranked before, not within the range now
    Unchanged,
};
RankChange CompareVerdicts(const std::optional<HistoryVerdict>& previous,
                           const HistoryVerdict& current);

// A time in the local time zone: "2026-12-10" or, with the time of day,
// "2026-12-10 20:15:00".
Text LocalDateText(std::int64_t utcSeconds);
Text LocalTimeText(std::int64_t utcSeconds);
// "2026-12-10T20:15:00+08:00": local time with its offset from UTC.
Text LocalIsoTime(std::int64_t utcSeconds);
// Local midnight of a "YYYY-MM-DD" date as seconds since 1970 UTC; none when
// the text is not such a date.
std::optional<std::int64_t> ParseLocalDate(std::string_view date);

// The short form of a verdict for tables: its best position, "100名以后"
// (the run's range), "失败" or "未查询".
Text ShortVerdictText(const HistoryVerdict& verdict);
Text OutcomeName(HistoryOutcome outcome);  // "有排名" / "范围外" / "查询失败" / "未查询"

// The rows as CSV in UTF-8 with a byte-order mark, CRLF line ends and a header
// line: 网站, 时间, 关键词, 搜索引擎 (EngineLabel), 排名 (the cell text),
// 最好排名, 落地页, 结果, 失败原因, 线路. The command line's check writes its
// rows in the same columns, header first, row by row as they come.
Bytes HistoryCsv(const std::vector<HistoryVerdict>& rows);
Bytes HistoryCsvHeader();  // the byte-order mark and the header line
Bytes HistoryCsvRow(const HistoryVerdict& row);
// The rows as JSON lines in UTF-8, one object a row: site, keyword, engine
// (the key), outcome, cell, best, positions [{position, url}], time (local
// ISO), range, error, route.
Bytes HistoryJsonLines(const std::vector<HistoryVerdict>& rows);

// The competitors as CSV (UTF-8 with a byte-order mark, CRLF): 网站, 本站,
// 关键词数, 前三, 前十, 最好排名, 平均排名, 可见度, and the same six figures of
// the previous run prefixed 上次; empty cells where a run has no figures.
Bytes CompetitorsCsv(const CompetitorsView& view);
// One object a row: host, by_source, own, keywords, top3, top10, best,
// average, visibility, and previous_keywords … previous_visibility; null
// where a run has no figures.
Bytes CompetitorsJsonLines(const CompetitorsView& view);

}  // namespace qinghe

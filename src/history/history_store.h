// The history layer: every rank check remembered in one SQLite file beside the
// site directory ("排名历史.db"), so the window, and a command line, can show
// the change since the last check, the best position ever, a keyword × run table
// and a CSV or JSON export. It knows only the text layer; texts are code-page-936
// Texts at this layer's edge and UTF-8 inside the file, times are seconds since
// 1970 UTC. A history file that cannot be used never stops the caller: every
// operation gives nothing or false, and LastFault says what happened.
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
// The schema version kept in PRAGMA user_version.
constexpr int kHistorySchemaVersion = 1;

// Which result pages a recorded verdict was read from.
enum class HistoryKind { Desktop = 0, Mobile = 1 };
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

struct HistoryVerdict {
    Text keyword;
    HistoryKind kind = HistoryKind::Desktop;
    HistoryOutcome outcome = HistoryOutcome::NotChecked;
    Text cellText;  // exactly as the cell showed it
    std::vector<HistoryPosition> positions;
    std::int64_t time = 0;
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

// The keyword × run table of one site and kind. Runs are newest first; only
// runs that gave a verdict of the kind have a column.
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
    int Cell(int keyword, int run) const { return cells[keyword][run]; }
};

// The counts of one column of the table.
RunCounts CountRun(const HistoryTable& table, int run);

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
    // The most recent verdict of the keyword and kind before the given run (or
    // the latest of all when none is given) that was ranked or not ranked:
    // failed and unchecked ones are passed over.
    std::optional<HistoryVerdict> PreviousVerdict(const Text& site, const Text& keyword,
                                                  HistoryKind kind,
                                                  std::optional<RunId> before = std::nullopt);
    std::optional<BestPosition> BestPositionEver(const Text& site, const Text& keyword,
                                                 HistoryKind kind);
    // Per run of the site that gave verdicts of the kind, newest first (the
    // table's columns counted).
    std::vector<RunCounts> CountsPerRun(const Text& site, HistoryKind kind);
    HistoryTable Table(const Text& site, HistoryKind kind);
    // Every verdict of the site, both kinds, oldest run first, keywords in the
    // order they were recorded; since: only runs started at or after it.
    std::vector<HistoryVerdict> SiteHistory(const Text& site,
                                            std::optional<std::int64_t> since = std::nullopt);
    // Sites that have history, in the order first recorded.
    std::vector<Text> Sites();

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

    Text m_path;
    std::string m_utf8Path;
    HistoryEnvironment m_environment;
    sql::Database m_db;
    HistoryFault m_fault = HistoryFault::None;
    Text m_movedAside;
    std::int64_t m_openedAt = 0;
};

// ---- presenting ---------------------------------------------------------------------

// How a verdict compares with the previous one of the same keyword and kind.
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
Text KindName(HistoryKind kind);           // "桌面" / "移动"
Text OutcomeName(HistoryOutcome outcome);  // "有排名" / "范围外" / "查询失败" / "未查询"

// The rows as CSV in UTF-8 with a byte-order mark, CRLF line ends and a header
// line: 时间, 关键词, 类型, 排名 (the cell text), 最好排名, 落地页, 结果.
Bytes HistoryCsv(const std::vector<HistoryVerdict>& rows);
// The rows as JSON lines in UTF-8, one object a row: site, keyword, kind,
// outcome, cell, best, positions [{position, url}], time (local ISO), range.
Bytes HistoryJsonLines(const std::vector<HistoryVerdict>& rows);

}  // namespace qinghe

// What a client report shows, as plain typed data: the site, the search engine,
// the period, the runs in it and, per keyword, its position in each run with
// the first, latest and best of them; the summary figures now and at the start;
// and the strongest competitors when someone has worked them out. It knows only
// the text layer; BuildReportData (report_history.h) fills it from the history.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "text/text.h"

namespace qinghe {

// What became of a keyword in one run.
enum class ReportCellKind { Ranked, NotRanked, Failed, NotChecked };

struct ReportCell {
    ReportCellKind kind = ReportCellKind::NotChecked;
    int position = 0;  // 1 and up when ranked
    // A verdict says where the site stands: ranked or outside the range.
    bool Conclusive() const {
        return kind == ReportCellKind::Ranked || kind == ReportCellKind::NotRanked;
    }
    static ReportCell At(int position) { return {ReportCellKind::Ranked, position}; }
    friend bool operator==(const ReportCell&, const ReportCell&) = default;
};

struct ReportRun {
    std::int64_t startTime = 0;  // seconds since 1970 UTC
    int range = 100;             // how deep the run looked
};

// How the latest position compares with the first one of the period.
enum class ReportChange {
    None,  // fewer than two conclusive verdicts, or outside the range both times
    Rose,
    Fell,
    Unchanged,
    Entered,     // outside the range first, ranked now
    DroppedOut,  // ranked first, outside the range now
};

struct ReportKeyword {
    Text keyword;
    std::vector<ReportCell> cells;  // one per run of the report, oldest first
    Text landingUrl;                // of the latest run that ranked it; may be empty

    // Filled by CompleteReportData. Failed and unchecked runs are passed over:
    // first and last are the earliest and latest conclusive verdicts.
    std::optional<int> firstRun, lastRun;  // indexes into the runs
    std::optional<int> best;               // the best position in the period
    std::optional<std::int64_t> bestTime;  // the first run that reached it
    ReportChange change = ReportChange::None;
    int places = 0;  // how many places it rose (> 0) or fell (< 0)
};

// The keywords at the top, counted over each keyword's first (at the start) or
// latest (now) conclusive verdict of the period.
struct ReportSummary {
    int keywords = 0;  // with a conclusive verdict
    int ranked = 0;
    int top3 = 0, top10 = 0, top50 = 0;
    std::optional<double> averagePosition;  // of the ranked ones
};

struct ReportMovement {
    int rose = 0, fell = 0, unchanged = 0, entered = 0, droppedOut = 0;
};

// A host that shows up above or beside the site for the same keywords.
struct ReportCompetitor {
    Text host;
    int keywords = 0;  // keywords it ranks for
    int top3 = 0, top10 = 0;
    int best = 0;
    double average = 0;
};

struct ReportData {
    Text site;
    Text engineLabel;  // "百度", "百度移动", ...
    std::int64_t from = 0, until = 0;
    std::vector<ReportRun> runs;  // oldest first
    std::vector<ReportKeyword> keywords;

    // Filled by CompleteReportData.
    ReportSummary atStart, now;
    ReportMovement movement;

    // May be empty; the report leaves its table out then.
    std::vector<ReportCompetitor> competitors;
};

// Works out every keyword's first, latest and best position and its change, and
// the summary figures, from the runs and cells; run it after filling those.
void CompleteReportData(ReportData& data);

// Up to `count` keywords for the chart: those ranked in their latest verdict,
// best first, ties in the keywords' order. Indexes into data.keywords.
std::vector<int> ChartKeywords(const ReportData& data, int count);

}  // namespace qinghe

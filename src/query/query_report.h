// What a rank query tells the rest of the program as it goes: one run per press
// of the query button (or per resumed query), one verdict per keyword as soon
// as its cell is written. The query never records anything itself; the window
// connects a report to the rank history, the command line to its output and the
// history, and tests to a list.
#pragma once

#include <cstdint>
#include <vector>

#include "text/text.h"

namespace qinghe {

// Which result pages a verdict was read from.
enum class SearchKind { Desktop, Mobile };

// What became of a keyword in one run.
enum class Outcome {
    Ranked,      // the site stands at one or more positions
    NotRanked,   // no position within the search range ("N名以后 :(")
    Failed,      // a page could not be had or read ("查询失败")
    NotChecked,  // the run stopped before the keyword ("未查询")
};

// One position of a ranked keyword and the address of the result that matched.
struct RankedPosition {
    Text position;    // the position text as the cell shows it ("12")
    Text landingUrl;  // empty when the page named none
};

struct RunStart {
    Text site;               // the site address being looked for
    std::int64_t startTime;  // seconds since 1970 UTC, from Form::CurrentTime
    int range;               // the search range: 100 .. 800
    bool resumed;            // a resumed query over the rows left without a verdict
};

struct Verdict {
    int row;       // list-view row, from 0
    Text keyword;  // as stored in the site file
    SearchKind kind;
    Outcome outcome;
    Text cellText;  // the result cell exactly as shown
    std::vector<RankedPosition> positions;
    std::int64_t time;  // seconds since 1970 UTC, when the cell was written
};

// The tooltip of a result cell: each position with the address it leads to,
// one a line ("7  https://..."; the position alone when the page named none).
Text PositionsToolTip(const std::vector<RankedPosition>& positions);

class QueryReport {
public:
    virtual ~QueryReport() = default;
    virtual void RunStarted(const RunStart& run) = 0;
    // Called once a keyword's cell holds its verdict.
    virtual void VerdictWritten(const Verdict& verdict) = 0;
    // blocked: the engine demanded verification and the run stopped early.
    virtual void RunEnded(bool blocked) = 0;
};

}  // namespace qinghe

// How the windowless commands write: every text leaves as UTF-8, results in one
// of three formats (aligned text columns, CSV with a header line, one JSON object
// a line), messages on standard error one line each.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "cli/arguments.h"
#include "query/query_report.h"
#include "text/text.h"

namespace qinghe {

// The UTF-8 bytes of a code-page-936 text.
std::string Utf8Of(const Text& text);

// A JSON string literal, quotes included, of UTF-8 text: quote, backslash and
// control characters escaped, everything else as it is.
std::string JsonQuoted(std::string_view utf8);
// One CSV field: quoted (inner quotes doubled) when it holds a comma, a quote or
// a line break, as it is otherwise.
std::string CsvField(std::string_view utf8);
// Columns a UTF-8 text takes on a terminal: two for East Asian wide and
// full-width characters, one for the rest.
int DisplayWidth(std::string_view utf8);
// Local time with its offset from UTC: 2026-12-12T08:00:05+08:00.
std::string LocalTimeText(std::int64_t secondsSince1970);
// "ranked", "not_ranked", "failed", "not_checked".
std::string_view OutcomeName(Outcome outcome);
// "desktop", "mobile".
std::string_view KindName(SearchKind kind);

// The message line "qinghe-rank: <message>" on err.
void PrintMessage(std::FILE* err, const Text& message);

// Where the rows of a check go while it runs, in the chosen format.
class ResultWriter {
public:
    // mobile: verdicts of both kinds come, the text format shows which is which.
    ResultWriter(std::FILE* out, OutputFormat format, bool mobile);

    // Before the first verdict of a site: its keywords size the text columns.
    void SiteStarted(const Text& site, int range, const TextArray& keywords);
    void Write(const Text& site, const Verdict& verdict);

private:
    std::FILE* m_out;
    OutputFormat m_format;
    bool m_mobile;
    bool m_headerWritten = false;  // CSV: one header line for all sites
    int m_keywordWidth = 0;
};

}  // namespace qinghe

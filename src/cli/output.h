// How the windowless commands write: every text leaves as UTF-8, the rows of a
// check in one of three formats (aligned text columns, CSV with a header line,
// JSON lines shaped as the history's own), messages on standard error one line
// each.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "cli/arguments.h"
#include "history/history_store.h"
#include "text/text.h"

namespace qinghe {

// The UTF-8 bytes of a code-page-936 text.
std::string Utf8Of(const Text& text);

// Columns a UTF-8 text takes on a terminal: two for East Asian wide and
// full-width characters, one for the rest.
int DisplayWidth(std::string_view utf8);

// Writes bytes to out and flushes it.
void Put(std::FILE* out, std::string_view bytes);

// The message line "qinghe-rank: <message>" on err.
void PrintMessage(std::FILE* err, const Text& message);

// Where the rows of a check go while it runs, in the chosen format; each row is
// flushed at once, so a pipe sees every keyword as it is done.
class ResultWriter {
public:
    // mobile: verdicts of both kinds come, the text format shows which is which.
    ResultWriter(std::FILE* out, OutputFormat format, bool mobile);

    // Before the first verdict of a site: its keywords size the text columns.
    void SiteStarted(const Text& site, int range, const TextArray& keywords);
    // row.run names the site.
    void Write(const HistoryVerdict& row);

private:
    std::FILE* m_out;
    OutputFormat m_format;
    bool m_mobile;
    bool m_headerWritten = false;  // CSV: one header line for all sites
    int m_keywordWidth = 0;
};

}  // namespace qinghe

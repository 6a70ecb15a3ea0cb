// How the windowless commands write: every text leaves as UTF-8, the rows of a
// check in one of three formats (aligned text columns with the change since
// the last check, CSV with the rank history's own column titles, JSON lines
// shaped as the history's own), messages on standard error one line each.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "history/history_store.h"
#include "text/charset.h"
#include "text/text.h"
#include "tracking/command_line.h"

namespace qinghe {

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
    // engines: more than one, and the text format shows which row is which.
    ResultWriter(std::FILE* out, OutputFormat format, int engines);

    // Before the first row of a site: its keywords size the text columns.
    void SiteStarted(const Text& site, int range, const std::vector<Text>& keywords);
    // row.run names the site; change: the short change since the last check.
    void Write(const HistoryVerdict& row, const Text& change);

private:
    std::FILE* m_out;
    OutputFormat m_format;
    int m_engines;
    bool m_headerWritten = false;  // CSV: one header line for all sites
    int m_keywordWidth = 0;
};

}  // namespace qinghe

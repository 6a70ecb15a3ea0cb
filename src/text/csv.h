// CSV fields as spreadsheet programs read them back, for every export of the
// program (the result list, the rank history, the command line's output).
#pragma once

#include <string>
#include <string_view>

namespace qinghe {

// Appends one field to out: quoted, with inner quotes doubled, when it holds the
// separator, a quote or a line break, or, in comma-separated files, begins or
// ends with a space (which CSV readers may trim, and "12 " is a cell text); as it
// is otherwise. Tab-separated text for the clipboard keeps such spaces bare, as
// spreadsheets paste them. Works on UTF-8 and on code-page-936 bytes alike: no
// byte of a multi-byte character in either is one of these characters.
void AppendCsvField(std::string& out, std::string_view field, char separator = ',');

}  // namespace qinghe

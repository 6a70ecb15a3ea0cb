// Many keywords at once: the lines of a paste into the bulk dialog, split and
// converted for the site file, and text or CSV files read into such lines.
// Everything here works on UTF-8, the form text has before it is converted, so a
// character that code page 936 lacks is seen rather than turned into "?".
#pragma once

#include <string_view>
#include <vector>

#include "text/text.h"

namespace qinghe {

// The lines of one paste, in order, without their line ends.
struct KeywordLines {
    // Lines that code page 936 holds whole, converted; empty lines are left out.
    std::vector<Text> storable;
    // Lines (UTF-8) holding a character that code page 936 lacks.
    std::vector<Bytes> unstorable;
};

// Splits UTF-8 text at LF, CR LF and CR. Nothing else is changed: spaces and
// "##" stay as typed, and AddKeywords skips the duplicates.
KeywordLines SplitKeywordLines(const Bytes& utf8);

// How a keyword file is read.
enum class KeywordFileKind {
    Text,  // one keyword per line
    Csv,   // the first column of each row, fields read as CSV reads them
};

// The keywords of a file as UTF-8 lines joined by LF, ready for the bulk dialog.
// The bytes are UTF-8 (a byte-order mark is dropped) when they are well-formed
// UTF-8, and GB18030 (which holds every GBK text) otherwise; after a UTF-16
// byte-order mark they are UTF-16. A CSV whose first
// row is the title row of an export ("编号", "关键词", ...) gives its 关键词
// column instead, without the title.
Bytes ReadKeywordFile(const Bytes& content, KeywordFileKind kind);

// Whether the bytes are well-formed UTF-8 (no overlong form, no surrogate,
// nothing above U+10FFFF).
bool IsWellFormedUtf8(std::string_view bytes);

}  // namespace qinghe

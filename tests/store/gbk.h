// Texts of the tests: Gbk(u8"...") from the text layer writes a Chinese text;
// Utf8 gives the UTF-8 spelling of a code-page-936 text, for file names on disk
// and for failure messages.
#pragma once

#include <ostream>
#include <string>

#include "text/charset.h"
#include "text/text.h"

namespace qinghe::testing {

inline std::string Utf8(const Text& gbk) {
    return AnsiToUtf8(gbk).str();
}

}  // namespace qinghe::testing

namespace qinghe {

// Test failures show texts as UTF-8.
inline void PrintTo(const Text& text, std::ostream* os) {
    *os << '"' << testing::Utf8(text) << '"';
}

}  // namespace qinghe

// Conversion between code page 936 (GBK) texts and UTF-8, through UTF-16.
// Malformed UTF-8 decodes to replacement characters and the rest converts; a
// character that code page 936 lacks becomes "?"; a U+0000 ends the text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qinghe {

// UTF-16 code units (host order).
using Utf16 = std::vector<char16_t>;

// The code-page-936 text of a UTF-8 literal: Gbk(u8"添加网站成功！"). This is the
// one way code and tests write a Chinese text; the source stays readable and the
// conversion is the program's own.
Text Gbk(std::u8string_view utf8);
// The same for UTF-8 held in plain chars (a file name, a table of test cases).
Text Gbk(std::string_view utf8);

struct Utf8Origin;  // text/utf8_origin.h

// UTF-8 bytes (a fetched page) to a code-page-936 text.
Text Utf8ToAnsi(const Bytes& bytes);
// The same, also handing over in origin the UTF-8 the text was made from (the
// bytes are moved there), with checkpoints, when the input is large
// (Utf8Origin::kMinSize bytes or more) and every character of the text converts
// back to exactly that UTF-8; otherwise origin is left empty (no bytes, no
// checkpoints).
Text Utf8ToAnsi(Bytes bytes, Utf8Origin& origin);
// A code-page-936 text to a text holding its UTF-8 bytes.
Text AnsiToUtf8(const Text& text);
// The same as a byte string, for what leaves the program as UTF-8 (files,
// JSON, standard output): the one way back from Gbk.
std::string Utf8Of(const Text& text);
// Utf8ToAnsi for text that must be kept as it was given: nothing when a
// character has no form in code page 936 (it would become "?"), when the bytes
// are not well-formed UTF-8 or when they hold a U+0000.
std::optional<Text> Utf8ToAnsiWhole(const Bytes& bytes);

// The steps of the two conversions.
Utf16 Utf8ToUtf16(const Bytes& bytes);                   // exactly the decoded units
Text Utf16ToGbk(const Utf16& units);                     // composed forms preferred
Utf16 CodePageToUtf16(const Text& text, int codePage);   // ends with one zero unit
Text Utf16ToCodePage(const Utf16& units, int codePage);  // stops at a zero unit

constexpr int kCodePageGbk = 936;
constexpr int kCodePageUtf8 = 65001;

}  // namespace qinghe

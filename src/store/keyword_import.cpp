#include "store/keyword_import.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "text/charset.h"

namespace qinghe {

namespace {

// The code page of GB18030; ICU knows it under this Windows number.
constexpr int kCodePageGb18030 = 54936;

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeByteOrderMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeByteOrderMark = "\xFE\xFF";

// Calls line(piece) for each piece of text between line ends (LF, CR LF, CR);
// a line end at the very end starts no further line.
template <typename F>
void ForEachLine(std::string_view text, F&& line) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        line(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        line(text.substr(start));
}

// The rows of CSV text as their fields: fields are cut at commas and rows at line
// ends, except inside a field that begins with a double quote, where a doubled
// quote stands for one. A quote anywhere else is an ordinary character.
std::vector<std::vector<std::string>> ReadCsvRows(std::string_view text) {
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    bool atFieldStart = true;
    bool inRow = false;
    const auto endField = [&] {
        row.push_back(std::move(field));
        field.clear();
        atFieldStart = true;
    };
    const auto endRow = [&] {
        endField();
        rows.push_back(std::move(row));
        row.clear();
        inRow = false;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c != '"') {
                field += c;
            } else if (i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else {
                quoted = false;
            }
            continue;
        }
        inRow = true;
        if (c == ',') {
            endField();
        } else if (c == '\n' || c == '\r') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endRow();
        } else if (c == '"' && atFieldStart) {
            quoted = true;
            atFieldStart = false;
        } else {
            field += c;
            atFieldStart = false;
        }
    }
    if (inRow)
        endRow();
    return rows;
}

// UTF-16 after its byte-order mark (a spreadsheet's "Unicode text"); a zero
// unit ends a line, as a zero byte does elsewhere.
Bytes DecodeUtf16(std::string_view bytes, bool bigEndian) {
    Utf16 units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        const auto unit = static_cast<char16_t>(hi << 8 | lo);
        units.push_back(unit == 0 ? u'\n' : unit);
    }
    return Bytes(Utf16ToCodePage(units, kCodePageUtf8).view());
}

Bytes DecodeToUtf8(const Bytes& content) {
    std::string_view bytes = content.view();
    if (bytes.starts_with(kUtf16LeByteOrderMark) || bytes.starts_with(kUtf16BeByteOrderMark))
        return DecodeUtf16(bytes.substr(2), bytes.starts_with(kUtf16BeByteOrderMark));
    if (bytes.starts_with(kUtf8ByteOrderMark))
        bytes.remove_prefix(kUtf8ByteOrderMark.size());
    // A zero byte would end a text; it can be part of no keyword, so it ends a line.
    std::string text(bytes);
    std::replace(text.begin(), text.end(), '\0', '\n');
    if (IsWellFormedUtf8(text))
        return Bytes(text);
    const Text utf8 =
        Utf16ToCodePage(CodePageToUtf16(Text(std::move(text)), kCodePageGb18030), kCodePageUtf8);
    return Bytes(utf8.view());
}

bool IsTitle(const std::string& field, const Text& title) {
    return Utf8ToAnsi(Bytes(field)) == title;
}

void AppendLine(std::string& out, std::string_view line) {
    out.append(line);
    out += '\n';
}

}  // namespace

bool IsWellFormedUtf8(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned b0 = *p;
        if (b0 < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            more = 1;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            more = 2;
            if (b0 == 0xE0)
                lo = 0xA0;
            if (b0 == 0xED)
                hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            more = 3;
            if (b0 == 0xF0)
                lo = 0x90;
            if (b0 == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        if (end - p <= more || p[1] < lo || p[1] > hi)
            return false;
        for (int k = 2; k <= more; ++k) {
            if ((p[k] & 0xC0) != 0x80)
                return false;
        }
        p += more + 1;
    }
    return true;
}

KeywordLines SplitKeywordLines(const Bytes& utf8) {
    KeywordLines lines;
    ForEachLine(utf8.view(), [&lines](std::string_view line) {
        if (line.empty())
            return;
        const Bytes bytes(line);
        if (std::optional<Text> text = Utf8ToAnsiWhole(bytes)) {
            lines.storable.push_back(std::move(*text));
        } else {
            lines.unstorable.push_back(bytes);
        }
    });
    return lines;
}

Bytes ReadKeywordFile(const Bytes& content, KeywordFileKind kind) {
    const Bytes utf8 = DecodeToUtf8(content);
    std::string out;
    if (kind == KeywordFileKind::Text) {
        ForEachLine(utf8.view(), [&out](std::string_view line) { AppendLine(out, line); });
        return Bytes(out);
    }

    const std::vector<std::vector<std::string>> rows = ReadCsvRows(utf8.view());
    std::size_t first = 0;
    std::size_t column = 0;
    if (!rows.empty() && rows[0].size() >= 2 && IsTitle(rows[0][0], Gbk(u8"编号")) &&
        IsTitle(rows[0][1], Gbk(u8"关键词"))) {
        first = 1;
        column = 1;
    }
    for (std::size_t r = first; r < rows.size(); ++r) {
        if (column < rows[r].size())
            AppendLine(out, rows[r][column]);
    }
    return Bytes(out);
}

}  // namespace qinghe

#include "cli/output.h"

#include <algorithm>
#include <ctime>

#include "text/charset.h"
#include "text/csv.h"

namespace qinghe {
namespace {

// The widest cell text of the result column: "800名以后 :(".
constexpr int kCellWidth = 12;
// "800名以后 → 800名以后" is the widest change.
constexpr int kChangeWidth = 21;

// The code point of the UTF-8 sequence at i, advancing i past it. Bytes that
// begin no valid sequence count as one character each.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
    const auto byte = static_cast<unsigned char>(s[i]);
    int length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    if (i + length > s.size())
        length = 1;
    char32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length; ++k)
        code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += length;
    return code;
}

bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
           (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::string PaddedTo(std::string text, int width) {
    const int pad = width - DisplayWidth(text);
    if (pad > 0)
        text.append(static_cast<std::size_t>(pad), ' ');
    return text;
}

// The positions, or the landing URLs that were named, separated by spaces.
std::string Joined(const HistoryVerdict& row, bool urls) {
    std::string joined;
    for (const HistoryPosition& p : row.positions) {
        const Text& item = urls ? p.landingUrl : p.position;
        if (item.empty())
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += Utf8Of(item);
    }
    return joined;
}

std::string ClockText(std::int64_t secondsSince1970) {
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%H:%M:%S", &local);
    return buffer;
}

}  // namespace

void Put(std::FILE* out, std::string_view text) {
    // An empty view may hold no address at all, which fwrite must not be given.
    if (!text.empty())
        std::fwrite(text.data(), 1, text.size(), out);
    std::fflush(out);
}

int DisplayWidth(std::string_view utf8) {
    int width = 0;
    for (std::size_t i = 0; i < utf8.size();)
        width += IsWide(NextCodePoint(utf8, i)) ? 2 : 1;
    return width;
}

void PrintMessage(std::FILE* err, const Text& message) {
    Put(err, "qinghe-rank: " + Utf8Of(message) + "\n");
}

ResultWriter::ResultWriter(std::FILE* out, OutputFormat format, int engines)
    : m_out(out), m_format(format), m_engines(engines) {}

void ResultWriter::SiteStarted(const Text& site, int range, const std::vector<Text>& keywords) {
    if (m_format == OutputFormat::Csv && !m_headerWritten) {
        Put(m_out, HistoryCsvHeader().view());
        m_headerWritten = true;
    }
    if (m_format != OutputFormat::Text)
        return;
    const std::string keywordTitle = Utf8Of(Gbk(u8"关键词"));
    m_keywordWidth = DisplayWidth(keywordTitle);
    for (const Text& keyword : keywords)
        m_keywordWidth = std::max(m_keywordWidth, DisplayWidth(Utf8Of(keyword)));
    std::string header = Utf8Of(JoinText(Gbk(u8"网站 "), site, Gbk(u8"  搜索范围 "),
                                         NumberToText(range), Gbk(u8"  关键词 "),
                                         NumberToText(static_cast<int>(keywords.size())),
                                         Gbk(u8" 个")));
    header += "\n" + PaddedTo(keywordTitle, m_keywordWidth) + "  ";
    if (m_engines > 1)
        header += PaddedTo(Utf8Of(Gbk(u8"搜索引擎")), 8) + "  ";
    header += PaddedTo(Utf8Of(Gbk(u8"排名")), kCellWidth) + "  " +
              PaddedTo(Utf8Of(Gbk(u8"变化")), kChangeWidth) + "  " +
              PaddedTo(Utf8Of(Gbk(u8"时间")), 8) + "  " + Utf8Of(Gbk(u8"落地页或原因")) + "\n";
    Put(m_out, header);
}

void ResultWriter::Write(const HistoryVerdict& row, const Text& change) {
    std::string line;
    switch (m_format) {
        case OutputFormat::Text:
            line = PaddedTo(Utf8Of(row.keyword), m_keywordWidth) + "  ";
            if (m_engines > 1)
                line += PaddedTo(Utf8Of(EngineLabel(row.engine)), 8) + "  ";
            line += PaddedTo(Utf8Of(row.cellText), kCellWidth) + "  " +
                    PaddedTo(Utf8Of(change), kChangeWidth) + "  " + ClockText(row.time) + "  " +
                    (row.error.empty() ? Joined(row, true) : Utf8Of(row.error));
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            line += '\n';
            break;
        case OutputFormat::Csv:
            line = std::string(HistoryCsvRow(row).view());
            break;
        case OutputFormat::Json:
            line = std::string(HistoryJsonLines({row}).view());
            break;
    }
    Put(m_out, line);
}

}  // namespace qinghe

#include "cli/output.h"

#include <ctime>

#include "text/charset.h"

namespace qinghe {
namespace {

// The widest cell text of the result column: "800名以后 :(".
constexpr int kCellWidth = 12;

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

std::string Joined(const Verdict& verdict, bool urls) {
    std::string joined;
    for (const RankedPosition& p : verdict.positions) {
        if (!joined.empty())
            joined += ' ';
        joined += urls ? Utf8Of(p.landingUrl) : Utf8Of(p.position);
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

void Put(std::FILE* out, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), out);
    // Each row goes out as soon as its keyword is done, also into a pipe.
    std::fflush(out);
}

}  // namespace

std::string Utf8Of(const Text& text) {
    return AnsiToUtf8(text).str();
}

std::string JsonQuoted(std::string_view utf8) {
    std::string quoted = "\"";
    for (const char c : utf8) {
        switch (c) {
            case '"':
                quoted += "\\\"";
                break;
            case '\\':
                quoted += "\\\\";
                break;
            case '\n':
                quoted += "\\n";
                break;
            case '\r':
                quoted += "\\r";
                break;
            case '\t':
                quoted += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static const char kHex[] = "0123456789abcdef";
                    quoted += "\\u00";
                    quoted += kHex[(c >> 4) & 0xF];
                    quoted += kHex[c & 0xF];
                } else {
                    quoted += c;
                }
        }
    }
    quoted += '"';
    return quoted;
}

std::string CsvField(std::string_view utf8) {
    if (utf8.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(utf8);
    std::string quoted = "\"";
    for (const char c : utf8) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

int DisplayWidth(std::string_view utf8) {
    int width = 0;
    for (std::size_t i = 0; i < utf8.size();)
        width += IsWide(NextCodePoint(utf8, i)) ? 2 : 1;
    return width;
}

std::string LocalTimeText(std::int64_t secondsSince1970) {
    const std::time_t t = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S%z", &local);
    // +0800 becomes +08:00, as ISO 8601 readers expect.
    std::string text = buffer;
    if (text.size() >= 5)
        text.insert(text.size() - 2, ":");
    return text;
}

std::string_view OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Ranked:
            return "ranked";
        case Outcome::NotRanked:
            return "not_ranked";
        case Outcome::Failed:
            return "failed";
        case Outcome::NotChecked:
            break;
    }
    return "not_checked";
}

std::string_view KindName(SearchKind kind) {
    return kind == SearchKind::Mobile ? "mobile" : "desktop";
}

void PrintMessage(std::FILE* err, const Text& message) {
    Put(err, "qinghe-rank: " + Utf8Of(message) + "\n");
}

ResultWriter::ResultWriter(std::FILE* out, OutputFormat format, bool mobile)
    : m_out(out), m_format(format), m_mobile(mobile) {}

void ResultWriter::SiteStarted(const Text& site, int range, const TextArray& keywords) {
    if (m_format == OutputFormat::Csv && !m_headerWritten) {
        Put(m_out, "site,keyword,kind,cell_text,outcome,positions,landing_urls,time\n");
        m_headerWritten = true;
    }
    if (m_format != OutputFormat::Text)
        return;
    const std::string keywordTitle = Utf8Of(Gbk(u8"关键词"));
    m_keywordWidth = DisplayWidth(keywordTitle);
    for (const Text& keyword : keywords)
        m_keywordWidth = std::max(m_keywordWidth, DisplayWidth(Utf8Of(keyword)));
    std::string header =
        Utf8Of(JoinText(Gbk(u8"网站 "), site, Gbk(u8"  搜索范围 "), NumberToText(range),
                        Gbk(u8"  关键词 "), NumberToText(keywords.Count()), Gbk(u8" 个")));
    header += "\n" + PaddedTo(keywordTitle, m_keywordWidth) + "  ";
    if (m_mobile)
        header += Utf8Of(Gbk(u8"类型  "));
    header += PaddedTo(Utf8Of(Gbk(u8"排名")), kCellWidth) + "  " +
              PaddedTo(Utf8Of(Gbk(u8"时间")), 8) + "  " + Utf8Of(Gbk(u8"着陆页")) + "\n";
    Put(m_out, header);
}

void ResultWriter::Write(const Text& site, const Verdict& verdict) {
    std::string line;
    switch (m_format) {
        case OutputFormat::Text:
            line = PaddedTo(Utf8Of(verdict.keyword), m_keywordWidth) + "  ";
            if (m_mobile)
                line += Utf8Of(verdict.kind == SearchKind::Mobile ? Gbk(u8"移动") : Gbk(u8"电脑")) +
                        "  ";
            line += PaddedTo(Utf8Of(verdict.cellText), kCellWidth) + "  " +
                    ClockText(verdict.time) + "  " + Joined(verdict, true);
            while (!line.empty() && line.back() == ' ')
                line.pop_back();
            line += '\n';
            break;
        case OutputFormat::Csv:
            line = CsvField(Utf8Of(site)) + "," + CsvField(Utf8Of(verdict.keyword)) + "," +
                   std::string(KindName(verdict.kind)) + "," + CsvField(Utf8Of(verdict.cellText)) +
                   "," + std::string(OutcomeName(verdict.outcome)) + "," +
                   CsvField(Joined(verdict, false)) + "," + CsvField(Joined(verdict, true)) + "," +
                   LocalTimeText(verdict.time) + "\n";
            break;
        case OutputFormat::Json: {
            std::string positions;
            std::string urls;
            for (const RankedPosition& p : verdict.positions) {
                if (!positions.empty()) {
                    positions += ',';
                    urls += ',';
                }
                // Positions are digits; anything else stays a string.
                const std::string number = Utf8Of(p.position);
                const bool digits = !number.empty() && number.size() < 10 &&
                                    number.find_first_not_of("0123456789") == std::string::npos;
                positions += digits ? std::to_string(std::stoi(number)) : JsonQuoted(number);
                urls += JsonQuoted(Utf8Of(p.landingUrl));
            }
            line = "{\"site\":" + JsonQuoted(Utf8Of(site)) +
                   ",\"keyword\":" + JsonQuoted(Utf8Of(verdict.keyword)) + ",\"kind\":\"" +
                   std::string(KindName(verdict.kind)) +
                   "\",\"cell_text\":" + JsonQuoted(Utf8Of(verdict.cellText)) + ",\"positions\":[" +
                   positions + "],\"landing_urls\":[" + urls + "],\"outcome\":\"" +
                   std::string(OutcomeName(verdict.outcome)) + "\",\"time\":\"" +
                   LocalTimeText(verdict.time) + "\"}\n";
            break;
        }
    }
    Put(m_out, line);
}

}  // namespace qinghe

#include "query/engines/result_markup.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "query/engines/baidu/page_layout.h"
#include "text/charset.h"

namespace qinghe::engines {
namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':';
}

// Offset after the '>' that ends the tag starting at start, quotes that open an
// attribute value stepped over; npos when the tag never ends before to.
std::size_t TagEnd(std::string_view markup, std::size_t start, std::size_t to) {
    std::size_t i = start + 1;
    while (i < to) {
        const char c = markup[i];
        if (c == '>') {
            return i + 1;
        }
        if (c == '=') {
            ++i;
            while (i < to && IsSpace(markup[i])) {
                ++i;
            }
            if (i < to && (markup[i] == '"' || markup[i] == '\'')) {
                const std::size_t close = markup.find(markup[i], i + 1);
                if (close == std::string_view::npos || close >= to) {
                    return std::string_view::npos;
                }
                i = close + 1;
            }
            continue;
        }
        ++i;
    }
    return std::string_view::npos;
}

std::size_t FindIgnoreCase(std::string_view text, std::string_view word, std::size_t from) {
    if (word.empty() || text.size() < word.size()) {
        return std::string_view::npos;
    }
    const char first = AsciiLower(word[0]);
    for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
        if (AsciiLower(text[i]) != first) {
            continue;
        }
        if (SameName(text.substr(i, word.size()), word)) {
            return i;
        }
    }
    return std::string_view::npos;
}

bool IsBalanced(std::string_view name, std::initializer_list<std::string_view> balanced) {
    return std::any_of(balanced.begin(), balanced.end(),
                       [&](std::string_view b) { return SameName(name, b); });
}

}  // namespace

// ---- requests ------------------------------------------------------------------

Text QueryValue(const Text& keyword) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const Text utf8 = AnsiToUtf8(keyword);
    std::string out;
    out.reserve(utf8.size() * 3);
    for (const char ch : utf8.view()) {
        const auto b = static_cast<unsigned char>(ch);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
            b == '-' || b == '.' || b == '_' || b == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return Text(std::move(out));
}

Text Origin(std::string_view engineHost, const RequestContext& context) {
    if (!context.host.empty()) {
        return JoinText("http://", context.host);
    }
    return JoinText("https://", Text(engineHost));
}

Text DesktopBrowserHeaders() {
    return "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, "
           "like Gecko) Chrome/143.0.0.0 Safari/537.36\r\n"
           "Accept: "
           "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/"
           "*;q=0.8\r\n"
           "Accept-Language: zh-CN,zh;q=0.9,en;q=0.8";
}

Text AndroidBrowserHeaders() {
    return "User-Agent: Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, "
           "like Gecko) Chrome/143.0.0.0 Mobile Safari/537.36\r\n"
           "Accept: "
           "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/"
           "*;q=0.8\r\n"
           "Accept-Language: zh-CN,zh;q=0.9,en;q=0.8";
}

Text UrlPath(const Text& url) {
    const std::string_view v = url.view();
    return Text(v.substr(0, v.find_first_of("?#")));
}

int PageIndex(int offset, int pageSize) {
    if (offset <= 0 || pageSize <= 0) {
        return 0;
    }
    return (offset + pageSize / 2) / pageSize;
}

// ---- markup --------------------------------------------------------------------

TagScanner::TagScanner(std::string_view markup, std::size_t from, std::size_t to)
    : m_markup(markup), m_at(from), m_to(std::min(to, markup.size())) {}

std::optional<Tag> TagScanner::Next() {
    while (m_at < m_to) {
        const std::size_t lt = m_markup.find('<', m_at);
        if (lt == std::string_view::npos || lt + 1 >= m_to) {
            m_at = m_to;
            return std::nullopt;
        }
        if (m_markup.compare(lt, 4, "<!--") == 0) {
            const std::size_t close = m_markup.find("-->", lt + 4);
            m_at = close == std::string_view::npos ? m_to : close + 3;
            continue;
        }
        std::size_t nameStart = lt + 1;
        const bool closing = m_markup[nameStart] == '/';
        if (closing) {
            ++nameStart;
        }
        std::size_t nameEnd = nameStart;
        while (nameEnd < m_to && IsNameChar(m_markup[nameEnd])) {
            ++nameEnd;
        }
        if (nameEnd == nameStart) {
            m_at = lt + 1;  // a '<' in text, or <!DOCTYPE>
            continue;
        }
        const std::size_t end = TagEnd(m_markup, lt, m_to);
        if (end == std::string_view::npos) {
            m_at = m_to;
            return std::nullopt;
        }
        Tag tag;
        tag.start = lt;
        tag.end = end;
        tag.name = m_markup.substr(nameStart, nameEnd - nameStart);
        tag.closing = closing;
        tag.selfClosing = end >= 2 && m_markup[end - 2] == '/';
        tag.text = m_markup.substr(lt, end - lt);
        m_at = end;
        // Script and style content is no markup; it holds '<' freely.
        if (!closing && (SameName(tag.name, "script") || SameName(tag.name, "style"))) {
            const std::size_t close = FindClosingTag(m_markup, end, tag.name);
            m_at = close == std::string_view::npos ? m_to : std::min(close, m_to);
        }
        return tag;
    }
    return std::nullopt;
}

bool SameName(std::string_view name, std::string_view expected) {
    if (name.size() != expected.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (AsciiLower(name[i]) != AsciiLower(expected[i])) {
            return false;
        }
    }
    return true;
}

std::optional<std::string_view> Attribute(const Tag& tag, std::string_view name) {
    const std::string_view t = tag.text;
    std::size_t i = 1 + (tag.closing ? 1 : 0) + tag.name.size();
    while (i < t.size()) {
        while (i < t.size() && (IsSpace(t[i]) || t[i] == '/')) {
            ++i;
        }
        if (i >= t.size() || t[i] == '>') {
            break;
        }
        const std::size_t nameStart = i;
        while (i < t.size() && !IsSpace(t[i]) && t[i] != '=' && t[i] != '>' && t[i] != '/') {
            ++i;
        }
        const std::string_view attribute = t.substr(nameStart, i - nameStart);
        while (i < t.size() && IsSpace(t[i])) {
            ++i;
        }
        std::string_view value;
        if (i < t.size() && t[i] == '=') {
            ++i;
            while (i < t.size() && IsSpace(t[i])) {
                ++i;
            }
            if (i < t.size() && (t[i] == '"' || t[i] == '\'')) {
                const std::size_t close = t.find(t[i], i + 1);
                const std::size_t stop = close == std::string_view::npos ? t.size() : close;
                value = t.substr(i + 1, stop - i - 1);
                i = stop + 1;
            } else {
                const std::size_t valueStart = i;
                while (i < t.size() && !IsSpace(t[i]) && t[i] != '>') {
                    ++i;
                }
                value = t.substr(valueStart, i - valueStart);
            }
        }
        if (attribute.empty()) {
            ++i;
            continue;
        }
        if (SameName(attribute, name)) {
            return value;
        }
    }
    return std::nullopt;
}

namespace {

template <typename Match>
bool AnyClassToken(const Tag& tag, Match match) {
    const auto classes = Attribute(tag, "class");
    if (!classes) {
        return false;
    }
    std::string_view rest = *classes;
    while (!rest.empty()) {
        std::size_t start = 0;
        while (start < rest.size() && IsSpace(rest[start])) {
            ++start;
        }
        std::size_t end = start;
        while (end < rest.size() && !IsSpace(rest[end])) {
            ++end;
        }
        if (end > start && match(rest.substr(start, end - start))) {
            return true;
        }
        rest.remove_prefix(end);
    }
    return false;
}

}  // namespace

bool HasClass(const Tag& tag, std::string_view token) {
    return AnyClassToken(tag, [&](std::string_view t) { return SameName(t, token); });
}

bool HasClassPrefix(const Tag& tag, std::string_view prefix) {
    return AnyClassToken(tag, [&](std::string_view t) {
        return t.size() >= prefix.size() && SameName(t.substr(0, prefix.size()), prefix);
    });
}

Element ElementAt(std::string_view markup, const Tag& open, std::size_t limit) {
    Element element{open, limit, limit};
    if (open.selfClosing) {
        element.contentEnd = element.end = open.end;
        return element;
    }
    int depth = 1;
    TagScanner scanner(markup, open.end, limit);
    while (auto tag = scanner.Next()) {
        if (!SameName(tag->name, open.name) || tag->selfClosing) {
            continue;
        }
        depth += tag->closing ? -1 : 1;
        if (depth == 0) {
            element.contentEnd = tag->start;
            element.end = tag->end;
            break;
        }
    }
    return element;
}

std::vector<Element> ChildElements(std::string_view markup, const Tag& container,
                                   std::initializer_list<std::string_view> balanced) {
    std::vector<Element> children;
    // The open elements inside the container, innermost last; children.back()
    // is open while open holds anything.
    std::vector<std::string_view> open;
    const auto closeChild = [&](const Tag& at, std::size_t end) {
        children.back().contentEnd = at.start;
        children.back().end = end;
    };
    TagScanner scanner(markup, container.end, markup.size());
    while (auto tag = scanner.Next()) {
        if (tag->selfClosing || !IsBalanced(tag->name, balanced)) {
            continue;
        }
        if (tag->closing) {
            const auto match = std::find_if(open.rbegin(), open.rend(), [&](std::string_view n) {
                return SameName(n, tag->name);
            });
            if (match == open.rend()) {
                if (SameName(tag->name, container.name)) {
                    break;  // the container's own end
                }
                continue;  // a stray closing tag
            }
            open.erase(std::next(match).base(), open.end());
            if (open.empty()) {
                closeChild(*tag, tag->end);
            }
            continue;
        }
        // HTML lets a list item end where the next one starts.
        if (!open.empty() && SameName(tag->name, "li") && SameName(open.back(), "li")) {
            open.pop_back();
            if (open.empty()) {
                closeChild(*tag, tag->start);
            }
        }
        if (open.empty()) {
            children.push_back(Element{*tag, 0, 0});
        }
        open.push_back(tag->name);
    }
    // A child left open where the scan stopped runs to there.
    if (!open.empty()) {
        children.back().contentEnd = children.back().end = scanner.Position();
    }
    return children;
}

Text ShownText(std::string_view markup, const Element& element) {
    const Text readable = ReadableText(markup.substr(
        element.open.end, element.contentEnd - std::min(element.open.end, element.contentEnd)));
    std::string out;
    out.reserve(readable.size());
    bool space = false;
    const std::string_view r = readable.view();
    for (std::size_t i = 0; i < r.size(); ++i) {
        const auto b = static_cast<unsigned char>(r[i]);
        if (b >= 0x80 && i + 1 < r.size()) {
            // Two-byte character, taken whole.
            if (space && !out.empty()) {
                out += ' ';
            }
            space = false;
            out += r[i];
            out += r[++i];
            continue;
        }
        if (IsSpace(r[i])) {
            space = true;
            continue;
        }
        if (space && !out.empty()) {
            out += ' ';
        }
        space = false;
        out += r[i];
    }
    // Entities other than &nbsp; stay in ReadableText's output.
    return DecodedAddress(out);
}

Text AddressValue(std::string_view value) {
    Text address = DecodedAddress(value);
    const std::string_view v = address.view();
    if (FindIgnoreCase(v, "http://", 0) == 0 || FindIgnoreCase(v, "https://", 0) == 0) {
        return address;
    }
    return Text();
}

// ---- readings ------------------------------------------------------------------

PageReading ReadingOf(const std::vector<Block>& blocks, const Text& site) {
    PageReading reading;
    reading.kind = PageKind::Results;
    for (const Block& block : blocks) {
        reading.highestPosition = std::max(reading.highestPosition, block.position);
        if (!block.organic) {
            continue;
        }
        OrganicResult result;
        result.position = block.position;
        result.url = block.url;
        result.host = ToLower(AddressHost(block.url.view()));
        result.source = block.source;
        // Baidu's rule: the address as the user stored it, within the host or
        // the displayed source, letter case as written.
        const bool shows = !site.empty() && (FindText(result.host, site, false) != -1 ||
                                             FindText(result.source, site, false) != -1);
        if (shows) {
            reading.positions.push_back(
                RankedPosition{NumberToText(block.position), block.url, block.source});
        }
        reading.organic.push_back(std::move(result));
    }
    // A page's own numbers can run out of order (a number missing before a
    // repeated one): the organic results are given in position order all the same.
    std::stable_sort(reading.organic.begin(), reading.organic.end(),
                     [](const OrganicResult& a, const OrganicResult& b) {
                         return a.position < b.position;
                     });
    return reading;
}

PageReading KindOnly(PageKind kind) {
    PageReading reading;
    reading.kind = kind;
    return reading;
}

std::vector<int> OwnPositions(const std::vector<std::optional<int>>& ownNumbers, int offset) {
    bool restarted = false;
    for (const auto& n : ownNumbers) {
        restarted = restarted || (n && *n >= 1 && *n <= offset);
    }
    std::vector<int> positions;
    positions.reserve(ownNumbers.size());
    int previous = offset;
    for (const auto& n : ownNumbers) {
        if (n && *n >= 1) {
            previous = restarted ? *n + offset : *n;
        } else {
            ++previous;
        }
        positions.push_back(previous);
    }
    return positions;
}

std::optional<int> SmallNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

bool PageHolds(std::string_view page, std::string_view word) {
    return FindIgnoreCase(page, word, 0) != std::string_view::npos;
}

}  // namespace qinghe::engines

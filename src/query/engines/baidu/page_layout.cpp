#include "query/engines/baidu/page_layout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace qinghe {

namespace {

// A class attribute (either quote) whose value holds token as a whole word.
// The first lookahead only asks whether the token stands anywhere in the tag:
// it adds no condition, but fails most tags in one forward scan, where the
// class test would backtrack through the whole tag (twice as fast on a page).
std::string ClassHoldsToken(std::string_view token) {
    std::string piece = "(?=[^<>]*";
    piece += token;
    piece += ")";
    piece += R"re((?=[^<>]*\sclass=["'](?:[^"'<>]*\s)?)re";
    piece += token;
    piece += R"re((?:\s[^"'<>]*)?["']))re";
    return piece;
}

// The same for a token that starts with prefix; the rest of the token is any
// bytes up to a space or the closing quote, which must follow as for a token.
std::string ClassHoldsTokenPrefix(std::string_view prefix) {
    std::string piece = "(?=[^<>]*";
    piece += prefix;
    piece += ")";
    piece += R"re((?=[^<>]*\sclass=["'](?:[^"'<>]*\s)?)re";
    piece += prefix;
    piece += R"re([^"'\s<>]*(?:\s[^"'<>]*)?["']))re";
    return piece;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameChar(char c) {
    return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// True when the element name at offset at is exactly name, in any letter case.
bool NameAt(std::string_view markup, std::size_t at, std::string_view name) {
    if (at > markup.size() || markup.size() - at < name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (AsciiLower(markup[at + i]) != AsciiLower(name[i])) {
            return false;
        }
    }
    std::size_t after = at + name.size();
    return after == markup.size() || !IsNameChar(markup[after]);
}

// Offset just after the '>' that ends the tag opened at start, or the end of the
// markup. A '>' inside a quoted attribute value does not end the tag.
std::size_t TagEnd(std::string_view markup, std::size_t start) {
    std::size_t i = start + 1;
    while (i < markup.size()) {
        char c = markup[i];
        if (c == '>') {
            return i + 1;
        }
        ++i;
        if (c == '=') {
            while (i < markup.size() && IsSpace(markup[i])) {
                ++i;
            }
            if (i < markup.size() && (markup[i] == '"' || markup[i] == '\'')) {
                std::size_t close = markup.find(markup[i], i + 1);
                if (close == std::string_view::npos) {
                    return markup.size();
                }
                i = close + 1;
            }
        }
    }
    return markup.size();
}

// The white space of the engine's \s: the scan below must agree with the patterns.
bool IsPatternSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool EqualsIgnoreCase(std::string_view text, std::string_view word) {
    if (text.size() != word.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (AsciiLower(text[i]) != AsciiLower(word[i])) {
            return false;
        }
    }
    return true;
}

// Whether name is one of the '|'-separated names, in any letter case.
bool NameIsOneOf(std::string_view name, std::string_view names) {
    while (!names.empty()) {
        const std::size_t bar = names.find('|');
        if (EqualsIgnoreCase(name, names.substr(0, bar))) {
            return true;
        }
        names = bar == std::string_view::npos ? std::string_view() : names.substr(bar + 1);
    }
    return false;
}

// An opening tag as the patterns take it: '<', a name of letters, white space,
// then anything but '<' up to the '>'.
struct OpeningTag {
    std::string_view name;
    std::string_view attributes;  // from the white space after the name to before '>'
    std::size_t end = 0;          // offset after '>'
};

std::optional<OpeningTag> ReadOpeningTag(std::string_view markup, std::size_t at, std::size_t to) {
    std::size_t i = at + 1;
    while (i < to && IsAsciiLetter(markup[i])) {
        ++i;
    }
    if (i == at + 1 || i >= to || !IsPatternSpace(markup[i])) {
        return std::nullopt;
    }
    // Most tags are short: a plain loop finds their end faster than two calls of
    // memchr, which take over for a long tag.
    constexpr std::size_t kShortTag = 96;
    std::size_t gt = i;
    const std::size_t shortEnd = std::min(to, i + kShortTag);
    while (gt < shortEnd && markup[gt] != '>' && markup[gt] != '<') {
        ++gt;
    }
    if (gt == shortEnd && gt < to) {
        const char* rest = markup.data() + gt;
        const auto* close = static_cast<const char*>(std::memchr(rest, '>', to - gt));
        if (close == nullptr || std::memchr(rest, '<', static_cast<std::size_t>(close - rest))) {
            return std::nullopt;
        }
        gt = static_cast<std::size_t>(close - markup.data());
    }
    if (gt >= to || markup[gt] != '>') {
        return std::nullopt;
    }
    return OpeningTag{markup.substr(at + 1, i - at - 1), markup.substr(i, gt - i), gt + 1};
}

// What the rules ask of a tag's attributes, read in one pass over its '='s: the
// values of its class attributes (white space, class=, a quote, a value without
// quotes up to the next quote) and whether it has a data-tuiguang= attribute.
struct TagAttributes {
    static constexpr std::size_t kKept = 4;
    std::array<std::string_view, kKept> classes{};
    std::size_t classCount = 0;  // may exceed kKept: the rest are read again on demand
    bool tuiguang = false;
};

bool NameBefore(std::string_view attributes, std::size_t eq, std::string_view name) {
    return eq > name.size() && IsPatternSpace(attributes[eq - name.size() - 1]) &&
           EqualsIgnoreCase(attributes.substr(eq - name.size(), name.size()), name);
}

// The class value whose '=' stands at eq, or nothing.
std::optional<std::string_view> ClassValueAt(std::string_view attributes, std::size_t eq) {
    if (eq + 1 >= attributes.size() || (attributes[eq + 1] != '"' && attributes[eq + 1] != '\'') ||
        !NameBefore(attributes, eq, "class")) {
        return std::nullopt;
    }
    std::size_t end = eq + 2;
    while (end < attributes.size() && attributes[end] != '"' && attributes[end] != '\'') {
        ++end;
    }
    if (end == attributes.size()) {
        return std::nullopt;  // the value runs past the tag's end
    }
    return attributes.substr(eq + 2, end - eq - 2);
}

TagAttributes ReadAttributes(std::string_view attributes) {
    TagAttributes read;
    for (std::size_t eq = attributes.find('='); eq != std::string_view::npos;
         eq = attributes.find('=', eq + 1)) {
        // Only the last letter of "class" or of "data-tuiguang" can stand before it.
        const char last = eq == 0 ? '\0' : AsciiLower(attributes[eq - 1]);
        if (last == 's') {
            if (const std::optional<std::string_view> value = ClassValueAt(attributes, eq)) {
                if (read.classCount < TagAttributes::kKept) {
                    read.classes[read.classCount] = *value;
                }
                ++read.classCount;
            }
        } else if (last == 'g' && NameBefore(attributes, eq, "data-tuiguang")) {
            read.tuiguang = true;
        }
    }
    return read;
}

// Calls visit with every token of every class value of the tag, in order, until
// visit returns true.
template <typename Visit>
void ForEachClassToken(const TagAttributes& read, std::string_view attributes, Visit visit) {
    auto words = [&visit](std::string_view value) {
        std::size_t i = 0;
        while (i < value.size()) {
            while (i < value.size() && IsPatternSpace(value[i])) {
                ++i;
            }
            std::size_t end = i;
            while (end < value.size() && !IsPatternSpace(value[end])) {
                ++end;
            }
            if (end > i && visit(value.substr(i, end - i))) {
                return true;
            }
            i = end;
        }
        return false;
    };
    for (std::size_t i = 0; i < std::min(read.classCount, TagAttributes::kKept); ++i) {
        if (words(read.classes[i])) {
            return;
        }
    }
    if (read.classCount <= TagAttributes::kKept) {
        return;
    }
    std::size_t seen = 0;
    for (std::size_t eq = attributes.find('='); eq != std::string_view::npos;
         eq = attributes.find('=', eq + 1)) {
        if (const std::optional<std::string_view> value = ClassValueAt(attributes, eq)) {
            if (++seen > TagAttributes::kKept && words(*value)) {
                return;
            }
        }
    }
}

// What a class token must look like to be any rule's or the ad label's: its
// first letter and its length. Most tokens of a page fail this at once, before
// they are compared with each rule.
struct TokenShapes {
    std::array<bool, 256> first{};
    std::size_t shortest = 0;            // no token shorter than this can match
    std::array<bool, 64> exactLength{};  // lengths of the whole-word tokens
    std::size_t shortestPrefix = 0;      // a token at least this long may match a prefix
};

bool MayBeRuleToken(std::string_view word, const TokenShapes& shapes) {
    if (word.size() < shapes.shortest ||
        !shapes.first[static_cast<unsigned char>(AsciiLower(word[0]))]) {
        return false;
    }
    return word.size() >= shapes.shortestPrefix ||
           (word.size() < shapes.exactLength.size() && shapes.exactLength[word.size()]);
}

bool TokenIs(std::string_view word, const ClassedElement& element) {
    const std::string_view token = element.classToken;
    return element.prefix ? word.size() >= token.size() &&
                                EqualsIgnoreCase(word.substr(0, token.size()), token)
                          : EqualsIgnoreCase(word, token);
}

// The element names an ad label may have: Baidu's is a span.
constexpr std::string_view kAdLabelNames = "a|span|div";
constexpr unsigned kAdLabelBit = 1u << 31;

// Every element name of the rules and of the ad label, each with the rules that
// name it (bit r for rule r, kAdLabelBit for the ad label): a tag's name is
// looked up once instead of once a rule.
struct NameMask {
    std::string_view name;
    unsigned mask = 0;
};

const std::vector<NameMask>& NameMasks() {
    static const std::vector<NameMask> table = [] {
        std::vector<NameMask> masks;
        auto add = [&masks](std::string_view names, unsigned bit) {
            while (!names.empty()) {
                const std::size_t bar = names.find('|');
                const std::string_view name = names.substr(0, bar);
                auto it = std::find_if(masks.begin(), masks.end(), [&](const NameMask& m) {
                    return EqualsIgnoreCase(m.name, name);
                });
                if (it == masks.end()) {
                    masks.push_back({name, bit});
                } else {
                    it->mask |= bit;
                }
                names = bar == std::string_view::npos ? std::string_view() : names.substr(bar + 1);
            }
        };
        const std::span<const UrlElementRule> rules = UrlElementRules();
        for (std::size_t r = 0; r < rules.size(); ++r) {
            add(rules[r].element.tagNames, 1u << r);
        }
        add(kAdLabelNames, kAdLabelBit);
        return masks;
    }();
    return table;
}

unsigned MaskOfName(std::string_view name) {
    static const std::size_t longest = std::max_element(NameMasks().begin(), NameMasks().end(),
                                                        [](const NameMask& a, const NameMask& b) {
                                                            return a.name.size() < b.name.size();
                                                        })
                                           ->name.size();
    if (name.empty() || name.size() > longest) {
        return 0;
    }
    for (const NameMask& entry : NameMasks()) {
        if (entry.name.size() == name.size() && AsciiLower(entry.name[0]) == AsciiLower(name[0]) &&
            EqualsIgnoreCase(entry.name, name)) {
            return entry.mask;
        }
    }
    return 0;
}

constexpr ClassedElement kAdLabelClass{"", "ec-tuiguang"};

const TokenShapes& RuleTokenShapes() {
    static const TokenShapes shapes = [] {
        TokenShapes t;
        t.shortest = std::string_view::npos;
        t.shortestPrefix = std::string_view::npos;
        auto add = [&t](const ClassedElement& element) {
            const std::string_view token = element.classToken;
            t.first[static_cast<unsigned char>(AsciiLower(token[0]))] = true;
            t.shortest = std::min(t.shortest, token.size());
            if (element.prefix) {
                t.shortestPrefix = std::min(t.shortestPrefix, token.size());
            } else if (token.size() < t.exactLength.size()) {
                t.exactLength[token.size()] = true;
            } else {
                t.shortestPrefix = std::min(t.shortestPrefix, token.size());
            }
        };
        for (const UrlElementRule& rule : UrlElementRules()) {
            add(rule.element);
        }
        add(kAdLabelClass);
        return t;
    }();
    return shapes;
}

// Bytes of which almost every rule's class token holds one ('u' of showurl,
// source_, cosc-source, tuiguang; '_' of siteLink_): a tag of those rules without
// any of them cannot match, and most tags of a page are skipped after one look
// at their bytes instead of a reading of their attributes.
bool HoldsPivot(std::string_view text) {
    for (const char c : text) {
        if (c == 'u' || c == 'U' || c == '_') {
            return true;
        }
    }
    return false;
}

// The rules (bit r for rule r, kAdLabelBit for the ad label) whose element may
// match without a pivot byte in the tag: their tags are always read.
unsigned RulesWithoutPivot() {
    static const unsigned mask = [] {
        unsigned m = 0;
        const std::span<const UrlElementRule> rules = UrlElementRules();
        for (std::size_t r = 0; r < rules.size(); ++r) {
            if (!HoldsPivot(rules[r].element.classToken)) {
                m |= 1u << r;
            }
        }
        if (!HoldsPivot(kAdLabelClass.classToken) || !HoldsPivot("data-tuiguang")) {
            m |= kAdLabelBit;
        }
        return m;
    }();
    return mask;
}

constexpr int kNoRule = -2;
constexpr int kAdLabel = -1;

// The first rule whose element the tag is, else kAdLabel for an ad label, else
// kNoRule: the alternative of UrlElementsPattern that matches the tag. Each class
// token is read once, whatever the number of rules.
int RuleOfTag(const OpeningTag& tag, const TagAttributes& read,
              std::span<const UrlElementRule> rules, const TokenShapes& shapes) {
    const unsigned named = MaskOfName(tag.name);
    const bool labelName = (named & kAdLabelBit) != 0;
    if (read.classCount == 0) {
        return read.tuiguang && labelName ? kAdLabel : kNoRule;
    }
    int best = static_cast<int>(rules.size());
    bool label = read.tuiguang;
    ForEachClassToken(read, tag.attributes, [&](std::string_view word) {
        if (!MayBeRuleToken(word, shapes)) {
            return false;
        }
        for (int r = 0; r < best; ++r) {
            if ((named & (1u << r)) != 0 &&
                TokenIs(word, rules[static_cast<std::size_t>(r)].element)) {
                best = r;
                break;
            }
        }
        label = label || TokenIs(word, kAdLabelClass);
        return best == 0;
    });
    if (best < static_cast<int>(rules.size())) {
        return best;
    }
    return label && labelName ? kAdLabel : kNoRule;
}

bool Holds(const OpeningTag& tag, const TagAttributes& read, const ClassedElement& element) {
    if (!NameIsOneOf(tag.name, element.tagNames)) {
        return false;
    }
    bool holds = false;
    ForEachClassToken(read, tag.attributes, [&](std::string_view word) {
        holds = TokenIs(word, element);
        return holds;
    });
    return holds;
}

}  // namespace

const Text kContainerBlockPattern = [] {
    std::string p = R"re(<div(?=\s))re";
    p += ClassHoldsToken("c-container");
    p += R"re((?:(?=[^<>]*\sid="([^"<>]*)")|)re";
    p += ClassHoldsToken("EC_result");
    p += ")";
    p += R"re((?=(?:[^<>]*\smu="([^"<>]*)")?))re";
    p += R"re([^<>]*>)re";
    return Text(std::move(p));
}();

const Text kMobileBlockPattern = [] {
    std::string p = R"re(<div(?=\s)(?:)re";
    p += ClassHoldsToken("c-result");
    p += "|";
    p += ClassHoldsToken("ec_wise_ad");
    p += ")";
    p += R"re((?=(?:[^<>]*\sorder=["']?([0-9]+))?))re";
    p += R"re((?=(?:[^<>]*\sdata-log='([^'<>]*)')?))re";
    p += R"re([^<>]*>)re";
    return Text(std::move(p));
}();

Text ElementWithClassPattern(std::string_view tagNames, std::string_view classToken) {
    std::string p = "<(";
    p += tagNames;
    p += R"re()(?=\s))re";
    p += ClassHoldsToken(classToken);
    p += "[^<>]*>";
    return Text(std::move(p));
}

Text ElementWithClassPrefixPattern(std::string_view tagNames, std::string_view classPrefix) {
    std::string p = "<(";
    p += tagNames;
    p += R"re()(?=\s))re";
    p += ClassHoldsTokenPrefix(classPrefix);
    p += "[^<>]*>";
    return Text(std::move(p));
}

std::span<const UrlElementRule> UrlElementRules() {
    static constexpr std::array<UrlElementRule, 5> rules = {{
        // 2015: <span class="g">dict.cn/<b>number</b>&nbsp;2009-01-07&nbsp;</span>
        {"span class g (2015)", {"span", "g"}, {}},
        // 2016-2021: <a ... class="c-showurl c-color-gray" ...>www.<b>hello</b>.com/</a>,
        // <span class="c-showurl">baike.baidu.com/</span>, or a div around such a span.
        {"class c-showurl (2016-2021)", {"a|span|div", "c-showurl"}, {}},
        // 2022-2025: <a ... class="siteLink_9TPP3"><div class="site-img_aJqZX">...</div>
        // <span class="c-color-gray">www.qxbk.com/life/811...html</span></a>
        {"a class siteLink_ (2022-2025)", {"a", "siteLink_", true}, {"span", "c-color-gray"}},
        // 2022-2025: <div class="c-row source_1Vdff OP_LOG_LINK ..."> around the site link
        // or the source's name.
        {"div class source_ (2022-2025)", {"div", "source_", true}, {}},
        // 2025-2026, desktop and mobile: <div class="cosc-source"><a class="cosc-source-a">
        // <span class="cosc-source-text">www.trip.com/travel-guide/...</span>
        {"div class cosc-source (2025-2026)", {"div", "cosc-source"}, {"span", "cosc-source-text"}},
    }};
    return rules;
}

Text ElementPattern(const ClassedElement& element) {
    return element.prefix ? ElementWithClassPrefixPattern(element.tagNames, element.classToken)
                          : ElementWithClassPattern(element.tagNames, element.classToken);
}

const Text& AdLabelPattern() {
    static const Text pattern = [] {
        std::string p = "<(";
        p += kAdLabelNames;
        p += R"re()(?=\s)(?:(?=[^<>]*\sdata-tuiguang=)|)re";
        p += ClassHoldsToken("ec-tuiguang");
        p += ")[^<>]*>";
        return Text(std::move(p));
    }();
    return pattern;
}

const Text& UrlElementsPattern() {
    static const Text pattern = [] {
        Text joined;
        for (const UrlElementRule& rule : UrlElementRules()) {
            joined += joined.empty() ? Text() : Text("|");
            joined += ElementPattern(rule.element);
        }
        return joined + "|" + AdLabelPattern();
    }();
    return pattern;
}

std::vector<MarkedElement> ScanUrlElements(std::string_view markup, std::size_t from,
                                           std::size_t to) {
    to = std::min(to, markup.size());
    std::vector<MarkedElement> found;
    const std::span<const UrlElementRule> rules = UrlElementRules();
    const TokenShapes& shapes = RuleTokenShapes();
    const unsigned withoutPivot = RulesWithoutPivot();
    std::size_t at = from < to ? markup.find('<', from) : std::string_view::npos;
    while (at < to) {
        // Only tags of the rules' and the ad label's names are read further (no tag
        // holds a '<', so the next attempt is at the next '<' in any case).
        std::size_t nameEnd = at + 1;
        while (nameEnd < to && IsAsciiLetter(markup[nameEnd])) {
            ++nameEnd;
        }
        const std::string_view name = markup.substr(at + 1, nameEnd - at - 1);
        const unsigned named = MaskOfName(name);
        if (named == 0) {
            at = markup.find('<', at + 1);
            continue;
        }
        if ((named & withoutPivot) == 0) {
            // Up to the tag's end, or to a '<' that leaves it no tag: without a
            // pivot byte on the way the tag cannot match, whatever it is.
            std::size_t i = nameEnd;
            while (i < to && markup[i] != '<' && markup[i] != '>' && markup[i] != 'u' &&
                   markup[i] != 'U' && markup[i] != '_') {
                ++i;
            }
            if (i >= to || markup[i] == '<' || markup[i] == '>') {
                at = i < to && markup[i] == '<' ? i : markup.find('<', i);
                continue;
            }
        }
        const std::optional<OpeningTag> tag = ReadOpeningTag(markup, at, to);
        if (!tag) {
            at = markup.find('<', at + 1);
            continue;
        }
        const int rule = RuleOfTag(*tag, ReadAttributes(tag->attributes), rules, shapes);
        if (rule != kNoRule) {
            found.push_back({at, tag->end, rule, tag->name});
        }
        at = markup.find('<', tag->end);
    }
    return found;
}

std::optional<MarkedElement> FindElement(std::string_view markup, std::size_t from, std::size_t to,
                                         const ClassedElement& element) {
    to = std::min(to, markup.size());
    for (std::size_t at = from < to ? markup.find('<', from) : std::string_view::npos; at < to;
         at = markup.find('<', at + 1)) {
        const std::optional<OpeningTag> tag = ReadOpeningTag(markup, at, to);
        if (tag && NameIsOneOf(tag->name, element.tagNames) &&
            Holds(*tag, ReadAttributes(tag->attributes), element)) {
            return MarkedElement{at, tag->end, 0, tag->name};
        }
    }
    return std::nullopt;
}

Text ReadableText(std::string_view markup) {
    std::string out;
    out.reserve(markup.size());
    std::size_t i = 0;
    const std::size_t n = markup.size();
    while (i < n) {
        char c = markup[i];
        if (c == '<' && markup.compare(i, 4, "<!--") == 0) {
            std::size_t close = markup.find("-->", i + 4);
            i = close == std::string_view::npos ? n : close + 3;
            continue;
        }
        if (c == '<' && i + 1 < n &&
            (IsAsciiLetter(markup[i + 1]) || markup[i + 1] == '/' || markup[i + 1] == '!' ||
             markup[i + 1] == '?')) {
            std::size_t end = TagEnd(markup, i);
            // What a style or script element holds is not shown.
            for (std::string_view hidden :
                 {std::string_view("style"), std::string_view("script")}) {
                if (NameAt(markup, i + 1, hidden)) {
                    std::size_t close = FindClosingTag(markup, end, hidden);
                    end = close == std::string_view::npos ? n : TagEnd(markup, close);
                    break;
                }
            }
            i = end;
            continue;
        }
        if (c == '&' && markup.compare(i, 6, "&nbsp;") == 0) {
            out += ' ';
            i += 6;
            continue;
        }
        std::size_t len = (static_cast<unsigned char>(c) >= 0x80 && i + 1 < n) ? 2 : 1;
        out.append(markup, i, len);
        i += len;
    }
    return Text(std::move(out));
}

std::string_view AddressHostView(std::string_view url) {
    // Plain loops: the character-set searches of string_view look each byte up in
    // the set, and every result block asks this once or twice.
    std::size_t start = 0;
    std::size_t scheme = 0;
    while (scheme < url.size() &&
           (IsNameChar(url[scheme]) || url[scheme] == '+' || url[scheme] == '.')) {
        ++scheme;
    }
    if (scheme > 0 && url.substr(scheme, 3) == "://") {
        start = scheme + 3;
    }
    std::size_t end = start;
    while (end < url.size() && url[end] != '/' && url[end] != '?' && url[end] != '#' &&
           url[end] != ':' && url[end] != '\\') {
        ++end;
    }
    return url.substr(start, end - start);
}

Text AddressHost(std::string_view url) {
    return Text(AddressHostView(url));
}

std::size_t FindClosingTag(std::string_view markup, std::size_t from, std::string_view name) {
    while (from < markup.size()) {
        std::size_t at = markup.find("</", from);
        if (at == std::string_view::npos) {
            return at;
        }
        if (NameAt(markup, at + 2, name)) {
            return at;
        }
        from = at + 2;
    }
    return std::string_view::npos;
}

bool ClassTokenAt(std::string_view markup, std::size_t at, std::string_view token, bool prefix) {
    if (at == 0 || at > markup.size() || markup.size() - at < token.size() ||
        markup.compare(at, token.size(), token) != 0) {
        return false;
    }
    const std::size_t after = at + token.size();
    if (!prefix && after < markup.size() && !IsSpace(markup[after]) && markup[after] != '"' &&
        markup[after] != '\'') {
        return false;
    }
    // Back over the class value to its opening quote, then to class= before it.
    std::size_t i = at;
    if (!IsSpace(markup[i - 1]) && markup[i - 1] != '"' && markup[i - 1] != '\'') {
        return false;
    }
    while (i > 0 && markup[i - 1] != '"' && markup[i - 1] != '\'' && markup[i - 1] != '<' &&
           markup[i - 1] != '>' && markup[i - 1] != '=') {
        --i;
    }
    if (i == 0 || (markup[i - 1] != '"' && markup[i - 1] != '\'')) {
        return false;
    }
    --i;
    while (i > 0 && IsSpace(markup[i - 1])) {
        --i;
    }
    if (i == 0 || markup[i - 1] != '=') {
        return false;
    }
    --i;
    while (i > 0 && IsSpace(markup[i - 1])) {
        --i;
    }
    constexpr std::string_view kClass = "class";
    return i > kClass.size() && NameAt(markup, i - kClass.size(), kClass) &&
           IsSpace(markup[i - kClass.size() - 1]);
}

std::size_t FindWord(std::string_view text, std::string_view word, std::size_t from) {
    if (from > text.size() || word.empty()) {
        return word.empty() && from <= text.size() ? from : std::string_view::npos;
    }
    // glibc's memmem is several times faster than a first-byte scan over markup.
    const void* hit = memmem(text.data() + from, text.size() - from, word.data(), word.size());
    return hit == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

PagePart ResultColumn(std::string_view page) {
    constexpr std::string_view kLeft = "id=\"content_left\"";
    constexpr std::string_view kRight = "id=\"content_right\"";
    // Both ids share their first eleven bytes: one pass finds either.
    constexpr std::string_view kEither = "id=\"content_";
    PagePart column{0, page.size()};
    bool inColumn = false;
    for (std::size_t at = FindWord(page, kEither); at != std::string_view::npos;
         at = FindWord(page, kEither, at + kEither.size())) {
        if (at == 0 || !IsSpace(page[at - 1])) {
            continue;
        }
        if (!inColumn && page.compare(at, kLeft.size(), kLeft) == 0) {
            const std::size_t tag = page.rfind('<', at);
            column.start = tag == std::string_view::npos ? at : tag;
            inColumn = true;
        } else if (inColumn && page.compare(at, kRight.size(), kRight) == 0) {
            const std::size_t tag = page.rfind('<', at);
            column.end = tag == std::string_view::npos || tag < column.start ? at : tag;
            break;
        }
    }
    return column;
}

bool IsPlaceholderAddress(std::string_view url) {
    if (url.empty() || url == "null") {
        return true;
    }
    // Every block's address is asked: compared in place, without copies.
    const std::string_view host = AddressHostView(url);
    if (EqualsIgnoreCase(host, "nourl.ubs.baidu.com")) {
        return true;
    }
    constexpr std::string_view kRecommend = ".recommend_list.baidu.com";
    if (host.size() > kRecommend.size() &&
        EqualsIgnoreCase(host.substr(host.size() - kRecommend.size()), kRecommend)) {
        const std::string_view number = host.substr(0, host.size() - kRecommend.size());
        return std::all_of(number.begin(), number.end(),
                           [](char c) { return c >= '0' && c <= '9'; });
    }
    return false;
}

Text DecodedAddress(std::string_view value) {
    static constexpr std::array<std::pair<std::string_view, char>, 6> kEscapes = {{
        {"&amp;", '&'},
        {"&quot;", '"'},
        {"&#39;", '\''},
        {"&lt;", '<'},
        {"&gt;", '>'},
        {"\\/", '/'},
    }};
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size();) {
        bool replaced = false;
        if (value[i] == '&' || value[i] == '\\') {
            for (const auto& [escape, c] : kEscapes) {
                if (value.compare(i, escape.size(), escape) == 0) {
                    out += c;
                    i += escape.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            std::size_t len =
                (static_cast<unsigned char>(value[i]) >= 0x80 && i + 1 < value.size()) ? 2 : 1;
            out.append(value, i, len);
            i += len;
        }
    }
    return Text(std::move(out));
}

Text JsonMember(std::string_view json, std::string_view name) {
    std::string key = "\"";
    key += name;
    key += "\"";
    for (std::size_t at = json.find(key); at != std::string_view::npos;
         at = json.find(key, at + 1)) {
        std::size_t i = at + key.size();
        while (i < json.size() && IsSpace(json[i])) {
            ++i;
        }
        if (i == json.size() || json[i] != ':') {
            continue;  // the name as a value, not as a key
        }
        ++i;
        while (i < json.size() && IsSpace(json[i])) {
            ++i;
        }
        if (i < json.size() && json[i] == '"') {
            std::size_t end = i + 1;
            while (end < json.size() && json[end] != '"') {
                end += json[end] == '\\' ? 2 : 1;
            }
            return Text(json.substr(i + 1, std::min(end, json.size()) - i - 1));
        }
        std::size_t end = i;
        while (end < json.size() && json[end] >= '0' && json[end] <= '9') {
            ++end;
        }
        return Text(json.substr(i, end - i));
    }
    return Text();
}

Text DisplayedUrl(const Text& readable, const Text& siteAddress) {
    const std::string_view view = readable.view();
    if (siteAddress.empty()) {
        // The first piece, without looking at the others (every block's source).
        const std::size_t begin = view.find_first_not_of(" \t\n\r\f");
        if (begin == std::string_view::npos) {
            return Text();
        }
        std::size_t end = begin;
        while (end < view.size() && !IsSpace(view[end])) {
            end += static_cast<unsigned char>(view[end]) >= 0x80 && end + 1 < view.size() ? 2 : 1;
        }
        return Text(view.substr(begin, end - begin));
    }
    std::size_t i = 0;
    std::string_view first;
    while (i < view.size()) {
        while (i < view.size() && IsSpace(view[i])) {
            ++i;
        }
        std::size_t end = i;
        while (end < view.size() && !IsSpace(view[end])) {
            end += static_cast<unsigned char>(view[end]) >= 0x80 && end + 1 < view.size() ? 2 : 1;
        }
        const Text piece(view.substr(i, end - i));
        if (!piece.empty() && first.empty()) {
            first = view.substr(i, end - i);
        }
        if (!piece.empty() && !siteAddress.empty() && FindText(piece, siteAddress, false) != -1) {
            return piece;
        }
        i = end;
    }
    if (siteAddress.empty() || first.empty()) {
        return Text(first);
    }
    // The address runs across a space: the whole text, without the spaces around it.
    const std::size_t begin = view.find_first_not_of(" \t\n\r\f");
    const std::size_t last = view.find_last_not_of(" \t\n\r\f");
    return Text(view.substr(begin, last + 1 - begin));
}

}  // namespace qinghe

#include "query/engines/baidu/result_page_parser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query/engines/baidu/page_layout.h"
#include "text/charset.h"
#include "web/cookies.h"

namespace qinghe {

const Text kClassicBlockPattern = R"re(<table.*?id="(.*?)"[\s\S]*?</table>)re";
const Text kClassicSpanPattern = "<span class=.g.>.*?</span>";

namespace {

// The block patterns and the displayed-URL pattern are ASCII, and each of their
// wildcards and negated classes is repeated and followed by ASCII markup, so the
// engine may step through bytes (see SearchOptions). The classic span pattern
// takes single characters ("class=.g."): it is run on characters.
constexpr SearchOptions kByteSteps{.byteSteps = true};

// Baidu numbers its ad blocks from 3001 on and serves no result beyond about
// 800; a larger id says nothing about how far the results reach.
constexpr int kHighestResultPosition = 1000;

// "百度安全验证" in code page 936.
const Text kVerificationTitle = Gbk(u8"百度安全验证");

bool EqualsIgnoreCaseAt(std::string_view text, std::size_t at, std::string_view lowerWord) {
    for (std::size_t i = 0; i < lowerWord.size(); ++i) {
        if (AsciiLower(text[at + i]) != lowerWord[i]) {
            return false;
        }
    }
    return true;
}

std::size_t FindIgnoreCase(std::string_view text, std::string_view lowerWord) {
    for (std::size_t at = text.find('<'); at != text.npos; at = text.find('<', at + 1)) {
        if (text.size() - at >= lowerWord.size() && EqualsIgnoreCaseAt(text, at, lowerWord)) {
            return at;
        }
    }
    return text.npos;
}

// The '<' at or before last, or npos; glibc's memrchr steps over markup several
// bytes at a time where rfind compares each.
std::size_t LastOpening(std::string_view text, std::size_t last) {
    const void* hit = memrchr(text.data(), '<', last + 1);
    return hit == nullptr ? text.npos
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

std::size_t FindLastIgnoreCase(std::string_view text, std::string_view lowerWord) {
    if (text.size() < lowerWord.size()) {
        return text.npos;
    }
    for (std::size_t at = LastOpening(text, text.size() - lowerWord.size()); at != text.npos;
         at = at == 0 ? text.npos : LastOpening(text, at - 1)) {
        if (EqualsIgnoreCaseAt(text, at, lowerWord)) {
            return at;
        }
    }
    return text.npos;
}

// Whether text holds c-container in any letter case. Only '-' is looked for
// with memchr: it is rare in markup, where most letters are not.
bool ContainsContainerWord(std::string_view text) {
    constexpr std::string_view kWord = "container";
    for (std::size_t at = text.find('-', 1); at != text.npos; at = text.find('-', at + 1)) {
        if (AsciiLower(text[at - 1]) == 'c' && text.size() - at - 1 >= kWord.size() &&
            EqualsIgnoreCaseAt(text, at + 1, kWord)) {
            return true;
        }
    }
    return false;
}

struct Extent {
    std::size_t start = 0;
    std::size_t end = 0;

    bool empty() const { return end == start; }
};

// The part of text from the first opening word to the end of the last closing
// word, both ASCII and starting with '<'. Every match of a pattern that begins
// with the one and ends with the other lies inside it, so searching only that
// part gives the same matches, and spares the engine the attempts that would scan
// an unclosed tail to its end in vain (a page of unclosed tables).
Extent Framed(std::string_view text, std::string_view opening, std::string_view closing) {
    std::size_t first = FindIgnoreCase(text, opening);
    std::size_t last = FindLastIgnoreCase(text, closing);
    if (first == text.npos || last == text.npos || last < first) {
        return {};
    }
    return {first, last + closing.size()};
}

void NoteBlockId(const Text& id, ParsedPage& page) {
    if (id.empty() || id.size() > 4 || !std::all_of(id.view().begin(), id.view().end(), [](char c) {
            return c >= '0' && c <= '9';
        })) {
        return;
    }
    int value = 0;
    for (char c : id.view()) {
        value = value * 10 + (c - '0');
    }
    if (value <= kHighestResultPosition) {
        page.highestPosition = std::max(page.highestPosition, value);
    }
}

bool ShowsAddress(const Text& shown, const Text& siteAddress) {
    return FindText(shown, siteAddress, false) != -1;
}

// The number of a result block: 1 to kHighestResultPosition, else nothing (ads,
// layout tables, related searches).
std::optional<int> ResultNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 4 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kHighestResultPosition) {
        return std::nullopt;
    }
    return value;
}

Text LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = AsciiLower(c);
    }
    return Text(std::move(lower));
}

bool IsHostByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

// The lower-case host a displayed source names when it is an address
// ("www.qxbk.com/life/811...html"); empty for a name such as a portal's.
Text HostOfSource(const Text& source) {
    const std::string_view host = AddressHostView(source.view());
    if (host.empty() || host.find('.') == std::string_view::npos || host.front() == '.' ||
        host.back() == '.' || !std::all_of(host.begin(), host.end(), IsHostByte)) {
        return Text();
    }
    return LowerCase(host);
}

// An organic result: the host of its real address (addressHost, as written), else
// of its displayed source.
PageResult Organic(int position, Text address, const Text& addressHost, Text source) {
    Text host = address.empty() ? HostOfSource(source) : LowerCase(addressHost.view());
    return PageResult{position, std::move(host), std::move(address), std::move(source)};
}

// Classic layout: a green span shows the site when its text holds the address
// either as the page writes it or as a person reads it (Baidu bolds the searched
// words inside the URL: www.<b>mozilla</b>.org).
bool SpanShowsSite(const Text& span, const Text& siteAddress) {
    return ShowsAddress(span, siteAddress) || ShowsAddress(ReadableText(span.view()), siteAddress);
}

struct ClassicSpans {
    Text source;               // the first green span's displayed URL as read
    std::optional<Text> site;  // the first green span that shows the site
};

// The green spans of the block at extent: what the first shows, and the first
// that shows the site. The spans are searched in the block's own text, inside
// the shared page.
ClassicSpans ReadSpans(const SharedText& pageText, Extent block, const Text& siteAddress,
                       RegexObject& spanMatcher) {
    // Nothing after the last closing tag can be part of a match.
    constexpr std::string_view kClosing = "</span>";
    const std::string_view text = pageText->view().substr(block.start, block.end - block.start);
    const std::size_t last = FindLastIgnoreCase(text, kClosing);
    if (last == text.npos) {
        return {};
    }
    spanMatcher.SearchPart(kClassicSpanPattern, pageText, block.start,
                           block.start + last + kClosing.size());
    ClassicSpans spans;
    const int count = spanMatcher.MatchCount();
    for (int k = 1; k <= count; ++k) {
        Text span = spanMatcher.MatchText(k);
        bool showsSite = false;
        if (k == 1) {
            // The first span is read as a person reads it in any case: once.
            const Text readable = ReadableText(span.view());
            spans.source = DisplayedUrl(readable, Text());
            showsSite = ShowsAddress(span, siteAddress) || ShowsAddress(readable, siteAddress);
        } else {
            showsSite = SpanShowsSite(span, siteAddress);
        }
        if (showsSite) {
            spans.site = std::move(span);
            break;
        }
    }
    return spans;
}

void ParseClassicBlocks(const SharedText& pageText, const Text& siteAddress,
                        RegexObject& blockMatcher, RegexObject& spanMatcher, ParsedPage& page) {
    const Extent tables = Framed(pageText->view(), "<table", "</table>");
    if (tables.empty()) {
        return;
    }
    blockMatcher.SearchPart(kClassicBlockPattern, pageText, tables.start, tables.end, kByteSteps);
    page.blockCount = blockMatcher.MatchCount();
    for (int j = 1; j <= page.blockCount; ++j) {
        int position = 0;
        const int length = blockMatcher.MatchLength(j, &position);
        const auto start = static_cast<std::size_t>(position);
        Text id = blockMatcher.SubMatchText(j, 1);
        NoteBlockId(id, page);
        ClassicSpans spans = ReadSpans(pageText, {start, start + static_cast<std::size_t>(length)},
                                       siteAddress, spanMatcher);
        if (const std::optional<int> number = ResultNumber(id.view())) {
            page.organic.push_back(Organic(*number, Text(), Text(),
                                           spans.site ? spans.source : std::move(spans.source)));
        }
        if (spans.site) {
            page.positions.Append(std::move(id));
            page.landingUrls.push_back(DisplayedUrl(ReadableText(spans.site->view()), siteAddress));
            page.sources.push_back(std::move(spans.source));
        }
    }
}

// A result block of the newer layouts, desktop or mobile.
struct ResultBlock {
    std::size_t start = 0;  // offset of the opening tag in the page
    std::size_t end = 0;    // offset of the next block's opening tag, or the searched part's end
    Text position;          // the id as written, or offset + order on mobile pages
    Text address;           // the real address (mu) when it names a page
    Text addressHost;       // its host as written
    bool counts = true;     // false for ads, related searches and blocks without a number
    bool showsSite = false;
    Text landingUrl;
    Text source;  // the first displayed source read in the block
};

// The text of the element opened at contentStart, up to its first closing tag
// but never at or past limit, as a person reads it.
Text ElementText(std::string_view page, std::size_t contentStart, std::size_t limit,
                 std::string_view name) {
    limit = std::max(limit, contentStart);
    const std::size_t close = FindClosingTag(page.substr(0, limit), contentStart, name);
    const std::size_t end = close == std::string_view::npos ? limit : close;
    return ReadableText(page.substr(contentStart, end - contentStart));
}

// What a person reads as the source in the element, which reaches at most to
// limit: its own text, or the text of the element inside it that the rule names.
Text ShownText(std::string_view page, const MarkedElement& element, std::size_t limit) {
    const UrlElementRule& rule = UrlElementRules()[static_cast<std::size_t>(element.rule)];
    if (rule.shown.tagNames.empty()) {
        return ElementText(page, element.contentStart, limit, element.name);
    }
    const std::optional<MarkedElement> shown =
        FindElement(page, element.contentStart, limit, rule.shown);
    return shown ? ElementText(page, shown->contentStart, limit, shown->name) : Text();
}

// Marks the blocks that hold an ad label, and the blocks in which the elements
// show the site, and reads each block's displayed source. An element's text runs to its closing tag
// but never past its block or into the next element (nested elements each get their own text), so
// every byte is read once.
void MarkBlocks(const std::vector<MarkedElement>& elements, std::string_view page,
                const Text& siteAddress, std::vector<ResultBlock>& blocks) {
    std::size_t b = 0;
    for (std::size_t e = 0; e < elements.size(); ++e) {
        const MarkedElement& element = elements[e];
        while (b < blocks.size() && element.start >= blocks[b].end) {
            ++b;
        }
        if (b == blocks.size()) {
            return;
        }
        ResultBlock& block = blocks[b];
        if (element.start < block.start) {
            continue;
        }
        if (element.rule < 0) {
            block.counts = false;
            continue;
        }
        if (!block.counts || (block.showsSite && !block.source.empty())) {
            continue;
        }
        std::size_t limit = block.end;
        if (e + 1 < elements.size()) {
            limit = std::min(limit, elements[e + 1].start);
        }
        const Text shown = ShownText(page, element, limit);
        if (block.source.empty()) {
            block.source = DisplayedUrl(shown, Text());
        }
        if (!block.showsSite && ShowsAddress(shown, siteAddress)) {
            block.showsSite = true;
            block.landingUrl = DisplayedUrl(shown, siteAddress);
        }
    }
}

std::optional<int> SmallNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    return value;
}

// Whether the opening tag holds the class token in any letter case, as the
// block patterns take it; lowerToken is in lower case.
bool TagHasClass(std::string_view tag, std::string_view lowerToken) {
    // Every block's tag is asked: a tag of usual length is lowered on the stack.
    std::array<char, 512> onStack;
    std::string onHeap;
    char* buffer = onStack.data();
    if (tag.size() > onStack.size()) {
        onHeap.resize(tag.size());
        buffer = onHeap.data();
    }
    for (std::size_t i = 0; i < tag.size(); ++i) {
        buffer[i] = AsciiLower(tag[i]);
    }
    const std::string_view lower(buffer, tag.size());
    for (std::size_t at = FindWord(lower, lowerToken); at != std::string_view::npos;
         at = FindWord(lower, lowerToken, at + 1)) {
        if (ClassTokenAt(lower, at, lowerToken, false)) {
            return true;
        }
    }
    return false;
}

// Baidu numbers the ads of a desktop page from 3001 on.
constexpr int kFirstAdId = 3001;
// Mobile pages number related searches and the like from 400 on.
constexpr int kFirstMobileExtraOrder = 400;

enum class Layout { Desktop, Mobile };

// The result blocks of the newer layouts in part of the page, each reaching to the
// next one.
std::vector<ResultBlock> ReadBlocks(const SharedText& pageText, PagePart part, Layout layout,
                                    int offset, RegexObject& blockMatcher) {
    const bool mobile = layout == Layout::Mobile;
    blockMatcher.SearchPart(mobile ? kMobileBlockPattern : kContainerBlockPattern, pageText,
                            part.start, part.end, kByteSteps);
    const int count = blockMatcher.MatchCount();
    std::vector<ResultBlock> blocks(static_cast<std::size_t>(count));
    for (int j = 1; j <= count; ++j) {
        ResultBlock& block = blocks[static_cast<std::size_t>(j - 1)];
        int position = 0;
        const Text tag = blockMatcher.MatchText(j, &position);
        block.start = static_cast<std::size_t>(std::max(position, 0));
        Text mu;
        if (mobile) {
            const Text log = blockMatcher.SubMatchText(j, 2);
            Text order = blockMatcher.SubMatchText(j, 1);
            if (order.empty()) {
                order = JsonMember(log.view(), "order");
            }
            const std::optional<int> number = SmallNumber(order.view());
            block.counts = number && *number >= 1 && *number < kFirstMobileExtraOrder &&
                           !TagHasClass(tag.view(), "ec_wise_ad");
            if (number) {
                block.position = NumberToText(offset + *number);
            }
            mu = JsonMember(log.view(), "mu");
        } else {
            block.position = blockMatcher.SubMatchText(j, 1);
            const std::optional<int> id = SmallNumber(block.position.view());
            block.counts = !(id && *id >= kFirstAdId) && !TagHasClass(tag.view(), "ec_result");
            mu = blockMatcher.SubMatchText(j, 2);
        }
        const Text address = DecodedAddress(mu.view());
        if (!IsPlaceholderAddress(address.view())) {
            block.address = address;
        }
    }
    for (std::size_t j = 0; j < blocks.size(); ++j) {
        blocks[j].end = j + 1 < blocks.size() ? blocks[j + 1].start : part.end;
    }
    return blocks;
}

// Reads the blocks' sources and fills the page; false when the part holds no block.
bool ParseBlocks(const SharedText& pageText, PagePart part, Layout layout, int offset,
                 const Text& siteAddress, RegexObject& blockMatcher, ParsedPage& page) {
    std::vector<ResultBlock> blocks = ReadBlocks(pageText, part, layout, offset, blockMatcher);
    if (blocks.empty()) {
        return false;
    }
    page.organic.reserve(blocks.size());
    for (ResultBlock& block : blocks) {
        // The real address names the result: Baidu's own cards and, since 2022,
        // every result.
        if (!block.address.empty()) {
            block.addressHost = AddressHost(block.address.view());
            block.showsSite = ShowsAddress(block.addressHost, siteAddress);
        }
    }
    const std::string_view view = pageText->view();
    MarkBlocks(ScanUrlElements(view, blocks.front().start, part.end), view, siteAddress, blocks);
    for (ResultBlock& block : blocks) {
        if (!block.counts) {
            continue;
        }
        ++page.blockCount;
        if (layout == Layout::Mobile) {
            const int number = SmallNumber(block.position.view()).value_or(0);
            page.highestPosition = std::max(page.highestPosition, number);
        } else {
            NoteBlockId(block.position, page);
        }
        if (const std::optional<int> number = ResultNumber(block.position.view())) {
            // The site's own block keeps its texts for the position.
            page.organic.push_back(
                block.showsSite ? Organic(*number, block.address, block.addressHost, block.source)
                                : Organic(*number, std::move(block.address), block.addressHost,
                                          std::move(block.source)));
        }
        if (block.showsSite) {
            page.positions.Append(std::move(block.position));
            page.landingUrls.push_back(block.address.empty() ? std::move(block.landingUrl)
                                                             : std::move(block.address));
            page.sources.push_back(std::move(block.source));
        }
    }
    return true;
}

// "很抱歉，没有找到与" and "未找到相关结果" in code page 936.
const Text kNoResultsSentence = Gbk(u8"很抱歉，没有找到与");
const Text kNoResultsNotice = Gbk(u8"未找到相关结果");

bool HasClassToken(std::string_view page, std::string_view token, bool prefix) {
    for (std::size_t at = FindWord(page, token); at != std::string_view::npos;
         at = FindWord(page, token, at + 1)) {
        if (ClassTokenAt(page, at, token, prefix)) {
            return true;
        }
    }
    return false;
}

// The page says that the search found nothing: it holds the element Baidu shows
// then (its class named in markup, not in a style sheet or script) or its words.
bool SaysNoResults(const Text& page) {
    return HasClassToken(page.view(), "content_none", false) ||
           HasClassToken(page.view(), "nors", false) ||
           FindText(page, kNoResultsSentence, false) != -1 ||
           FindText(page, kNoResultsNotice, false) != -1;
}

// Only a page without numbered results is asked: a result page may carry the
// words in a script, and a page rendered on one line can still give a classic
// block without a number (a layout table with an id further on the line).
bool NoResults(const Text& page, const ParsedPage& parsed) {
    return parsed.highestPosition == 0 && SaysNoResults(page);
}

// Blocks may come in any order on a page (a card numbered before the results
// above it): the organic results are given in position order.
void SortOrganic(ParsedPage& page) {
    const auto before = [](const PageResult& a, const PageResult& b) {
        return a.position < b.position;
    };
    if (std::is_sorted(page.organic.begin(), page.organic.end(), before)) {
        return;
    }
    std::stable_sort(page.organic.begin(), page.organic.end(), before);
}

}  // namespace

ParsedPage ParseResultPage(const SharedText& pageText, const Text& siteAddress,
                           RegexObject& blockMatcher, RegexObject& spanMatcher) {
    ParsedPage page;
    if (!pageText || pageText->empty()) {
        return page;
    }
    // The newer layouts come first: their pages can still hold a layout table
    // with an id somewhere on its line, which the classic pattern takes for a
    // block. A page without c-container needs no search for them (every classic
    // page). Cards beside the results (the right column) are no results.
    bool newerBlocks = ContainsContainerWord(pageText->view()) &&
                       ParseBlocks(pageText, ResultColumn(pageText->view()), Layout::Desktop, 0,
                                   siteAddress, blockMatcher, page);
    if (!newerBlocks) {
        ParseClassicBlocks(pageText, siteAddress, blockMatcher, spanMatcher, page);
    }
    page.knownLayout = newerBlocks || page.highestPosition > 0 ||
                       FindWord(pageText->view(), "id=\"content_left\"") != std::string_view::npos;
    page.noResults = NoResults(*pageText, page);
    SortOrganic(page);
    return page;
}

ParsedPage ParseResultPage(const Text& pageText, const Text& siteAddress, RegexObject& blockMatcher,
                           RegexObject& spanMatcher) {
    return ParseResultPage(std::make_shared<const Text>(pageText), siteAddress, blockMatcher,
                           spanMatcher);
}

ParsedPage ParseMobileResultPage(const SharedText& pageText, const Text& siteAddress, int offset,
                                 RegexObject& blockMatcher, RegexObject& /*spanMatcher*/) {
    // The sources of a mobile page are read without the engine: no second search.
    ParsedPage page;
    if (!pageText || pageText->empty()) {
        return page;
    }
    page.knownLayout = ParseBlocks(pageText, {0, pageText->size()}, Layout::Mobile, offset,
                                   siteAddress, blockMatcher, page);
    page.noResults = NoResults(*pageText, page);
    SortOrganic(page);
    return page;
}

TextArray ResultPageParser(const Text& pageText, const Text& siteAddress, RegexObject& blockMatcher,
                           RegexObject& spanMatcher) {
    return ParseResultPage(pageText, siteAddress, blockMatcher, spanMatcher).positions;
}

// A page at most this long that names the verification host only forwards to it.
constexpr std::size_t kMaxForwardPageBytes = 8 * 1024;

bool IsVerificationPage(const Text& pageText) {
    if (FindText(pageText, kVerificationTitle, false) != -1) {
        return true;
    }
    // 2026: the check is a passMod_ dialog, or a page with a timeout-button and no
    // results column around it. A page that says it found nothing is read, whatever
    // dialog it carries.
    const std::string_view view = pageText.view();
    // A short page that only sends the browser on to the verification host
    // (Baidu serves it with status 200 as well as with a redirect).
    if (view.size() <= kMaxForwardPageBytes &&
        FindWord(view, "wappass.baidu.com") != std::string_view::npos &&
        FindWord(view, "id=\"content_left\"") == std::string_view::npos)
        return true;
    const bool check = HasClassToken(view, "passMod_", true) ||
                       (HasClassToken(view, "timeout-button", false) &&
                        FindWord(view, "id=\"content_left\"") == std::string_view::npos);
    return check && !SaysNoResults(pageText);
}

bool IsVerificationUrl(const Text& finalUrl) {
    return UrlHost(finalUrl, false) == Text("wappass.baidu.com");
}

}  // namespace qinghe

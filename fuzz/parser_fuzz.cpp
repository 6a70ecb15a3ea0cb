// Any page text and site address into ParseResultPage and ParseMobileResultPage:
// no crash, never more positions than blocks, one landing URL and one source a
// position, organic results in position order with lower-case hosts, the
// highest position within the blocks' range, on a page of the classic layout what
// the patterns give applied plainly, block by block, and the tag scan of the
// displayed-URL elements finding what their pattern finds. The input's first line
// is the site address, the rest the page text (code page 936).
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "query/classic_reference.h"

#include "query/engines/baidu/page_layout.h"
#include "query/engines/baidu/result_page_parser.h"
#include "text/regex.h"

namespace {

// Organic results: no more than the blocks, in position order, hosts in lower case.
bool OrganicSane(const qinghe::ParsedPage& parsed) {
    const auto& organic = parsed.organic;
    const auto before = [](const qinghe::PageResult& a, const qinghe::PageResult& b) {
        return a.position < b.position;
    };
    const auto upper = [](const qinghe::PageResult& r) {
        return std::any_of(r.host.view().begin(), r.host.view().end(),
                           [](char c) { return c >= 'A' && c <= 'Z'; });
    };
    return organic.size() <= static_cast<std::size_t>(parsed.blockCount) &&
           std::is_sorted(organic.begin(), organic.end(), before) &&
           std::none_of(organic.begin(), organic.end(), upper);
}

bool Sane(const qinghe::ParsedPage& parsed, int highest) {
    return parsed.positions.Count() <= parsed.blockCount &&
           parsed.landingUrls.size() == static_cast<std::size_t>(parsed.positions.Count()) &&
           parsed.sources.size() == parsed.landingUrls.size() && OrganicSane(parsed) &&
           parsed.highestPosition >= 0 && parsed.highestPosition <= highest &&
           (parsed.blockCount != 0 || parsed.highestPosition == 0);
}

// Start, end, rule and name of every match of the displayed-URL pattern, as the
// scan gives them; empty when the engine stopped at its bound.
std::vector<qinghe::MarkedElement> PatternElements(const qinghe::SharedText& page, bool& hitLimit) {
    qinghe::RegexObject regex;
    regex.SearchPart(qinghe::UrlElementsPattern(), page, 0, page->size(), {.byteSteps = true});
    hitLimit = regex.HitLimit();
    const int rules = static_cast<int>(qinghe::UrlElementRules().size());
    std::vector<qinghe::MarkedElement> found;
    for (int n = 1; n <= regex.MatchCount(); ++n) {
        int at = 0;
        const int length = regex.MatchLength(n, &at);
        for (int k = 1; k <= rules + 1; ++k) {
            int nameAt = 0;
            const qinghe::Text name = regex.SubMatchText(n, k, &nameAt);
            if (!name.empty()) {
                found.push_back(
                    {static_cast<std::size_t>(at),
                     static_cast<std::size_t>(at) + static_cast<std::size_t>(length),
                     k <= rules ? k - 1 : -1,
                     page->view().substr(static_cast<std::size_t>(nameAt), name.size())});
                break;
            }
        }
    }
    return found;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t newline = input.find('\n');
    std::string_view site = newline == input.npos ? std::string_view() : input.substr(0, newline);
    std::string_view page = newline == input.npos ? input : input.substr(newline + 1);

    qinghe::RegexObject blockMatcher;
    qinghe::RegexObject spanMatcher;
    const auto shared = std::make_shared<const qinghe::Text>(page);
    qinghe::ParsedPage parsed =
        qinghe::ParseResultPage(shared, qinghe::Text(site), blockMatcher, spanMatcher);
    if (!Sane(parsed, 1000)) {
        std::abort();
    }
    constexpr int kOffset = 10;
    const qinghe::ParsedPage mobile = qinghe::ParseMobileResultPage(
        shared, qinghe::Text(site), kOffset, blockMatcher, spanMatcher);
    if (!Sane(mobile, kOffset + 399) ||
        (mobile.blockCount > 0 && mobile.highestPosition <= kOffset)) {
        std::abort();
    }
    std::string lower(page);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.find("c-container") == std::string::npos) {
        const qinghe::testing::ClassicReference plain =
            qinghe::testing::ParseClassicPlainly(qinghe::Text(page), qinghe::Text(site));
        if (!plain.hitLimit &&
            (plain.positions != parsed.positions || plain.blockCount != parsed.blockCount)) {
            std::abort();
        }
    }
    bool hitLimit = false;
    const std::vector<qinghe::MarkedElement> expected = PatternElements(shared, hitLimit);
    const std::vector<qinghe::MarkedElement> scanned =
        qinghe::ScanUrlElements(shared->view(), 0, shared->size());
    if (!hitLimit &&
        !std::equal(expected.begin(), expected.end(), scanned.begin(), scanned.end(),
                    [](const qinghe::MarkedElement& a, const qinghe::MarkedElement& b) {
                        return a.start == b.start && a.contentStart == b.contentStart &&
                               a.rule == b.rule && a.name == b.name;
                    })) {
        std::abort();
    }
    qinghe::IsVerificationPage(qinghe::Text(page));
    return 0;
}

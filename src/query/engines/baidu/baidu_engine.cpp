#include "query/engines/baidu/baidu_engine.h"

#include <cstddef>
#include <utility>

#include "query/engines/baidu/result_page_parser.h"
#include "query/engines/baidu/search_request.h"
#include "web/web_request.h"

namespace qinghe {
namespace {

const Text kDefaultHost = "www.baidu.com";

// A page of 100 results may come in pages of 10 when Baidu ignores rn.
constexpr int kMaxRequestsPer100 = 10;

Text SearchUrl(const Text& keyword, int offset, const RequestContext& context) {
    return SearchRequest(context.host.empty() ? kDefaultHost : context.host, keyword, offset,
                         context.runNumber);
}

PageKind KindOf(const ParsedPage& parsed) {
    if (parsed.noResults) {
        return PageKind::NoResults;
    }
    return parsed.knownLayout ? PageKind::Results : PageKind::Unrecognised;
}

// The seam's reading of a parsed page. Only a result page gives positions: a
// page of no known generation is a failure, never "not ranked".
PageReading Reading(ParsedPage parsed) {
    PageReading reading;
    reading.kind = KindOf(parsed);
    if (reading.kind != PageKind::Results) {
        return reading;
    }
    const std::vector<Text>& positions = parsed.positions.items();
    reading.positions.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        reading.positions.push_back(RankedPosition{positions[i], std::move(parsed.landingUrls[i]),
                                                   std::move(parsed.sources[i])});
    }
    reading.organic.reserve(parsed.organic.size());
    for (PageResult& result : parsed.organic) {
        reading.organic.push_back(OrganicResult{result.position, std::move(result.host),
                                                std::move(result.url), std::move(result.source)});
    }
    reading.highestPosition = parsed.highestPosition;
    return reading;
}

bool IsChallenge(const SharedText& page) {
    return page && IsVerificationPage(*page);
}

PageReading ReadingOfKind(PageKind kind) {
    PageReading reading;
    reading.kind = kind;
    return reading;
}

}  // namespace

PageRequest BaiduDesktopEngine::Request(const Text& keyword, int offset,
                                        const RequestContext& context) const {
    Text url = SearchUrl(keyword, offset, context);
    Text headers = DefaultHeaderBlock(url);
    return PageRequest{std::move(url), std::move(headers)};
}

int BaiduDesktopEngine::MaxRequestsPer100() const {
    return kMaxRequestsPer100;
}

PageReading BaiduDesktopEngine::Read(const SharedText& page, const Text& site, int /*offset*/,
                                     ReadScratch& scratch) const {
    if (IsChallenge(page)) {
        return ReadingOfKind(PageKind::Verification);
    }
    if (!page) {
        return ReadingOfKind(PageKind::Unrecognised);
    }
    return Reading(ParseResultPage(page, site, scratch.blockMatcher, scratch.spanMatcher));
}

bool BaiduDesktopEngine::IsVerificationUrl(const Text& finalUrl) const {
    return qinghe::IsVerificationUrl(finalUrl);
}

PageRequest BaiduMobileEngine::Request(const Text& keyword, int offset,
                                       const RequestContext& context) const {
    Text url = SearchUrl(keyword, offset, context);
    Text headers = MobileHeaderBlock(url);
    return PageRequest{std::move(url), std::move(headers)};
}

int BaiduMobileEngine::MaxRequestsPer100() const {
    return kMaxRequestsPer100;
}

PageReading BaiduMobileEngine::Read(const SharedText& page, const Text& site, int offset,
                                    ReadScratch& scratch) const {
    if (IsChallenge(page)) {
        return ReadingOfKind(PageKind::Verification);
    }
    if (!page) {
        return ReadingOfKind(PageKind::Unrecognised);
    }
    return Reading(
        ParseMobileResultPage(page, site, offset, scratch.blockMatcher, scratch.spanMatcher));
}

bool BaiduMobileEngine::IsVerificationUrl(const Text& finalUrl) const {
    return qinghe::IsVerificationUrl(finalUrl);
}

}  // namespace qinghe

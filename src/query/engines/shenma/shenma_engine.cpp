#include "query/engines/shenma/shenma_engine.h"

#include "query/engines/result_markup.h"
#include "query/page_layout.h"
#include "text/charset.h"

namespace qinghe {
namespace {

using namespace engines;

constexpr int kPageSize = 10;

bool IsAd(const Tag& child) {
    return HasClass(child, "cpc-card") || HasClass(child, "ad-wolong-container");
}

bool IsRelatedSearch(const Tag& child) {
    return HasClass(child, "sc_text_recommend");
}

// The position in an id sc_<type>_<page>_<position>_<a>_<b>; the type may
// hold underscores itself, so the number is read from the end.
std::optional<int> OwnNumber(const Tag& child) {
    const auto id = Attribute(child, "id");
    if (!id || id->substr(0, 3) != "sc_") {
        return std::nullopt;
    }
    std::string_view rest = *id;
    for (int skip = 0; skip < 2; ++skip) {
        const std::size_t underscore = rest.rfind('_');
        if (underscore == std::string_view::npos) {
            return std::nullopt;
        }
        rest = rest.substr(0, underscore);
    }
    const std::size_t underscore = rest.rfind('_');
    if (underscore == std::string_view::npos) {
        return std::nullopt;
    }
    return SmallNumber(rest.substr(underscore + 1));
}

bool IsShenmaAddress(const Text& address) {
    const Text host = ToLower(UrlHost(address.view()));
    return host == "sm.cn" || FindText(host, ".sm.cn", false) != -1;
}

Text RealAddress(std::string_view page, const Element& block) {
    if (const auto reco = Attribute(block.open, "data-reco")) {
        const Text json = DecodedAddress(*reco);
        if (Text address = AddressValue(JsonMember(json.view(), "norm_url").view());
            !address.empty()) {
            return address;
        }
    }
    TagScanner scanner(page, block.open.end, block.contentEnd);
    while (auto tag = scanner.Next()) {
        if (tag->closing || !SameName(tag->name, "a")) {
            continue;
        }
        if (const auto href = Attribute(*tag, "href")) {
            if (Text address = AddressValue(*href); !address.empty() && !IsShenmaAddress(address)) {
                return address;
            }
        }
    }
    return Text();
}

Text Source(std::string_view page, const Element& block) {
    const auto source = FindTag(page, block.open.end, block.contentEnd,
                                [](const Tag& t) { return HasClass(t, "qk-source"); });
    return source ? ShownText(page, ElementAt(page, *source, block.contentEnd)) : Text();
}

PageKind OtherKind(std::string_view page) {
    if (PageHolds(page, Gbk(u8"抱歉，没有找到").view()) || PageHolds(page, "class=\"no-result")) {
        return PageKind::NoResults;
    }
    if (PageHolds(page, "/punish") || PageHolds(page, "x5secdata") ||
        PageHolds(page, "nocaptcha")) {
        return PageKind::Verification;
    }
    return PageKind::Unrecognised;
}

}  // namespace

PageRequest ShenmaEngine::Request(const Text& keyword, int offset,
                                  const RequestContext& context) const {
    Text url = JoinText(Origin("m.sm.cn", context), "/s?q=", QueryValue(keyword));
    if (const int page = PageIndex(offset, kPageSize); page > 0) {
        url = JoinText(url, "&page=", NumberToText(page + 1));
    }
    return PageRequest{url, AndroidBrowserHeaders()};
}

int ShenmaEngine::MaxRequestsPer100() const {
    return 12;
}

PageReading ShenmaEngine::Read(const SharedText& page, const Text& site, int offset,
                               ReadScratch&) const {
    const std::string_view view = page ? page->view() : std::string_view();
    const auto column = FindTag(view, 0, view.size(), [](const Tag& t) {
        const auto id = Attribute(t, "id");
        return SameName(t.name, "div") && id && *id == "results";
    });
    if (!column) {
        return KindOnly(OtherKind(view));
    }
    std::vector<Block> blocks;
    int last = offset;
    for (const Element& child : ChildElements(view, *column, {"div"})) {
        if (!HasClass(child.open, "sc") || IsAd(child.open)) {
            continue;
        }
        Block block;
        const auto own = OwnNumber(child.open);
        block.position = own ? ContinuedPosition(*own, offset) : last + 1;
        block.organic = !IsRelatedSearch(child.open);
        if (block.organic) {
            block.url = RealAddress(view, child);
            block.source = Source(view, child);
        }
        last = block.position;
        blocks.push_back(std::move(block));
    }
    if (blocks.empty() && OtherKind(view) == PageKind::NoResults) {
        return KindOnly(PageKind::NoResults);
    }
    return ReadingOf(blocks, site);
}

bool ShenmaEngine::IsVerificationUrl(const Text& finalUrl) const {
    return PageHolds(finalUrl.view(), "/punish") || PageHolds(finalUrl.view(), "_____tmd_____");
}

}  // namespace qinghe

#include "query/engines/shenma/shenma_engine.h"

#include "query/engines/result_markup.h"
#include "query/engines/baidu/page_layout.h"
#include "text/charset.h"

#include <vector>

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

// Shenma's own position: "pos":"<page>_<position>" in the JSON of data-sc, or
// the id sc_<type>_<page>_<position>[_<a>_<b>] (the type may hold underscores,
// so the id is read from its trailing numbers).
std::optional<int> OwnNumber(const Tag& child) {
    if (const auto sc = Attribute(child, "data-sc")) {
        const Text json = DecodedAddress(*sc);
        const Text pos = JsonMember(json.view(), "pos");
        if (const std::size_t underscore = pos.view().rfind('_');
            underscore != std::string_view::npos) {
            if (auto n = SmallNumber(pos.view().substr(underscore + 1))) {
                return n;
            }
        }
    }
    const auto id = Attribute(child, "id");
    if (!id || id->substr(0, 3) != "sc_") {
        return std::nullopt;
    }
    std::vector<std::string_view> numbers;  // trailing numbers, last first
    std::string_view rest = *id;
    for (std::size_t underscore = rest.rfind('_'); underscore != std::string_view::npos;
         underscore = rest.rfind('_')) {
        const std::string_view piece = rest.substr(underscore + 1);
        if (!SmallNumber(piece)) {
            break;
        }
        numbers.push_back(piece);
        rest = rest.substr(0, underscore);
    }
    // <page>_<position>, and two more numbers after them on most cards.
    if (numbers.size() == 2) {
        return SmallNumber(numbers[0]);
    }
    if (numbers.size() == 4) {
        return SmallNumber(numbers[2]);
    }
    return std::nullopt;
}

bool IsShenmaAddress(const Text& address) {
    const Text host = ToLower(AddressHost(address.view()));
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
    std::vector<std::optional<int>> own;
    for (const Element& child : ChildElements(view, *column, {"div"})) {
        if (!HasClass(child.open, "sc") || IsAd(child.open)) {
            continue;
        }
        Block block;
        own.push_back(OwnNumber(child.open));
        block.organic = !IsRelatedSearch(child.open);
        if (block.organic) {
            block.url = RealAddress(view, child);
            block.source = Source(view, child);
        }
        blocks.push_back(std::move(block));
    }
    const std::vector<int> positions = OwnPositions(own, offset);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        blocks[i].position = positions[i];
    }
    if (blocks.empty() && OtherKind(view) == PageKind::NoResults) {
        return KindOnly(PageKind::NoResults);
    }
    return ReadingOf(blocks, site);
}

bool ShenmaEngine::IsVerificationUrl(const Text& finalUrl) const {
    const Text path = UrlPath(finalUrl);
    return PageHolds(path.view(), "/punish") || PageHolds(path.view(), "_____tmd_____");
}

}  // namespace qinghe

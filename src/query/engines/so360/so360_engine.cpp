#include "query/engines/so360/so360_engine.h"

#include "query/engines/result_markup.h"
#include "query/engines/baidu/page_layout.h"
#include "text/charset.h"

namespace qinghe {
namespace {

using namespace engines;

constexpr int kPageSize = 10;

bool IsAd(const Tag& item) {
    return HasClassPrefix(item, "m-spread") || HasClass(item, "e-buss") ||
           HasClassPrefix(item, "spread");
}

// 360's own number of the block: the pos member of the first data-res.
std::optional<int> OwnNumber(std::string_view page, const Element& block) {
    TagScanner scanner(page, block.open.end, block.contentEnd);
    while (auto tag = scanner.Next()) {
        if (tag->closing) {
            continue;
        }
        if (const auto res = Attribute(*tag, "data-res")) {
            const Text json = DecodedAddress(*res);
            if (auto n = SmallNumber(JsonMember(json.view(), "pos").view())) {
                return n;
            }
        }
    }
    return std::nullopt;
}

// The title link's real address: data-mdurl, or a direct href (never 360's
// own /link? redirect).
Text RealAddress(std::string_view page, const Element& block) {
    const auto title = FindTag(page, block.open.end, block.contentEnd,
                               [](const Tag& t) { return SameName(t.name, "h3"); });
    const std::size_t from = title ? title->end : block.open.end;
    const auto link =
        FindTag(page, from, block.contentEnd, [](const Tag& t) { return SameName(t.name, "a"); });
    if (!link) {
        return Text();
    }
    if (const auto mdurl = Attribute(*link, "data-mdurl")) {
        if (Text address = AddressValue(*mdurl); !address.empty()) {
            return address;
        }
    }
    if (const auto href = Attribute(*link, "href")) {
        Text address = AddressValue(*href);
        const Text host = ToLower(AddressHost(address.view()));
        if (host == "www.so.com" || host == "so.com") {
            return Text();
        }
        return address;
    }
    return Text();
}

Text Source(std::string_view page, const Element& block) {
    const auto cite = FindTag(page, block.open.end, block.contentEnd,
                              [](const Tag& t) { return SameName(t.name, "cite"); });
    return cite ? ShownText(page, ElementAt(page, *cite, block.contentEnd)) : Text();
}

PageKind OtherKind(std::string_view page) {
    if (PageHolds(page, "id=\"no-result\"") || PageHolds(page, Gbk(u8"抱歉，未找到").view())) {
        return PageKind::NoResults;
    }
    if (PageHolds(page, "qcaptcha") || PageHolds(page, Gbk(u8"360安全验证").view())) {
        return PageKind::Verification;
    }
    return PageKind::Unrecognised;
}

}  // namespace

PageRequest So360Engine::Request(const Text& keyword, int offset,
                                 const RequestContext& context) const {
    Text url = JoinText(Origin("www.so.com", context), "/s?q=", QueryValue(keyword));
    if (const int page = PageIndex(offset, kPageSize); page > 0) {
        url = JoinText(url, "&pn=", NumberToText(page + 1));
    }
    return PageRequest{url, DesktopBrowserHeaders()};
}

int So360Engine::MaxRequestsPer100() const {
    return 12;
}

PageReading So360Engine::Read(const SharedText& page, const Text& site, int offset,
                              ReadScratch&) const {
    const std::string_view view = page ? page->view() : std::string_view();
    const auto column = FindTag(view, 0, view.size(), [](const Tag& t) {
        return SameName(t.name, "ul") && HasClass(t, "result");
    });
    if (!column) {
        return KindOnly(OtherKind(view));
    }
    std::vector<Block> blocks;
    std::vector<std::optional<int>> own;
    for (const Element& item : ChildElements(view, *column, {"ul", "ol", "li"})) {
        if (!SameName(item.open.name, "li") || !HasClass(item.open, "res-list") ||
            IsAd(item.open)) {
            continue;
        }
        Block block;
        own.push_back(OwnNumber(view, item));
        block.url = RealAddress(view, item);
        block.source = Source(view, item);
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

bool So360Engine::IsVerificationUrl(const Text& finalUrl) const {
    const Text path = UrlPath(finalUrl);
    return PageHolds(AddressHost(path.view()).view(), "qcaptcha.so.com") ||
           PageHolds(path.view(), "/captcha");
}

}  // namespace qinghe

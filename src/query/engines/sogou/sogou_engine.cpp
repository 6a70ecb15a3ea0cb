#include "query/engines/sogou/sogou_engine.h"

#include "query/engines/result_markup.h"
#include "query/engines/baidu/page_layout.h"
#include "text/charset.h"

namespace qinghe {
namespace {

using namespace engines;

constexpr int kPageSize = 10;

bool IsResultBlock(const Tag& child) {
    return SameName(child.name, "div") && (HasClass(child, "vrwrap") || HasClass(child, "rb"));
}

bool IsRelatedSearch(const Tag& child) {
    return HasClass(child, "hintBox") || HasClassPrefix(child, "middle-better-hint") ||
           HasClass(child, "better-hintBox");
}

bool IsSponsored(const Tag& child) {
    return HasClassPrefix(child, "biz_") || HasClassPrefix(child, "sponsor");
}

bool IsSogouHome(const Text& address) {
    const Text host = ToLower(AddressHost(address.view()));
    return host == "www.sogou.com" || host == "sogou.com";
}

// The first data-url that holds an address; else the first direct link. Sogou's
// home page (a news box's data-url) names no result.
Text RealAddress(std::string_view page, const Element& block) {
    Text direct;
    TagScanner scanner(page, block.open.start, block.contentEnd);
    while (auto tag = scanner.Next()) {
        if (tag->closing) {
            continue;
        }
        if (const auto url = Attribute(*tag, "data-url")) {
            if (Text address = AddressValue(*url); !address.empty() && !IsSogouHome(address)) {
                return address;
            }
        }
        if (direct.empty() && SameName(tag->name, "a")) {
            if (const auto href = Attribute(*tag, "href")) {
                // Sogou's own /link? redirect is relative and never taken.
                if (Text address = AddressValue(*href); !IsSogouHome(address)) {
                    direct = address;
                }
            }
        }
    }
    return direct;
}

Text Source(std::string_view page, const Element& block) {
    const auto cite = FindTag(page, block.open.end, block.contentEnd,
                              [](const Tag& t) { return HasClass(t, "citeLinkClass"); });
    return cite ? ShownText(page, ElementAt(page, *cite, block.contentEnd)) : Text();
}

PageKind OtherKind(std::string_view page) {
    if (PageHolds(page, "noresult_part1_container") ||
        PageHolds(page, Gbk(u8"抱歉，没有找到").view())) {
        return PageKind::NoResults;
    }
    if (PageHolds(page, "antispider")) {
        return PageKind::Verification;
    }
    return PageKind::Unrecognised;
}

}  // namespace

PageRequest SogouEngine::Request(const Text& keyword, int offset,
                                 const RequestContext& context) const {
    Text url = JoinText(Origin("www.sogou.com", context), "/web?query=", QueryValue(keyword));
    if (const int page = PageIndex(offset, kPageSize); page > 0) {
        url = JoinText(url, "&page=", NumberToText(page + 1));
    }
    return PageRequest{url, DesktopBrowserHeaders()};
}

int SogouEngine::MaxRequestsPer100() const {
    return 12;
}

PageReading SogouEngine::Read(const SharedText& page, const Text& site, int offset,
                              ReadScratch&) const {
    const std::string_view view = page ? page->view() : std::string_view();
    // An anti-spider page may borrow the result page's frame; it is never results.
    if (PageHolds(view, "antispider") && !PageHolds(view, "class=\"results\"")) {
        return KindOnly(PageKind::Verification);
    }
    const auto column = FindTag(view, 0, view.size(), [](const Tag& t) {
        return SameName(t.name, "div") && HasClass(t, "results");
    });
    if (!column) {
        return KindOnly(OtherKind(view));
    }
    std::vector<Block> blocks;
    int order = 0;
    for (const Element& child : ChildElements(view, *column, {"div"})) {
        if (!IsResultBlock(child.open) || IsRelatedSearch(child.open) || IsSponsored(child.open)) {
            continue;
        }
        Block block;
        block.position = offset + ++order;
        block.url = RealAddress(view, child);
        block.source = Source(view, child);
        blocks.push_back(std::move(block));
    }
    if (blocks.empty() && OtherKind(view) == PageKind::NoResults) {
        return KindOnly(PageKind::NoResults);
    }
    return ReadingOf(blocks, site);
}

bool SogouEngine::IsVerificationUrl(const Text& finalUrl) const {
    return PageHolds(UrlPath(finalUrl).view(), "/antispider");
}

}  // namespace qinghe

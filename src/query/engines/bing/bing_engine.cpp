#include "query/engines/bing/bing_engine.h"

#include "query/engines/result_markup.h"
#include "query/page_layout.h"
#include "text/charset.h"

namespace qinghe {
namespace {

using namespace engines;

bool IsRelatedSearch(std::string_view page, const Element& item) {
    return FindTag(page, item.open.end, item.contentEnd,
                   [](const Tag& t) { return HasClassPrefix(t, "b_rs"); })
        .has_value();
}

bool IsResult(std::string_view page, const Element& item) {
    if (!SameName(item.open.name, "li") || HasClass(item.open, "b_ad")) {
        return false;
    }
    if (HasClass(item.open, "b_algo")) {
        return true;
    }
    return HasClass(item.open, "b_ans") && !IsRelatedSearch(page, item);
}

bool IsBingAddress(const Text& address) {
    const Text host = ToLower(UrlHost(address.view()));
    return host == "bing.com" || FindText(host, ".bing.com", false) != -1;
}

// The title link's address; Bing's own /ck/a redirect names no real address.
Text RealAddress(std::string_view page, const Element& item) {
    const auto title = FindTag(page, item.open.end, item.contentEnd,
                               [](const Tag& t) { return SameName(t.name, "h2"); });
    if (!title) {
        return Text();
    }
    const auto link = FindTag(page, title->end, item.contentEnd,
                              [](const Tag& t) { return SameName(t.name, "a"); });
    if (!link) {
        return Text();
    }
    const auto href = Attribute(*link, "href");
    Text address = href ? AddressValue(*href) : Text();
    return IsBingAddress(address) ? Text() : address;
}

Text Source(std::string_view page, const Element& item) {
    auto shown = FindTag(page, item.open.end, item.contentEnd,
                         [](const Tag& t) { return SameName(t.name, "cite"); });
    if (!shown) {
        shown = FindTag(page, item.open.end, item.contentEnd,
                        [](const Tag& t) { return HasClass(t, "tptt"); });
    }
    return shown ? ShownText(page, ElementAt(page, *shown, item.contentEnd)) : Text();
}

PageKind OtherKind(std::string_view page) {
    if (PageHolds(page, "turing/captcha") || PageHolds(page, "b_captcha") ||
        PageHolds(page, "/challenge/verify")) {
        return PageKind::Verification;
    }
    return PageKind::Unrecognised;
}

}  // namespace

PageRequest BingEngine::Request(const Text& keyword, int offset,
                                const RequestContext& context) const {
    Text url = JoinText(Origin("cn.bing.com", context), "/search?q=", QueryValue(keyword));
    if (offset > 0) {
        url = JoinText(url, "&first=", NumberToText(offset + 1));
    }
    return PageRequest{url, DesktopBrowserHeaders()};
}

int BingEngine::MaxRequestsPer100() const {
    return 12;
}

PageReading BingEngine::Read(const SharedText& page, const Text& site, int offset,
                             ReadScratch&) const {
    const std::string_view view = page ? page->view() : std::string_view();
    const auto column = FindTag(view, 0, view.size(), [](const Tag& t) {
        const auto id = Attribute(t, "id");
        return SameName(t.name, "ol") && id && *id == "b_results";
    });
    if (!column) {
        return KindOnly(OtherKind(view));
    }
    std::vector<Block> blocks;
    bool nothingFound = false;
    int order = 0;
    for (const Element& item : ChildElements(view, *column, {"ol", "ul", "li"})) {
        // Bing's "no results" notice is an item of the column.
        nothingFound = nothingFound || HasClass(item.open, "b_no");
        if (!IsResult(view, item)) {
            continue;
        }
        Block block;
        block.position = offset + ++order;
        block.url = RealAddress(view, item);
        block.source = Source(view, item);
        blocks.push_back(std::move(block));
    }
    if (blocks.empty() && nothingFound) {
        return KindOnly(PageKind::NoResults);
    }
    return ReadingOf(blocks, site);
}

bool BingEngine::IsVerificationUrl(const Text& finalUrl) const {
    return PageHolds(finalUrl.view(), "/turing/captcha") ||
           PageHolds(finalUrl.view(), "/challenge");
}

}  // namespace qinghe

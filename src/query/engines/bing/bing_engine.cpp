#include "query/engines/bing/bing_engine.h"

#include "query/engines/result_markup.h"
#include "query/engines/baidu/page_layout.h"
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
    const Text host = ToLower(AddressHost(address.view()));
    return host == "bing.com" || FindText(host, ".bing.com", false) != -1;
}

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '-' || c == '+') {
        return 62;
    }
    if (c == '_' || c == '/') {
        return 63;
    }
    return -1;
}

// Bing's click redirect /ck/a?…&u=a1<address in base64url>&… carries the real
// address; any other Bing address names none.
Text RedirectTarget(const Text& address) {
    const std::string_view url = address.view();
    if (url.find("/ck/a?") == std::string_view::npos) {
        return Text();
    }
    std::size_t at = std::string_view::npos;
    for (std::size_t p = url.find("u=a1"); p != std::string_view::npos;
         p = url.find("u=a1", p + 1)) {
        if (p > 0 && (url[p - 1] == '&' || url[p - 1] == '?' || url[p - 1] == '!')) {
            at = p + 4;
            break;
        }
    }
    if (at == std::string_view::npos) {
        return Text();
    }
    std::string decoded;
    unsigned bits = 0;
    int count = 0;
    for (; at < url.size() && url[at] != '&' && url[at] != '#'; ++at) {
        const int v = Base64Value(url[at]);
        if (v < 0) {
            break;  // padding or the end of the value
        }
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            const char c = static_cast<char>((bits >> count) & 0xFF);
            if (c == '\0') {
                return Text();
            }
            decoded += c;
        }
    }
    // The address is written in UTF-8; the reading is in code page 936.
    return AddressValue(Utf8ToAnsi(Bytes(decoded)).view());
}

// The title link's address, through Bing's click redirect where it is one.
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
    return IsBingAddress(address) ? RedirectTarget(address) : address;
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
    const Text path = UrlPath(finalUrl);
    return PageHolds(path.view(), "/turing/captcha") || PageHolds(path.view(), "/challenge");
}

}  // namespace qinghe

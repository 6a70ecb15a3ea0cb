// What the readings of 360, Sogou, Shenma and Bing share: the request pieces
// (encoded keyword, origin, browser header blocks, paging) and a small scanner
// over the tags of a result page, which finds the result blocks of a column and
// the attributes and texts inside them without the regex engine.
//
// The scanner works on the code-page-936 page: it only ever stops at '<', '>',
// quotes and '=', none of which can be the second byte of a two-byte character,
// so a Chinese text never starts or ends a tag.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "query/engine.h"
#include "text/text.h"

namespace qinghe::engines {

// ---- requests ------------------------------------------------------------------

// The keyword's UTF-8 bytes percent-encoded (letters, digits and -._~ stay).
Text QueryValue(const Text& keyword);
// "https://<engineHost>", or "http://<context.host>" when the run points the
// engines at a server of its own.
Text Origin(std::string_view engineHost, const RequestContext& context);
// The header lines of a current desktop Chrome and of Chrome on Android.
Text DesktopBrowserHeaders();
Text AndroidBrowserHeaders();
// The address without its query and fragment: where a challenge is told from
// a search that merely names one.
Text UrlPath(const Text& url);
// The 0-based page that continues after offset results for pages of pageSize:
// the nearest page boundary, since an engine's own cards make a page a little
// longer or shorter than pageSize.
int PageIndex(int offset, int pageSize);

// ---- markup --------------------------------------------------------------------

struct Tag {
    std::size_t start = 0;  // offset of '<'
    std::size_t end = 0;    // offset after '>'
    std::string_view name;  // as written, without '/'
    bool closing = false;
    bool selfClosing = false;
    std::string_view text;  // the whole tag
};

// The tags of [from, to) of markup in order; comments are stepped over and the
// content of script and style elements is not read as tags.
class TagScanner {
public:
    TagScanner(std::string_view markup, std::size_t from, std::size_t to);
    std::optional<Tag> Next();
    std::size_t Position() const { return m_at; }

private:
    std::string_view m_markup;
    std::size_t m_at;
    std::size_t m_to;
};

// Whether name equals expected in any letter case.
bool SameName(std::string_view name, std::string_view expected);
// The raw value of the tag's attribute name (any letter case); nothing when the
// tag has no such attribute.
std::optional<std::string_view> Attribute(const Tag& tag, std::string_view name);
// Whether the tag's class attribute holds the whole token (any letter case).
bool HasClass(const Tag& tag, std::string_view token);
// Whether a token of the tag's class attribute starts with prefix.
bool HasClassPrefix(const Tag& tag, std::string_view prefix);

// An element: its opening tag and where it ends.
struct Element {
    Tag open;
    std::size_t contentEnd = 0;  // offset of its closing tag (or where the scan stopped)
    std::size_t end = 0;         // offset after its closing tag
};

// The first opening tag in [from, to) that satisfies the test, or nothing.
template <typename Test>
std::optional<Tag> FindTag(std::string_view markup, std::size_t from, std::size_t to, Test test) {
    TagScanner scanner(markup, from, to);
    while (auto tag = scanner.Next()) {
        if (!tag->closing && test(*tag)) {
            return tag;
        }
    }
    return std::nullopt;
}

// The element opened by tag: it runs to the closing tag of its name that
// balances it (elements of the same name nest), or to limit.
Element ElementAt(std::string_view markup, const Tag& open, std::size_t limit);

// The child elements of the element opened by container, in order. Nesting is
// followed through the tags named in balanced (which must include the
// container's and the children's names; other elements may be left open, as
// HTML allows for some of them); a child is an opening tag of one of those
// names one level inside the container.
std::vector<Element> ChildElements(std::string_view markup, const Tag& container,
                                   std::initializer_list<std::string_view> balanced);

// The text of an element as a person reads it, spaces collapsed and trimmed.
Text ShownText(std::string_view markup, const Element& element);

// A real address read from an attribute: entities decoded; empty when the
// value is no http(s) address.
Text AddressValue(std::string_view value);

// ---- readings ------------------------------------------------------------------

// A result block of the main column as an engine's reading found it.
struct Block {
    int position = 0;
    bool organic = true;  // false: a block that keeps its number but is no
                          // result (a related-search box that the engine numbers)
    Text url;             // the real address; empty when the block names none
    Text source;          // the displayed source; may be empty
};

// The page's reading from its blocks: every organic block in organic, those
// that show the site (its address, as stored, within the lower-case host of the
// real address or within the displayed source) in positions, and the highest
// position of any block.
PageReading ReadingOf(const std::vector<Block>& blocks, const Text& site);

// A page that is no result page: its kind alone.
PageReading KindOnly(PageKind kind);

// The positions of a page's blocks from the engine's own numbers (nothing for
// a block without one), continued across pages: when a number is at or below
// offset the engine restarted its count on this page, and every number of the
// page is moved on by offset. A block without a number of 1 or more stands
// after the block before it.
std::vector<int> OwnPositions(const std::vector<std::optional<int>>& ownNumbers, int offset);

// The number of a run of 1 to 6 decimal digits; nothing for anything else.
std::optional<int> SmallNumber(std::string_view digits);

// Whether the page holds word in any letter case.
bool PageHolds(std::string_view page, std::string_view word);

}  // namespace qinghe::engines

// How the generations of Baidu result pages mark their result blocks and the
// displayed URL of each result, and how that URL is read as a person reads it.
//
// Classic pages (up to about 2014) hold one <table id="N"> per result with the
// green URL in <span class="g">; the two patterns for them are in
// result_page_parser.h. Later pages hold one <div class="... c-container ..."
// id="N"> per result inside the result column (#content_left); the displayed URL
// moved from <span class="g"> (2015) to an element of class c-showurl (2016 on),
// then to a site link or source line whose class names carry a hashed suffix
// (2022 on), and the mu attribute of a block names the result's real address.
// Mobile pages hold one <div class="c-result" order='N'> per result, the real
// address in the JSON of its data-log attribute. A new generation adds a row to
// the rule table (or a pattern here); everything else is shared.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qinghe {

// The opening tag of a result block of the newer desktop layouts: a div whose
// class holds the token c-container and that carries an id attribute. Sub-match 1
// is the id, sub-match 2 the mu attribute (empty when the tag has none).
// Attributes may stand on several lines; a tag that holds a '<' is not taken (no
// real block tag does, and it keeps every attempt within one tag). An ad block
// (class EC_result) is taken without an id too: it ends the block before it.
extern const Text kContainerBlockPattern;

// The opening tag of a result block of the mobile pages: a div whose class holds
// the token c-result. Sub-match 1 is its order attribute (digits, either quote or
// none), sub-match 2 its data-log attribute in single quotes (JSON holding order
// and mu); either is empty when the tag lacks it. An ad (class ec_wise_ad) is
// taken too: it ends the block before it.
extern const Text kMobileBlockPattern;

// An element named by its tag and one token of its class attribute.
struct ClassedElement {
    std::string_view tagNames;    // element names separated by '|': "a|span|div"
    std::string_view classToken;  // a whole token of a class attribute, in any letter case
    bool prefix = false;          // the token only starts with classToken: Baidu appends a
                                  // hashed suffix that it changes now and then (siteLink_9TPP3)
};

// One way of marking the displayed URL inside a block.
struct UrlElementRule {
    const char* generation;  // which pages use it, for readers and test names
    // The element; its text runs to the first closing tag of its name.
    ClassedElement element;
    // With tag names: the element inside it whose text is what a person reads as
    // the source (the element's other text is not read). Without: the element's
    // own text.
    ClassedElement shown;
};

// The displayed-URL elements of the newer layouts, desktop and mobile.
std::span<const UrlElementRule> UrlElementRules();

// The pattern of the opening tag of such an element: sub-match 1 is the tag
// name, and there is no other group.
Text ElementPattern(const ClassedElement& element);

// The label Baidu puts on an ad: an a, span or div with a data-tuiguang
// attribute or of class ec-tuiguang; sub-match 1 is the tag name. A block holding
// one is an ad.
const Text& AdLabelPattern();

// The rules' opening tags and the ad label as one alternation: sub-match i is
// the tag name when rule i matched, sub-match UrlElementRules().size() + 1 when
// an ad label did; the others are empty. This is what ScanUrlElements finds.
const Text& UrlElementsPattern();

// An opening tag found in markup.
struct MarkedElement {
    std::size_t start = 0;         // offset of its '<'
    std::size_t contentStart = 0;  // offset after its '>'
    int rule = 0;                  // index into UrlElementRules(); -1 for an ad label
    std::string_view name;         // the tag name as written
};

// The matches of UrlElementsPattern in [from, to) of markup, in order, found by
// one pass over the tags instead of the regex engine: a rendered page holds so
// many long tags that the engine, trying every rule at every tag, takes several
// times longer. Every tag is read once, so the time grows with the markup only.
std::vector<MarkedElement> ScanUrlElements(std::string_view markup, std::size_t from,
                                           std::size_t to);

// The first opening tag of the element in [from, to) of markup (the first match
// of ElementPattern), or nothing.
std::optional<MarkedElement> FindElement(std::string_view markup, std::size_t from, std::size_t to,
                                         const ClassedElement& element);

// The pattern of an element's opening tag whose class holds the token
// classToken; tagNames is an alternation of element names (a regex piece) and
// becomes sub-match 1.
Text ElementWithClassPattern(std::string_view tagNames, std::string_view classToken);
// The same for a class token that starts with classPrefix.
Text ElementWithClassPrefixPattern(std::string_view tagNames, std::string_view classPrefix);

// Whether the class attribute of the tag around offset at holds, starting at at,
// the whole token (or, with prefix, a token starting with it). at is the offset
// of the token's first byte in markup; a text that is no class attribute value
// (style sheet, script) gives false.
bool ClassTokenAt(std::string_view markup, std::size_t at, std::string_view token, bool prefix);

// 0-based offset of the first occurrence of word (exact bytes) at or after from,
// or npos.
std::size_t FindWord(std::string_view text, std::string_view word, std::size_t from = 0);

// The result column of a desktop page: from the tag that carries
// id="content_left" to the next id="content_right" after it (a right column
// written after the results) or the page's end. The whole page when there is no
// such tag.
struct PagePart {
    std::size_t start = 0;
    std::size_t end = 0;
};
PagePart ResultColumn(std::string_view page);

// Whether a real-address value (mu) names no page: empty, "null", Baidu's
// placeholders nourl.ubs.baidu.com/... and N.recommend_list.baidu.com.
bool IsPlaceholderAddress(std::string_view url);

// The address as written in an attribute or a JSON string: &amp;, &quot;,
// &#39;, &lt;, &gt; and JSON's \/ read as the characters they stand for.
Text DecodedAddress(std::string_view value);

// The value of the JSON string member name ("mu") or the digits of the JSON
// number member name ("order") in a flat JSON text; empty when absent.
Text JsonMember(std::string_view json, std::string_view name);

// The displayed URL in what a person reads as a block's source: the
// space-separated piece that holds the site's address (the first piece when the
// address is empty), without the date and size Baidu writes after it.
Text DisplayedUrl(const Text& readable, const Text& siteAddress);

// The text of a piece of markup as a person reads it: tags and comments
// removed, the content of style and script elements dropped, &nbsp; read as a
// space. Two-byte characters are stepped over whole.
Text ReadableText(std::string_view markup);

// The host of an address such as the mu attribute's, as written: without scheme, port, path,
// query or fragment.
Text AddressHost(std::string_view url);
// The same as a view into url.
std::string_view AddressHostView(std::string_view url);

// 0-based offset of the first closing tag of element name (any letter case) at
// or after from, or npos.
std::size_t FindClosingTag(std::string_view markup, std::size_t from, std::string_view name);

}  // namespace qinghe

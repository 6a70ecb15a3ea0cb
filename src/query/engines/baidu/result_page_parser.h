// Reading one search result page: which result blocks it holds, at which
// positions the site's address stands in their displayed URLs, and whether the
// page is the search engine's verification page rather than a result page.
#pragma once

#include <vector>

#include "text/regex.h"
#include "text/text.h"

namespace qinghe {

// The block and span patterns of the classic layout (one table per result).
extern const Text kClassicBlockPattern;  // <table.*?id="(.*?)"[\s\S]*?</table>
extern const Text kClassicSpanPattern;   // <span class=.g.>.*?</span>

// One organic result as the page gives it (the engine hands it on as an
// OrganicResult of the run model).
struct PageResult {
    int position = 0;  // the block's number
    Text host;         // lower-case; empty when the page gives none
    Text url;          // the real address (mu); empty when the block names none
    Text source;       // the displayed source as read; may be empty
};

struct ParsedPage {
    // Position texts (the blocks' ids, verbatim; on mobile pages offset + order),
    // one per block in which the site stands, in page order. A newer-layout block
    // shows the site when the host of its real address (mu, not a placeholder)
    // or its displayed source holds the site's address.
    TextArray positions;
    // The address of the result at each position, in the same order: the block's
    // real address when it names one, else its displayed URL as read; empty when
    // the block gives neither.
    std::vector<Text> landingUrls;
    // The displayed source of the result at each position as a person reads it
    // (the displayed URL's first piece, or a name such as a portal's), in the
    // same order; empty when the block shows none.
    std::vector<Text> sources;
    // Every organic result of the page, in position order, read by the rules of
    // the positions: ads and cards beside the results never, Baidu's own cards as
    // the hosts their real address names. The host is the lower-case host of the
    // real address (mu), else of the displayed source when that is an address
    // (classic pages: always the displayed URL); a result that names only a
    // source's name keeps it in source with an empty host. Only blocks numbered
    // 1 to 1000 are results.
    std::vector<PageResult> organic;
    // The page holds markup of a generation the reading knows: a numbered result
    // block, a block of the newer layouts, the result column (content_left) or
    // the mobile c-result blocks. False for an error text, a login page or markup
    // of an unknown generation.
    bool knownLayout = false;
    // The page says that the search found nothing (content_none or nors in its
    // markup, or its words): a page read successfully. Asked only of a page with
    // no numbered result.
    bool noResults = false;
    // Result blocks read on the page, whatever their content. Not counted on the
    // newer layouts: ads, cards outside the result column (#content_left) and, on
    // mobile pages, related searches (orders from 400 on).
    int blockCount = 0;
    // Highest numeric position of the blocks counted; 0 when there is none. Ids
    // above 1000 (Baidu's ad blocks, numbered from 3001) do not count.
    int highestPosition = 0;
};

// The positions of the site on the page. blockMatcher and spanMatcher are the
// query's two regex objects (the block matches must stay readable while the
// spans of a block are searched).
ParsedPage ParseResultPage(const Text& pageText, const Text& siteAddress, RegexObject& blockMatcher,
                           RegexObject& spanMatcher);
// The same for a page that is already shared, which spares a copy of it: all
// searches of the page share one conversion of it for the engine.
ParsedPage ParseResultPage(const SharedText& pageText, const Text& siteAddress,
                           RegexObject& blockMatcher, RegexObject& spanMatcher);

// A mobile result page requested at offset (mobile pages number their results
// from 1 on every page): positions are offset + the block's order. Only
// blockMatcher searches; the sources are read without the engine.
ParsedPage ParseMobileResultPage(const SharedText& pageText, const Text& siteAddress, int offset,
                                 RegexObject& blockMatcher, RegexObject& spanMatcher);

// Only the position texts of ParseResultPage.
TextArray ResultPageParser(const Text& pageText, const Text& siteAddress, RegexObject& blockMatcher,
                           RegexObject& spanMatcher);

// True for the verification page served instead of results: its text holds
// "百度安全验证", or (2026) it holds a passMod_ dialog, or a timeout-button on a
// page without a result column. A page that says it found nothing is none.
bool IsVerificationPage(const Text& pageText);

// True when a request ended, after redirects, on the verification host
// (wappass.baidu.com, in any letter case, on any port).
bool IsVerificationUrl(const Text& finalUrl);

}  // namespace qinghe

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

struct ParsedPage {
    // Position texts (the blocks' ids, verbatim), one per block in which the site
    // stands, in page order.
    TextArray positions;
    // The address of the result at each position, in the same order: the block's
    // real address when it names one, else its displayed URL as read; empty when
    // the block gives neither.
    std::vector<Text> landingUrls;
    // The page says that the search found nothing: a page read successfully.
    bool noResults = false;
    // Result blocks found on the page, whatever their content.
    int blockCount = 0;
    // Highest numeric block id seen on the page; 0 when there is none. Ids above
    // 1000 (Baidu's ad blocks, numbered from 3001) do not count.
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
// from 1 on every page): positions are offset + the block's order.
ParsedPage ParseMobileResultPage(const SharedText& pageText, const Text& siteAddress, int offset,
                                 RegexObject& blockMatcher, RegexObject& spanMatcher);

// Only the position texts of ParseResultPage.
TextArray ResultPageParser(const Text& pageText, const Text& siteAddress, RegexObject& blockMatcher,
                           RegexObject& spanMatcher);

// True for the verification page served instead of results (its text holds
// "百度安全验证").
bool IsVerificationPage(const Text& pageText);

}  // namespace qinghe

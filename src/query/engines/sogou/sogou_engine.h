// Sogou (www.sogou.com), desktop result pages.
//
// The result column is <div class="results">; each of its child blocks,
// div.vrwrap (Sogou's own cards and most results) or div.rb, is one result a
// person sees, numbered in page order (Sogou writes no position of its own
// that skips its related-search box). The title link is Sogou's /link?
// redirect; the real address is the block's data-url, the displayed source
// a.citeLinkClass. The related-search boxes (class …hintBox) and sponsored
// blocks are no results.
#pragma once

#include "query/engine.h"

namespace qinghe {

class SogouEngine final : public SearchEngine {
public:
    EngineId Id() const override { return EngineId::Sogou; }
    // https://www.sogou.com/web?query=<keyword>, then &page=2, 3, … for pages of ten.
    PageRequest Request(const Text& keyword, int offset,
                        const RequestContext& context) const override;
    int MaxRequestsPer100() const override;
    PageReading Read(const SharedText& page, const Text& site, int offset,
                     ReadScratch& scratch) const override;
    // Sogou sends what it takes for a program to /antispider/.
    bool IsVerificationUrl(const Text& finalUrl) const override;
};

}  // namespace qinghe

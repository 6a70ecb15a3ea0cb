// Shenma (m.sm.cn), mobile result pages.
//
// The result column is <div id="results">; each result is a child
// div.sc.sc_<type> whose id is sc_<type>_<page>_<position>_…, Shenma's own
// position (its weather and encyclopedia cards included). The real address is
// norm_url in the JSON of data-reco (else the title link), the displayed source
// .qk-source. Ads (div.cpc-card, ad-wolong-container) carry no position and are
// no results; the related-search box (sc_text_recommend) keeps its number but
// is no result.
#pragma once

#include "query/engine.h"

namespace qinghe {

class ShenmaEngine final : public SearchEngine {
public:
    EngineId Id() const override { return EngineId::Shenma; }
    // https://m.sm.cn/s?q=<keyword>, then &page=2, 3, … for pages of ten.
    PageRequest Request(const Text& keyword, int offset,
                        const RequestContext& context) const override;
    int MaxRequestsPer100() const override;
    PageReading Read(const SharedText& page, const Text& site, int offset,
                     ReadScratch& scratch) const override;
    // Shenma's challenge is a slider served under a /punish path.
    bool IsVerificationUrl(const Text& finalUrl) const override;
};

}  // namespace qinghe

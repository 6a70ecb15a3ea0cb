// Bing China (cn.bing.com), desktop result pages.
//
// The result column is <ol id="b_results">; each result is a child
// li.b_algo, or li.b_ans for Bing's own answer cards, numbered in page order
// after the offset (Bing writes no position). The title link h2 > a holds the
// direct address, or Bing's click redirect /ck/a with the address in its u
// parameter (base64url after "a1"); the displayed source is cite (or .tptt). Ads (li.b_ad),
// related searches (b_ans holding .b_rs), notices (b_msg) and the pager (b_pag)
// are no results.
#pragma once

#include "query/engine.h"

namespace qinghe {

class BingEngine final : public SearchEngine {
public:
    EngineId Id() const override { return EngineId::Bing; }
    // https://cn.bing.com/search?q=<keyword>, then &first=<offset + 1> (11, 21, …):
    // Bing's first counts results, so a page starts exactly after the offset.
    PageRequest Request(const Text& keyword, int offset,
                        const RequestContext& context) const override;
    int MaxRequestsPer100() const override;
    PageReading Read(const SharedText& page, const Text& site, int offset,
                     ReadScratch& scratch) const override;
    // Bing's challenge: /turing/captcha or a /challenge path.
    bool IsVerificationUrl(const Text& finalUrl) const override;
};

}  // namespace qinghe

// 360 Search (www.so.com), desktop result pages.
//
// The result column is <ul class="result">; each result is one of its
// <li class="res-list"> items, 360's own cards (weather, encyclopedia) included.
// The title link h3.res-title > a carries data-res='{…"pos":N…}', 360's own
// 1-based position; the real address is in the link's data-mdurl (the href is
// 360's /link? redirect) or the href itself when it is direct; the displayed
// source is p.g-linkinfo > cite. Related searches (li.res-recommend-tag-cover)
// and ads (#so_kw-ad, m-spread items) are no results.
#pragma once

#include "query/engine.h"

namespace qinghe {

class So360Engine final : public SearchEngine {
public:
    EngineId Id() const override { return EngineId::So360; }
    // https://www.so.com/s?q=<keyword>, then &pn=2, 3, … for pages of ten.
    PageRequest Request(const Text& keyword, int offset,
                        const RequestContext& context) const override;
    int MaxRequestsPer100() const override;
    PageReading Read(const SharedText& page, const Text& site, int offset,
                     ReadScratch& scratch) const override;
    // 360's verification lives on qcaptcha.so.com (or a /captcha path).
    bool IsVerificationUrl(const Text& finalUrl) const override;
};

}  // namespace qinghe

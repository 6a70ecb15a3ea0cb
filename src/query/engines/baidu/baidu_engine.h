// Baidu desktop and Baidu mobile behind the engine seam. Both ask the same URL
// (search_request.h) and differ in the browser they name, which decides the
// markup Baidu answers with, and so in how a page is read (result_page_parser.h).
#pragma once

#include "query/engine.h"

namespace qinghe {

class BaiduDesktopEngine : public SearchEngine {
public:
    EngineId Id() const override { return EngineId::Baidu; }
    // SearchRequest's URL on context.host (www.baidu.com when empty) with
    // DefaultHeaderBlock; pn is the offset, inputT the run's number.
    PageRequest Request(const Text& keyword, int offset,
                        const RequestContext& context) const override;
    int MaxRequestsPer100() const override;
    // Positions are the blocks' ids as the page writes them (offset unused).
    PageReading Read(const SharedText& page, const Text& site, int offset,
                     ReadScratch& scratch) const override;
    bool IsVerificationUrl(const Text& finalUrl) const override;
};

class BaiduMobileEngine : public SearchEngine {
public:
    EngineId Id() const override { return EngineId::BaiduMobile; }
    // The desktop URL with MobileHeaderBlock.
    PageRequest Request(const Text& keyword, int offset,
                        const RequestContext& context) const override;
    int MaxRequestsPer100() const override;
    // Mobile pages number their results from 1 on every page: positions are
    // offset + the block's order.
    PageReading Read(const SharedText& page, const Text& site, int offset,
                     ReadScratch& scratch) const override;
    bool IsVerificationUrl(const Text& finalUrl) const override;
};

}  // namespace qinghe

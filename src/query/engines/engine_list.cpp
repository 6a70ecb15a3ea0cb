#include "query/engine.h"

namespace qinghe {

const SearchEngine& EngineFor(EngineId engine) {
    (void)engine;
    static struct : SearchEngine {
        EngineId Id() const override { return EngineId::Baidu; }
        PageRequest Request(const Text&, int, const RequestContext&) const override { return {}; }
        int MaxRequestsPer100() const override { return 10; }
        PageReading Read(const SharedText&, const Text&, int, ReadScratch&) const override { return {}; }
        bool IsVerificationUrl(const Text&) const override { return false; }
    } stub;
    return stub;
}

}  // namespace qinghe

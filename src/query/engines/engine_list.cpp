// The engines a run can ask, one row each; adding an engine is adding its
// folder and a row here.
#include "query/engine.h"
#include "query/engines/baidu/baidu_engine.h"
#include "query/engines/bing/bing_engine.h"
#include "query/engines/shenma/shenma_engine.h"
#include "query/engines/so360/so360_engine.h"
#include "query/engines/sogou/sogou_engine.h"

namespace qinghe {

const SearchEngine& EngineFor(EngineId engine) {
    // Engines hold no state: one object of each serves every run and thread.
    static const BaiduDesktopEngine baidu;
    static const BaiduMobileEngine baiduMobile;
    static const So360Engine so360;
    static const SogouEngine sogou;
    static const ShenmaEngine shenma;
    static const BingEngine bing;
    switch (engine) {
        case EngineId::Baidu:
            break;
        case EngineId::BaiduMobile:
            return baiduMobile;
        case EngineId::So360:
            return so360;
        case EngineId::Sogou:
            return sogou;
        case EngineId::Shenma:
            return shenma;
        case EngineId::Bing:
            return bing;
    }
    return baidu;
}

}  // namespace qinghe

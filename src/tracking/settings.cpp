#include "tracking/settings.h"

#include <QSettings>
#include <QStringList>
#include <algorithm>

namespace qinghe {
namespace {

QSettings Store() {
    return QSettings(QStringLiteral("qinghe-rank"), QStringLiteral("qinghe-rank"));
}

const char kMobileRanks[] = "query/mobileRanks";
const char kOtherEngines[] = "query/engines";
const char kFirstOnly[] = "query/firstOnly";
const char kUseDirect[] = "routes/direct";
const char kKeptResults[] = "history/keptResults";

bool IsOther(EngineId engine) {
    return engine != EngineId::Baidu && engine != EngineId::BaiduMobile;
}

}  // namespace

Settings LoadSettings() {
    const QSettings store = Store();
    Settings settings;
    settings.mobileRanks = store.value(kMobileRanks, false).toBool();
    const QStringList keys = store.value(kOtherEngines).toStringList();
    for (const EngineId engine : AllEngines()) {
        if (IsOther(engine) && keys.contains(QString::fromUtf8(EngineKey(engine).data(),
                                                               EngineKey(engine).size())))
            settings.otherEngines.push_back(engine);
    }
    settings.firstOnly = store.value(kFirstOnly, false).toBool();
    settings.useDirect = store.value(kUseDirect, true).toBool();
    settings.keptResults = std::clamp(store.value(kKeptResults, 20).toInt(), 0, 800);
    return settings;
}

void SaveSettings(const Settings& settings) {
    QSettings store = Store();
    store.setValue(kMobileRanks, settings.mobileRanks);
    QStringList keys;
    for (const EngineId engine : settings.otherEngines)
        keys << QString::fromUtf8(EngineKey(engine).data(), EngineKey(engine).size());
    store.setValue(kOtherEngines, keys);
    store.setValue(kFirstOnly, settings.firstOnly);
    store.setValue(kUseDirect, settings.useDirect);
    store.setValue(kKeptResults, settings.keptResults);
}

std::vector<EngineId> ChosenEngines(const Settings& settings) {
    std::vector<EngineId> engines{EngineId::Baidu};
    if (settings.mobileRanks)
        engines.push_back(EngineId::BaiduMobile);
    for (const EngineId engine : AllEngines()) {
        if (IsOther(engine) && std::find(settings.otherEngines.begin(), settings.otherEngines.end(),
                                         engine) != settings.otherEngines.end())
            engines.push_back(engine);
    }
    return engines;
}

}  // namespace qinghe

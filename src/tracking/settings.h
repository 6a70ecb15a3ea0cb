// The options a user sets once and the program remembers: which engines a run
// asks, whether the machine's own connection is a route, "找到即停", how many
// results of each page the history keeps. Kept in Qt's settings file of the
// program (~/.config/qinghe-rank/qinghe-rank.conf on Linux), for the window and
// the command line alike.
#pragma once

#include <vector>

#include "query/run_model.h"

namespace qinghe {

struct Settings {
    bool mobileRanks = false;            // "同时查询移动排名": Baidu's mobile pages too
    std::vector<EngineId> otherEngines;  // 360, Sogou, Shenma, Bing, as chosen
    bool firstOnly = false;              // "找到即停"
    bool useDirect = true;               // the machine's own connection is a route
    int keptResults = 20;                // organic results kept per page set in the history
};

Settings LoadSettings();
void SaveSettings(const Settings& settings);

// The engines a run asks: Baidu, Baidu mobile when chosen, then the others in
// column order.
std::vector<EngineId> ChosenEngines(const Settings& settings);

}  // namespace qinghe

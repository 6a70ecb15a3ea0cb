#include "report/report_data.h"

#include <algorithm>
#include <numeric>

namespace qinghe {
namespace {

void CompleteKeyword(const std::vector<ReportRun>& runs, ReportKeyword& k) {
    k.firstRun.reset();
    k.lastRun.reset();
    k.best.reset();
    k.bestTime.reset();
    k.change = ReportChange::None;
    k.places = 0;
    const int count = static_cast<int>(std::min(k.cells.size(), runs.size()));
    for (int r = 0; r < count; ++r) {
        const ReportCell& cell = k.cells[r];
        if (!cell.Conclusive())
            continue;
        if (!k.firstRun)
            k.firstRun = r;
        k.lastRun = r;
        // Strictly better only, so the date is the first run that reached it.
        if (cell.kind == ReportCellKind::Ranked && (!k.best || cell.position < *k.best)) {
            k.best = cell.position;
            k.bestTime = runs[r].startTime;
        }
    }
    if (!k.firstRun || *k.firstRun == *k.lastRun)
        return;
    const ReportCell& first = k.cells[*k.firstRun];
    const ReportCell& last = k.cells[*k.lastRun];
    const bool wasRanked = first.kind == ReportCellKind::Ranked;
    const bool isRanked = last.kind == ReportCellKind::Ranked;
    if (wasRanked && isRanked) {
        k.places = first.position - last.position;
        k.change = k.places > 0   ? ReportChange::Rose
                   : k.places < 0 ? ReportChange::Fell
                                  : ReportChange::Unchanged;
    } else if (isRanked) {
        k.change = ReportChange::Entered;
    } else if (wasRanked) {
        k.change = ReportChange::DroppedOut;
    }
}

void Count(ReportSummary& s, const ReportCell& cell, long long& positionSum) {
    ++s.keywords;
    if (cell.kind != ReportCellKind::Ranked)
        return;
    ++s.ranked;
    s.top3 += cell.position <= 3;
    s.top10 += cell.position <= 10;
    s.top50 += cell.position <= 50;
    positionSum += cell.position;
}

void Average(ReportSummary& s, long long positionSum) {
    if (s.ranked > 0)
        s.averagePosition = static_cast<double>(positionSum) / s.ranked;
    else
        s.averagePosition.reset();
}

}  // namespace

void CompleteReportData(ReportData& data) {
    data.atStart = {};
    data.now = {};
    data.movement = {};
    long long startSum = 0, nowSum = 0;
    for (ReportKeyword& k : data.keywords) {
        CompleteKeyword(data.runs, k);
        if (!k.firstRun)
            continue;
        Count(data.atStart, k.cells[*k.firstRun], startSum);
        Count(data.now, k.cells[*k.lastRun], nowSum);
        switch (k.change) {
            case ReportChange::Rose:
                ++data.movement.rose;
                break;
            case ReportChange::Fell:
                ++data.movement.fell;
                break;
            case ReportChange::Unchanged:
                ++data.movement.unchanged;
                break;
            case ReportChange::Entered:
                ++data.movement.entered;
                break;
            case ReportChange::DroppedOut:
                ++data.movement.droppedOut;
                break;
            case ReportChange::None:
                break;
        }
    }
    Average(data.atStart, startSum);
    Average(data.now, nowSum);
}

std::vector<int> ChartKeywords(const ReportData& data, int count) {
    std::vector<int> ranked;
    for (int i = 0; i < static_cast<int>(data.keywords.size()); ++i) {
        const ReportKeyword& k = data.keywords[i];
        if (k.lastRun && k.cells[*k.lastRun].kind == ReportCellKind::Ranked)
            ranked.push_back(i);
    }
    auto latest = [&](int i) { return data.keywords[i].cells[*data.keywords[i].lastRun].position; };
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](int a, int b) { return latest(a) < latest(b); });
    if (static_cast<int>(ranked.size()) > count)
        ranked.resize(std::max(count, 0));
    return ranked;
}

}  // namespace qinghe

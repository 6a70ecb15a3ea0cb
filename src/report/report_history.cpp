#include "report/report_history.h"

#include <unordered_map>

namespace qinghe {
namespace {

ReportCell CellOf(int value) {
    if (value > 0)
        return ReportCell::At(value);
    switch (value) {
        case HistoryTable::kNotRanked:
            return {ReportCellKind::NotRanked, 0};
        case HistoryTable::kFailed:
            return {ReportCellKind::Failed, 0};
        default:
            return {ReportCellKind::NotChecked, 0};
    }
}

constexpr std::size_t kReportCompetitors = 10;

}  // namespace

ReportData BuildReportData(HistoryStore& history, const Text& site, const std::string& engine,
                           std::int64_t since, std::int64_t until) {
    ReportData data;
    data.site = site;
    data.engineLabel = EngineLabel(engine);
    data.from = since;
    data.until = until;

    const HistoryTable table = history.Table(site, engine);
    // The table's runs are newest first; the report's oldest first.
    std::vector<int> columns;
    for (int r = static_cast<int>(table.runs.size()) - 1; r >= 0; --r) {
        const HistoryRun& run = table.runs[r];
        if (run.startTime < since || run.startTime > until)
            continue;
        columns.push_back(r);
        data.runs.push_back({run.startTime, run.range});
    }
    if (columns.empty())
        return data;

    std::unordered_map<std::string, int> row;  // keyword -> index in data.keywords
    for (int k = 0; k < static_cast<int>(table.keywords.size()); ++k) {
        ReportKeyword keyword;
        keyword.keyword = table.keywords[k];
        bool any = false;
        for (int r : columns) {
            keyword.cells.push_back(CellOf(table.Cell(k, r)));
            any = any || table.Cell(k, r) != HistoryTable::kNone;
        }
        if (!any)
            continue;  // nothing recorded for it in the period
        row.emplace(keyword.keyword.str(), static_cast<int>(data.keywords.size()));
        data.keywords.push_back(std::move(keyword));
    }

    // The landing page of each keyword's latest ranked verdict (oldest run first,
    // so later ones overwrite): the page at its best position.
    for (const HistoryVerdict& v : history.SiteHistory(site, since)) {
        if (v.engine != engine || v.run.startTime > until || !v.best)
            continue;
        const auto found = row.find(v.keyword.str());
        if (found == row.end())
            continue;
        for (const HistoryPosition& p : v.positions) {
            if (BestOf({p}) == v.best) {
                data.keywords[found->second].landingUrl = p.landingUrl;
                break;
            }
        }
    }
    // The ten strongest other hosts of the latest run in the period.
    std::optional<RunId> last;
    for (const HistoryRun& run : table.runs) {
        if (run.startTime <= until && run.startTime >= since) {
            last = run.id;
            break;  // newest first
        }
    }
    if (last) {
        const CompetitorsView view = history.Competitors(site, engine, last);
        for (const CompetitorRow& competitor : view.rows) {
            if (competitor.own || !competitor.current)
                continue;
            const CompetitorFigures& f = *competitor.current;
            data.competitors.push_back(
                {competitor.host, f.keywords, f.top3, f.top10, f.best, f.average});
            if (data.competitors.size() == kReportCompetitors)
                break;
        }
    }
    CompleteReportData(data);
    return data;
}

}  // namespace qinghe

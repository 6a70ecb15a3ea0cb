// The report's data from the rank history of one site on one engine.
#pragma once

#include <cstdint>

#include "history/history_store.h"
#include "report/report_data.h"

namespace qinghe {

// The runs of the site on the engine (its key) that started between since and until (both
// included), their verdicts and the latest landing pages, completed with
// CompleteReportData, and the ten strongest other hosts of the period's
// latest run; the title names the engine by its EngineLabel ("百度").
// Without runs in the period the result has none; the writer says so.
ReportData BuildReportData(HistoryStore& history, const Text& site, const std::string& engine,
                           std::int64_t since, std::int64_t until);

}  // namespace qinghe

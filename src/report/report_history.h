// The report's data from the rank history of one site and kind of pages.
#pragma once

#include <cstdint>

#include "history/history_store.h"
#include "report/report_data.h"

namespace qinghe {

// The runs of the site and kind that started between since and until (both
// included), their verdicts and the latest landing pages, completed with
// CompleteReportData. engineLabel names the pages in the title ("百度").
// Without runs in the period the result has none; the writer says so.
ReportData BuildReportData(HistoryStore& history, const Text& site, HistoryKind kind,
                           std::int64_t since, std::int64_t until, const Text& engineLabel);

}  // namespace qinghe

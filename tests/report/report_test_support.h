// Short ways to write the report's keywords in tests.
#pragma once

#include <utility>
#include <vector>

#include "report/report_data.h"

namespace qinghe::testing {

inline ReportKeyword Keyword(Text keyword, std::vector<ReportCell> cells, Text landingUrl = {}) {
    ReportKeyword k;
    k.keyword = std::move(keyword);
    k.cells = std::move(cells);
    k.landingUrl = std::move(landingUrl);
    return k;
}

}  // namespace qinghe::testing

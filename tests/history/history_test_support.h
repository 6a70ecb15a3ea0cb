// Texts and verdicts for the history tests: a store on a temporary file, and
// short ways to write a verdict of each outcome.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "store/gbk.h"
#include "support/test_data.h"
#include "text/charset.h"

namespace qinghe::testing {

// 2026-12-10 04:00 UTC, noon in Beijing; days step from it.
constexpr std::int64_t kDay1 = 1'796'875'200;
constexpr std::int64_t kDaySeconds = 24 * 60 * 60;

inline HistoryVerdict Ranked(const Text& keyword, std::vector<HistoryPosition> positions,
                             std::int64_t time, std::string engine = kBaiduEngine) {
    HistoryVerdict v;
    v.keyword = keyword;
    v.engine = std::move(engine);
    v.outcome = HistoryOutcome::Ranked;
    for (const HistoryPosition& p : positions)
        v.cellText += p.position + " ";
    v.positions = std::move(positions);
    v.time = time;
    return v;
}

inline HistoryVerdict Ranked(const Text& keyword, int position, std::int64_t time,
                             std::string engine = kBaiduEngine) {
    return Ranked(keyword, {{NumberToText(position), Text()}}, time, std::move(engine));
}

inline HistoryVerdict Unranked(const Text& keyword, HistoryOutcome outcome, std::int64_t time,
                               int range = 100, std::string engine = kBaiduEngine) {
    HistoryVerdict v;
    v.keyword = keyword;
    v.engine = std::move(engine);
    v.outcome = outcome;
    v.cellText = outcome == HistoryOutcome::NotRanked
                     ? JoinText(NumberToText(range), Gbk(u8"名以后 :("))
                 : outcome == HistoryOutcome::Failed ? Gbk(u8"查询失败")
                                                     : Gbk(u8"未查询");
    v.time = time;
    return v;
}

inline HistoryRun RunAt(const Text& site, std::int64_t start, int range = 100) {
    HistoryRun run;
    run.site = site;
    run.startTime = start;
    run.range = range;
    return run;
}

// A history file in a temporary directory.
class HistoryFile {
public:
    std::filesystem::path path() const { return m_dir.path() / kHistoryFileNameUtf8; }
    Text PathText() const { return Gbk(std::string_view(path().string())); }
    const std::filesystem::path& dir() const { return m_dir.path(); }

private:
    TempDir m_dir;
};

}  // namespace qinghe::testing

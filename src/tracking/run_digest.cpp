#include "tracking/run_digest.h"

#include <string>

namespace qinghe {
namespace {

notify::RankPoint PointOf(const KeywordResult& result) {
    switch (result.outcome) {
        case Outcome::Ranked:
            return notify::RankPoint::At(BestPositionOf(result.positions).value_or(0));
        case Outcome::NotRanked:
            return notify::RankPoint::Out();
        case Outcome::Failed:
            return notify::RankPoint::Fail();
        case Outcome::NotChecked:
        case Outcome::Blocked:
            return notify::RankPoint::Unchecked();
        case Outcome::Pending:
            break;
    }
    return notify::RankPoint::Nothing();
}

notify::RankPoint PointOf(const HistoryVerdict& verdict) {
    switch (verdict.outcome) {
        case HistoryOutcome::Ranked:
            return notify::RankPoint::At(verdict.best.value_or(0));
        case HistoryOutcome::NotRanked:
            return notify::RankPoint::Out();
        case HistoryOutcome::Failed:
            return notify::RankPoint::Fail();
        case HistoryOutcome::NotChecked:
            break;
    }
    return notify::RankPoint::Unchecked();
}

}  // namespace

notify::DigestInput DigestInputOf(const RunModel& run, const HistoryRecorder& recorder) {
    const RunPlan& plan = run.Plan();
    notify::DigestInput input;
    input.site = plan.site;
    input.startTime = plan.startTime;
    for (const EngineId engine : plan.engines)
        input.engines.emplace_back(EngineKey(engine));
    for (int k = 0; k < run.KeywordCount(); ++k) {
        for (const EngineId engine : plan.engines) {
            notify::DigestRow row;
            row.keyword = plan.keywords[static_cast<std::size_t>(k)];
            row.engine = std::string(EngineKey(engine));
            row.current = PointOf(run.Result(k, engine));
            if (const auto comparison = recorder.Comparison(k, engine);
                comparison && comparison->first)
                row.previous = PointOf(*comparison->first);
            input.rows.push_back(std::move(row));
        }
    }
    return input;
}

void DigestListener::RunEnded(const RunModel& run, JobEnd end, bool blocked) {
    (void)end, (void)blocked;
    m_last = notify::MakeDigest(DigestInputOf(run, m_recorder));
    if (onDigest)
        onDigest(*m_last);
}

}  // namespace qinghe

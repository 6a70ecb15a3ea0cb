// The query's reports written into the rank history for a check without a
// window: a run per query, each verdict committed as soon as it is reported,
// a fault said once on standard error (the window's recorder says it in the
// status pane and colours the cells instead).
#pragma once

#include <functional>
#include <optional>

#include "history/history_store.h"
#include "query/query_report.h"

namespace qinghe {

// The history's form of a reported verdict of the given run.
HistoryVerdict ToHistoryVerdict(const RunStart& run, const Verdict& verdict);

class ConsoleHistoryRecorder : public QueryReport {
public:
    // store: open, or not (nothing is then recorded). clock: seconds since 1970
    // UTC, for the end of a run. warn: told once, of the first fault, in one line.
    ConsoleHistoryRecorder(HistoryStore& store, std::function<std::int64_t()> clock,
                           std::function<void(const Text& message)> warn);

    void RunStarted(const RunStart& run) override;
    void VerdictWritten(const Verdict& verdict) override;
    void RunEnded(bool blocked) override;

    // The message for the store's last fault; empty when none.
    static Text FaultMessage(HistoryFault fault);

private:
    void CheckFault();

    HistoryStore& m_store;
    std::function<std::int64_t()> m_clock;
    std::function<void(const Text&)> m_warn;
    bool m_warned = false;
    RunStart m_run{};
    std::optional<RunId> m_runId;
};

}  // namespace qinghe

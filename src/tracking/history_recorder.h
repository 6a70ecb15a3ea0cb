// The run's results, connected to the rank history, for the window and the
// command line alike: each run and result is recorded as it comes, and each
// result's cell gets a tooltip with the change against the previous verdict of
// its keyword on that engine (the window also colours it, through ChangeMarks).
// The history file is opened on first use, so start-up never waits for it; a
// file that cannot be used costs the history only, said once through `tell`.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "form/form.h"
#include "history/history_store.h"
#include "tracking/run_listener.h"
#include "text/text.h"

namespace qinghe {

// The history file for a site directory: "排名历史.db" in the directory that
// holds it.
Text HistoryFileFor(const Text& siteDirectory);

// The history's form of a settled result of the run (its run id not set),
// with the first keptResults organic results of its pages.
HistoryVerdict ToHistoryVerdict(const RunModel& run, int keyword, EngineId engine,
                                const KeywordResult& result, int keptResults = 0);

// A history fault as the window's status pane says it; empty for none.
Text HistoryFaultStatus(HistoryFault fault);
// A history fault as one line on standard error, saying what to do; empty for none.
Text HistoryFaultMessage(HistoryFault fault);

// Where the change of a result shows, besides the cell's tooltip.
struct ChangeMarks {
    // Colours the cell by the change (RankChange::Unchanged and NoComparison: plain).
    std::function<void(int row, int column, RankChange change)> mark;
    // Drops the marks of a whole result column, when a run starts over it.
    std::function<void(int column)> clearColumn;
};

// The first line of a result's tooltip: the previous result, its local date
// and the change ("上次 2026-12-10 12 → 7，上升 5"); empty without a previous one.
Text ChangeLine(const std::optional<HistoryVerdict>& previous, const HistoryVerdict& current);
// The change in short, as the command line's text rows show it: "12 → 7 ↑5",
// "7 → 12 ↓5", "100名以后 → 7", "7 → 100名以后", "7 → 7"; empty without a comparison.
Text ChangeArrow(const std::optional<HistoryVerdict>& previous, const HistoryVerdict& current);
// The whole tooltip: the change line, then the landing URLs, or the reason of
// a failure.
Text ChangeToolTip(const std::optional<HistoryVerdict>& previous, const HistoryVerdict& current,
                   const KeywordResult& result);

class HistoryRecorder : public RunListener {
public:
    // historyFile: empty, nothing is recorded and nothing said. tell: told of
    // each kind of fault once, never in the middle of a run's start.
    HistoryRecorder(Form& form, Text historyFile, std::function<void(HistoryFault fault)> tell,
                    ChangeMarks marks = {}, HistoryEnvironment environment = {});

    void RunStarted(const RunModel& run) override;
    void ResultSettled(const RunModel& run, int keyword, EngineId engine,
                       const KeywordResult& result) override;
    void RunEnded(const RunModel& run, JobEnd end, bool blocked) override;

    // The store, opened on first use; null while the file cannot be used.
    HistoryStore* Store();
    // The change line of a keyword's result in the latest run (empty: none).
    Text ChangeOf(int keyword, EngineId engine) const;
    // The change of a keyword's result in the latest run.
    std::optional<std::pair<std::optional<HistoryVerdict>, HistoryVerdict>> Comparison(
        int keyword, EngineId engine) const;
    // How many organic results of each keyword's pages are kept (the setting).
    int keptResults = 20;
    // Called after each verdict is recorded (the history window follows it).
    std::function<void(const HistoryRun& run, const HistoryVerdict& verdict)> onRecorded;

private:
    void Tell(HistoryFault fault);
    void TellPending();

    Form& m_form;
    bool m_hasFile;
    HistoryStore m_store;
    std::function<void(HistoryFault)> m_tell;
    ChangeMarks m_marks;
    std::optional<HistoryRun> m_run;  // the run in progress
    bool m_runRecorded = false;       // false: this run's history is skipped
    bool m_toldUnavailable = false;
    bool m_toldRecreated = false;
    HistoryFault m_pending = HistoryFault::None;  // waiting for the next verdict
    std::map<std::pair<int, EngineId>, std::pair<std::optional<HistoryVerdict>, HistoryVerdict>>
        m_comparisons;
};

}  // namespace qinghe

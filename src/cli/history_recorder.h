// The rank query's reports, connected to the rank history, for the window and
// the command line alike: each run and verdict is recorded as it comes, and each
// verdict's result cell gets a tooltip with the change against the previous
// verdict of its keyword (the window also colours it, through ChangeMarks). The
// history file is opened on first use, so start-up never waits for it; a file
// that cannot be used costs the history only, said once through `tell`.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "form/form.h"
#include "history/history_store.h"
#include "query/query_report.h"
#include "text/text.h"

namespace qinghe {

// The history file for a site directory: "排名历史.db" in the directory that
// holds it.
Text HistoryFileFor(const Text& siteDirectory);

// The history's form of a verdict reported in the given run (its id not set).
HistoryVerdict ToHistoryVerdict(const RunStart& run, const Verdict& verdict);

// A history fault as the window's status pane says it; empty for none.
Text HistoryFaultStatus(HistoryFault fault);
// A history fault as one line on standard error, saying what to do; empty for none.
Text HistoryFaultMessage(HistoryFault fault);

// Says a fault in the form's status pane (HistoryFaultStatus).
std::function<void(HistoryFault fault)> TellInStatusPane(Form& form);

// Where the change of a verdict shows, besides the cell's tooltip.
struct ChangeMarks {
    // Colours the cell by the change (RankChange::Unchanged and NoComparison: plain).
    std::function<void(int row, int column, RankChange change)> mark;
    // Drops the marks of a whole result column, when a run starts over it.
    std::function<void(int column)> clearColumn;
};

// The tooltip of a verdict's cell: the previous result, its local date and the
// change ("上次 2026-12-10 12 → 7，上升 5"), then the landing URLs.
Text ChangeToolTip(const std::optional<HistoryVerdict>& previous, const HistoryVerdict& current);

class HistoryRecorder : public QueryReport {
public:
    // historyFile: empty, nothing is recorded and nothing said. tell: told of
    // each kind of fault once, never in the middle of a run's start. next: told
    // of every report first (none when null).
    HistoryRecorder(Form& form, Text historyFile, std::function<void(HistoryFault fault)> tell,
                    ChangeMarks marks = {}, HistoryEnvironment environment = {},
                    QueryReport* next = nullptr);

    void RunStarted(const RunStart& run) override;
    void VerdictWritten(const Verdict& verdict) override;
    void RunEnded(bool blocked) override;

    // The store, opened on first use; null while the file cannot be used.
    HistoryStore* Store();
    // Called after each verdict is recorded (the history window follows it).
    std::function<void(const HistoryRun& run, const HistoryVerdict& verdict)> onRecorded;

private:
    // Notes a fault to be said, each kind once.
    void Tell(HistoryFault fault);
    void TellPending();

    Form& m_form;
    bool m_hasFile;
    HistoryStore m_store;
    std::function<void(HistoryFault)> m_tell;
    ChangeMarks m_marks;
    QueryReport* m_next;
    std::optional<HistoryRun> m_run;  // the run in progress
    bool m_runRecorded = false;       // false: this run's history is skipped
    bool m_toldUnavailable = false;
    bool m_toldRecreated = false;
    HistoryFault m_pending = HistoryFault::None;  // waiting for the next verdict
};

}  // namespace qinghe

#include "cli/history_recorder.h"

#include "text/charset.h"

namespace qinghe {

HistoryVerdict ToHistoryVerdict(const RunStart& run, const Verdict& verdict) {
    HistoryVerdict row;
    row.keyword = verdict.keyword;
    row.kind = verdict.kind == SearchKind::Mobile ? HistoryKind::Mobile : HistoryKind::Desktop;
    switch (verdict.outcome) {
        case Outcome::Ranked:
            row.outcome = HistoryOutcome::Ranked;
            break;
        case Outcome::NotRanked:
            row.outcome = HistoryOutcome::NotRanked;
            break;
        case Outcome::Failed:
            row.outcome = HistoryOutcome::Failed;
            break;
        case Outcome::NotChecked:
            row.outcome = HistoryOutcome::NotChecked;
            break;
    }
    row.cellText = verdict.cellText;
    for (const RankedPosition& p : verdict.positions)
        row.positions.push_back({p.position, p.landingUrl});
    row.time = verdict.time;
    row.best = BestOf(row.positions);
    row.run.site = run.site;
    row.run.startTime = run.startTime;
    row.run.range = run.range;
    row.run.resumed = run.resumed;
    return row;
}

ConsoleHistoryRecorder::ConsoleHistoryRecorder(HistoryStore& store,
                                               std::function<std::int64_t()> clock,
                                               std::function<void(const Text&)> warn)
    : m_store(store), m_clock(std::move(clock)), m_warn(std::move(warn)) {}

Text ConsoleHistoryRecorder::FaultMessage(HistoryFault fault) {
    switch (fault) {
        case HistoryFault::None:
            break;
        case HistoryFault::Unavailable:
            return Gbk(
                u8"排名历史无法保存；请检查数据目录中“排名历史.db”能否写入，"
                u8"或是否被其他程序占用");
        case HistoryFault::Recreated:
            return Gbk(u8"排名历史文件已损坏，已另存并新建");
    }
    return Text();
}

void ConsoleHistoryRecorder::CheckFault() {
    const Text message = FaultMessage(m_store.LastFault());
    if (!message.empty() && !m_warned && m_warn) {
        m_warned = true;
        m_warn(message);
    }
}

void ConsoleHistoryRecorder::RunStarted(const RunStart& run) {
    m_run = run;
    m_runId.reset();
    if (!m_store.IsOpen())
        return;
    HistoryRun row;
    row.site = run.site;
    row.startTime = run.startTime;
    row.range = run.range;
    row.resumed = run.resumed;
    m_runId = m_store.BeginRun(row);
    CheckFault();
}

void ConsoleHistoryRecorder::VerdictWritten(const Verdict& verdict) {
    if (!m_runId)
        return;
    m_store.RecordVerdict(*m_runId, ToHistoryVerdict(m_run, verdict));
    CheckFault();
}

void ConsoleHistoryRecorder::RunEnded(bool blocked) {
    if (!m_runId)
        return;
    m_store.EndRun(*m_runId, m_clock(), blocked);
    CheckFault();
}

}  // namespace qinghe

#include "cli/history_recorder.h"

#include "text/charset.h"
#include "text/files.h"

namespace qinghe {

Text HistoryFileFor(const Text& siteDirectory) {
    const std::string& path = siteDirectory.str();
    std::size_t end = path.size();
    while (end > 1 && path.compare(end - kPathSeparator.size(), kPathSeparator.size(),
                                   kPathSeparator.str()) == 0)
        end -= kPathSeparator.size();  // "a/排名网站/" is "a/排名网站"
    const std::size_t cut = path.rfind(kPathSeparator.str(), end - 1);
    const Text name = Gbk(std::string_view(kHistoryFileNameUtf8));
    if (cut == std::string::npos)
        return name;  // a relative site directory: its parent is the current one
    return JoinText(Text(path.substr(0, cut)), kPathSeparator, name);
}

Text ChangeToolTip(const std::optional<HistoryVerdict>& previous, const HistoryVerdict& current) {
    Text tip;
    if (previous) {
        tip = JoinText(Gbk(u8"上次 "), LocalDateText(previous->time), " ",
                       ShortVerdictText(*previous));
        const RankChange change = CompareVerdicts(previous, current);
        if (change != RankChange::NoComparison) {
            tip += JoinText(Gbk(u8" → "), ShortVerdictText(current), Gbk(u8"，"));
            const int before = previous->best.value_or(0);
            const int now = BestOf(current.positions).value_or(0);
            switch (change) {
                case RankChange::Better:
                    tip += JoinText(Gbk(u8"上升 "), NumberToText(before - now));
                    break;
                case RankChange::Worse:
                    tip += JoinText(Gbk(u8"下降 "), NumberToText(now - before));
                    break;
                case RankChange::Entered:
                    tip += JoinText(Gbk(u8"进入前"), NumberToText(current.run.range));
                    break;
                case RankChange::DroppedOut:
                    tip += JoinText(Gbk(u8"跌出前"), NumberToText(current.run.range));
                    break;
                default:
                    tip += Gbk(u8"不变");
                    break;
            }
        }
    }
    std::vector<RankedPosition> positions;
    for (const HistoryPosition& p : current.positions)
        positions.push_back({p.position, p.landingUrl});
    const Text landing = PositionsToolTip(positions);
    if (!landing.empty())
        tip = tip.empty() ? landing : JoinText(tip, "\n", landing);
    return tip;
}

HistoryVerdict ToHistoryVerdict(const RunStart& run, const Verdict& verdict) {
    HistoryVerdict row;
    row.keyword = verdict.keyword;
    row.engine = verdict.kind == SearchKind::Mobile ? kBaiduMobileEngine : kBaiduEngine;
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
    row.best = row.outcome == HistoryOutcome::Ranked ? BestOf(row.positions) : std::nullopt;
    row.run = HistoryRun{0, run.site, run.startTime, run.range, run.resumed};
    return row;
}

Text HistoryFaultStatus(HistoryFault fault) {
    switch (fault) {
        case HistoryFault::None:
            break;
        case HistoryFault::Unavailable:
            return Gbk(u8"排名历史无法保存");
        case HistoryFault::Recreated:
            return Gbk(u8"排名历史文件已损坏，已另存并新建");
    }
    return Text();
}

Text HistoryFaultMessage(HistoryFault fault) {
    if (fault == HistoryFault::Unavailable)
        return Gbk(
            u8"排名历史无法保存；请检查数据目录中“排名历史.db”能否写入，"
            u8"或是否被其他程序占用");
    return HistoryFaultStatus(fault);
}

std::function<void(HistoryFault)> TellInStatusPane(Form& form) {
    return [&form](HistoryFault fault) { form.WriteStatus(HistoryFaultStatus(fault)); };
}

HistoryRecorder::HistoryRecorder(Form& form, Text historyFile,
                                 std::function<void(HistoryFault)> tell, ChangeMarks marks,
                                 HistoryEnvironment environment, QueryReport* next)
    : m_form(form),
      m_hasFile(!historyFile.empty()),
      m_store(std::move(historyFile), std::move(environment)),
      m_tell(std::move(tell)),
      m_marks(std::move(marks)),
      m_next(next) {}

HistoryStore* HistoryRecorder::Store() {
    if (m_hasFile && !m_store.IsOpen()) {
        m_store.Open(m_form.CurrentTime());
        Tell(m_store.LastFault());
    }
    return m_store.IsOpen() ? &m_store : nullptr;
}

void HistoryRecorder::Tell(HistoryFault fault) {
    if (fault == HistoryFault::Recreated && !m_toldRecreated) {
        m_toldRecreated = true;
        m_pending = fault;
    } else if (fault == HistoryFault::Unavailable && !m_toldUnavailable) {
        m_toldUnavailable = true;
        m_pending = fault;
    }
    // During a run the query's own start message in the status pane would
    // replace it at once; it waits for the next verdict.
    if (!m_run)
        TellPending();
}

void HistoryRecorder::TellPending() {
    if (m_pending != HistoryFault::None && m_tell)
        m_tell(m_pending);
    m_pending = HistoryFault::None;
}

void HistoryRecorder::RunStarted(const RunStart& run) {
    if (m_next != nullptr)
        m_next->RunStarted(run);
    if (m_marks.clearColumn) {
        m_marks.clearColumn(kColumnRank);
        m_marks.clearColumn(kColumnMobileRank);
    }
    m_run = HistoryRun{0, run.site, run.startTime, run.range, run.resumed};
    m_runRecorded = false;
    if (HistoryStore* store = Store()) {
        if (const std::optional<RunId> id = store->BeginRun(*m_run)) {
            m_run->id = *id;
            m_runRecorded = true;
        }
        Tell(store->LastFault());
    }
}

void HistoryRecorder::VerdictWritten(const Verdict& verdict) {
    if (m_next != nullptr)
        m_next->VerdictWritten(verdict);
    if (!m_run)
        return;
    HistoryVerdict current = ToHistoryVerdict({}, verdict);
    current.run = *m_run;
    const int column = verdict.kind == SearchKind::Mobile ? kColumnMobileRank : kColumnRank;

    std::optional<HistoryVerdict> previous;
    if (HistoryStore* store = m_store.IsOpen() ? &m_store : nullptr) {
        previous =
            store->PreviousVerdict(m_run->site, current.keyword, current.engine,
                                   m_runRecorded ? std::optional<RunId>(m_run->id) : std::nullopt);
        if (m_runRecorded) {
            bool recorded = store->RecordVerdict(m_run->id, current);
            if (!recorded && store->LastFault() == HistoryFault::Recreated) {
                // A damaged file was replaced: the run goes on in the new one.
                Tell(HistoryFault::Recreated);
                const std::optional<RunId> id = store->BeginRun(*m_run);
                m_runRecorded = id.has_value();
                if (id) {
                    m_run->id = *id;
                    current.run.id = *id;
                    recorded = store->RecordVerdict(*id, current);
                }
            }
            if (!recorded) {
                // Skipped for the rest of the run: a lock or a full disk would
                // otherwise hold every keyword up by the busy timeout.
                m_runRecorded = false;
                Tell(store->LastFault() == HistoryFault::None ? HistoryFault::Unavailable
                                                              : store->LastFault());
            } else if (onRecorded) {
                onRecorded(*m_run, current);
            }
        }
    }

    m_form.WriteCellToolTip(verdict.row, column, ChangeToolTip(previous, current));
    if (m_marks.mark)
        m_marks.mark(verdict.row, column, CompareVerdicts(previous, current));
    TellPending();
}

void HistoryRecorder::RunEnded(bool blocked) {
    if (m_next != nullptr)
        m_next->RunEnded(blocked);
    if (m_run && m_runRecorded && m_store.IsOpen())
        m_store.EndRun(m_run->id, m_form.CurrentTime(), blocked);
    m_run.reset();
    m_runRecorded = false;
    TellPending();
}

}  // namespace qinghe

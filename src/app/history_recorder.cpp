#include "app/history_recorder.h"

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

HistoryRecorder::HistoryRecorder(Form& form, Text historyFile, ChangeMarks marks,
                                 HistoryEnvironment environment, QueryReport* next)
    : m_form(form),
      m_store(std::move(historyFile), std::move(environment)),
      m_marks(std::move(marks)),
      m_next(next) {}

HistoryVerdict HistoryRecorder::FromReport(const Verdict& verdict) {
    HistoryVerdict v;
    v.keyword = verdict.keyword;
    v.kind = verdict.kind == SearchKind::Mobile ? HistoryKind::Mobile : HistoryKind::Desktop;
    switch (verdict.outcome) {
        case Outcome::Ranked:
            v.outcome = HistoryOutcome::Ranked;
            break;
        case Outcome::NotRanked:
            v.outcome = HistoryOutcome::NotRanked;
            break;
        case Outcome::Failed:
            v.outcome = HistoryOutcome::Failed;
            break;
        case Outcome::NotChecked:
            v.outcome = HistoryOutcome::NotChecked;
            break;
    }
    v.cellText = verdict.cellText;
    for (const RankedPosition& p : verdict.positions)
        v.positions.push_back({p.position, p.landingUrl});
    v.time = verdict.time;
    return v;
}

HistoryStore* HistoryRecorder::Store() {
    if (!m_store.IsOpen()) {
        m_store.Open(m_form.CurrentTime());
        Tell(m_store.LastFault());
    }
    return m_store.IsOpen() ? &m_store : nullptr;
}

void HistoryRecorder::Tell(HistoryFault fault) {
    if (fault == HistoryFault::Recreated && !m_toldRecreated) {
        m_toldRecreated = true;
        m_pending = Gbk(u8"排名历史文件已损坏，已另存并新建");
    } else if (fault == HistoryFault::Unavailable && !m_toldUnavailable) {
        m_toldUnavailable = true;
        m_pending = Gbk(u8"排名历史无法保存");
    }
    // During a run the query's own start message would replace it at once; it
    // waits for the next verdict.
    if (!m_run)
        ShowPending();
}

void HistoryRecorder::ShowPending() {
    if (!m_pending.empty())
        m_form.WriteStatus(m_pending);
    m_pending = Text();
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
    HistoryVerdict current = FromReport(verdict);
    current.run = *m_run;
    const int column = verdict.kind == SearchKind::Mobile ? kColumnMobileRank : kColumnRank;

    std::optional<HistoryVerdict> previous;
    if (HistoryStore* store = m_store.IsOpen() ? &m_store : nullptr) {
        previous =
            store->PreviousVerdict(m_run->site, current.keyword, current.kind,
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
                current.best = current.outcome == HistoryOutcome::Ranked ? BestOf(current.positions)
                                                                         : std::nullopt;
                onRecorded(*m_run, current);
            }
        }
    }

    m_form.WriteCellToolTip(verdict.row, column, ChangeToolTip(previous, current));
    if (m_marks.mark)
        m_marks.mark(verdict.row, column, CompareVerdicts(previous, current));
    ShowPending();
}

void HistoryRecorder::RunEnded(bool blocked) {
    if (m_next != nullptr)
        m_next->RunEnded(blocked);
    if (m_run && m_runRecorded && m_store.IsOpen())
        m_store.EndRun(m_run->id, m_form.CurrentTime(), blocked);
    m_run.reset();
    m_runRecorded = false;
    ShowPending();
}

}  // namespace qinghe

#include "tracking/history_recorder.h"

#include <algorithm>
#include <string>

#include "text/charset.h"
#include "text/files.h"
#include "tracking/rank_runner.h"

namespace qinghe {
namespace {

HistoryOutcome HistoryOutcomeOf(Outcome outcome) {
    switch (outcome) {
        case Outcome::Ranked:
            return HistoryOutcome::Ranked;
        case Outcome::NotRanked:
            return HistoryOutcome::NotRanked;
        case Outcome::Failed:
            return HistoryOutcome::Failed;
        case Outcome::Pending:
        case Outcome::NotChecked:
        case Outcome::Blocked:  // not checked, with the challenge as its reason
            break;
    }
    return HistoryOutcome::NotChecked;
}

}  // namespace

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

Text ChangeLine(const std::optional<HistoryVerdict>& previous, const HistoryVerdict& current) {
    if (!previous)
        return Text();
    Text line =
        JoinText(Gbk(u8"上次 "), LocalDateText(previous->time), " ", ShortVerdictText(*previous));
    const RankChange change = CompareVerdicts(previous, current);
    if (change == RankChange::NoComparison)
        return line;
    line += JoinText(Gbk(u8" → "), ShortVerdictText(current), Gbk(u8"，"));
    const int before = previous->best.value_or(0);
    const int now = BestOf(current.positions).value_or(0);
    switch (change) {
        case RankChange::Better:
            return line + JoinText(Gbk(u8"上升 "), NumberToText(before - now));
        case RankChange::Worse:
            return line + JoinText(Gbk(u8"下降 "), NumberToText(now - before));
        case RankChange::Entered:
            return line + JoinText(Gbk(u8"进入前"), NumberToText(current.run.range));
        case RankChange::DroppedOut:
            return line + JoinText(Gbk(u8"跌出前"), NumberToText(current.run.range));
        default:
            return line + Gbk(u8"不变");
    }
}

Text ChangeArrow(const std::optional<HistoryVerdict>& previous, const HistoryVerdict& current) {
    const RankChange change = CompareVerdicts(previous, current);
    if (change == RankChange::NoComparison)
        return Text();
    Text arrow = JoinText(ShortVerdictText(*previous), Gbk(u8" → "), ShortVerdictText(current));
    const int before = previous->best.value_or(0);
    const int now = BestOf(current.positions).value_or(0);
    if (change == RankChange::Better)
        arrow += JoinText(Gbk(u8" ↑"), NumberToText(before - now));
    else if (change == RankChange::Worse)
        arrow += JoinText(Gbk(u8" ↓"), NumberToText(now - before));
    return arrow;
}

Text ChangeToolTip(const std::optional<HistoryVerdict>& previous, const HistoryVerdict& current,
                   const KeywordResult& result) {
    Text tip = ChangeLine(previous, current);
    const Text detail =
        result.outcome == Outcome::Failed || result.outcome == Outcome::Blocked
            ? result.error
            : PositionsToolTip(result.positions);
    if (!detail.empty())
        tip = tip.empty() ? detail : JoinText(tip, "\n", detail);
    return tip;
}

HistoryVerdict ToHistoryVerdict(const RunModel& run, int keyword, EngineId engine,
                                const KeywordResult& result, int keptResults) {
    const RunPlan& plan = run.Plan();
    HistoryVerdict row;
    row.keyword = plan.keywords[static_cast<std::size_t>(keyword)];
    row.engine = std::string(EngineKey(engine));
    row.outcome = HistoryOutcomeOf(result.outcome);
    row.error = result.error;
    row.route = result.route;
    row.firstOnly = result.firstOnly;
    const std::size_t kept = std::min<std::size_t>(result.organic.size(),
                                                   static_cast<std::size_t>(std::max(0, keptResults)));
    for (std::size_t i = 0; i < kept; ++i) {
        const OrganicResult& o = result.organic[i];
        row.results.push_back({o.position, o.host, o.url, o.source});
    }
    row.cellText = CellText(result, plan.range);
    for (const RankedPosition& p : result.positions)
        row.positions.push_back({p.position, p.landingUrl});
    row.time = result.time;
    row.best = row.outcome == HistoryOutcome::Ranked ? BestOf(row.positions) : std::nullopt;
    row.run = HistoryRun{0, plan.site, plan.startTime, plan.range, plan.resumed};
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

HistoryRecorder::HistoryRecorder(Form& form, Text historyFile,
                                 std::function<void(HistoryFault)> tell, ChangeMarks marks,
                                 HistoryEnvironment environment)
    : m_form(form),
      m_hasFile(!historyFile.empty()),
      m_store(std::move(historyFile), std::move(environment)),
      m_tell(std::move(tell)),
      m_marks(std::move(marks)) {}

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

Text HistoryRecorder::ChangeOf(int keyword, EngineId engine) const {
    const auto found = m_comparisons.find({keyword, engine});
    return found == m_comparisons.end() ? Text()
                                        : ChangeLine(found->second.first, found->second.second);
}

std::optional<std::pair<std::optional<HistoryVerdict>, HistoryVerdict>>
HistoryRecorder::Comparison(int keyword, EngineId engine) const {
    const auto found = m_comparisons.find({keyword, engine});
    if (found == m_comparisons.end())
        return std::nullopt;
    return found->second;
}

void HistoryRecorder::RunStarted(const RunModel& run) {
    const RunPlan& plan = run.Plan();
    if (!plan.resumed)
        m_comparisons.clear();
    for (const EngineId engine : plan.engines) {
        if (m_marks.clearColumn && !plan.resumed)
            m_marks.clearColumn(ResultColumnOf(engine));
    }
    m_run = HistoryRun{0, plan.site, plan.startTime, plan.range, plan.resumed};
    m_runRecorded = false;
    if (HistoryStore* store = Store()) {
        if (const std::optional<RunId> id = store->BeginRun(*m_run)) {
            m_run->id = *id;
            m_runRecorded = true;
        }
        Tell(store->LastFault());
    }
}

void HistoryRecorder::ResultSettled(const RunModel& run, int keyword, EngineId engine,
                                    const KeywordResult& result) {
    if (!m_run)
        return;
    HistoryVerdict current = ToHistoryVerdict(run, keyword, engine, result, keptResults);
    current.run = *m_run;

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

    m_comparisons[{keyword, engine}] = {previous, current};
    // The row may show another keyword by now (the list was rebuilt: another
    // site picked, a keyword deleted or added).
    const std::size_t k = static_cast<std::size_t>(keyword);
    const bool rowShown = m_form.ReadComboText(ComboBox::组合框_网站列表) == run.Plan().site &&
                          k < run.Plan().keywords.size() &&
                          m_form.ReadCell(keyword, kColumnKeyword) == run.Plan().keywords[k];
    if (rowShown) {
        const int column = ResultColumnOf(engine);
        m_form.WriteCellToolTip(keyword, column, ChangeToolTip(previous, current, result));
        if (m_marks.mark)
            m_marks.mark(keyword, column, CompareVerdicts(previous, current));
    }
    TellPending();
}

void HistoryRecorder::RunEnded(const RunModel& run, JobEnd end, bool blocked) {
    (void)run, (void)end;
    if (m_run && m_runRecorded && m_store.IsOpen())
        m_store.EndRun(m_run->id, m_form.CurrentTime(), blocked);
    m_run.reset();
    m_runRecorded = false;
    TellPending();
}

}  // namespace qinghe

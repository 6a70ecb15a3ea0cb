#include "tracking/rank_runner.h"

#include <algorithm>

#include "text/charset.h"

namespace qinghe {
namespace {

// A cell that 继续查询 asks again: never settled, not checked, or failed.
bool KeepsOnResume(const KeywordResult& result) {
    return result.outcome == Outcome::Ranked || result.outcome == Outcome::NotRanked;
}

// The job's clock with the form's wall clock: results are stamped by the clock
// their run is, so a form that sets the day sets it for both.
class FormJobClock : public JobClock {
public:
    explicit FormJobClock(Form& form) : m_form(form) {}
    std::int64_t MonotonicMs() override { return SystemJobClock().MonotonicMs(); }
    std::int64_t WallSeconds() override { return m_form.CurrentTime(); }

private:
    Form& m_form;
};

Text TwoDigits(long long n) {
    return n < 10 ? JoinText("0", NumberToText(static_cast<int>(n)))
                  : NumberToText(static_cast<int>(n));
}

}  // namespace

int ResultColumnOf(EngineId engine) {
    return kColumnRank + static_cast<int>(engine);
}

Text DurationText(long long seconds) {
    if (seconds < 0)
        seconds = 0;
    if (seconds >= 3600)
        return JoinText(NumberToText(static_cast<int>(seconds / 3600)), Gbk(u8"小时"),
                        TwoDigits(seconds % 3600 / 60), Gbk(u8"分"));
    if (seconds >= 60)
        return JoinText(NumberToText(static_cast<int>(seconds / 60)), Gbk(u8"分"),
                        TwoDigits(seconds % 60), Gbk(u8"秒"));
    return JoinText(NumberToText(static_cast<int>(seconds)), Gbk(u8"秒"));
}

Text ProgressText(const JobProgress& progress, std::int64_t now) {
    if (progress.resumesAt) {
        const long long left = std::max<long long>(0, *progress.resumesAt - now);
        Text clock = JoinText(TwoDigits(left % 3600 / 60), ":", TwoDigits(left % 60));
        if (left >= 3600)
            clock = JoinText(NumberToText(static_cast<int>(left / 3600)), ":", clock);
        return JoinText(Gbk(u8"所有线路都在冷却，"), clock, Gbk(u8" 继续（还剩 "),
                        NumberToText(progress.keywordsLeft), Gbk(u8" 个关键词）"));
    }
    return JoinText(Gbk(u8"搜索关键词排名中....（已完成 "), NumberToText(progress.done), "/",
                    NumberToText(progress.total), Gbk(u8"，线路 "),
                    NumberToText(progress.routesWorking), Gbk(u8" 工作 / "),
                    NumberToText(progress.routesResting), Gbk(u8" 冷却 / "),
                    NumberToText(progress.routesSetAside), Gbk(u8" 停用，预计还需 "),
                    DurationText(progress.secondsLeft), Gbk(u8"）"));
}

RankRunner::RankRunner(Form& form, const TextArray& keywords, PageTransport& transport,
                       std::function<RunOptions()> options)
    : m_form(form), m_keywords(keywords), m_transport(transport), m_options(std::move(options)) {
    m_countdown.setInterval(1000);
    m_countdown.callOnTimeout([this] {
        if (IsRunning() && m_progress.resumesAt)
            m_form.WriteStatus(ProgressText(m_progress, m_form.CurrentTime()));
        else
            m_countdown.stop();
    });
}

RankRunner::~RankRunner() = default;

void RankRunner::Run() {
    Start(false);
}

void RankRunner::Resume() {
    Start(true);
}

void RankRunner::Stop() {
    if (IsRunning())
        m_job->Stop();
}

void RankRunner::Start(bool resumed) {
    if (IsRunning())
        return;
    const Text site = m_form.ReadComboText(ComboBox::组合框_网站列表);
    if (site.empty()) {
        m_form.WriteStatus(Gbk(u8"请选择网站地址!"));
        return;
    }
    RunOptions options = m_options ? m_options() : RunOptions{};
    if (options.engines.empty())
        options.engines = {EngineId::Baidu};
    RunPlan plan;
    plan.site = site;
    plan.keywords = m_keywords.items();
    plan.range = options.range
                     ? *options.range
                     : (m_form.ComboSelectedIndex(ComboBox::组合框_搜索范围) + 1) * kRangeStep;
    plan.engines = options.engines;
    plan.startTime = m_form.CurrentTime();
    plan.resumed = resumed;
    auto model = std::make_unique<RunModel>(plan);

    if (resumed && m_model && m_model->Plan().site == site) {
        // Results of the last run that settled where a keyword stands are kept,
        // row by row while the row shows the same keyword.
        const RunModel& last = *m_model;
        for (int k = 0; k < model->KeywordCount() && k < last.KeywordCount(); ++k) {
            if (last.Plan().keywords[k] != plan.keywords[k])
                continue;
            for (const EngineId engine : plan.engines) {
                const KeywordResult& kept = last.Result(k, engine);
                if (KeepsOnResume(kept))
                    model->SetResult(k, engine, kept);
            }
        }
    }

    m_form.WriteStatus(Gbk(u8"搜索关键词排名中...."));
    m_form.ShowControl(Control::图片框_进度条, true);
    for (int k = 0; k < model->KeywordCount(); ++k) {
        for (const EngineId engine : plan.engines) {
            const KeywordResult& result = model->Result(k, engine);
            if (result.outcome != Outcome::Pending)
                continue;  // kept: its cell stays as it is
            m_form.WriteCell(k, ResultColumnOf(engine), Text());
            m_form.WriteCellToolTip(k, ResultColumnOf(engine), Text());
        }
    }

    m_ended = std::move(m_job);
    m_model = std::move(model);
    for (RunListener* listener : m_listeners)
        listener->RunStarted(*m_model);
    if (!m_clock)
        m_clock = std::make_unique<FormJobClock>(m_form);
    m_job =
        std::make_unique<RankJob>(*m_model, std::move(options.job), m_transport, *this, *m_clock);
    m_job->Start();
}

bool RankRunner::RowShowsKeyword(int row) const {
    // The list may have been rebuilt (another site picked) since the run began:
    // a row is written only while it still shows the run's keyword.
    return m_model && row < m_model->KeywordCount() &&
           m_keywords.At(row + 1) == m_model->Plan().keywords[row] &&
           m_form.ReadComboText(ComboBox::组合框_网站列表) == m_model->Plan().site;
}

const KeywordResult* RankRunner::ResultOfRow(int row, EngineId engine) const {
    if (!m_model || row < 0 || !m_model->Asks(engine) || !RowShowsKeyword(row))
        return nullptr;
    return &m_model->Result(row, engine);
}

void RankRunner::ResultSettled(int keyword, EngineId engine, const KeywordResult& result) {
    if (RowShowsKeyword(keyword)) {
        const int column = ResultColumnOf(engine);
        m_form.WriteCell(keyword, column, CellText(result, m_model->Plan().range));
        Text tip = PositionsToolTip(result.positions);
        if (result.outcome == Outcome::Failed || result.outcome == Outcome::Blocked)
            tip = result.error;
        m_form.WriteCellToolTip(keyword, column, tip);
    }
    for (RunListener* listener : m_listeners)
        listener->ResultSettled(*m_model, keyword, engine, result);
}

void RankRunner::ProgressChanged(const JobProgress& progress) {
    m_progress = progress;
    if (progress.done < progress.total || progress.resumesAt)
        m_form.WriteStatus(ProgressText(progress, m_form.CurrentTime()));
    if (progress.resumesAt && !m_countdown.isActive())
        m_countdown.start();
    else if (!progress.resumesAt)
        m_countdown.stop();
    for (RunListener* listener : m_listeners)
        listener->ProgressChanged(progress);
}

void RankRunner::Said(const Text& message) {
    m_form.WriteStatus(message);
    for (RunListener* listener : m_listeners)
        listener->Said(message);
}

void RankRunner::RouteChallenged(const Route& route, EngineId engine) {
    for (RunListener* listener : m_listeners)
        listener->RouteChallenged(route.display, engine);
}

void RankRunner::RunEnded(JobEnd end, bool blocked) {
    m_countdown.stop();
    if (end == JobEnd::Stopped)
        m_form.WriteStatus(Gbk(u8"查询已停止"));
    else
        m_form.WriteStatus(blocked ? Gbk(u8"搜索中止....（百度要求安全验证，请稍后继续查询）")
                                   : Gbk(u8"搜索完毕...."));
    m_form.ShowControl(Control::图片框_进度条, false);
    for (RunListener* listener : m_listeners)
        listener->RunEnded(*m_model, end, blocked);
}

}  // namespace qinghe

// The handler of 按钮_查询排名, 继续查询 and 停止查询, for the window and the
// command line alike: it reads the site, the range and the keywords from the
// form once, starts a RankJob over them, and shows each result in the list as
// it is settled (the cell text and the positions' tooltip), telling the
// listeners after each. The range travels as a number from here on.
#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "form/form.h"
#include "query/rank_job.h"
#include "query/run_model.h"
#include "tracking/run_listener.h"

namespace qinghe {

// The result column of an engine in the list view: 百度排名 (2), 移动排名 (3),
// then one column per further engine in EngineId order.
int ResultColumnOf(EngineId engine);

// What the next run asks, read afresh at each start.
struct RunOptions {
    std::vector<EngineId> engines{EngineId::Baidu};
    // The search range; none: the one selected in 组合框_搜索范围.
    std::optional<int> range;
    JobSettings job;
};

class RankRunner : public RunObserver {
public:
    // keywords: the process-wide KeywordArray, copied at each start.
    RankRunner(Form& form, const TextArray& keywords, PageTransport& transport,
               std::function<RunOptions()> options);
    ~RankRunner() override;

    void AddListener(RunListener* listener) { m_listeners.push_back(listener); }

    // 查询排名: every keyword of the current site on every chosen engine. A
    // press while a run goes on is ignored.
    void Run();
    // 继续查询: the same, keeping the results of the last run of this site
    // that settled where a keyword stands; only the rest is asked.
    void Resume();
    // 停止查询: what is not asked yet becomes "未查询".
    void Stop();
    bool IsRunning() const { return m_job != nullptr && m_job->IsRunning(); }
    // The run in progress or the last one; none before the first.
    const RunModel* LastRun() const { return m_model ? m_model.get() : nullptr; }
    // The result of a list row on an engine in the last run, when the row
    // still shows that run's keyword; none otherwise.
    const KeywordResult* ResultOfRow(int row, EngineId engine) const;

    // RunObserver: the job's reports.
    void ResultSettled(int keyword, EngineId engine, const KeywordResult& result) override;
    void ProgressChanged(const JobProgress& progress) override;
    void Said(const Text& message) override;
    void RouteChallenged(const Route& route, EngineId engine) override;
    void RunEnded(JobEnd end, bool blocked) override;

private:
    void Start(bool resumed);
    bool RowShowsKeyword(int row) const;

    Form& m_form;
    const TextArray& m_keywords;
    PageTransport& m_transport;
    std::function<RunOptions()> m_options;
    std::vector<RunListener*> m_listeners;
    std::unique_ptr<JobClock> m_clock;  // the form's wall clock; outlives the jobs
    std::unique_ptr<RunModel> m_model;
    std::unique_ptr<RankJob> m_job;
    std::unique_ptr<RankJob> m_ended;  // the job that just ended, dropped at the next start
    // While every route rests the status counts down once a second.
    QTimer m_countdown;
    JobProgress m_progress;
};

// The status pane's progress line: "搜索关键词排名中....（已完成 12/40，线路 2 工作 /
// 1 冷却 / 0 停用，预计还需 3分20秒）", or while every route rests "所有线路都在冷却，
// 03:42 继续（还剩 37 个关键词）" with the time until the run goes on counting
// down (minutes:seconds, hours first from an hour on). now: seconds since 1970 UTC.
Text ProgressText(const JobProgress& progress, std::int64_t now);
// "1小时05分", "3分20秒", "45秒".
Text DurationText(long long seconds);

}  // namespace qinghe

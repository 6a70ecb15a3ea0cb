// Running the rank runner in a test: one QCoreApplication per process, the
// event loop turned until a run ends, job settings with pauses short enough for
// a test, and a listener that keeps everything the runner tells.
//   TestApplication  - the process's QCoreApplication, made on first use
//   SpinUntil        - turns the event loop until a condition holds
//   RunToEnd         - starts a run (or a resumed one) and waits for its end
//   QuickJob         - JobSettings with pauses of a few milliseconds
//   RecordingListener- a RunListener that keeps the run's reports and each cell
//                      as it stood when its result was told
// Link qinghe_tracking.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <functional>
#include <string>
#include <vector>

#include "form/form.h"
#include "query/rank_job.h"
#include "query/run_model.h"
#include "tracking/rank_runner.h"
#include "tracking/run_listener.h"

namespace qinghe::testing {

inline QCoreApplication& TestApplication() {
    if (QCoreApplication* existing = QCoreApplication::instance())
        return *existing;
    static int argc = 1;
    static char name[] = "qinghe_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

// Turns the event loop until done() holds; false when a generous bound passed
// first (a hang, never a measure of speed).
inline bool SpinUntil(const std::function<bool()>& done, int boundMs = 60000) {
    TestApplication();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// Presses 查询排名 (or 继续查询) and waits until the run is over; false when it
// never ended.
inline bool RunToEnd(RankRunner& runner, bool resume = false) {
    TestApplication();
    resume ? runner.Resume() : runner.Run();
    return SpinUntil([&] { return !runner.IsRunning(); });
}

// Pauses of 1 to 3 ms between two requests; everything else as the program has it.
inline JobSettings QuickJob() {
    JobSettings settings;
    settings.pauseMinMs = 1;
    settings.pauseMaxMs = 3;
    settings.timeoutSeconds = 20;
    return settings;
}

class RecordingListener : public RunListener {
public:
    struct Told {
        int keyword = 0;
        EngineId engine = EngineId::Baidu;
        KeywordResult result;
        Text cellWhenTold;  // the cell of the keyword's row at the time
    };

    // form: read for each result's cell; null reads nothing.
    explicit RecordingListener(Form* form = nullptr) : m_form(form) {}

    std::vector<RunPlan> starts;
    std::vector<Told> settled;
    std::vector<std::pair<JobEnd, bool>> ends;  // how, blocked
    std::vector<Text> said;
    // Called after each result is kept (a test acting in the middle of a run).
    std::function<void(const Told&)> onSettled;

    void RunStarted(const RunModel& run) override { starts.push_back(run.Plan()); }
    void ResultSettled(const RunModel&, int keyword, EngineId engine,
                       const KeywordResult& result) override {
        Told told{keyword, engine, result, Text()};
        if (m_form) {
            told.cellWhenTold = m_form->ReadCell(keyword, ResultColumnOf(engine));
        }
        settled.push_back(told);
        if (onSettled)
            onSettled(settled.back());
    }
    void Said(const Text& message) override { said.push_back(message); }
    void RunEnded(const RunModel&, JobEnd end, bool blocked) override {
        ends.emplace_back(end, blocked);
    }

private:
    Form* m_form;
};

}  // namespace qinghe::testing

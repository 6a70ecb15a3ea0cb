// The event loop while a rank run waits for slow pages: the runner over a fake
// form asks three keywords of a loopback search server that answers each page
// after the given delay, with pauses of a few milliseconds. A timer due every
// millisecond stamps each time the loop serves it; the figure is the longest
// gap between two stamps (goal: 50 ms at most, whatever the delay).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <thread>

#include "support/fake_form.h"
#include "support/runner_fixture.h"
#include "support/search_server.h"
#include "text/charset.h"
#include "tracking/rank_runner.h"

namespace {

using namespace qinghe;

void BM_EventLoopGap_RunWithSlowPages(benchmark::State& state) {
    const auto delay = std::chrono::milliseconds(state.range(0));
    testing::SearchServer server([delay](const httplib::Request& req) {
        std::this_thread::sleep_for(delay);
        return testing::SearchEngine{}(req);
    });
    server.Start();
    double longestGapMs = 0;
    for (auto _ : state) {
        testing::FakeForm form;
        form.sites.entries = {"www.site.example"};
        form.PickSite(0);
        TextArray keywords({"k1", "k2", "k3"});
        for (int i = 0; i < keywords.Count(); ++i)
            form.AppendRow();
        HttpTransport transport;
        RunOptions options;
        options.job = testing::QuickJob();
        options.job.hosts[EngineId::Baidu] = Text(server.host());
        RankRunner runner(form, keywords, transport, [&] { return options; });

        QElapsedTimer clock;
        qint64 last = -1;
        qint64 longest = 0;
        QTimer stamp;
        stamp.setTimerType(Qt::PreciseTimer);
        QObject::connect(&stamp, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            if (last >= 0)
                longest = std::max(longest, now - last);
            last = now;
        });
        clock.start();
        stamp.start(1);
        const bool ended = testing::RunToEnd(runner);
        stamp.stop();
        longestGapMs = std::max(longestGapMs, static_cast<double>(longest) / 1e6);
        if (!ended || form.cell(2, kColumnRank) != Gbk(u8"100名以后 :("))
            state.SkipWithError("the run did not finish");
    }
    state.counters["longest_gap_ms"] = longestGapMs;
}
BENCHMARK(BM_EventLoopGap_RunWithSlowPages)
    ->Arg(200)
    ->Arg(1000)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qinghe::testing::TestApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

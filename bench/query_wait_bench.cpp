// The window while the rank query waits for slow pages: the real MainWindow on
// the offscreen platform queries two keywords against a loopback search server
// that answers each page after 3 s, with the real pauses between pages. A timer
// due every millisecond stamps each time the event loop serves it; the figure
// is the longest gap between two stamps (goal: 50 ms at most). A second run
// asks desktop and mobile pages side by side, so two transfers are open at once.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include "app/main_window.h"
#include "bench_support.h"
#include "support/search_server.h"
#include "support/test_data.h"
#include "text/charset.h"

namespace {

using qinghe::bench::ProgramDir;
using namespace qinghe;

constexpr auto kAnswerDelay = std::chrono::seconds(3);

void QueryWithSlowPages(benchmark::State& state, bool mobileToo) {
    // Mobile requests get the real mobile layout's page without results.
    const std::string noResults =
        testing::ReadTestFile(testing::TestDataPath("pages/no-results-2026-dom.html"));
    testing::SearchServer server([&](const httplib::Request& req) {
        std::this_thread::sleep_for(kAnswerDelay);
        if (req.get_header_value("User-Agent").find("Android") != std::string::npos)
            return testing::PageReply(noResults);
        return testing::SearchEngine{}(req);
    });
    server.Start();
    ProgramDir dir;
    dir.write("www.site.example", "k1##k2##");
    double longestGapMs = 0;
    for (auto _ : state) {
        WindowOptions options;
        options.searchHosts[EngineId::Baidu] = Text(server.host());
        options.searchHosts[EngineId::BaiduMobile] = Text(server.host());
        TextArray keywords;
        MainWindow window(keywords, dir.siteText(), options);
        window.OnCreated();
        window.show();
        if (window.mobileRanksAction()->isChecked() != mobileToo)
            window.mobileRanksAction()->trigger();
        auto* sites = window.findChild<QComboBox*>(QStringLiteral("组合框_网站列表"));
        sites->setCurrentIndex(0);
        emit sites->activated(0);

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
        window.findChild<QPushButton*>(QStringLiteral("按钮_查询排名"))->click();
        // The press returns at once; the run goes on from the event loop.
        while (window.runner().IsRunning() && clock.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        stamp.stop();
        longestGapMs = std::max(longestGapMs, static_cast<double>(longest) / 1e6);
        if (window.ReadCell(1, kColumnRank) != Gbk(u8"100名以后 :(") ||
            (mobileToo && window.ReadCell(1, kColumnMobileRank) != Gbk(u8"100名以后 :(")))
            state.SkipWithError("the query did not finish");
        if (mobileToo)
            window.mobileRanksAction()->trigger();  // the next start is desktop only again
    }
    state.counters["longest_gap_ms"] = longestGapMs;
}

void BM_EventLoopGap_QueryWithSlowPages(benchmark::State& state) {
    QueryWithSlowPages(state, false);
}
BENCHMARK(BM_EventLoopGap_QueryWithSlowPages)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_EventLoopGap_DesktopAndMobileWithSlowPages(benchmark::State& state) {
    QueryWithSlowPages(state, true);
}
BENCHMARK(BM_EventLoopGap_DesktopAndMobileWithSlowPages)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return qinghe::bench::RunInApplication(argc, argv);
}

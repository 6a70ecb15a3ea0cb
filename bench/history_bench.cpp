// The rank history with a year of data: recording one verdict, opening the
// history window for a site of 1 000 keywords and 365 runs, drawing 10 keywords
// over those runs, exporting the site's history as CSV, and the size of the
// file. Runs on the offscreen platform unless QT_QPA_PLATFORM says else.
#include <benchmark/benchmark.h>

#include <QChartView>
#include <QTest>
#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "app/history_window.h"
#include "bench_support.h"
#include "history/history_store.h"
#include "text/charset.h"
#include "text/files.h"

namespace {

using qinghe::bench::ProgramDir;
using namespace qinghe;

constexpr int kKeywords = 1000;
constexpr int kRuns = 365;
constexpr std::int64_t kFirstDay = 1'765'339'200;  // 2025-12-10 12:00 in Beijing
const Text kSite = "www.example.com";

Text Keyword(int i) {
    return JoinText(Gbk(u8"关键词"), NumberToText(i));
}

// A verdict as a year of daily checks gives it: one keyword in eight mostly
// outside the range, the others ranked and drifting; a check in fifty fails.
HistoryVerdict YearVerdict(int keyword, int day, std::mt19937& rng) {
    HistoryVerdict v;
    v.keyword = Keyword(keyword);
    v.time = kFirstDay + day * 86400 + keyword;
    const unsigned roll = rng() % 100;
    if (roll < 2) {
        v.outcome = HistoryOutcome::Failed;
        v.cellText = Gbk(u8"查询失败");
    } else if (keyword % 8 == 0 && roll < 90) {
        v.outcome = HistoryOutcome::NotRanked;
        v.cellText = Gbk(u8"100名以后 :(");
    } else {
        v.outcome = HistoryOutcome::Ranked;
        const int position = 1 + static_cast<int>((keyword * 7 + day / 10 + rng() % 5) % 100);
        v.positions = {{NumberToText(position), JoinText("http://www.example.com/article/",
                                                         NumberToText(keyword), ".html")}};
        v.cellText = NumberToText(position) + " ";
    }
    return v;
}

// The history file of a year: written once per process, the way the store
// writes it, one run a day (one transaction a run to keep the set-up short).
struct Year {
    ProgramDir dir;
    std::unique_ptr<HistoryStore> store;
    std::vector<Text> keywords;
    std::uintmax_t bytes = 0;  // the file after the year's runs

    Year() {
        store = std::make_unique<HistoryStore>(
            Gbk(std::string_view((dir.path() / kHistoryFileNameUtf8).string())));
        store->Open(kFirstDay);
        std::mt19937 rng(7);
        for (int k = 0; k < kKeywords; ++k)
            keywords.push_back(Keyword(k));
        for (int day = 0; day < kRuns; ++day) {
            HistoryRun run;
            run.site = kSite;
            run.startTime = kFirstDay + day * 86400;
            const RunId id = *store->BeginRun(run);
            store->database().Execute("BEGIN");
            for (int k = 0; k < kKeywords; ++k)
                store->RecordVerdict(id, YearVerdict(k, day, rng));
            store->database().Execute("COMMIT");
        }
        store->database().Execute("PRAGMA wal_checkpoint(TRUNCATE)");
        bytes = FileBytes();
    }
    std::uintmax_t FileBytes() const {
        std::error_code ec;
        std::uintmax_t bytes = std::filesystem::file_size(dir.path() / kHistoryFileNameUtf8, ec);
        const auto wal = std::filesystem::file_size(
            dir.path() / (std::string(kHistoryFileNameUtf8) + "-wal"), ec);
        return bytes + (ec ? 0 : wal);
    }
};

Year& TheYear() {
    static Year year;
    return year;
}

void BM_RecordOneVerdict(benchmark::State& state) {
    ProgramDir dir;
    HistoryStore store(Gbk(std::string_view((dir.path() / kHistoryFileNameUtf8).string())));
    store.Open(kFirstDay);
    HistoryRun run;
    run.site = kSite;
    run.startTime = kFirstDay;
    const RunId id = *store.BeginRun(run);
    std::mt19937 rng(1);
    int i = 0;
    for (auto _ : state) {
        if (!store.RecordVerdict(id, YearVerdict(i % kKeywords, i / kKeywords, rng)))
            state.SkipWithError("not recorded");
        ++i;
    }
}
BENCHMARK(BM_RecordOneVerdict)->Unit(benchmark::kMicrosecond);

// Recording into the year's file: the keyword and the previous verdict are
// looked up among 365 000 verdicts, as the window does for each cell.
void BM_RecordOneVerdictAfterAYear(benchmark::State& state) {
    Year& year = TheYear();
    HistoryRun run;
    run.site = kSite;
    run.startTime = kFirstDay + kRuns * 86400;
    const RunId id = *year.store->BeginRun(run);
    std::mt19937 rng(2);
    int i = 0;
    for (auto _ : state) {
        HistoryVerdict v = YearVerdict(i % kKeywords, kRuns, rng);
        benchmark::DoNotOptimize(year.store->PreviousVerdict(kSite, v.keyword, kBaiduEngine, id));
        if (!year.store->RecordVerdict(id, v))
            state.SkipWithError("not recorded");
        ++i;
    }
    // The extra run is taken out again, for the other benchmarks.
    year.store->database().Execute("DELETE FROM verdicts WHERE run = " + std::to_string(id) +
                                   "; DELETE FROM runs WHERE id = " + std::to_string(id));
}
BENCHMARK(BM_RecordOneVerdictAfterAYear)->Unit(benchmark::kMicrosecond);

void BM_OpenHistoryWindow1000x365(benchmark::State& state) {
    Year& year = TheYear();
    state.counters["db_MB"] = static_cast<double>(year.bytes) / 1e6;
    for (auto _ : state) {
        HistoryWindow window;
        window.ShowSite(year.store.get(), kSite, year.keywords, year.keywords[500]);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            state.SkipWithError("not shown");
        window.repaint();
        QCoreApplication::processEvents();
        state.PauseTiming();
        window.close();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenHistoryWindow1000x365)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_Chart10Keywords365Runs(benchmark::State& state) {
    Year& year = TheYear();
    HistoryWindow window;
    window.ShowSite(year.store.get(), kSite, year.keywords, Text());
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        state.SkipWithError("not shown");
    auto* view = window.findChild<QChartView*>(QStringLiteral("图表_排名走势"));
    int n = 0;
    for (auto _ : state) {
        // Another ten each time, so nothing drawn is reused.
        std::vector<Text> ten;
        for (int k = 0; k < 10; ++k)
            ten.push_back(year.keywords[(n * 10 + k) % kKeywords]);
        ++n;
        window.SelectKeywords(ten);
        view->repaint();
    }
}
BENCHMARK(BM_Chart10Keywords365Runs)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ExportCsv1000x365(benchmark::State& state) {
    Year& year = TheYear();
    const Text file = Gbk(std::string_view((year.dir.path() / "export.csv").string()));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Bytes csv = HistoryCsv(year.store->SiteHistory(kSite));
        bytes = csv.size();
        if (!WriteWholeFile(file, csv))
            state.SkipWithError("not written");
    }
    state.counters["csv_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ExportCsv1000x365)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The two steps of the export apart: reading the rows, and the CSV bytes.
void BM_ReadSiteHistory1000x365(benchmark::State& state) {
    Year& year = TheYear();
    for (auto _ : state)
        benchmark::DoNotOptimize(year.store->SiteHistory(kSite));
}
BENCHMARK(BM_ReadSiteHistory1000x365)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CsvBytes1000x365(benchmark::State& state) {
    const std::vector<HistoryVerdict> rows = TheYear().store->SiteHistory(kSite);
    for (auto _ : state)
        benchmark::DoNotOptimize(HistoryCsv(rows));
}
BENCHMARK(BM_CsvBytes1000x365)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return qinghe::bench::RunInApplication(argc, argv);
}

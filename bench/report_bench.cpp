// The client report over a year: 1 000 keywords checked daily for 365 days.
// Gathering its data from the history file, writing the PDF from that data,
// and both together as a person asking for the report waits for them. Runs on
// the offscreen platform unless QT_QPA_PLATFORM says else.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "history/history_store.h"
#include "report/report_history.h"
#include "report/report_pdf.h"
#include "text/charset.h"

namespace {

using namespace qinghe;
namespace fs = std::filesystem;

constexpr int kKeywords = 1000;
constexpr int kRuns = 365;
constexpr std::int64_t kFirstDay = 1'765'339'200;  // 2025-12-10 12:00 in Beijing
constexpr std::int64_t kLastDay = kFirstDay + (kRuns - 1) * 86400;
const Text kSite = "www.example.com";

// One keyword in eight mostly outside the range, the others ranked and
// drifting; a check in fifty fails.
HistoryVerdict YearVerdict(int keyword, int day, std::mt19937& rng) {
    HistoryVerdict v;
    v.keyword = JoinText(Gbk(u8"关键词"), NumberToText(keyword));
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

// The history file of the year, written once per process (one transaction a
// run to keep the set-up short), in a directory removed at exit.
struct Year {
    fs::path dir;
    std::unique_ptr<HistoryStore> store;

    Year() {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("qinghe-report-bench-" + std::to_string(rd()));
        fs::create_directories(dir);
        store = std::make_unique<HistoryStore>(
            Gbk(std::string_view((dir / kHistoryFileNameUtf8).string())));
        store->Open(kFirstDay);
        std::mt19937 rng(7);
        for (int day = 0; day < kRuns; ++day) {
            HistoryRun run;
            run.site = kSite;
            run.startTime = kFirstDay + day * 86400;
            const RunId id = *store->BeginRun(run);
            store->database().Execute("BEGIN");
            for (int k = 0; k < kKeywords; ++k)
                store->RecordVerdict(id, YearVerdict(k, day, rng));
            store->database().Execute("COMMIT");
            store->EndRun(id, run.startTime + 600, false);
        }
    }
    ~Year() {
        store.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    Text Pdf() const { return Gbk(std::string_view((dir / "report.pdf").string())); }
    ReportData Data() const {
        return BuildReportData(*store, kSite, kBaiduEngine, kFirstDay, kLastDay);
    }
};

Year& TheYear() {
    static Year year;
    return year;
}

void BM_ReportDataFromHistory(benchmark::State& state) {
    Year& year = TheYear();
    for (auto _ : state) {
        ReportData data = year.Data();
        benchmark::DoNotOptimize(data.keywords.size());
    }
}
BENCHMARK(BM_ReportDataFromHistory)->Unit(benchmark::kMillisecond);

void BM_ReportPdf(benchmark::State& state) {
    Year& year = TheYear();
    const ReportData data = year.Data();
    Text error;
    for (auto _ : state) {
        if (!WriteReportPdf(data, year.Pdf(), error))
            state.SkipWithError("the report was not written");
    }
    state.counters["pdf_bytes"] = static_cast<double>(fs::file_size(year.dir / "report.pdf"));
}
BENCHMARK(BM_ReportPdf)->Unit(benchmark::kMillisecond);

// What a person waits for: the history read and the PDF written.
void BM_ReportYearEndToEnd(benchmark::State& state) {
    Year& year = TheYear();
    Text error;
    for (auto _ : state) {
        if (!WriteReportPdf(year.Data(), year.Pdf(), error))
            state.SkipWithError("the report was not written");
    }
}
BENCHMARK(BM_ReportYearEndToEnd)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return RunWithGuiApplication(argc, argv, [&] {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        return 0;
    });
}

// The organic results kept with a year of daily checks (365 runs of 1 000
// keywords, the first 20 results of each page): the file's size and bytes per
// stored result, recording one keyword's verdict with its results, and the
// competitors view of the latest run with the visibility series.
//
// The pages are made to look like real ones: each keyword has a pool of about
// 30 hosts (popular hosts shared by many keywords), its 20 results stay
// mostly the same from day to day, neighbours swap places now and then, and
// a few results a day give way to a new page (a new URL).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "history/history_store.h"
#include "text/charset.h"

namespace {

using namespace qinghe;

// A throw-away directory for the year's file, removed at exit.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device rd;
        m_path = std::filesystem::temp_directory_path() /
                 ("qinghe-bench-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

constexpr int kKeywords = 1000;
constexpr int kRuns = 365;
constexpr int kResults = 20;
constexpr int kHostsInAll = 3000;
constexpr int kPoolSize = 30;
constexpr std::int64_t kFirstDay = 1'765'339'200;  // 2025-12-10 12:00 in Beijing
const Text kSite = "www.example.com";

std::string HostName(int host) {
    static const char* const kEnds[] = {".com", ".cn", ".com.cn", ".net", ".org.cn"};
    return "www.site" + std::to_string(host) + kEnds[host % 5];
}

// One keyword's page as it changes from day to day.
class KeywordPage {
public:
    KeywordPage(int keyword, std::mt19937& rng) : m_keyword(keyword) {
        // Popular hosts come up on many keywords: a skewed pick over all.
        std::uniform_real_distribution<double> unit(0, 1);
        for (int i = 0; i < kPoolSize; ++i)
            m_pool.push_back(static_cast<int>(kHostsInAll * unit(rng) * unit(rng) * unit(rng)));
        if (keyword % 3 == 0)
            m_pool[0] = -1;  // the site itself stands on a third of the keywords
        for (int i = 0; i < kResults; ++i)
            m_slots.push_back(NewResult(rng));
    }

    void NextDay(std::mt19937& rng) {
        for (int i = 0; i < kResults; ++i) {
            const unsigned roll = rng() % 1000;
            if (roll < 30)
                m_slots[i] = NewResult(rng);  // a new page takes the place
            else if (roll < 90 && i + 1 < kResults)
                std::swap(m_slots[i], m_slots[i + 1]);
        }
    }

    std::vector<SerpEntry> Results() const {
        std::vector<SerpEntry> results;
        results.reserve(kResults);
        for (int i = 0; i < kResults; ++i) {
            const Result& r = m_slots[i];
            SerpEntry& e = results.emplace_back();
            e.position = i + 1;
            if (r.host == -2) {  // an article shown under a source name, no host
                e.source = Gbk(u8"百家号");
                e.url = Text("https://baijiahao.baidu.com/s?id=" + std::to_string(r.page));
                continue;
            }
            const std::string host = r.host == -1 ? kSite.str() : HostName(r.host);
            e.host = Text(host);
            e.url = Text("https://" + host + "/article/" + std::to_string(r.page) + ".html");
            e.source = JoinText(Gbk(u8"站点"), NumberToText(r.host + 2));
        }
        return results;
    }

private:
    struct Result {
        int host;
        std::int64_t page;
    };
    Result NewResult(std::mt19937& rng) {
        const int host = rng() % 10 == 0 ? -2 : m_pool[rng() % kPoolSize];
        return {host, static_cast<std::int64_t>(m_keyword) * 100000 + m_nextPage++ * 7 +
                          static_cast<std::int64_t>(rng() % 7)};
    }

    int m_keyword;
    std::vector<int> m_pool;
    std::vector<Result> m_slots;
    int m_nextPage = 0;
};

HistoryVerdict Verdict(int keyword, int day, const KeywordPage& page) {
    HistoryVerdict v;
    v.keyword = JoinText(Gbk(u8"关键词"), NumberToText(keyword));
    v.engine = kBaiduEngine;
    v.time = kFirstDay + day * 86400 + keyword;
    v.route = Gbk(u8"直连");
    v.results = page.Results();
    v.outcome = HistoryOutcome::NotRanked;
    v.cellText = Gbk(u8"100名以后 :(");
    for (const SerpEntry& e : v.results) {
        if (e.host == kSite) {
            v.outcome = HistoryOutcome::Ranked;
            v.positions = {{NumberToText(e.position), e.url}};
            v.cellText = NumberToText(e.position) + " ";
            break;
        }
    }
    return v;
}

struct Year {
    ScratchDir dir;
    std::unique_ptr<HistoryStore> store;
    std::vector<KeywordPage> pages;
    std::mt19937 rng{11};
    std::uintmax_t bytes = 0;
    std::int64_t results = 0;

    Year() {
        store = std::make_unique<HistoryStore>(
            Gbk(std::string_view((dir.path() / kHistoryFileNameUtf8).string())));
        store->Open(kFirstDay);
        for (int k = 0; k < kKeywords; ++k)
            pages.emplace_back(k, rng);
        for (int day = 0; day < kRuns; ++day) {
            HistoryRun run;
            run.site = kSite;
            run.startTime = kFirstDay + day * 86400;
            const RunId id = *store->BeginRun(run);
            // One transaction a run keeps the set-up short; the recording
            // benchmark below commits each verdict on its own.
            store->database().Execute("BEGIN");
            for (int k = 0; k < kKeywords; ++k) {
                if (day > 0)
                    pages[k].NextDay(rng);
                store->RecordVerdict(id, Verdict(k, day, pages[k]));
                results += kResults;
            }
            store->database().Execute("COMMIT");
        }
        store->database().Execute("PRAGMA wal_checkpoint(TRUNCATE)");
        std::error_code ec;
        bytes = std::filesystem::file_size(dir.path() / kHistoryFileNameUtf8, ec);
    }
};

Year& TheYear() {
    static Year year;
    return year;
}

void BM_YearOfResultsSize(benchmark::State& state) {
    Year& year = TheYear();
    for (auto _ : state)
        benchmark::DoNotOptimize(year.bytes);
    state.counters["db_MB"] = static_cast<double>(year.bytes) / 1e6;
    state.counters["results_M"] = static_cast<double>(year.results) / 1e6;
    state.counters["bytes_per_result"] =
        static_cast<double>(year.bytes) / static_cast<double>(year.results);
    // What the results themselves take of the file (tables and indexes).
    sql::Database& db = year.store->database();
    const auto resultBytes = db.QueryInteger(
        "SELECT sum(pgsize) FROM dbstat WHERE name IN ('serps', 'hosts', 'urls', 'sources',"
        " 'origins', 'hosts_by_hash', 'urls_by_hash', 'sources_by_hash')"
        " OR name LIKE 'sqlite_autoindex_origins%'");
    if (resultBytes) {
        state.counters["result_tables_bytes_per_result"] =
            static_cast<double>(*resultBytes) / static_cast<double>(year.results);
    }
    if (const auto urls = db.QueryInteger("SELECT count(*) FROM urls"))
        state.counters["urls_k"] = static_cast<double>(*urls) / 1e3;
}
BENCHMARK(BM_YearOfResultsSize)->Iterations(1);

// One keyword's verdict with its 20 results, committed on its own as a
// check records it, into the year's file.
void BM_RecordKeywordWithResults(benchmark::State& state) {
    Year& year = TheYear();
    HistoryRun run;
    run.site = kSite;
    run.startTime = kFirstDay + kRuns * 86400;
    const RunId id = *year.store->BeginRun(run);
    int i = 0;
    for (auto _ : state) {
        const int keyword = i % kKeywords;
        state.PauseTiming();
        year.pages[keyword].NextDay(year.rng);
        const HistoryVerdict v = Verdict(keyword, kRuns, year.pages[keyword]);
        state.ResumeTiming();
        if (!year.store->RecordVerdict(id, v))
            state.SkipWithError("not recorded");
        ++i;
    }
    // The extra run is taken out again, for the other benchmarks.
    const std::string extra = std::to_string(id);
    year.store->database().Execute(
        "DELETE FROM serps WHERE verdict IN (SELECT id FROM verdicts WHERE run = " + extra +
        "); DELETE FROM verdicts WHERE run = " + extra + "; DELETE FROM runs WHERE id = " + extra);
}
BENCHMARK(BM_RecordKeywordWithResults)->Unit(benchmark::kMicrosecond);

// What the competitors window asks for: the latest run's view against the
// run before, and the visibility of the top ten hosts over every run.
void BM_CompetitorsAndVisibility(benchmark::State& state) {
    Year& year = TheYear();
    std::size_t rows = 0;
    for (auto _ : state) {
        const CompetitorsView view = year.store->Competitors(kSite, kBaiduEngine);
        const VisibilitySeries series = year.store->Visibility(kSite, kBaiduEngine, 10);
        rows = view.rows.size();
        benchmark::DoNotOptimize(series);
    }
    state.counters["hosts"] = static_cast<double>(rows);
}
BENCHMARK(BM_CompetitorsAndVisibility)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_CompetitorsOfLatestRun(benchmark::State& state) {
    Year& year = TheYear();
    for (auto _ : state)
        benchmark::DoNotOptimize(year.store->Competitors(kSite, kBaiduEngine));
}
BENCHMARK(BM_CompetitorsOfLatestRun)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

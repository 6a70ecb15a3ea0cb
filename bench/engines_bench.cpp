// Reading a result page of 360, Sogou, Shenma and Bing (the real 2026 pages of
// tests/data/engines): Read alone on a page already converted, and the whole
// per-page path from the fetched UTF-8 body (SharePage, then Read). Goal: a
// page read within 3 ms.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

#include "query/engines/bing/bing_engine.h"
#include "query/engines/shenma/shenma_engine.h"
#include "query/engines/so360/so360_engine.h"
#include "query/engines/sogou/sogou_engine.h"
#include "text/charset.h"
#include "text/regex.h"

namespace {

using namespace qinghe;

std::string Body(const char* file) {
    std::ifstream in(std::string(QINGHE_TEST_DATA_DIR) + "/engines/" + file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

const So360Engine kSo360;
const SogouEngine kSogou;
const ShenmaEngine kShenma;
const BingEngine kBing;

void BM_Read(benchmark::State& state, const SearchEngine* engine, const char* file,
             const char* site) {
    const SharedText page = SharePage(Bytes(Body(file)));
    ReadScratch scratch;
    for (auto _ : state) {
        PageReading reading = engine->Read(page, site, 0, scratch);
        benchmark::DoNotOptimize(reading);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page->size()));
}

void BM_ConvertAndRead(benchmark::State& state, const SearchEngine* engine, const char* file,
                       const char* site) {
    const std::string body = Body(file);
    ReadScratch scratch;
    for (auto _ : state) {
        PageReading reading = engine->Read(SharePage(Bytes(body)), site, 0, scratch);
        benchmark::DoNotOptimize(reading);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(body.size()));
}

BENCHMARK_CAPTURE(BM_Read, so360, &kSo360, "so360-2026-beijing-tianqi.html", "www.weather.com.cn")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, sogou, &kSogou, "sogou-2026-beijing-tianqi.html",
                  "www.beijingtianqi114.com")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, shenma, &kShenma, "shenma-2026-beijing-tianqi-mobile.html",
                  "baidu.weather.com.cn")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, bing, &kBing, "bingcn-2026-beijing-tianqi.html", "www.msn.com")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_ConvertAndRead, so360, &kSo360, "so360-2026-beijing-tianqi.html",
                  "www.weather.com.cn")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertAndRead, sogou, &kSogou, "sogou-2026-beijing-tianqi.html",
                  "www.beijingtianqi114.com")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertAndRead, shenma, &kShenma, "shenma-2026-beijing-tianqi-mobile.html",
                  "baidu.weather.com.cn")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ConvertAndRead, bing, &kBing, "bingcn-2026-beijing-tianqi.html", "www.msn.com")
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

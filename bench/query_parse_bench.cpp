// The per-page path of the rank query: a fetched body through Utf8ToAnsi and
// ParseResultPage, on synthetic pages of both layouts, on real pages since 2019 and on
// pages built to make the engine backtrack.
//
// --write-classic-page=FILE writes the synthetic classic page (UTF-8) and exits;
// bench/compare_python.py runs the same patterns over it with Python's re.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "query/engines/baidu/result_page_parser.h"
#include "query_parse_pages.h"
#include "text/charset.h"
#include "text/regex.h"

namespace {

using namespace qinghe;

constexpr std::size_t kPageBytes = 1 << 20;
constexpr std::size_t kHostileBytes = 8 << 20;

// Two versions of each page, parsed in turn: a query never parses the same page
// twice, so nothing may be reused from the iteration before. They differ in the
// letter case of one "Hello" in the middle of the results (or of one closing tag).
using PagePair = std::array<Bytes, 2>;

PagePair Versions(std::string page) {
    PagePair pair{Bytes(page), Bytes()};
    std::size_t at = page.find("ello", page.size() / 2);
    if (at == std::string::npos) {
        at = page.find("</a>", page.size() / 2);  // closing tags are read in any letter case
        at = at == std::string::npos ? at : at + 3;
    }
    if (at != std::string::npos && at > 0) {
        page[at - 1] ^= 0x20;
    }
    pair[1] = Bytes(page);
    return pair;
}

const PagePair& ClassicBodies() {
    static const PagePair bodies = Versions(pages::ClassicPage(kPageBytes, 100));
    return bodies;
}

const PagePair& ModernBodies() {
    static const PagePair bodies = Versions(pages::ModernPage(kPageBytes, 10));
    return bodies;
}

PagePair RealBodies(const char* file) {
    std::ifstream in(std::string(QINGHE_TEST_DATA_DIR) + "/pages/" + file, std::ios::binary);
    return Versions(std::string(std::istreambuf_iterator<char>(in), {}));
}

// Fails the benchmark when the page does not give what it should, so a figure
// never stands for a parse that found nothing.
void Check(benchmark::State& state, const ParsedPage& parsed, int blocks, int positions) {
    if (parsed.blockCount != blocks || parsed.positions.Count() != positions) {
        state.SkipWithError("unexpected parse result");
    }
}

// The fetched body as the rank query converts it: the page keeps the UTF-8
// the engine matches. (The query moves the body in; here each page is copied
// in, which the figure includes.)
SharedText Convert(const Bytes& body) {
    return SharePage(body);
}

// A desktop page, or a mobile page requested at offset 0.
ParsedPage Parse(const SharedText& page, const Text& site, bool mobile, RegexObject& blockMatcher,
                 RegexObject& spanMatcher) {
    return mobile ? ParseMobileResultPage(page, site, 0, blockMatcher, spanMatcher)
                  : ParseResultPage(page, site, blockMatcher, spanMatcher);
}

void ConvertAndParse(benchmark::State& state, const PagePair& bodies, const Text& site, int blocks,
                     int positions, bool mobile = false) {
    RegexObject blockMatcher;
    RegexObject spanMatcher;
    for (const Bytes& body : bodies) {
        Check(state, Parse(Convert(body), site, mobile, blockMatcher, spanMatcher), blocks,
              positions);
    }
    std::size_t turn = 0;
    for (auto _ : state) {
        const Bytes& body = bodies[turn++ % 2];
        benchmark::DoNotOptimize(Parse(Convert(body), site, mobile, blockMatcher, spanMatcher));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bodies[0].size()));
}

void ParseOnly(benchmark::State& state, const PagePair& bodies, const Text& site, int blocks,
               int positions) {
    const std::array<Text, 2> texts{Utf8ToAnsi(bodies[0]), Utf8ToAnsi(bodies[1])};
    RegexObject blockMatcher;
    RegexObject spanMatcher;
    for (const Text& page : texts) {
        Check(state, ParseResultPage(page, site, blockMatcher, spanMatcher), blocks, positions);
    }
    std::size_t turn = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ParseResultPage(texts[turn++ % 2], site, blockMatcher, spanMatcher));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(texts[0].size()));
}

void BM_ConvertAndParse_ClassicSynthetic1MB(benchmark::State& state) {
    ConvertAndParse(state, ClassicBodies(), "www.target.example.com", 100, 2);
}
BENCHMARK(BM_ConvertAndParse_ClassicSynthetic1MB)->Unit(benchmark::kMillisecond);

// Real pages of each generation since 2019, with a site that stands in each: the
// blocks the parser reads (ads and right-column cards left out) and the positions.
struct RealPage {
    const char* name;
    const char* file;
    const char* site;
    int blocks;
    int positions;
    bool mobile;
};

constexpr RealPage kRealPages[] = {
    {"Modern2019SunwukongPn10", "modern-2019-sunwukong-pn10.html", "baike.baidu.com", 10, 1, false},
    {"Modern2021Hello", "modern-2021-hello.html", "www.hello.com", 11, 1, false},
    {"Modern2022Chongtu", "modern-2022-chongtu.html", "www.sohu.com", 13, 1, false},
    {"Modern2025PythonDom", "modern-2025-python-dom.html", "python.p2hp.com", 11, 1, false},
    {"Modern2026ZooDom", "modern-2026-zoo-dom.html", "www.chinatravel.com", 11, 1, false},
    {"Mobile2026BeijingTianqi", "mobile-2026-beijing-tianqi.html", "m.nmc.cn", 10, 2, true},
};

void ConvertAndParseReal(benchmark::State& state, const RealPage& page) {
    const PagePair bodies = RealBodies(page.file);
    ConvertAndParse(state, bodies, page.site, page.blocks, page.positions, page.mobile);
}

void BM_ConvertAndParse_ModernSynthetic1MB(benchmark::State& state) {
    ConvertAndParse(state, ModernBodies(), "www.target.example.com", 10, 1);
}
BENCHMARK(BM_ConvertAndParse_ModernSynthetic1MB)->Unit(benchmark::kMillisecond);

// The parse alone.
void BM_Parse_ClassicSynthetic1MB(benchmark::State& state) {
    ParseOnly(state, ClassicBodies(), "www.target.example.com", 100, 2);
}
BENCHMARK(BM_Parse_ClassicSynthetic1MB)->Unit(benchmark::kMillisecond);

void BM_Parse_ModernSynthetic1MB(benchmark::State& state) {
    ParseOnly(state, ModernBodies(), "www.target.example.com", 10, 1);
}
BENCHMARK(BM_Parse_ModernSynthetic1MB)->Unit(benchmark::kMillisecond);

// 8 MB built to make the engine backtrack; the goal is 200 ms a page at most.
// The kinds aimed at mobile pages go through the mobile reader.
void ParseHostile(benchmark::State& state, pages::Hostile kind) {
    const auto page = std::make_shared<const Text>(pages::HostilePage(kind, kHostileBytes));
    RegexObject blockMatcher;
    RegexObject spanMatcher;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            Parse(page, "www.example.com", pages::IsMobileKind(kind), blockMatcher, spanMatcher));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page->size()));
}

const PagePair& MobileBodies() {
    static const PagePair bodies = Versions(pages::MobilePage(2 * kPageBytes, 10));
    return bodies;
}

void BM_ConvertAndParse_MobileSynthetic2MB(benchmark::State& state) {
    ConvertAndParse(state, MobileBodies(), "www.target.example.com", 10, 1, true);
}
BENCHMARK(BM_ConvertAndParse_MobileSynthetic2MB)->Unit(benchmark::kMillisecond);

// The check for a verification page that the query makes on every page.
void BM_IsVerificationPage_Modern2025PythonDom(benchmark::State& state) {
    const PagePair bodies = RealBodies("modern-2025-python-dom.html");
    const Text page = Utf8ToAnsi(bodies[0]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(IsVerificationPage(page));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(page.size()));
}
BENCHMARK(BM_IsVerificationPage_Modern2025PythonDom)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    constexpr const char* kWriteFlag = "--write-classic-page=";
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], kWriteFlag, std::strlen(kWriteFlag)) == 0) {
            std::ofstream out(argv[i] + std::strlen(kWriteFlag), std::ios::binary);
            out << pages::ClassicPage(kPageBytes, 100);
            return out ? 0 : 1;
        }
    }
    for (const RealPage& page : kRealPages) {
        benchmark::RegisterBenchmark((std::string("BM_ConvertAndParse_") + page.name).c_str(),
                                     ConvertAndParseReal, page)
            ->Unit(benchmark::kMillisecond);
    }
    for (pages::Hostile kind : pages::kHostileKinds) {
        benchmark::RegisterBenchmark(
            (std::string("BM_ParseHostile8MB_") + pages::HostileName(kind)).c_str(), ParseHostile,
            kind)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

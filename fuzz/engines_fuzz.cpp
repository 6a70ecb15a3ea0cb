// Any fetched page into the reading of every search engine, as the rank job
// hands it over (SharePage of the body as it came): no crash, and what the seam
// promises of a reading. Input: the first byte picks the engine and the offset
// the page was asked at, the first line after it is the site address, the rest
// the page body.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "query/engine.h"
#include "text/regex.h"

namespace {

// Says which promise broke before the crash the fuzzer reports.
void Check(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", promise);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    using namespace qinghe;
    const EngineId engine = AllEngines()[data[0] % kEngineCount];
    const int offset = (data[0] / kEngineCount) % 4 * 10;  // 0, 10, 20 or 30
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t newline = rest.find('\n');
    const Text site(std::string(rest.substr(0, newline)));
    const std::string_view body =
        newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);

    ReadScratch scratch;
    const SharedText page = SharePage(Bytes(body));
    const PageReading reading = EngineFor(engine).Read(page, site, offset, scratch);
    Check(reading.highestPosition >= 0, "highest position not negative");
    // Only a result page stands for a reading of results.
    if (reading.kind != PageKind::Results)
        Check(reading.positions.empty(), "positions only on a result page");
    // Organic results come in position order, each from 1.
    for (std::size_t i = 0; i < reading.organic.size(); ++i) {
        Check(reading.organic[i].position >= 1, "organic positions from 1");
        if (i > 0)
            Check(reading.organic[i - 1].position <= reading.organic[i].position,
                  "organic results in position order");
    }
    // The same page read again gives the same reading: the scratch carries no state.
    const PageReading again = EngineFor(engine).Read(page, site, offset, scratch);
    Check(again.kind == reading.kind && again.positions.size() == reading.positions.size() &&
              again.organic.size() == reading.organic.size() &&
              again.highestPosition == reading.highestPosition,
          "the same reading twice");
    return 0;
}

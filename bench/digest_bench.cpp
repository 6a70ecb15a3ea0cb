// The digest after a run of 1 000 keywords on two engines' worth of rows: the
// counts and moves, then the status text, markdown and JSON made of them.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "text/charset.h"
#include "tracking/notify/digest.h"

namespace qinghe::notify {
namespace {

RankPoint RandomPoint(std::mt19937& random) {
    const int roll = static_cast<int>(random() % 100);
    if (roll < 60)
        return RankPoint::At(1 + static_cast<int>(random() % 100));
    if (roll < 90)
        return RankPoint::Out();
    return roll < 95 ? RankPoint::Fail() : RankPoint::Unchecked();
}

DigestInput Run(int keywords) {
    std::mt19937 random(20261130);
    DigestInput in{"www.example.com", 1796000000, {"baidu"}, {}};
    in.rows.reserve(keywords);
    for (int i = 0; i < keywords; ++i) {
        in.rows.push_back({JoinText(Gbk(u8"关键词"), NumberToText(i)), "baidu", RandomPoint(random),
                           RandomPoint(random)});
    }
    return in;
}

void BM_Digest(benchmark::State& state) {
    const DigestInput in = Run(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const Digest d = MakeDigest(in);
        benchmark::DoNotOptimize(DigestText(d));
        benchmark::DoNotOptimize(DigestMarkdown(d));
        benchmark::DoNotOptimize(DigestJson(d));
    }
}
BENCHMARK(BM_Digest)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qinghe::notify

BENCHMARK_MAIN();

// Helper program of the history crash test: records verdicts into the history
// file until it is killed. After each verdict's commit it writes one byte to the
// report descriptor, so the test knows how many verdicts were committed.
//
// Usage: history_crash_child <history file> <report descriptor> <generation>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "history/history_store.h"
#include "text/charset.h"

int main(int argc, char** argv) {
    using namespace qinghe;
    if (argc != 4)
        return 2;
    const int report = std::atoi(argv[2]);
    const std::string generation = argv[3];
    HistoryStore store(Gbk(std::string_view(argv[1])));
    const std::int64_t start = 1'796'875'200 + std::atoll(argv[3]) * 60;
    if (!store.Open(start))
        return 4;
    std::optional<RunId> run;
    // Bounded, so that a helper whose test went away ends by itself.
    for (int i = 0; i < 100000; ++i) {
        if (i % 16 == 0) {
            HistoryRun next;
            next.site = Gbk(u8"站点二.example.com");
            next.startTime = start + i;
            next.range = 100;
            if (!(run = store.BeginRun(next)))
                return 5;
        }
        HistoryVerdict verdict;
        verdict.keyword = JoinText("g", Text(generation), "-", NumberToText(i), Gbk(u8"关键词"));
        verdict.engine = i % 2 == 0 ? kBaiduEngine : kBaiduMobileEngine;
        verdict.outcome = HistoryOutcome::Ranked;
        verdict.positions = {{NumberToText(1 + i % 100), "http://www.example.com/page"}};
        verdict.cellText = NumberToText(1 + i % 100) + " ";
        verdict.time = start + i;
        // Results too: their names and packed rows are written in the same commit.
        for (int r = 1; r <= 5; ++r) {
            const Text host = JoinText("www.host", NumberToText((i + r) % 7), ".com");
            verdict.results.push_back(
                {r, host, JoinText("https://", host, "/", NumberToText(i)), Gbk(u8"来源")});
        }
        if (!store.RecordVerdict(*run, verdict))
            return 6;
        if (::write(report, "+", 1) != 1)
            return 3;
    }
    return 0;
}

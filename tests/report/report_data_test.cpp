// The report's figures from hand-made cells, and from a history file seeded
// through the store as a rank check would fill it.
#include <gtest/gtest.h>

#include "history/history_test_support.h"
#include "report/report_data.h"
#include "report/report_history.h"
#include "report/report_test_support.h"

namespace qinghe {
namespace {

using testing::kDay1;
using testing::kDaySeconds;
using testing::Keyword;

constexpr ReportCell kNR{ReportCellKind::NotRanked, 0};
constexpr ReportCell kFail{ReportCellKind::Failed, 0};
constexpr ReportCell kSkip{ReportCellKind::NotChecked, 0};
ReportCell At(int p) {
    return ReportCell::At(p);
}

std::vector<ReportRun> Runs(int count) {
    std::vector<ReportRun> runs;
    for (int i = 0; i < count; ++i)
        runs.push_back({kDay1 + i * kDaySeconds, 100});
    return runs;
}

struct KeywordCase {
    const char* name;
    std::vector<ReportCell> cells;
    std::optional<int> firstRun, lastRun, best, bestRun;
    ReportChange change;
    int places;
};

TEST(ReportKeyword, FirstLatestBestAndChange) {
    const KeywordCase cases[] = {
        {"rose", {At(12), At(8), At(5)}, 0, 2, 5, 2, ReportChange::Rose, 7},
        {"fell", {At(3), At(9)}, 0, 1, 3, 0, ReportChange::Fell, -6},
        {"failed and unchecked runs passed over",
         {kFail, At(7), kFail, At(4), kSkip},
         1,
         3,
         4,
         3,
         ReportChange::Rose,
         3},
        {"entered the range", {kNR, kNR, At(20)}, 0, 2, 20, 2, ReportChange::Entered, 0},
        {"dropped out of the range", {At(5), kNR}, 0, 1, 5, 0, ReportChange::DroppedOut, 0},
        {"back where it started", {At(6), At(2), At(6)}, 0, 2, 2, 1, ReportChange::Unchanged, 0},
        {"best dated by the first run to reach it",
         {At(4), At(4), At(9)},
         0,
         2,
         4,
         0,
         ReportChange::Fell,
         -5},
        {"never answered",
         {kFail, kSkip},
         std::nullopt,
         std::nullopt,
         std::nullopt,
         std::nullopt,
         ReportChange::None,
         0},
        {"one verdict only", {kFail, At(3)}, 1, 1, 3, 1, ReportChange::None, 0},
        {"outside the range throughout",
         {kNR, kNR},
         0,
         1,
         std::nullopt,
         std::nullopt,
         ReportChange::None,
         0},
    };
    for (const KeywordCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReportData data;
        data.runs = Runs(static_cast<int>(c.cells.size()));
        data.keywords.push_back(Keyword("k", c.cells));
        CompleteReportData(data);
        const ReportKeyword& k = data.keywords[0];
        EXPECT_EQ(k.firstRun, c.firstRun);
        EXPECT_EQ(k.lastRun, c.lastRun);
        EXPECT_EQ(k.best, c.best);
        EXPECT_EQ(k.bestTime,
                  c.bestRun ? std::optional(data.runs[*c.bestRun].startTime) : std::nullopt);
        EXPECT_EQ(k.change, c.change);
        EXPECT_EQ(k.places, c.places);
    }
}

TEST(ReportSummary, CountsEachKeywordsFirstAndLatestVerdict) {
    ReportData data;
    data.runs = Runs(3);
    data.keywords = {
        Keyword("a", {At(2), At(1), At(1)}),     // top 3 throughout
        Keyword("b", {At(15), At(8), kFail}),    // latest answer is run 2: 8
        Keyword("c", {kNR, At(40), At(45)}),     // entered
        Keyword("d", {At(60), kNR, kNR}),        // dropped out
        Keyword("e", {kFail, kFail, kFail}),     // no answer: counted nowhere
        Keyword("f", {At(30), At(30), At(30)}),  // unchanged
    };
    CompleteReportData(data);

    EXPECT_EQ(data.atStart.keywords, 5);
    EXPECT_EQ(data.atStart.ranked, 4);  // a b d f
    EXPECT_EQ(data.atStart.top3, 1);
    EXPECT_EQ(data.atStart.top10, 1);
    EXPECT_EQ(data.atStart.top50, 3);
    ASSERT_TRUE(data.atStart.averagePosition);
    EXPECT_DOUBLE_EQ(*data.atStart.averagePosition, (2 + 15 + 60 + 30) / 4.0);

    EXPECT_EQ(data.now.keywords, 5);
    EXPECT_EQ(data.now.ranked, 4);  // a b c f
    EXPECT_EQ(data.now.top3, 1);
    EXPECT_EQ(data.now.top10, 2);
    EXPECT_EQ(data.now.top50, 4);
    ASSERT_TRUE(data.now.averagePosition);
    EXPECT_DOUBLE_EQ(*data.now.averagePosition, (1 + 8 + 45 + 30) / 4.0);

    EXPECT_EQ(data.movement.rose, 2);  // a b
    EXPECT_EQ(data.movement.fell, 0);
    EXPECT_EQ(data.movement.unchanged, 1);
    EXPECT_EQ(data.movement.entered, 1);
    EXPECT_EQ(data.movement.droppedOut, 1);

    // Completing twice gives the same figures, not doubled ones.
    CompleteReportData(data);
    EXPECT_EQ(data.now.ranked, 4);
    EXPECT_EQ(data.movement.rose, 2);
}

TEST(ReportSummary, NoRankedKeywordHasNoAverage) {
    ReportData data;
    data.runs = Runs(2);
    data.keywords = {Keyword("a", {kNR, kNR})};
    CompleteReportData(data);
    EXPECT_EQ(data.now.keywords, 1);
    EXPECT_EQ(data.now.ranked, 0);
    EXPECT_FALSE(data.now.averagePosition);
}

TEST(ReportChart, BestLatestPositionsFirstTiesInOrder) {
    ReportData data;
    data.runs = Runs(2);
    data.keywords = {
        Keyword("dropped", {At(1), kNR}),    Keyword("nine", {At(3), At(9)}),
        Keyword("two", {At(5), At(2)}),      Keyword("failed last", {At(4), kFail}),
        Keyword("nine too", {At(9), At(9)}), Keyword("never", {kFail, kFail}),
    };
    CompleteReportData(data);
    // "failed last" keeps its latest answer, 4.
    EXPECT_EQ(ChartKeywords(data, 10), (std::vector<int>{2, 3, 1, 4}));
    EXPECT_EQ(ChartKeywords(data, 2), (std::vector<int>{2, 3}));
}

// ---- from a history file ------------------------------------------------------------

class ReportFromHistory : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_store.Open(kDay1)); }

    void Record(std::int64_t day, const std::vector<HistoryVerdict>& verdicts) {
        const std::optional<RunId> run = m_store.BeginRun(testing::RunAt(m_site, Day(day)));
        ASSERT_TRUE(run);
        for (HistoryVerdict v : verdicts)
            ASSERT_TRUE(m_store.RecordVerdict(*run, v));
        ASSERT_TRUE(m_store.EndRun(*run, Day(day) + 60, false));
    }
    static std::int64_t Day(std::int64_t d) { return kDay1 + d * kDaySeconds; }

    testing::HistoryFile m_file;
    HistoryStore m_store{m_file.PathText()};
    Text m_site = "www.example.com";
    Text m_seo = Gbk(u8"网站优化");
    Text m_rank = Gbk(u8"排名查询");
    Text m_old = Gbk(u8"旧关键词");
};

TEST_F(ReportFromHistory, RunsOfThePeriodAndKindOnly) {
    using testing::Ranked;
    using testing::Unranked;
    const std::string mobile = kBaiduMobileEngine;
    Record(-3, {Ranked(m_old, 2, Day(-3))});  // before the period
    Record(0,
           {Ranked(m_seo, {{"12", "http://www.example.com/a"}}, Day(0)),
            Unranked(m_rank, HistoryOutcome::NotRanked, Day(0)), Ranked(m_seo, 1, Day(0), mobile)});
    Record(1, {Ranked(m_seo, {{"9", "http://www.example.com/b"}, {"4", "http://www.example.com/c"}},
                      Day(1)),
               Ranked(m_rank, 30, Day(1))});
    Record(2, {Unranked(m_seo, HistoryOutcome::Failed, Day(2)), Ranked(m_rank, 25, Day(2))});
    Record(3, {Ranked(m_seo, 1, Day(3), mobile)});  // mobile only: no desktop column
    Record(9, {Ranked(m_seo, 50, Day(9))});         // after the period

    const ReportData data =
        BuildReportData(m_store, m_site, kBaiduEngine, Day(0), Day(5));
    EXPECT_EQ(data.site, m_site);
    EXPECT_EQ(data.engineLabel, Gbk(u8"百度"));
    ASSERT_EQ(data.runs.size(), 3u);
    EXPECT_EQ(data.runs.front().startTime, Day(0));
    EXPECT_EQ(data.runs.back().startTime, Day(2));

    ASSERT_EQ(data.keywords.size(), 2u);  // the old keyword had nothing in the period
    const ReportKeyword& seo = data.keywords[0];
    EXPECT_EQ(seo.keyword, m_seo);
    EXPECT_EQ(seo.cells, (std::vector<ReportCell>{At(12), At(4), kFail}));
    EXPECT_EQ(seo.change, ReportChange::Rose);
    EXPECT_EQ(seo.places, 8);
    EXPECT_EQ(seo.best, 4);
    EXPECT_EQ(seo.bestTime, Day(1));
    // The page at the best position of the latest ranked run, not the failed one.
    EXPECT_EQ(seo.landingUrl, Text("http://www.example.com/c"));

    const ReportKeyword& rank = data.keywords[1];
    EXPECT_EQ(rank.keyword, m_rank);
    EXPECT_EQ(rank.cells, (std::vector<ReportCell>{kNR, At(30), At(25)}));
    EXPECT_EQ(rank.change, ReportChange::Entered);
    EXPECT_TRUE(rank.landingUrl.empty());

    EXPECT_EQ(data.now.ranked, 2);
    EXPECT_EQ(data.atStart.ranked, 1);
}

TEST_F(ReportFromHistory, NothingInThePeriodGivesNoRuns) {
    Record(0, {testing::Ranked(m_seo, 3, Day(0))});
    const ReportData data =
        BuildReportData(m_store, m_site, kBaiduEngine, Day(1), Day(5));
    EXPECT_TRUE(data.runs.empty());
    EXPECT_TRUE(data.keywords.empty());
    EXPECT_TRUE(BuildReportData(m_store, "other.example", kBaiduEngine, Day(0), Day(5)).runs.empty());
}

}  // namespace
}  // namespace qinghe

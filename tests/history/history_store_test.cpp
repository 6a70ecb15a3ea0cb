// The history store on temporary files: what is recorded comes back, the
// previous verdict passes over failed and unchecked runs, best positions,
// top-N counts, the keyword × run table, CSV and JSON bytes.
#include <gtest/gtest.h>

#include <string>

#include "history/history_store.h"
#include "history/history_test_support.h"

namespace qinghe {
namespace {

using testing::HistoryFile;
using testing::kDay1;
using testing::kDaySeconds;
using testing::Ranked;
using testing::RunAt;
using testing::Unranked;

class HistoryStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_store.Open(kDay1)); }

    // Begins a run on day `day` (from 0) and records the verdicts in it.
    RunId RunOn(int day, const std::vector<HistoryVerdict>& verdicts, int range = 100,
                const Text& site = "www.example.com") {
        const std::optional<RunId> run = m_store.BeginRun(RunAt(site, Day(day), range));
        EXPECT_TRUE(run.has_value());
        for (const HistoryVerdict& v : verdicts)
            EXPECT_TRUE(m_store.RecordVerdict(*run, v));
        EXPECT_TRUE(m_store.EndRun(*run, Day(day) + 60, false));
        return *run;
    }
    static std::int64_t Day(int day) { return kDay1 + day * kDaySeconds; }

    const Text m_site = "www.example.com";
    const Text m_seo = Gbk(u8"关键词排名");
    const Text m_tool = Gbk(u8"seo工具");
    HistoryFile m_file;
    HistoryStore m_store{m_file.PathText()};
};

TEST_F(HistoryStoreTest, RecordedVerdictsComeBackAfterReopeningInTheirOrder) {
    HistoryVerdict withUrls = Ranked(
        m_seo, {{"7", "http://www.example.com/a"}, {"23", Gbk(u8"http://www.example.com/新闻")}},
        Day(0) + 5);
    RunOn(0, {withUrls, Unranked(m_tool, HistoryOutcome::NotRanked, Day(0) + 9, 300)}, 300);
    RunOn(1, {Ranked(m_seo, 9, Day(1) + 5, kBaiduMobileEngine)});
    m_store.Close();

    HistoryStore reopened(m_file.PathText());
    ASSERT_TRUE(reopened.Open(Day(2)));
    EXPECT_EQ(reopened.database().QueryInteger("PRAGMA user_version"), kHistorySchemaVersion);
    EXPECT_EQ(reopened.database().QueryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(reopened.Sites(), std::vector<Text>{m_site});

    const std::vector<HistoryVerdict> rows = reopened.SiteHistory(m_site);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].keyword, m_seo);
    EXPECT_EQ(rows[0].cellText, "7 23 ");
    EXPECT_EQ(rows[0].best, 7);
    ASSERT_EQ(rows[0].positions.size(), 2u);
    EXPECT_EQ(rows[0].positions[1].position, "23");
    EXPECT_EQ(rows[0].positions[1].landingUrl, Gbk(u8"http://www.example.com/新闻"));
    EXPECT_EQ(rows[0].time, Day(0) + 5);
    EXPECT_EQ(rows[0].run.range, 300);
    EXPECT_EQ(rows[1].keyword, m_tool);
    EXPECT_EQ(rows[1].outcome, HistoryOutcome::NotRanked);
    EXPECT_EQ(rows[1].cellText, Gbk(u8"300名以后 :("));
    EXPECT_FALSE(rows[1].best.has_value());
    EXPECT_EQ(rows[2].engine, kBaiduMobileEngine);
    EXPECT_EQ(rows[2].run.startTime, Day(1));

    // The texts inside the file are UTF-8.
    EXPECT_EQ(reopened.database().QueryText("SELECT keyword FROM keywords ORDER BY id"),
              testing::Utf8(m_seo));
    // Since a date: only runs started from then on.
    EXPECT_EQ(reopened.SiteHistory(m_site, Day(1)).size(), 1u);
    EXPECT_TRUE(reopened.SiteHistory("other.example.com").empty());
}

TEST_F(HistoryStoreTest, PreviousVerdictPassesOverFailedAndUncheckedRuns) {
    const Text other = "other.example.com";
    RunOn(0, {Ranked(m_seo, 12, Day(0))});
    RunOn(1, {Unranked(m_seo, HistoryOutcome::NotRanked, Day(1))});
    RunOn(2, {Unranked(m_seo, HistoryOutcome::Failed, Day(2)),
              Ranked(m_seo, 3, Day(2), kBaiduMobileEngine)});
    RunOn(3, {Ranked(m_seo, 1, Day(3))}, 100, other);
    const RunId fourth = RunOn(4, {Unranked(m_seo, HistoryOutcome::NotChecked, Day(4))});
    const RunId fifth = RunOn(5, {Ranked(m_seo, 7, Day(5))});

    auto previous = m_store.PreviousVerdict(m_site, m_seo, kBaiduEngine, fifth);
    ASSERT_TRUE(previous.has_value());
    EXPECT_EQ(previous->outcome, HistoryOutcome::NotRanked);
    EXPECT_EQ(previous->time, Day(1));

    // Before the unchecked run: still day 1; before day 1's run: day 0.
    EXPECT_EQ(m_store.PreviousVerdict(m_site, m_seo, kBaiduEngine, fourth)->time, Day(1));
    const RunId second = m_store.PreviousVerdict(m_site, m_seo, kBaiduEngine, fourth)->run.id;
    previous = m_store.PreviousVerdict(m_site, m_seo, kBaiduEngine, second);
    ASSERT_TRUE(previous.has_value());
    EXPECT_EQ(previous->best, 12);
    EXPECT_EQ(previous->run.startTime, Day(0));

    // No run given: the latest; engines and sites are kept apart.
    EXPECT_EQ(m_store.PreviousVerdict(m_site, m_seo, kBaiduEngine)->best, 7);
    EXPECT_EQ(m_store.PreviousVerdict(m_site, m_seo, kBaiduMobileEngine, fifth)->best, 3);
    EXPECT_EQ(m_store.PreviousVerdict(other, m_seo, kBaiduEngine)->best, 1);
    EXPECT_FALSE(m_store.PreviousVerdict(m_site, m_tool, kBaiduEngine).has_value());
    EXPECT_FALSE(m_store.PreviousVerdict("none.example.com", m_seo, kBaiduEngine).has_value());
}

TEST_F(HistoryStoreTest, PreviousVerdictFollowsStartTimesNotRecordingOrder) {
    // A run recorded later may have started earlier (another process's run).
    const RunId late = RunOn(3, {Ranked(m_seo, 4, Day(3))});
    RunOn(1, {Ranked(m_seo, 9, Day(1))});
    EXPECT_EQ(m_store.PreviousVerdict(m_site, m_seo, kBaiduEngine, late)->best, 9);
    EXPECT_EQ(m_store.PreviousVerdict(m_site, m_seo, kBaiduEngine)->best, 4);
}

TEST_F(HistoryStoreTest, BestPositionEverIsTheFirstTimeItWasReached) {
    RunOn(0, {Ranked(m_seo, {{"15", ""}, {"4", ""}}, Day(0))});
    RunOn(1, {Ranked(m_seo, 4, Day(1)), Ranked(m_seo, 2, Day(1), kBaiduMobileEngine)});
    RunOn(2, {Ranked(m_seo, 6, Day(2)), Unranked(m_tool, HistoryOutcome::NotRanked, Day(2))});

    const auto best = m_store.BestPositionEver(m_site, m_seo, kBaiduEngine);
    ASSERT_TRUE(best.has_value());
    EXPECT_EQ(best->position, 4);
    EXPECT_EQ(best->time, Day(0));
    EXPECT_EQ(m_store.BestPositionEver(m_site, m_seo, kBaiduMobileEngine)->position, 2);
    EXPECT_FALSE(m_store.BestPositionEver(m_site, m_tool, kBaiduEngine).has_value());

    // The table's best-ever column agrees.
    const HistoryTable table = m_store.Table(m_site, kBaiduEngine);
    ASSERT_EQ(table.keywords.size(), 2u);
    EXPECT_EQ(table.bestEver[0]->position, 4);
    EXPECT_EQ(table.bestEver[0]->time, Day(0));
    EXPECT_FALSE(table.bestEver[1].has_value());
}

TEST_F(HistoryStoreTest, CountsPerRunOfTopPositionsAndFailures) {
    std::vector<HistoryVerdict> day0;
    for (int position : {1, 3, 4, 10, 11, 50, 51, 100, 150})
        day0.push_back(Ranked(NumberToText(position), position, Day(0)));
    day0.push_back(Unranked("gone", HistoryOutcome::NotRanked, Day(0), 200));
    day0.push_back(Unranked("failed", HistoryOutcome::Failed, Day(0), 200));
    day0.push_back(Unranked("late", HistoryOutcome::NotChecked, Day(0), 200));
    RunOn(0, day0, 200);
    RunOn(1, {Ranked(m_seo, 2, Day(1)), Ranked(m_tool, 2, Day(1), kBaiduMobileEngine)});

    const std::vector<RunCounts> counts = m_store.CountsPerRun(m_site, kBaiduEngine);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].run.startTime, Day(1));  // newest first
    EXPECT_EQ(counts[0].top3, 1);
    EXPECT_EQ(counts[0].verdicts, 1);
    const RunCounts& c = counts[1];
    EXPECT_EQ(c.top3, 2);
    EXPECT_EQ(c.top10, 4);
    EXPECT_EQ(c.top50, 6);
    EXPECT_EQ(c.top100, 8);
    EXPECT_EQ(c.failed, 1);
    EXPECT_EQ(c.verdicts, 12);
    EXPECT_EQ(m_store.CountsPerRun(m_site, kBaiduMobileEngine).size(), 1u);
}

TEST_F(HistoryStoreTest, TableHasAColumnPerRunOfTheEngineNewestFirst) {
    RunOn(0, {Ranked(m_seo, 12, Day(0)), Unranked(m_tool, HistoryOutcome::Failed, Day(0))});
    RunOn(1, {Ranked(m_seo, 9, Day(1), kBaiduMobileEngine)});  // no desktop column
    RunOn(2, {Unranked(m_seo, HistoryOutcome::NotRanked, Day(2)),
              Unranked(m_tool, HistoryOutcome::NotChecked, Day(2))});
    RunOn(3, {Ranked(m_tool, {{"30", ""}, {"5", ""}}, Day(3))});

    const HistoryTable table = m_store.Table(m_site, kBaiduEngine);
    ASSERT_EQ(table.keywords, (std::vector<Text>{m_seo, m_tool}));
    ASSERT_EQ(table.runs.size(), 3u);
    EXPECT_EQ(table.runs[0].startTime, Day(3));
    EXPECT_EQ(table.runs[2].startTime, Day(0));
    EXPECT_EQ(table.cells[0],
              (std::vector<int>{HistoryTable::kNone, HistoryTable::kNotRanked, 12}));
    EXPECT_EQ(table.cells[1],
              (std::vector<int>{5, HistoryTable::kNotChecked, HistoryTable::kFailed}));

    const HistoryTable mobile = m_store.Table(m_site, kBaiduMobileEngine);
    ASSERT_EQ(mobile.runs.size(), 1u);
    EXPECT_EQ(mobile.cells[0], std::vector<int>{9});
    EXPECT_TRUE(m_store.Table("none.example.com", kBaiduEngine).keywords.empty());
}

// Each cell's note says the route, the reason of a failure and 找到即停; the
// same note is kept once however many cells carry it.
TEST_F(HistoryStoreTest, TableCellsCarryTheirRouteReasonAndFirstOnlyMark) {
    HistoryVerdict direct = Ranked(m_seo, 3, Day(0));
    direct.route = Gbk(u8"直连");
    direct.firstOnly = true;
    HistoryVerdict failed = Unranked(m_tool, HistoryOutcome::Failed, Day(0));
    failed.route = "proxy.example.com:8080";
    failed.error = "HTTP 503";
    RunOn(0, {direct, failed});
    HistoryVerdict again = Ranked(m_seo, 4, Day(1));
    again.route = Gbk(u8"直连");
    again.firstOnly = true;
    RunOn(1, {again, Ranked(m_tool, 8, Day(1))});

    const HistoryTable table = m_store.Table(m_site, kBaiduEngine);
    ASSERT_EQ(table.runs.size(), 2u);  // newest first
    EXPECT_EQ(table.Note(0, 0), Gbk(u8"线路：直连；找到即停"));
    EXPECT_EQ(table.Note(0, 1), Gbk(u8"线路：直连；找到即停"));
    EXPECT_EQ(table.notes[0][0], table.notes[0][1]);
    EXPECT_EQ(table.Note(1, 1), Gbk(u8"线路：proxy.example.com:8080；原因：HTTP 503"));
    EXPECT_EQ(table.Note(1, 0), Text());
}

TEST_F(HistoryStoreTest, RecordingInsideACallersTransactionIsPartOfIt) {
    const RunId run = *m_store.BeginRun(RunAt(m_site, Day(0)));
    sql::Database& db = m_store.database();
    ASSERT_TRUE(db.Execute("BEGIN"));
    EXPECT_TRUE(m_store.RecordVerdict(run, Ranked(m_seo, 3, Day(0))));
    EXPECT_TRUE(m_store.RecordVerdict(run, Ranked(m_tool, 4, Day(0))));
    ASSERT_TRUE(db.Execute("ROLLBACK"));
    EXPECT_TRUE(m_store.SiteHistory(m_site).empty());

    ASSERT_TRUE(db.Execute("BEGIN"));
    EXPECT_TRUE(m_store.RecordVerdict(run, Ranked(m_seo, 3, Day(0))));
    EXPECT_FALSE(m_store.RecordVerdict(run + 100, Ranked(m_tool, 4, Day(0))));  // no such run
    ASSERT_TRUE(db.Execute("COMMIT"));
    ASSERT_EQ(m_store.SiteHistory(m_site).size(), 1u);
    EXPECT_EQ(m_store.SiteHistory(m_site)[0].keyword, m_seo);
}

TEST(HistoryPresenting, CompareVerdictsByBestPositionAndRange) {
    const Text k = "k";
    auto ranked = [&](int p) { return std::optional<HistoryVerdict>(Ranked(k, p, 0)); };
    auto previousRanked = [&](int p) {
        HistoryVerdict v = Ranked(k, p, 0);
        v.best = p;  // as the store gives it back
        return std::optional<HistoryVerdict>(v);
    };
    const auto notRanked = std::optional<HistoryVerdict>(Unranked(k, HistoryOutcome::NotRanked, 0));
    const auto failed = Unranked(k, HistoryOutcome::Failed, 0);
    const struct {
        const char* name;
        std::optional<HistoryVerdict> previous;
        HistoryVerdict current;
        RankChange expected;
    } cases[] = {
        {"rose", previousRanked(12), *ranked(7), RankChange::Better},
        {"fell", previousRanked(7), *ranked(12), RankChange::Worse},
        {"same best position", previousRanked(7), *ranked(7), RankChange::Unchanged},
        {"entered the range", notRanked, *ranked(80), RankChange::Entered},
        {"dropped out", previousRanked(3), *notRanked, RankChange::DroppedOut},
        {"still outside", notRanked, *notRanked, RankChange::Unchanged},
        {"no earlier verdict", std::nullopt, *ranked(1), RankChange::NoComparison},
        {"failed now", previousRanked(3), failed, RankChange::NoComparison},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CompareVerdicts(c.previous, c.current), c.expected) << c.name;
}

TEST(HistoryPresenting, LocalDatesParseAndPrintInTheLocalZone) {
    // The tests run with TZ=Asia/Shanghai (UTC+8, no summer time).
    EXPECT_EQ(LocalDateText(kDay1), "2026-12-10");
    EXPECT_EQ(LocalTimeText(kDay1), "2026-12-10 12:00:00");
    EXPECT_EQ(LocalIsoTime(kDay1), "2026-12-10T12:00:00+08:00");
    EXPECT_EQ(ParseLocalDate("2026-12-10"), kDay1 - 12 * 3600);
    for (const char* bad : {"2026-2-10", "2026-02-30", "2026-13-01", "20261210", "", "2026-12-1x"})
        EXPECT_FALSE(ParseLocalDate(bad).has_value()) << bad;
}

TEST(HistoryPresenting, ShortTextsOfEachOutcome) {
    HistoryVerdict v = Ranked("k", {{"30", ""}, {"5", ""}}, 0);
    EXPECT_EQ(ShortVerdictText(v), "5");
    v = Unranked("k", HistoryOutcome::NotRanked, 0, 300);
    v.run.range = 300;
    EXPECT_EQ(ShortVerdictText(v), Gbk(u8"300名以后"));
    EXPECT_EQ(ShortVerdictText(Unranked("k", HistoryOutcome::Failed, 0)), Gbk(u8"失败"));
}

TEST_F(HistoryStoreTest, CsvIsUtf8WithAByteOrderMarkAndQuotesWhatNeedsIt) {
    HistoryVerdict ranked = Ranked(
        m_seo, {{"7", "http://www.example.com/a"}, {"23", "http://b.example.com/"}}, Day(0) + 5);
    ranked.route = Gbk(u8"直连");
    RunOn(0, {ranked, Unranked(Gbk(u8"逗号,和\"引号\""), HistoryOutcome::NotRanked, Day(0) + 9)});
    HistoryVerdict failed =
        Unranked(m_seo, HistoryOutcome::Failed, Day(1) + 1, 100, kBaiduMobileEngine);
    failed.error = "HTTP 503";
    failed.route = "proxy.example.com:8080";
    RunOn(1, {failed, Ranked(m_seo, 1, Day(1) + 2, "bing")});

    const Bytes csv = HistoryCsv(m_store.SiteHistory(m_site));
    const std::string expected =
        "\xEF\xBB\xBF"
        "网站,时间,关键词,搜索引擎,排名,最好排名,落地页,结果,失败原因,线路\r\n"
        "www.example.com,2026-12-10 12:00:05,关键词排名,百度,\"7 23 \",7,"
        "http://www.example.com/a http://b.example.com/,有排名,,直连\r\n"
        "www.example.com,2026-12-10 12:00:09,\"逗号,和\"\"引号\"\"\",百度,100名以后 :(,,,"
        "范围外,,\r\n"
        "www.example.com,2026-12-11 12:00:01,关键词排名,百度移动,查询失败,,,查询失败,"
        "HTTP 503,proxy.example.com:8080\r\n"
        "www.example.com,2026-12-11 12:00:02,关键词排名,必应,\"1 \",1,,有排名,,\r\n";
    EXPECT_EQ(std::string(csv.view()), expected);
}

TEST_F(HistoryStoreTest, JsonLinesHoldOneObjectPerVerdict) {
    HistoryVerdict ranked = Ranked(m_seo, {{"7", "http://www.example.com/a"}}, Day(0) + 5, "360");
    ranked.route = Gbk(u8"直连");
    HistoryVerdict failed = Unranked(m_tool, HistoryOutcome::Failed, Day(0) + 6);
    failed.error = Gbk(u8"页面无法识别 \"x\"");
    RunOn(0, {ranked, failed});
    const Bytes json = HistoryJsonLines(m_store.SiteHistory(m_site));
    EXPECT_EQ(std::string(json.view()),
              "{\"site\":\"www.example.com\",\"keyword\":\"关键词排名\",\"engine\":\"360\","
              "\"outcome\":\"ranked\",\"cell\":\"7 \",\"best\":7,\"positions\":[{\"position\":"
              "\"7\",\"url\":\"http://www.example.com/a\"}],\"time\":\"2026-12-10T12:00:05+08:00\","
              "\"range\":100,\"error\":\"\",\"route\":\"直连\"}\n"
              "{\"site\":\"www.example.com\",\"keyword\":\"seo工具\",\"engine\":\"baidu\","
              "\"outcome\":\"failed\",\"cell\":\"查询失败\",\"best\":null,\"positions\":[],"
              "\"time\":\"2026-12-10T12:00:06+08:00\",\"range\":100,"
              "\"error\":\"页面无法识别 \\\"x\\\"\",\"route\":\"\"}\n");
}

}  // namespace
}  // namespace qinghe

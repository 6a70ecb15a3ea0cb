// The organic results kept with each verdict: they come back as recorded
// with hosts and URLs stored once, and give the competitors of a run against
// the run before, the visibility series, and their CSV and JSON bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "history/history_test_support.h"
#include "history/serp_pack.h"

namespace qinghe {
namespace {

using testing::HistoryFile;
using testing::kDay1;
using testing::kDaySeconds;
using testing::Ranked;
using testing::RunAt;
using testing::Unranked;

std::int64_t Day(int day) {
    return kDay1 + day * kDaySeconds;
}

// A result whose URL is made from the host: http://<host>/<path>.
SerpEntry At(int position, const Text& host, const Text& path = "p", const Text& source = "") {
    return {position, host, host.empty() ? Text() : JoinText("http://", host, "/", path), source};
}

class CompetitorsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_store.Open(kDay1)); }

    RunId RunOn(int day, const std::vector<HistoryVerdict>& verdicts) {
        const std::optional<RunId> run = m_store.BeginRun(RunAt(m_site, Day(day)));
        EXPECT_TRUE(run.has_value());
        for (const HistoryVerdict& v : verdicts)
            EXPECT_TRUE(m_store.RecordVerdict(*run, v));
        return *run;
    }
    static HistoryVerdict Page(const Text& keyword, std::vector<SerpEntry> results,
                               const std::string& engine = kBaiduEngine) {
        HistoryVerdict v = Unranked(keyword, HistoryOutcome::NotRanked, 0, 100, engine);
        v.results = std::move(results);
        return v;
    }
    std::int64_t Count(const char* table) {
        return *m_store.database().QueryInteger(std::string("SELECT count(*) FROM ") + table);
    }

    const Text m_site = "www.example.com";
    const Text m_baijiahao = Gbk(u8"百家号");
    HistoryFile m_file;
    HistoryStore m_store{m_file.PathText()};
};

TEST_F(CompetitorsTest, ResultsComeBackAsRecordedWithHostsAndUrlsKeptOnce) {
    HistoryVerdict first = Ranked("seo", 2, Day(0));
    first.firstOnly = true;
    first.results = {At(1, "a.com", Gbk(u8"新闻/1"), Gbk(u8"甲网")), At(2, m_site),
                     At(3, "", "", m_baijiahao), At(4, "a.com", "2")};
    const RunId day0 = RunOn(0, {first});
    HistoryVerdict second = Page("tool", {At(1, m_site), At(2, "a.com", Gbk(u8"新闻/1"))});
    RunOn(0, {second});
    const RunId day1 = RunOn(1, {Unranked("seo", HistoryOutcome::Failed, Day(1))});

    // The latest page that kept results, not the failed check after it.
    const std::optional<SerpPage> page = m_store.Serp(m_site, "seo", kBaiduEngine);
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->results, first.results);
    EXPECT_EQ(page->run.id, day0);
    EXPECT_TRUE(page->firstOnly);
    EXPECT_EQ(page->outcome, HistoryOutcome::Ranked);
    EXPECT_EQ(m_store.Serp(m_site, "tool", kBaiduEngine)->results, second.results);
    // A given run: that run's verdict, even one without results.
    EXPECT_TRUE(m_store.Serp(m_site, "seo", kBaiduEngine, day1)->results.empty());
    EXPECT_FALSE(m_store.Serp(m_site, "seo", kBaiduMobileEngine).has_value());
    EXPECT_FALSE(m_store.Serp(m_site, "none", kBaiduEngine).has_value());

    // Names shared between results and verdicts are stored once.
    EXPECT_EQ(Count("hosts"), 2);    // a.com, www.example.com
    EXPECT_EQ(Count("urls"), 3);     // a.com/新闻/1, a.com/2, www.example.com/p
    EXPECT_EQ(Count("sources"), 2);  // 甲网, 百家号
}

TEST_F(CompetitorsTest, RecordingAKeyAgainReplacesItsVerdictAndResults) {
    const RunId run = RunOn(0, {Page("seo", {At(1, "a.com"), At(2, "b.com")})});
    HistoryVerdict again = Ranked("seo", 1, Day(0) + 30);
    again.results = {At(1, m_site)};
    ASSERT_TRUE(m_store.RecordVerdict(run, again));
    // Another engine is another key.
    ASSERT_TRUE(m_store.RecordVerdict(run, Page("seo", {At(1, "m.a.com")}, "shenma")));

    EXPECT_EQ(m_store.Serp(m_site, "seo", kBaiduEngine)->results, again.results);
    EXPECT_EQ(m_store.SiteHistory(m_site).size(), 2u);
    EXPECT_EQ(Count("serps"), 2);
    EXPECT_EQ(m_store.Table(m_site, kBaiduEngine).cells[0], std::vector<int>{1});
}

TEST_F(CompetitorsTest, EnginesOutsideTheKnownListAreKeptByTheirKey) {
    const RunId run = RunOn(0, {Page("seo", {At(1, "a.com")}, "yandex")});
    EXPECT_EQ(m_store.SiteHistory(m_site)[0].engine, "yandex");
    EXPECT_EQ(m_store.Serp(m_site, "seo", "yandex", run)->results.size(), 1u);
    EXPECT_TRUE(m_store.Table(m_site, kBaiduEngine).runs.empty());

    const struct {
        const char* key;
        const char8_t* label;
    } labels[] = {{"baidu", u8"百度"},   {"baidu-mobile", u8"百度移动"}, {"360", u8"360"},
                  {"sogou", u8"搜狗"},   {"shenma", u8"神马"},           {"bing", u8"必应"},
                  {"yandex", u8"yandex"}};
    for (const auto& c : labels)
        EXPECT_EQ(EngineLabel(c.key), Gbk(c.label)) << c.key;
}

// Two runs of three keywords; the positions below give the figures the
// competitor tests expect (k3 failed in the first run: two pages read, three
// in the second).
class TwoRunsTest : public CompetitorsTest {
protected:
    void SetUp() override {
        CompetitorsTest::SetUp();
        m_first = RunOn(0, {
                               Page("k1", {At(1, "a.com"), At(2, m_site), At(3, "b.com"),
                                           At(4, "a.com", "other")}),
                               Page("k2", {At(1, "b.com"), At(2, "a.com"),
                                           At(3, "", "", m_baijiahao), At(4, "d.com")}),
                               Unranked("k3", HistoryOutcome::Failed, Day(0)),
                           });
        m_second =
            RunOn(1, {
                         Page("k1", {At(1, m_site), At(2, "a.com"), At(4, "c.com")}),
                         Page("k2", {At(1, "a.com"), At(2, "", "", m_baijiahao), At(11, m_site)}),
                         Page("k3", {At(1, "a.com"), At(3, "b.com")}),
                         Page("k1", {At(1, "z.com")}, kBaiduMobileEngine),
                     });
    }
    RunId m_first = 0;
    RunId m_second = 0;
};

TEST_F(TwoRunsTest, CompetitorsOfTheLatestRunShowTheChangeSinceThePreviousOne) {
    const CompetitorsView view = m_store.Competitors(m_site, kBaiduEngine);
    ASSERT_TRUE(view.run && view.previous);
    EXPECT_EQ(view.run->id, m_second);
    EXPECT_EQ(view.previous->id, m_first);

    const std::string expected =
        "\xEF\xBB\xBF"
        "网站,本站,关键词数,前三,前十,最好排名,平均排名,可见度,"
        "上次关键词数,上次前三,上次前十,上次最好排名,上次平均排名,上次可见度\r\n"
        "a.com,,3,3,3,1,1.3,23.67,2,2,2,1,1.5,21.50\r\n"
        "www.example.com,是,2,1,1,1,6.0,9.67,1,1,1,2,2.0,7.50\r\n"
        "百家号,,1,1,1,2,2.0,5.00,1,1,1,3,3.0,5.50\r\n"
        "b.com,,1,1,1,3,3.0,3.67,2,2,2,1,2.0,19.50\r\n"
        "c.com,,1,0,1,4,4.0,2.67,,,,,,\r\n"
        "d.com,,,,,,,,1,0,1,4,4.0,4.00\r\n";
    EXPECT_EQ(std::string(CompetitorsCsv(view).view()), expected);
    ASSERT_EQ(view.rows.size(), 6u);
    EXPECT_TRUE(view.rows[2].bySource);
    EXPECT_DOUBLE_EQ(view.rows[0].current->visibility, (15.0 + 28 + 28) / 3);
}

TEST_F(TwoRunsTest, RunsAreChosenByEngineAndByTheCaller) {
    const struct {
        const char* name;
        std::string engine;
        std::optional<RunId> run;
        std::optional<RunId> previous;
        std::optional<RunId> expectedRun;
        std::optional<RunId> expectedPrevious;
        std::size_t rows;
    } cases[] = {
        {"the first run has none before it", kBaiduEngine, 1, std::nullopt, 1, std::nullopt, 5},
        {"a previous run named by the caller", kBaiduEngine, 2, 2, 2, 2, 5},
        {"mobile: its one run", kBaiduMobileEngine, std::nullopt, std::nullopt, 2, std::nullopt, 1},
        {"an engine never recorded", "bing", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         0},
        {"a run of no verdicts of the engine", kBaiduMobileEngine, 1, std::nullopt, std::nullopt,
         std::nullopt, 0},
    };
    ASSERT_EQ(m_first, 1);
    for (const auto& c : cases) {
        const CompetitorsView view = m_store.Competitors(m_site, c.engine, c.run, c.previous);
        EXPECT_EQ(view.run ? std::optional(view.run->id) : std::nullopt, c.expectedRun) << c.name;
        EXPECT_EQ(view.previous ? std::optional(view.previous->id) : std::nullopt,
                  c.expectedPrevious)
            << c.name;
        EXPECT_EQ(view.rows.size(), c.rows) << c.name;
    }
}

TEST_F(TwoRunsTest, VisibilitySeriesHoldsTheTopHostsAndTheSiteItself) {
    // One host asked for: a.com leads; the site is drawn whatever its place.
    const VisibilitySeries series = m_store.Visibility(m_site, kBaiduEngine, 1);
    ASSERT_EQ(series.runs.size(), 2u);
    EXPECT_EQ(series.hosts, (std::vector<Text>{"a.com", m_site}));
    EXPECT_EQ(series.own, (std::vector<bool>{false, true}));
    ASSERT_EQ(series.visibility.size(), 2u);
    EXPECT_DOUBLE_EQ(series.visibility[0][0], (28.0 + 15) / 2);
    EXPECT_DOUBLE_EQ(series.visibility[0][1], (15.0 + 28 + 28) / 3);
    EXPECT_DOUBLE_EQ(series.visibility[1][0], 15.0 / 2);
    EXPECT_DOUBLE_EQ(series.visibility[1][1], (28.0 + 1) / 3);

    // Sources are drawn too, and agree with the competitors' figures.
    const VisibilitySeries all = m_store.Visibility(m_site, kBaiduEngine, 10);
    EXPECT_EQ(all.hosts, (std::vector<Text>{"a.com", m_site, m_baijiahao, "b.com", "c.com"}));
    EXPECT_DOUBLE_EQ(all.visibility[2][0], 11.0 / 2);
    EXPECT_DOUBLE_EQ(all.visibility[4][0], 0);
    EXPECT_TRUE(m_store.Visibility(m_site, "bing").runs.empty());
}

TEST_F(CompetitorsTest, TheSitesOwnRowsAreHostsHoldingItsAddressInAnyCase) {
    // The site was saved with a scheme, a path and capitals.
    const Text site = "http://Example.COM/shop";
    const std::optional<RunId> run = m_store.BeginRun(RunAt(site, Day(0)));
    ASSERT_TRUE(run.has_value());
    ASSERT_TRUE(m_store.RecordVerdict(
        *run, Page("seo", {At(1, "www.example.com"), At(2, "M.EXAMPLE.COM"), At(3, "example.org"),
                           At(4, "", "", "example.com")})));
    const struct {
        const char* host;
        bool own;
    } cases[] = {
        {"www.example.com", true},
        {"M.EXAMPLE.COM", true},
        {"example.org", false},
        {"example.com", false},  // a source name, not a host
    };
    const CompetitorsView view = m_store.Competitors(site, kBaiduEngine);
    ASSERT_EQ(view.rows.size(), std::size(cases));
    for (const auto& c : cases) {
        const auto row = std::find_if(view.rows.begin(), view.rows.end(),
                                      [&c](const CompetitorRow& r) { return r.host == c.host; });
        ASSERT_NE(row, view.rows.end()) << c.host;
        EXPECT_EQ(row->own, c.own) << c.host;
    }
}

TEST(CompetitorsPresenting, JsonLinesGiveNullWhereARunHasNoFigures) {
    CompetitorsView view;
    CompetitorRow own;
    own.host = "www.example.com";
    own.own = true;
    own.current = CompetitorFigures{2, 1, 2, 1, 5.5, 14.25};
    CompetitorRow source;
    source.host = Gbk(u8"百家号 \"官方\"");
    source.bySource = true;
    source.previous = CompetitorFigures{1, 0, 0, 12, 12, 1};
    view.rows = {own, source};
    EXPECT_EQ(std::string(CompetitorsJsonLines(view).view()),
              "{\"host\":\"www.example.com\",\"by_source\":false,\"own\":true,\"keywords\":2,"
              "\"top3\":1,\"top10\":2,\"best\":1,\"average\":5.5,\"visibility\":14.25,"
              "\"previous_keywords\":null,\"previous_top3\":null,\"previous_top10\":null,"
              "\"previous_best\":null,\"previous_average\":null,\"previous_visibility\":null}\n"
              "{\"host\":\"百家号 \\\"官方\\\"\",\"by_source\":true,\"own\":false,"
              "\"keywords\":null,\"top3\":null,\"top10\":null,\"best\":null,\"average\":null,"
              "\"visibility\":null,\"previous_keywords\":1,\"previous_top3\":0,"
              "\"previous_top10\":0,\"previous_best\":12,\"previous_average\":12.0,"
              "\"previous_visibility\":1.00}\n");
}

TEST(CompetitorsPresenting, ClickShareFollowsTheCurve) {
    const struct {
        int position;
        double share;
    } cases[] = {{0, 0}, {1, 28}, {2, 15}, {3, 11}, {10, 2.5}, {11, 1}, {20, 1}, {21, 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(ClickShare(c.position), c.share) << c.position;
}

TEST(SerpPacking, PositionsAndIdsComeBackAndADamagedTailIsDropped) {
    // Positions that count up by one are left out of the bytes; jumps are kept.
    const std::vector<serp_pack::PackedEntry> entries = {
        {1, 3, 200000}, {2, 1, 0}, {11, 70000, 5}, {12, 2, 1}, {3, 4, 4}};
    const std::string packed = serp_pack::Pack(entries);
    const struct {
        const char* name;
        std::string bytes;
        std::size_t results;
    } cases[] = {
        {"whole", packed, 5},
        {"cut inside the last result", packed.substr(0, packed.size() - 1), 4},
        {"a varint that never ends", std::string(12, '\xff'), 0},
        {"empty", "", 0},
    };
    for (const auto& c : cases) {
        std::vector<serp_pack::PackedEntry> read;
        serp_pack::Unpack(c.bytes, [&read](const serp_pack::PackedEntry& e) { read.push_back(e); });
        ASSERT_EQ(read.size(), c.results) << c.name;
        for (std::size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i].position, entries[i].position) << c.name << " " << i;
            EXPECT_EQ(read[i].origin, entries[i].origin) << c.name << " " << i;
            EXPECT_EQ(read[i].url, entries[i].url) << c.name << " " << i;
        }
    }
}

}  // namespace
}  // namespace qinghe

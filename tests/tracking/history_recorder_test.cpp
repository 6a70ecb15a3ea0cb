// The history recorder as the runner's listener on a fake form, told of runs
// the way the runner tells them: two days of runs show the second day's change
// as a mark and a tooltip; failures are recorded with their reason and shown in
// the tooltip; each engine compares with its own previous verdict; faults of
// the history file are said once and never touch the cells.
#include "tracking/history_recorder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "history/history_store.h"
#include "history/sqlite.h"
#include "support/fake_form.h"
#include "support/test_data.h"
#include "text/charset.h"
#include "tracking/rank_runner.h"

namespace qinghe {
namespace {

// The dates these tests expect are Beijing's, for every test of this program
// (set before Qt first looks at the zone).
const bool kBeijingTime = [] {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    return true;
}();

using testing::FakeForm;

constexpr std::int64_t kDay1 = 1'796'875'200;  // 2026-12-10 12:00 in Beijing
constexpr std::int64_t kDay = 24 * 60 * 60;
constexpr EngineId kBaidu = EngineId::Baidu;
constexpr EngineId kMobile = EngineId::BaiduMobile;
const int kMobileColumn = ResultColumnOf(EngineId::BaiduMobile);

// One result the runner settles: the keyword's row, the engine and what came of it.
struct Settled {
    int keyword;
    EngineId engine;
    KeywordResult result;
};

KeywordResult Ranked(std::vector<int> positions, const Text& url = {}) {
    KeywordResult result;
    result.outcome = Outcome::Ranked;
    for (int p : positions)
        result.positions.push_back({NumberToText(p), url, Text()});
    result.route = Gbk(u8"直连");
    return result;
}
KeywordResult NotRanked() {
    KeywordResult result;
    result.outcome = Outcome::NotRanked;
    return result;
}
KeywordResult Failed(const Text& reason, Outcome outcome = Outcome::Failed) {
    KeywordResult result;
    result.outcome = outcome;
    result.error = reason;
    return result;
}
KeywordResult NotChecked() {
    KeywordResult result;
    result.outcome = Outcome::NotChecked;
    return result;
}

class HistoryRecorderTest : public ::testing::Test {
protected:
    HistoryRecorderTest() {
        m_form.sites.entries = {m_site};
        m_form.PickSite(0);
        for (const Text& keyword : {m_seo, m_tool, m_third})
            m_form.rows[m_form.AppendRow()][kColumnKeyword] = keyword;
    }

    // A recorder whose marks land in m_marks and whose faults are said in the
    // status pane, as the window has it.
    std::unique_ptr<HistoryRecorder> MakeRecorder(Text file = {}, HistoryEnvironment env = {}) {
        ChangeMarks marks{[this](int row, int column, RankChange change) {
                              m_marks[{row, column}] = change;
                          },
                          [this](int column) {
                              for (auto it = m_marks.begin(); it != m_marks.end();)
                                  it = it->first.second == column ? m_marks.erase(it)
                                                                  : std::next(it);
                          }};
        return std::make_unique<HistoryRecorder>(
            m_form, file.empty() ? HistoryFile() : file,
            [this](HistoryFault fault) {
                ++m_told[fault];
                m_form.WriteStatus(HistoryFaultStatus(fault));
            },
            std::move(marks), std::move(env));
    }
    Text HistoryFile() const {
        return Gbk(std::string_view((m_dir.path() / kHistoryFileNameUtf8).string()));
    }

    // One run as the runner tells it, on day `day` from the first: each cell is
    // written before the recorder hears of its result.
    RunModel RunOn(HistoryRecorder& recorder, int day, const std::vector<Settled>& results,
                   int range = 100, bool resumed = false) {
        m_form.wallClock = kDay1 + day * kDay;
        RunPlan asked;
        asked.site = m_site;
        asked.keywords = {m_seo, m_tool, m_third};
        asked.range = range;
        asked.engines = {kBaidu, kMobile};
        asked.startTime = m_form.wallClock;
        asked.resumed = resumed;
        RunModel run(asked);
        recorder.RunStarted(run);
        for (Settled s : results) {
            s.result.time = m_form.wallClock + 1;
            run.SetResult(s.keyword, s.engine, s.result);
            m_form.WriteCell(s.keyword, ResultColumnOf(s.engine), CellText(s.result, range));
            recorder.ResultSettled(run, s.keyword, s.engine, run.Result(s.keyword, s.engine));
        }
        recorder.RunEnded(run, JobEnd::Finished, false);
        return run;
    }
    RankChange Mark(int row, int column = kColumnRank) const {
        const auto it = m_marks.find({row, column});
        return it == m_marks.end() ? RankChange::NoComparison : it->second;
    }

    const Text m_site = "www.example.com";
    const Text m_seo = Gbk(u8"关键词排名");
    const Text m_tool = Gbk(u8"seo工具");
    const Text m_third = "third";
    testing::TempDir m_dir;
    FakeForm m_form;
    std::map<std::pair<int, int>, RankChange> m_marks;
    std::map<HistoryFault, int> m_told;
};

TEST_F(HistoryRecorderTest, TheSecondDayShowsTheChangeAndItsTooltip) {
    auto recorder = MakeRecorder();
    RunOn(*recorder, 0, {{0, kBaidu, Ranked({12})}, {1, kBaidu, NotRanked()}});
    // The first day has nothing to compare with: the tooltip lists the positions.
    EXPECT_EQ(Mark(0), RankChange::NoComparison);
    EXPECT_EQ(m_form.toolTip(0, kColumnRank), "12");
    EXPECT_EQ(m_form.toolTip(1, kColumnRank), Text());

    RunOn(*recorder, 1,
          {{0, kBaidu, Ranked({7}, "http://www.example.com/a")}, {1, kBaidu, Ranked({80})}});
    EXPECT_EQ(Mark(0), RankChange::Better);
    EXPECT_EQ(Mark(1), RankChange::Entered);
    EXPECT_EQ(m_form.toolTip(0, kColumnRank),
              Gbk(u8"上次 2026-12-10 12 → 7，上升 5\n7  http://www.example.com/a"));
    EXPECT_EQ(m_form.toolTip(1, kColumnRank),
              Gbk(u8"上次 2026-12-10 100名以后 → 80，进入前100\n80"));
    // The cells are the runner's own.
    EXPECT_EQ(m_form.cell(0, kColumnRank), "7 ");
    EXPECT_EQ(recorder->ChangeOf(0, kBaidu), Gbk(u8"上次 2026-12-10 12 → 7，上升 5"));

    RunOn(*recorder, 2, {{0, kBaidu, Ranked({9})}, {1, kBaidu, NotRanked()}});
    EXPECT_EQ(Mark(0), RankChange::Worse);
    EXPECT_EQ(Mark(1), RankChange::DroppedOut);
    EXPECT_EQ(m_form.toolTip(0, kColumnRank), Gbk(u8"上次 2026-12-11 7 → 9，下降 2\n9"));
    EXPECT_EQ(m_form.toolTip(1, kColumnRank), Gbk(u8"上次 2026-12-11 80 → 100名以后，跌出前100"));

    // The three days are in the history.
    HistoryStore* store = recorder->Store();
    ASSERT_NE(store, nullptr);
    const HistoryTable table = store->Table(m_site, kBaiduEngine);
    ASSERT_EQ(table.runs.size(), 3u);
    EXPECT_EQ(table.cells[0], (std::vector<int>{9, 7, 12}));
    EXPECT_TRUE(m_form.statusLog.empty());
}

// A failure is compared with nothing, keeps the previous verdict for the next
// run to compare with, and shows its reason in the tooltip.
TEST_F(HistoryRecorderTest, AFailureShowsItsReasonAndIsPassedOverInTheComparison) {
    auto recorder = MakeRecorder();
    RunOn(*recorder, 0, {{0, kBaidu, Ranked({12})}});
    struct Case {
        const char* name;
        KeywordResult result;
        Text tip;
    };
    int day = 1;
    for (const Case& c : {
             Case{"Failed", Failed("HTTP 503"), Gbk(u8"上次 2026-12-10 12\nHTTP 503")},
             Case{"Blocked", Failed(Gbk(u8"百度要求安全验证"), Outcome::Blocked),
                  Gbk(u8"上次 2026-12-10 12\n百度要求安全验证")},
             Case{"NotChecked", NotChecked(), Gbk(u8"上次 2026-12-10 12")},
         }) {
        SCOPED_TRACE(c.name);
        RunOn(*recorder, day++, {{0, kBaidu, c.result}});
        EXPECT_EQ(Mark(0), RankChange::NoComparison);
        EXPECT_EQ(m_form.toolTip(0, kColumnRank), c.tip);
    }
    RunOn(*recorder, day, {{0, kBaidu, Ranked({12})}});
    EXPECT_EQ(Mark(0), RankChange::Unchanged);
    EXPECT_EQ(m_form.toolTip(0, kColumnRank), Gbk(u8"上次 2026-12-10 12 → 12，不变\n12"));
}

TEST_F(HistoryRecorderTest, EachEngineComparesWithItsOwnPreviousVerdict) {
    auto recorder = MakeRecorder();
    RunOn(*recorder, 0, {{0, kBaidu, Ranked({12})}, {0, kMobile, Ranked({3})}});
    RunOn(*recorder, 1, {{0, kBaidu, Ranked({12})}, {0, kMobile, Ranked({2})}});
    EXPECT_EQ(Mark(0), RankChange::Unchanged);
    EXPECT_EQ(Mark(0, kMobileColumn), RankChange::Better);
    EXPECT_EQ(m_form.toolTip(0, kMobileColumn), Gbk(u8"上次 2026-12-10 3 → 2，上升 1\n2"));

    // A new run drops the marks of the last one on the columns it asks; a
    // resumed run keeps them.
    RunOn(*recorder, 2, {}, 100, true);
    EXPECT_EQ(m_marks.size(), 2u);
    RunOn(*recorder, 2, {});
    EXPECT_TRUE(m_marks.empty());
}

// What the history keeps of a result: the engine's key, the reason of a
// failure, the route and the first N organic results of its pages.
TEST_F(HistoryRecorderTest, RecordsTheEngineTheReasonTheRouteAndTheFirstResults) {
    auto recorder = MakeRecorder();
    recorder->keptResults = 2;
    KeywordResult ranked = Ranked({2}, "http://www.example.com/");
    ranked.route = "proxy.example:8080";
    for (int p = 1; p <= 5; ++p)
        ranked.organic.push_back({p, JoinText("host", NumberToText(p)), Text(), Text()});
    RunOn(*recorder, 0, {{0, kMobile, ranked}, {1, kBaidu, Failed("HTTP 429")}});

    const std::vector<HistoryVerdict> rows = recorder->Store()->SiteHistory(m_site);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].keyword, m_seo);
    EXPECT_EQ(rows[0].engine, "baidu-mobile");
    EXPECT_EQ(rows[0].outcome, HistoryOutcome::Ranked);
    EXPECT_EQ(rows[0].route, Text("proxy.example:8080"));
    EXPECT_EQ(rows[0].best, 2);
    EXPECT_EQ(rows[1].engine, "baidu");
    EXPECT_EQ(rows[1].outcome, HistoryOutcome::Failed);
    EXPECT_EQ(rows[1].error, Text("HTTP 429"));
    EXPECT_EQ(rows[1].cellText, Gbk(u8"查询失败"));

    const std::optional<SerpPage> serp = recorder->Store()->Serp(m_site, m_seo, "baidu-mobile");
    ASSERT_TRUE(serp.has_value());
    ASSERT_EQ(serp->results.size(), 2u);
    EXPECT_EQ(serp->results[1].host, Text("host2"));
}

// The list may have been rebuilt since the run began (another site picked, a
// keyword deleted): a row that no longer shows the result's keyword keeps its
// tooltip and colour, while the history still gets the result.
TEST_F(HistoryRecorderTest, ARowShowingAnotherKeywordByNowIsLeftAlone) {
    struct Case {
        const char* name;
        Text site;
        Text firstRowKeyword;
    };
    for (const Case& c : {Case{"OtherSitePicked", "www.other.com", m_seo},
                          Case{"KeywordDeleted", m_site, m_tool}}) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        auto recorder =
            MakeRecorder(Gbk(std::string_view((dir.path() / kHistoryFileNameUtf8).string())));
        RunPlan asked;
        asked.site = m_site;
        asked.keywords = {m_seo, m_tool};
        asked.startTime = kDay1;
        RunModel run(asked);
        recorder->RunStarted(run);
        m_form.sites.entries = {c.site};
        m_form.PickSite(0);
        m_form.rows[0][kColumnKeyword] = c.firstRowKeyword;
        m_form.toolTips[{0, kColumnRank}] = "theirs";
        m_marks.clear();
        run.SetResult(0, kBaidu, Ranked({4}));
        recorder->ResultSettled(run, 0, kBaidu, run.Result(0, kBaidu));
        recorder->RunEnded(run, JobEnd::Finished, false);

        EXPECT_EQ(m_form.toolTip(0, kColumnRank), Text("theirs"));
        EXPECT_TRUE(m_marks.empty());
        EXPECT_EQ(recorder->Store()->SiteHistory(m_site).size(), 1u);
        m_form.sites.entries = {m_site};
        m_form.PickSite(0);
        m_form.rows[0][kColumnKeyword] = m_seo;
    }
}

TEST_F(HistoryRecorderTest, TellsWhatWasRecordedAsItIsRecorded) {
    auto recorder = MakeRecorder();
    std::vector<std::pair<Text, std::string>> recorded;
    recorder->onRecorded = [&](const HistoryRun& run, const HistoryVerdict& verdict) {
        EXPECT_EQ(run.site, m_site);
        recorded.emplace_back(verdict.keyword, verdict.engine);
    };
    RunOn(*recorder, 0, {{0, kBaidu, Ranked({1})}, {1, kMobile, NotRanked()}});
    EXPECT_EQ(recorded, (std::vector<std::pair<Text, std::string>>{{m_seo, "baidu"},
                                                                   {m_tool, "baidu-mobile"}}));
}

TEST_F(HistoryRecorderTest, ADamagedFileIsSaidOnceAndTheRunGoesOnInANewOne) {
    std::ofstream(m_dir.path() / kHistoryFileNameUtf8) << "not a database";
    auto recorder = MakeRecorder();
    m_form.wallClock = kDay1;
    RunPlan asked;
    asked.site = m_site;
    asked.keywords = {m_seo, m_tool};
    asked.startTime = kDay1;
    RunModel run(asked);
    recorder->RunStarted(run);
    // Said with the first result: the runner's start message would hide it.
    EXPECT_TRUE(m_form.statusLog.empty());
    run.SetResult(0, kBaidu, Ranked({4}));
    recorder->ResultSettled(run, 0, kBaidu, run.Result(0, kBaidu));
    ASSERT_EQ(m_form.statusLog.size(), 1u);
    EXPECT_EQ(m_form.status(), Gbk(u8"排名历史文件已损坏，已另存并新建"));
    run.SetResult(1, kBaidu, Ranked({5}));
    recorder->ResultSettled(run, 1, kBaidu, run.Result(1, kBaidu));
    recorder->RunEnded(run, JobEnd::Finished, false);
    EXPECT_EQ(m_form.statusLog.size(), 1u);
    EXPECT_EQ(recorder->Store()->SiteHistory(m_site).size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(m_dir.path() / "排名历史-损坏-2026-12-10.db"));
}

TEST_F(HistoryRecorderTest, AnUnusableFileIsSaidOnceAndTheCellsStayAsTheyAre) {
    const struct {
        const char* name;
        std::function<Text(const std::filesystem::path& dir)> file;
    } cases[] = {
        {"missing directory",
         [](const std::filesystem::path& dir) {
             return Gbk(std::string_view((dir / "gone" / "h.db").string()));
         }},
        {"a directory in its place",
         [](const std::filesystem::path& dir) {
             std::filesystem::create_directory(dir / "dir.db");
             return Gbk(std::string_view((dir / "dir.db").string()));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_form.statusLog.clear();
        m_told.clear();
        auto recorder = MakeRecorder(c.file(m_dir.path()));
        RunOn(*recorder, 0, {{0, kBaidu, Ranked({4})}});
        RunOn(*recorder, 1, {{0, kBaidu, Ranked({2})}, {1, kBaidu, Failed("HTTP 503")}});
        EXPECT_EQ(m_form.statusLog, std::vector<Text>{Gbk(u8"排名历史无法保存")});
        EXPECT_EQ(m_told[HistoryFault::Unavailable], 1);
        EXPECT_EQ(m_form.cell(0, kColumnRank), "2 ");
        EXPECT_EQ(Mark(0), RankChange::NoComparison);
        // The reason of a failure is shown all the same.
        EXPECT_EQ(m_form.toolTip(1, kColumnRank), Text("HTTP 503"));
        EXPECT_EQ(recorder->Store(), nullptr);
    }
}

TEST_F(HistoryRecorderTest, WithoutAFileNothingIsRecordedAndNothingSaid) {
    HistoryRecorder recorder(m_form, Text(), [this](HistoryFault fault) { ++m_told[fault]; });
    RunOn(recorder, 0, {{0, kBaidu, Ranked({4})}});
    EXPECT_TRUE(m_told.empty());
    EXPECT_EQ(recorder.Store(), nullptr);
    EXPECT_EQ(m_form.toolTip(0, kColumnRank), Text("4"));
}

TEST_F(HistoryRecorderTest, ALockedFileSkipsTheRestOfTheRunAndTheNextRunRecordsAgain) {
    HistoryEnvironment quick;
    quick.busyTimeoutMs = 0;
    auto recorder = MakeRecorder({}, quick);
    RunOn(*recorder, 0, {{0, kBaidu, Ranked({12})}});

    sql::Database other;
    ASSERT_TRUE(other.Open((m_dir.path() / kHistoryFileNameUtf8).string(), false));
    ASSERT_TRUE(other.Execute("BEGIN EXCLUSIVE"));
    RunOn(*recorder, 1, {{0, kBaidu, Ranked({7})}, {1, kBaidu, Ranked({5})}});
    EXPECT_EQ(m_form.statusLog, std::vector<Text>{Gbk(u8"排名历史无法保存")});
    // The previous verdict is still read for the tooltip.
    EXPECT_EQ(m_form.toolTip(0, kColumnRank), Gbk(u8"上次 2026-12-10 12 → 7，上升 5\n7"));
    ASSERT_TRUE(other.Execute("COMMIT"));

    RunOn(*recorder, 2, {{0, kBaidu, Ranked({6})}});
    EXPECT_EQ(m_form.statusLog.size(), 1u);
    const auto rows = recorder->Store()->SiteHistory(m_site);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].best, 6);
}

// ---- the change in words and in short ---------------------------------------------

HistoryVerdict Verdict(HistoryOutcome outcome, std::optional<int> best, int range = 100) {
    HistoryVerdict verdict;
    verdict.outcome = outcome;
    if (best)
        verdict.positions.push_back({NumberToText(*best), Text()});
    verdict.best = best;
    verdict.time = kDay1;
    verdict.run.range = range;
    return verdict;
}

TEST(ChangeArrow, SaysTheChangeInShort) {
    const HistoryVerdict twelve = Verdict(HistoryOutcome::Ranked, 12);
    const HistoryVerdict seven = Verdict(HistoryOutcome::Ranked, 7);
    const HistoryVerdict beyond = Verdict(HistoryOutcome::NotRanked, std::nullopt);
    const HistoryVerdict failed = Verdict(HistoryOutcome::Failed, std::nullopt);
    const struct {
        const char* name;
        std::optional<HistoryVerdict> previous;
        HistoryVerdict current;
        Text arrow;
    } cases[] = {
        {"Better", twelve, seven, Gbk(u8"12 → 7 ↑5")},
        {"Worse", seven, twelve, Gbk(u8"7 → 12 ↓5")},
        {"Entered", beyond, seven, Gbk(u8"100名以后 → 7")},
        {"DroppedOut", seven, beyond, Gbk(u8"7 → 100名以后")},
        {"Unchanged", seven, seven, Gbk(u8"7 → 7")},
        {"NoPrevious", std::nullopt, seven, Text()},
        {"FailedNow", seven, failed, Text()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeArrow(c.previous, c.current), c.arrow) << c.name;
}

TEST(ToHistoryVerdict, KeepsNoMoreResultsThanAsked) {
    RunPlan asked;
    asked.site = "www.example.com";
    asked.keywords = {"k"};
    asked.range = 200;
    RunModel run(asked);
    KeywordResult result = Ranked({3});
    for (int p = 1; p <= 4; ++p)
        result.organic.push_back({p, "h", Text(), Text()});
    for (const auto& [kept, expected] : {std::pair{0, 0u}, {3, 3u}, {10, 4u}, {-1, 0u}}) {
        const HistoryVerdict verdict = ToHistoryVerdict(run, 0, kBaidu, result, kept);
        EXPECT_EQ(verdict.results.size(), expected) << kept;
        EXPECT_EQ(verdict.run.range, 200);
        EXPECT_EQ(verdict.cellText, Text("3 "));
        EXPECT_EQ(verdict.best, 3);
    }
}

TEST(HistoryFileFor, LiesInTheDirectoryThatHoldsTheSiteDirectory) {
    const Text name = Gbk(u8"排名历史.db");
    const Text sites = Gbk(u8"排名网站");
    const struct {
        const char* label;
        Text siteDirectory;
        Text expected;
    } cases[] = {
        {"absolute", JoinText("/home/u/.local/share/qinghe-rank/", sites),
         JoinText("/home/u/.local/share/qinghe-rank/", name)},
        {"trailing separator", JoinText("/opt/q/", sites, "/"), JoinText("/opt/q/", name)},
        {"relative", sites, name},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryFileFor(c.siteDirectory), c.expected) << c.label;
}

}  // namespace
}  // namespace qinghe

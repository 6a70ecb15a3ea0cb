// The rank query's reports through the history recorder on a fake form, as the
// query makes them: two days of runs show the second day's change as a mark and
// a tooltip; failed runs are passed over; faults of the history file are said
// once and never touch the cells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include "cli/history_recorder.h"
#include "history/history_store.h"
#include "store/gbk.h"
#include "support/fake_form.h"
#include "support/test_data.h"
#include "text/charset.h"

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

class HistoryRecorderTest : public ::testing::Test {
protected:
    HistoryRecorderTest() {
        for (int i = 0; i < 3; ++i)
            m_form.AppendRow();
    }

    // A recorder whose marks land in m_marks.
    std::unique_ptr<HistoryRecorder> MakeRecorder(Text file = {}, QueryReport* next = nullptr) {
        ChangeMarks marks{[this](int row, int column, RankChange change) {
                              m_marks[{row, column}] = change;
                          },
                          [this](int column) {
                              for (auto it = m_marks.begin(); it != m_marks.end();)
                                  it = it->first.second == column ? m_marks.erase(it)
                                                                  : std::next(it);
                          }};
        return std::make_unique<HistoryRecorder>(m_form, file.empty() ? HistoryFile() : file,
                                                 TellInStatusPane(m_form), std::move(marks),
                                                 HistoryEnvironment{}, next);
    }
    Text HistoryFile() const {
        return Gbk(std::string_view((m_dir.path() / kHistoryFileNameUtf8).string()));
    }

    // One run as the query reports it, on day `day` from the first.
    void RunOn(HistoryRecorder& recorder, int day, const std::vector<Verdict>& verdicts,
               int range = 100) {
        m_form.wallClock = kDay1 + day * kDay;
        recorder.RunStarted({m_site, m_form.wallClock, range, false});
        for (Verdict v : verdicts) {
            v.time = m_form.wallClock + 1;
            m_form.WriteCell(v.row, v.kind == SearchKind::Mobile ? kColumnMobileRank : kColumnRank,
                             v.cellText);
            recorder.VerdictWritten(v);
        }
        recorder.RunEnded(false);
    }
    Verdict Ranked(int row, const Text& keyword, int position, const Text& url = {},
                   SearchKind kind = SearchKind::Desktop) {
        return {row,
                keyword,
                kind,
                Outcome::Ranked,
                NumberToText(position) + " ",
                {{NumberToText(position), url}},
                m_form.wallClock};
    }
    Verdict Other(int row, const Text& keyword, Outcome outcome) {
        const Text cell = outcome == Outcome::NotRanked ? Gbk(u8"100名以后 :(")
                          : outcome == Outcome::Failed  ? Gbk(u8"查询失败")
                                                        : Gbk(u8"未查询");
        return {row, keyword, SearchKind::Desktop, outcome, cell, {}, m_form.wallClock};
    }
    RankChange Mark(int row, int column = kColumnRank) const {
        const auto it = m_marks.find({row, column});
        return it == m_marks.end() ? RankChange::NoComparison : it->second;
    }

    const Text m_site = "www.example.com";
    const Text m_seo = Gbk(u8"关键词排名");
    const Text m_tool = Gbk(u8"seo工具");
    testing::TempDir m_dir;
    FakeForm m_form;
    std::map<std::pair<int, int>, RankChange> m_marks;
};

TEST_F(HistoryRecorderTest, TheSecondDayShowsTheChangeAndItsTooltip) {
    auto recorder = MakeRecorder();
    RunOn(*recorder, 0, {Ranked(0, m_seo, 12), Other(1, m_tool, Outcome::NotRanked)});
    // The first day has nothing to compare with: the tooltip lists the positions.
    EXPECT_EQ(Mark(0), RankChange::NoComparison);
    EXPECT_EQ(m_form.toolTip(0, kColumnRank), "12");

    RunOn(*recorder, 1, {Ranked(0, m_seo, 7, "http://www.example.com/a"), Ranked(1, m_tool, 80)});
    EXPECT_EQ(Mark(0), RankChange::Better);
    EXPECT_EQ(Mark(1), RankChange::Entered);
    EXPECT_EQ(m_form.toolTip(0, kColumnRank),
              Gbk(u8"上次 2026-12-10 12 → 7，上升 5\n7  http://www.example.com/a"));
    EXPECT_EQ(m_form.toolTip(1, kColumnRank),
              Gbk(u8"上次 2026-12-10 100名以后 → 80，进入前100\n80"));
    // The cells are the query's own.
    EXPECT_EQ(m_form.cell(0, kColumnRank), "7 ");

    RunOn(*recorder, 2, {Ranked(0, m_seo, 9), Other(1, m_tool, Outcome::NotRanked)});
    EXPECT_EQ(Mark(0), RankChange::Worse);
    EXPECT_EQ(Mark(1), RankChange::DroppedOut);
    EXPECT_EQ(m_form.toolTip(0, kColumnRank), Gbk(u8"上次 2026-12-11 7 → 9，下降 2\n9"));
    EXPECT_EQ(m_form.toolTip(1, kColumnRank), Gbk(u8"上次 2026-12-11 80 → 100名以后，跌出前100"));

    // Both days and the third are in the history.
    HistoryStore* store = recorder->Store();
    ASSERT_NE(store, nullptr);
    const HistoryTable table = store->Table(m_site, kBaiduEngine);
    ASSERT_EQ(table.runs.size(), 3u);
    EXPECT_EQ(table.cells[0], (std::vector<int>{9, 7, 12}));
    EXPECT_TRUE(m_form.statusLog.empty());
}

TEST_F(HistoryRecorderTest, FailedAndUncheckedRunsArePassedOverAndKindsKeptApart) {
    auto recorder = MakeRecorder();
    RunOn(*recorder, 0, {Ranked(0, m_seo, 12), Ranked(0, m_seo, 3, {}, SearchKind::Mobile)});
    RunOn(*recorder, 1, {Other(0, m_seo, Outcome::Failed)});
    EXPECT_EQ(Mark(0), RankChange::NoComparison);
    EXPECT_EQ(m_form.toolTip(0, kColumnRank), Gbk(u8"上次 2026-12-10 12"));
    RunOn(*recorder, 2, {Other(0, m_seo, Outcome::NotChecked)});
    RunOn(*recorder, 3, {Ranked(0, m_seo, 12), Ranked(0, m_seo, 2, {}, SearchKind::Mobile)});
    EXPECT_EQ(Mark(0), RankChange::Unchanged);
    EXPECT_EQ(m_form.toolTip(0, kColumnRank), Gbk(u8"上次 2026-12-10 12 → 12，不变\n12"));
    EXPECT_EQ(Mark(0, kColumnMobileRank), RankChange::Better);
    EXPECT_EQ(m_form.toolTip(0, kColumnMobileRank), Gbk(u8"上次 2026-12-10 3 → 2，上升 1\n2"));

    // A new run drops the marks of the last one.
    m_form.wallClock += kDay;
    recorder->RunStarted({m_site, m_form.wallClock, 100, false});
    EXPECT_TRUE(m_marks.empty());
}

TEST_F(HistoryRecorderTest, ReportsGoOnToTheNextReport) {
    struct Count : QueryReport {
        int runs = 0, verdicts = 0, ends = 0;
        void RunStarted(const RunStart&) override { ++runs; }
        void VerdictWritten(const Verdict&) override { ++verdicts; }
        void RunEnded(bool) override { ++ends; }
    } next;
    auto recorder = MakeRecorder({}, &next);
    RunOn(*recorder, 0, {Ranked(0, m_seo, 1), Ranked(1, m_tool, 2)});
    EXPECT_EQ(next.runs, 1);
    EXPECT_EQ(next.verdicts, 2);
    EXPECT_EQ(next.ends, 1);
}

TEST_F(HistoryRecorderTest, ADamagedFileIsSaidOnceAndTheRunGoesOnInANewOne) {
    std::ofstream(m_dir.path() / kHistoryFileNameUtf8) << "not a database";
    auto recorder = MakeRecorder();
    m_form.wallClock = kDay1;
    recorder->RunStarted({m_site, kDay1, 100, false});
    // Said with the first verdict: the query's start message would hide it.
    EXPECT_TRUE(m_form.statusLog.empty());
    recorder->VerdictWritten(Ranked(0, m_seo, 4));
    ASSERT_EQ(m_form.statusLog.size(), 1u);
    EXPECT_EQ(m_form.status(), Gbk(u8"排名历史文件已损坏，已另存并新建"));
    recorder->VerdictWritten(Ranked(1, m_tool, 5));
    recorder->RunEnded(false);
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
        m_form.statusLog.clear();
        auto recorder = MakeRecorder(c.file(m_dir.path()));
        RunOn(*recorder, 0, {Ranked(0, m_seo, 4)});
        RunOn(*recorder, 1, {Ranked(0, m_seo, 2)});
        EXPECT_EQ(m_form.statusLog, std::vector<Text>{Gbk(u8"排名历史无法保存")}) << c.name;
        EXPECT_EQ(m_form.cell(0, kColumnRank), "2 ") << c.name;
        EXPECT_EQ(Mark(0), RankChange::NoComparison) << c.name;
        EXPECT_EQ(recorder->Store(), nullptr) << c.name;
    }
}

TEST_F(HistoryRecorderTest, ALockedFileSkipsTheRestOfTheRunAndTheNextRunRecordsAgain) {
    HistoryEnvironment quick;
    quick.busyTimeoutMs = 0;
    ChangeMarks none;
    HistoryRecorder recorder(m_form, HistoryFile(), TellInStatusPane(m_form), none, quick);
    RunOn(recorder, 0, {Ranked(0, m_seo, 12)});

    sql::Database other;
    ASSERT_TRUE(other.Open((m_dir.path() / kHistoryFileNameUtf8).string(), false));
    ASSERT_TRUE(other.Execute("BEGIN EXCLUSIVE"));
    RunOn(recorder, 1, {Ranked(0, m_seo, 7), Ranked(1, m_tool, 5)});
    EXPECT_EQ(m_form.statusLog, std::vector<Text>{Gbk(u8"排名历史无法保存")});
    // The previous verdict is still read for the tooltip.
    EXPECT_EQ(m_form.toolTip(0, kColumnRank), Gbk(u8"上次 2026-12-10 12 → 7，上升 5\n7"));
    ASSERT_TRUE(other.Execute("COMMIT"));

    RunOn(recorder, 2, {Ranked(0, m_seo, 6)});
    EXPECT_EQ(m_form.statusLog.size(), 1u);
    const auto rows = recorder.Store()->SiteHistory(m_site);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].best, 6);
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

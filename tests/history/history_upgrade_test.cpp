// A version-1 history written by the previous release (tests/data/history)
// is upgraded in place when opened: every verdict reads back as it was, under
// the engine its kind stood for, and an upgrade that cannot finish leaves the
// version-1 file as it was.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "history/fault_vfs.h"
#include "history/history_store.h"
#include "history/history_test_support.h"

namespace qinghe {
namespace {

namespace fs = std::filesystem;
using testing::HistoryFile;
using testing::kDay1;

// A verdict row of the version-1 file, read with SQL before the upgrade.
struct V1Row {
    std::string keyword;
    int kind;
    int outcome;
    std::string cell;
    std::optional<std::int64_t> best;
    std::string positions;
    std::string landings;
    std::int64_t time;
    std::int64_t runStart;
    int range;
};

std::vector<V1Row> ReadV1Rows(const fs::path& file) {
    std::vector<V1Row> rows;
    sql::Database db;
    EXPECT_TRUE(db.Open(file.string(), false));
    sql::Statement find = db.Prepare(
        "SELECT k.keyword, v.kind, v.outcome, v.cell, v.best, v.positions, v.landings, v.time,"
        " r.started, r.range FROM verdicts v JOIN keywords k ON k.id = v.keyword"
        " JOIN runs r ON r.id = v.run ORDER BY r.started, v.id");
    while (find.Next() == sql::Step::Row) {
        rows.push_back({std::string(find.TextAt(0)), static_cast<int>(find.Integer(1)),
                        static_cast<int>(find.Integer(2)), std::string(find.TextAt(3)),
                        find.IsNull(4) ? std::nullopt : std::optional(find.Integer(4)),
                        std::string(find.TextAt(5)), std::string(find.TextAt(6)), find.Integer(7),
                        find.Integer(8), static_cast<int>(find.Integer(9))});
    }
    return rows;
}

class HistoryUpgradeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy_file(testing::TestDataPath("history/v1-history.db"), m_file.path());
        m_v1Rows = ReadV1Rows(m_file.path());
    }
    void TearDown() override {
        testing::Faults().writeError = 0;
        testing::Faults().readOnly = false;
    }
    std::optional<std::int64_t> Version() {
        sql::Database db;
        if (!db.Open(m_file.path().string(), false))
            return std::nullopt;
        return db.QueryInteger("PRAGMA user_version");
    }

    const Text m_site = "www.sohu.com";
    HistoryFile m_file;
    std::vector<V1Row> m_v1Rows;
};

TEST_F(HistoryUpgradeTest, TheReleaseFileOpensUpgradedWithEveryVerdictAsItWas) {
    ASSERT_EQ(m_v1Rows.size(), 15u);  // three runs, as tests/data/history/README.md says
    ASSERT_EQ(Version(), 1);

    HistoryStore store(m_file.PathText());
    ASSERT_TRUE(store.Open(kDay1));
    EXPECT_EQ(store.LastFault(), HistoryFault::None);
    EXPECT_EQ(store.database().QueryInteger("PRAGMA user_version"), 2);
    EXPECT_EQ(store.database().QueryText("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(store.Sites(), std::vector<Text>{m_site});

    const std::vector<HistoryVerdict> rows = store.SiteHistory(m_site);
    ASSERT_EQ(rows.size(), m_v1Rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const V1Row& was = m_v1Rows[i];
        const HistoryVerdict& now = rows[i];
        SCOPED_TRACE("verdict " + std::to_string(i));
        EXPECT_EQ(now.keyword, Gbk(was.keyword));
        EXPECT_EQ(now.engine, was.kind == 1 ? kBaiduMobileEngine : kBaiduEngine);
        EXPECT_EQ(static_cast<int>(now.outcome), was.outcome);
        EXPECT_EQ(now.cellText, Gbk(was.cell));
        EXPECT_EQ(now.best ? std::optional<std::int64_t>(*now.best) : std::nullopt, was.best);
        std::string positions, landings;
        for (const HistoryPosition& p : now.positions) {
            positions += (positions.empty() ? "" : " ") + p.position.str();
            landings += (&p == &now.positions.front() ? "" : "\n") + p.landingUrl.str();
        }
        EXPECT_EQ(positions, was.positions);
        EXPECT_EQ(landings, was.landings);
        EXPECT_EQ(now.time, was.time);
        EXPECT_EQ(now.run.startTime, was.runStart);
        EXPECT_EQ(now.run.range, was.range);
        EXPECT_TRUE(now.error.empty());
        EXPECT_TRUE(now.route.empty());
        EXPECT_FALSE(now.firstOnly);
    }

    // The readers by engine see the old kinds: three desktop runs, two mobile.
    const HistoryTable desktop = store.Table(m_site, kBaiduEngine);
    EXPECT_EQ(desktop.runs.size(), 3u);
    EXPECT_EQ(desktop.cells[0], (std::vector<int>{HistoryTable::kFailed, 6, 6}));
    EXPECT_EQ(store.Table(m_site, kBaiduMobileEngine).runs.size(), 2u);
    EXPECT_EQ(store.PreviousVerdict(m_site, Gbk(u8"冲突"), kBaiduEngine)->best, 6);
    EXPECT_FALSE(store.Serp(m_site, Gbk(u8"冲突"), kBaiduEngine).has_value());

    // The upgraded file takes version-2 verdicts, and opens again as it is.
    const auto run = store.BeginRun(testing::RunAt(m_site, kDay1 + 86400));
    ASSERT_TRUE(run.has_value());
    HistoryVerdict next = testing::Ranked(Gbk(u8"冲突"), 2, kDay1 + 86400, "sogou");
    next.results = {{1, "www.sohu.com", "https://www.sohu.com/a/1", Gbk(u8"搜狐")}};
    EXPECT_TRUE(store.RecordVerdict(*run, next));
    store.Close();
    HistoryStore again(m_file.PathText());
    ASSERT_TRUE(again.Open(kDay1));
    EXPECT_EQ(again.SiteHistory(m_site).size(), m_v1Rows.size() + 1);
    EXPECT_EQ(again.Serp(m_site, Gbk(u8"冲突"), "sogou")->results, next.results);
}

TEST_F(HistoryUpgradeTest, AnUpgradeThatCannotFinishLeavesTheVersion1FileForTheNextOpening) {
    testing::RegisterFaultVfs();
    HistoryEnvironment environment;
    environment.vfs = testing::kFaultVfsName;
    environment.busyTimeoutMs = 0;
    const struct {
        const char* name;
        int writeError;
        bool readOnly;
    } cases[] = {
        {"a full disk", SQLITE_FULL, false},
        {"a read-only file", 0, true},
    };
    for (const auto& c : cases) {
        testing::Faults().writeError = c.writeError;
        testing::Faults().readOnly = c.readOnly;
        {
            HistoryStore store(m_file.PathText(), environment);
            EXPECT_FALSE(store.Open(kDay1)) << c.name;
            EXPECT_EQ(store.LastFault(), HistoryFault::Unavailable) << c.name;
        }
        testing::Faults().writeError = 0;
        testing::Faults().readOnly = false;
        EXPECT_EQ(Version(), 1) << c.name;
        EXPECT_EQ(ReadV1Rows(m_file.path()).size(), m_v1Rows.size()) << c.name;
    }

    HistoryStore store(m_file.PathText(), environment);
    ASSERT_TRUE(store.Open(kDay1));
    EXPECT_EQ(store.SiteHistory(m_site).size(), m_v1Rows.size());
    EXPECT_EQ(Version(), 2);
}

}  // namespace
}  // namespace qinghe

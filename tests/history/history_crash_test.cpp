// Kills a process that records verdicts, again and again, and checks after each
// kill that the history file passes SQLite's integrity check and holds every
// verdict the process had reported as committed (and at most the one in flight).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "history/history_store.h"
#include "support/reporting_child.h"
#include "support/test_data.h"

namespace qinghe {
namespace {

constexpr int kKills = 220;

TEST(HistoryCrashSafety, EveryCommittedVerdictSurvivesAKill) {
    testing::TempDir temp;
    const std::string file = (temp.path() / kHistoryFileNameUtf8).string();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    long committed = 0;
    int cutInFlight = 0;

    for (int kill = 0; kill < kKills; ++kill) {
        const testing::ReportingChild child = testing::StartReportingChild(
            QINGHE_HISTORY_CRASH_CHILD, {file, "3", std::to_string(kill)});
        ASSERT_GT(child.pid, 0);
        const int stepsFirst = static_cast<int>(rng() % 4);
        const std::chrono::microseconds pause(rng() % 3000);
        const auto [reported, status] = testing::KillAfter(child, stepsFirst, pause);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the helper ended by itself, status " << status;
        committed += reported;

        // The first helper may die before it has made the file at all.
        if (!std::filesystem::exists(file)) {
            ASSERT_EQ(reported, 0) << "kill " << kill << ": verdicts reported without a file";
            continue;
        }
        sql::Database db;
        ASSERT_TRUE(db.Open(file, false)) << db.ErrorMessage();
        ASSERT_EQ(db.QueryText("PRAGMA integrity_check"), "ok") << "kill " << kill;
        // ... or after it made the file and before its tables were committed.
        if (db.QueryInteger("SELECT count(*) FROM sqlite_master WHERE name = 'verdicts'") == 0) {
            ASSERT_EQ(reported, 0) << "kill " << kill << ": verdicts reported without a table";
            continue;
        }
        // This helper's verdicts: keywords g<kill>-0, g<kill>-1, ... in order.
        sql::Statement mine = db.Prepare(
            "SELECT count(*), max(v.id) - min(v.id) + 1 FROM verdicts v"
            " JOIN keywords k ON k.id = v.keyword WHERE k.keyword LIKE ?1");
        mine.Bind(1, "g" + std::to_string(kill) + "-%");
        ASSERT_EQ(mine.Next(), sql::Step::Row);
        const std::int64_t found = mine.Integer(0);
        ASSERT_TRUE(found == reported || found == reported + 1)
            << "kill " << kill << ": " << reported << " reported, " << found << " found";
        if (found > 0) {
            ASSERT_EQ(mine.Integer(1), found) << "kill " << kill << ": a verdict is missing";
        }
        cutInFlight += found == reported + 1 ? 1 : 0;
    }
    // The kills did land among verdicts.
    EXPECT_GT(committed, 0);
    sql::Database db;
    ASSERT_TRUE(db.Open(file, false));
    EXPECT_GE(db.QueryInteger("SELECT count(*) FROM verdicts"), committed);
    RecordProperty("committed", static_cast<int>(committed));
    RecordProperty("cutAfterCommit", cutInFlight);
}

}  // namespace
}  // namespace qinghe

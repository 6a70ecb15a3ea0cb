// Kills a process that records verdicts, again and again, and checks after each
// kill that the history file passes SQLite's integrity check and holds every
// verdict the process had reported as committed (and at most the one in flight).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "history/history_store.h"
#include "support/test_data.h"

namespace qinghe {
namespace {

constexpr int kKills = 220;

struct Child {
    pid_t pid = -1;
    int report = -1;  // read end of the report pipe
};

Child StartChild(const std::string& file, int generation) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    const std::string g = std::to_string(generation);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(fds[1], 3);  // the copy is inherited: dup2 clears close-on-exec
        ::execl(QINGHE_HISTORY_CRASH_CHILD, QINGHE_HISTORY_CRASH_CHILD, file.c_str(), "3",
                g.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// Reads up to n report bytes (all until the end when n < 0).
int ReadReports(int fd, int n) {
    int got = 0;
    char buffer[256];
    while (n < 0 || got < n) {
        const std::size_t want =
            n < 0 ? sizeof buffer : std::min<std::size_t>(sizeof buffer, n - got);
        const ssize_t r = ::read(fd, buffer, want);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += static_cast<int>(r);
    }
    return got;
}

TEST(HistoryCrashSafety, EveryCommittedVerdictSurvivesAKill) {
    testing::TempDir temp;
    const std::string file = (temp.path() / kHistoryFileNameUtf8).string();
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    long committed = 0;
    int cutInFlight = 0;

    for (int kill = 0; kill < kKills; ++kill) {
        const Child child = StartChild(file, kill);
        ASSERT_GT(child.pid, 0);
        int reported = ReadReports(child.report, static_cast<int>(rng() % 4));
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
        ::kill(child.pid, SIGKILL);
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        reported += ReadReports(child.report, -1);
        ::close(child.report);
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

// Each fault of the history file: the store gives up or starts afresh, never
// stops its caller, and what was committed before a passing fault stays.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

#include "history/fault_vfs.h"
#include "history/history_store.h"
#include "history/history_test_support.h"

namespace qinghe {
namespace {

namespace fs = std::filesystem;
using testing::Faults;
using testing::HistoryFile;
using testing::kDay1;
using testing::Ranked;
using testing::RunAt;

class HistoryFaultTest : public ::testing::Test {
protected:
    void SetUp() override { testing::RegisterFaultVfs(); }
    void TearDown() override {
        Faults().writeError = 0;
        Faults().readOnly = false;
    }

    HistoryEnvironment Environment() {
        HistoryEnvironment environment;
        environment.vfs = testing::kFaultVfsName;
        environment.busyTimeoutMs = 0;
        return environment;
    }
    // A file holding one run with one verdict, closed.
    void Seed() {
        HistoryStore store(m_file.PathText());
        ASSERT_TRUE(store.Open(kDay1));
        const auto run = store.BeginRun(RunAt(m_site, kDay1));
        ASSERT_TRUE(run && store.RecordVerdict(*run, Ranked("seo", 5, kDay1)));
    }
    int VerdictCount(HistoryStore& store) {
        return static_cast<int>(store.SiteHistory(m_site).size());
    }
    void WriteFile(const fs::path& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    // The files moved aside, as the store names them.
    std::vector<fs::path> MovedAside() const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(m_file.dir())) {
            const std::string name = entry.path().filename().string();
            if (name.find("-损坏-") != std::string::npos)
                found.push_back(entry.path());
        }
        return found;
    }

    const Text m_site = "www.example.com";
    HistoryFile m_file;
};

TEST_F(HistoryFaultTest, AFileThatIsNotADatabaseIsMovedAsideWithTheDateAndANewOneStarted) {
    const std::string notes = "these are somebody's notes, not a database\n";
    WriteFile(m_file.path(), notes);
    HistoryStore store(m_file.PathText());
    ASSERT_TRUE(store.Open(kDay1));
    EXPECT_EQ(store.LastFault(), HistoryFault::Recreated);
    const fs::path aside = m_file.dir() / "排名历史-损坏-2026-12-10.db";
    EXPECT_EQ(store.MovedAsidePath(), Gbk(std::string_view(aside.string())));
    EXPECT_EQ(testing::ReadTestFile(aside), notes);
    const auto run = store.BeginRun(RunAt(m_site, kDay1));
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(store.RecordVerdict(*run, Ranked("seo", 5, kDay1)));
    EXPECT_EQ(VerdictCount(store), 1);

    // A second damaged file the same day does not overwrite the first one kept.
    store.Close();
    WriteFile(m_file.path(), notes);
    HistoryStore again(m_file.PathText());
    ASSERT_TRUE(again.Open(kDay1));
    EXPECT_EQ(MovedAside().size(), 2u);
    EXPECT_TRUE(fs::exists(m_file.dir() / "排名历史-损坏-2026-12-10-2.db"));
}

TEST_F(HistoryFaultTest, ADamagedFileIsMovedAsideWhenItsDamageIsFound) {
    Seed();
    // Every page after the first is overwritten: the header still reads.
    std::string bytes = testing::ReadTestFile(m_file.path());
    ASSERT_GT(bytes.size(), 4096u);
    for (std::size_t i = 4096; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(0xA5 ^ (i * 31));
    WriteFile(m_file.path(), bytes);

    HistoryStore store(m_file.PathText());
    const bool opened = store.Open(kDay1);
    // Found on opening or on the first write; either way a new file takes the verdicts.
    if (opened && store.LastFault() == HistoryFault::None) {
        const auto run = store.BeginRun(RunAt(m_site, kDay1));
        EXPECT_FALSE(run.has_value());
    }
    EXPECT_EQ(store.LastFault(), HistoryFault::Recreated);
    ASSERT_EQ(MovedAside().size(), 1u);
    EXPECT_EQ(testing::ReadTestFile(MovedAside()[0]), bytes);
    const auto run = store.BeginRun(RunAt(m_site, kDay1));
    ASSERT_TRUE(run.has_value());
    EXPECT_TRUE(store.RecordVerdict(*run, Ranked("seo", 5, kDay1)));
    EXPECT_EQ(store.database().QueryText("PRAGMA integrity_check"), "ok");
}

TEST_F(HistoryFaultTest, ADamagedFileThatCannotBeMovedIsLeftAloneAndTheHistorySkipped) {
    WriteFile(m_file.path(), "not a database");
    HistoryEnvironment environment = Environment();
    environment.moveFile = [](const std::string&, const std::string&) { return false; };
    HistoryStore store(m_file.PathText(), environment);
    EXPECT_FALSE(store.Open(kDay1));
    EXPECT_EQ(store.LastFault(), HistoryFault::Unavailable);
    EXPECT_FALSE(store.BeginRun(RunAt(m_site, kDay1)).has_value());
    EXPECT_EQ(testing::ReadTestFile(m_file.path()), "not a database");
}

TEST_F(HistoryFaultTest, ALockedFileSkipsTheWriteAndTheNextOneGoesThrough) {
    Seed();
    HistoryStore store(m_file.PathText(), Environment());
    ASSERT_TRUE(store.Open(kDay1));
    const auto run = store.BeginRun(RunAt(m_site, kDay1));
    ASSERT_TRUE(run.has_value());

    sql::Database other;
    ASSERT_TRUE(other.Open(m_file.path().string(), false));
    ASSERT_TRUE(other.Execute("BEGIN EXCLUSIVE"));
    EXPECT_FALSE(store.RecordVerdict(*run, Ranked("seo", 4, kDay1)));
    EXPECT_EQ(store.LastFault(), HistoryFault::Unavailable);
    // Readers are not held up by the lock.
    EXPECT_EQ(VerdictCount(store), 1);
    ASSERT_TRUE(other.Execute("COMMIT"));

    EXPECT_TRUE(store.RecordVerdict(*run, Ranked("seo", 3, kDay1)));
    EXPECT_EQ(store.LastFault(), HistoryFault::None);
    EXPECT_EQ(VerdictCount(store), 2);
    EXPECT_TRUE(MovedAside().empty());
}

TEST_F(HistoryFaultTest, AFullDiskLosesOnlyTheVerdictsWrittenMeanwhile) {
    Seed();
    HistoryStore store(m_file.PathText(), Environment());
    ASSERT_TRUE(store.Open(kDay1));
    const auto run = store.BeginRun(RunAt(m_site, kDay1));
    ASSERT_TRUE(run.has_value());

    Faults().writeError = SQLITE_FULL;
    EXPECT_FALSE(store.RecordVerdict(*run, Ranked("seo", 4, kDay1)));
    EXPECT_EQ(store.LastFault(), HistoryFault::Unavailable);
    EXPECT_FALSE(store.BeginRun(RunAt(m_site, kDay1)).has_value());
    Faults().writeError = 0;

    EXPECT_TRUE(store.RecordVerdict(*run, Ranked("seo", 3, kDay1)));
    EXPECT_EQ(VerdictCount(store), 2);
    EXPECT_EQ(store.database().QueryText("PRAGMA integrity_check"), "ok");
    EXPECT_TRUE(MovedAside().empty());
}

TEST_F(HistoryFaultTest, AReadOnlyFileRecordsNothingAndIsNotTouched) {
    Seed();
    const std::string before = testing::ReadTestFile(m_file.path());
    Faults().readOnly = true;
    HistoryStore store(m_file.PathText(), Environment());
    if (store.Open(kDay1)) {
        EXPECT_FALSE(store.BeginRun(RunAt(m_site, kDay1)).has_value());
    }
    EXPECT_EQ(store.LastFault(), HistoryFault::Unavailable);
    EXPECT_EQ(testing::ReadTestFile(m_file.path()), before);
    EXPECT_TRUE(MovedAside().empty());
}

TEST_F(HistoryFaultTest, FilesItCannotOwnAreLeftAlone) {
    const struct {
        const char* name;
        const char* sql;
    } cases[] = {
        {"a newer program's history", "PRAGMA user_version=99; CREATE TABLE later(x)"},
        {"another program's database", "CREATE TABLE notes(text)"},
    };
    for (const auto& c : cases) {
        fs::remove(m_file.path());
        {
            sql::Database db;
            ASSERT_TRUE(db.Open(m_file.path().string(), true));
            ASSERT_TRUE(db.Execute(c.sql));
        }
        const std::string before = testing::ReadTestFile(m_file.path());
        HistoryStore store(m_file.PathText());
        EXPECT_FALSE(store.Open(kDay1)) << c.name;
        EXPECT_EQ(store.LastFault(), HistoryFault::Unavailable) << c.name;
        EXPECT_EQ(testing::ReadTestFile(m_file.path()), before) << c.name;
    }
    EXPECT_TRUE(MovedAside().empty());
}

TEST_F(HistoryFaultTest, AMissingDirectoryMakesTheHistoryUnavailable) {
    HistoryStore store(Gbk(std::string_view((m_file.dir() / "gone" / "x.db").string())));
    EXPECT_FALSE(store.Open(kDay1));
    EXPECT_EQ(store.LastFault(), HistoryFault::Unavailable);
    EXPECT_FALSE(store.BeginRun(RunAt(m_site, kDay1)).has_value());
    EXPECT_FALSE(store.RecordVerdict(1, Ranked("seo", 3, kDay1)));
    EXPECT_TRUE(store.SiteHistory(m_site).empty());
    EXPECT_TRUE(store.Sites().empty());
}

}  // namespace
}  // namespace qinghe

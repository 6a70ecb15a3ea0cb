// Many keywords at once against the fake form and a real site directory: what is
// added, what is skipped, one atomic write, and the refusal of text that code
// page 936 cannot hold (AddKeyword, AddSite and the bulk lines).
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "store/gbk.h"
#include "store/keyword_import.h"
#include "store/site_store.h"
#include "support/fake_form.h"
#include "support/site_dir_fixture.h"
#include "support/test_data.h"
#include "text/file_system_calls.h"
#include "text/files.h"

namespace qinghe {
namespace {

namespace fs = std::filesystem;
using files_detail::ActiveFileSystemCalls;
using files_detail::FileSystemCalls;
using files_detail::RealFileSystemCalls;
using testing::FakeForm;
using testing::TempDir;

class BulkKeywordsTest : public testing::SiteDirFixture {
protected:
    void TearDown() override { ActiveFileSystemCalls() = RealFileSystemCalls(); }

    // Contents are given as UTF-8 and stored as GBK.
    void WriteSite(const std::string& address, const std::string& utf8) {
        std::ofstream(m_dir / (address + ".txt"), std::ios::binary) << Gbk(utf8).str();
    }
    std::string ReadSite(const std::string& address) const {
        return testing::Utf8(Text(testing::ReadTestFile(m_dir / (address + ".txt"))));
    }
    KeywordsAdded Add(const std::string& pasted) {
        return store.AddKeywords(SplitKeywordLines(Bytes(pasted)));
    }
    std::vector<std::string> Rows() const {
        std::vector<std::string> rows;
        for (const auto& row : form.rows)
            rows.push_back(testing::Utf8(row[kColumnNumber]) + " " +
                           testing::Utf8(row[kColumnKeyword]));
        return rows;
    }
};

// ---- what is added ----------------------------------------------------------------

struct BulkCase {
    const char* name;
    std::string before;  // the site file, UTF-8 of its GBK content
    std::string pasted;  // UTF-8
    std::string after;
    int added;
    int duplicates;
};

class AddKeywordsTest : public BulkKeywordsTest, public ::testing::WithParamInterface<BulkCase> {};

TEST_P(AddKeywordsTest, AppendsTheNewLinesAndCountsTheDuplicates) {
    const BulkCase& c = GetParam();
    WriteSite("site1", c.before);
    PickSite("site1");

    const KeywordsAdded result = Add(c.pasted);

    EXPECT_EQ(ReadSite("site1"), c.after);
    EXPECT_TRUE(result.done);
    EXPECT_EQ(result.added, c.added);
    EXPECT_EQ(result.duplicates, c.duplicates);
    EXPECT_EQ(form.status(), Gbk("添加关键词成功！（新增 " + std::to_string(c.added) +
                                 " 个，跳过重复 " + std::to_string(c.duplicates) + " 个）"));
    // The list is the reload of what is stored.
    EXPECT_EQ(keywords, SplitText(Gbk(c.after), "##"));
    ASSERT_EQ(form.rows.size(), static_cast<std::size_t>(keywords.Count()));
    for (std::size_t r = 0; r < form.rows.size(); ++r)
        EXPECT_EQ(form.rows[r][kColumnKeyword], keywords.At(static_cast<int>(r) + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, AddKeywordsTest,
    ::testing::Values(
        BulkCase{"NewLinesInOrder", "a##", "c\r\nb\rd\n", "a##c##b##d##", 3, 0},
        BulkCase{"EmptyLinesAreNotCounted", "", "\n\nx\n\n", "x##", 1, 0},
        BulkCase{"DuplicatesOfTheFile", "a##b##", "b\nc\na", "a##b##c##", 1, 2},
        BulkCase{"DuplicatesInsideThePaste", "", "x\nx\ny\nx", "x##y##", 2, 2},
        BulkCase{"ComparedByteForByte", "kw##", "KW\n kw\nkw \nkw", "kw##KW## kw##kw ##", 3, 1},
        BulkCase{"SpacesKept", "", "  two  \n\u3000词\u3000", "  two  ##\u3000词\u3000##", 2, 0},
        // Stored as typed, as AddKeyword does; read back it is two keywords, so
        // the pieces count as present afterwards, and so does the whole line.
        BulkCase{"SeparatorInsideAKeyword", "kw##", "x##y\nx##y\nx\ny\nz", "kw##x##y##z##", 2, 3},
        BulkCase{"EveryLineAlreadyThereWritesNothing", "a##b##", "b\na", "a##b##", 0, 2},
        // A hand-edited file without its last "##": the bytes are kept, as AddKeyword keeps them.
        BulkCase{"FileWithoutLastSeparator", "a##b", "c\nd", "a##bc##d##", 2, 0},
        BulkCase{"Chinese", "关键词##", "关键词\n排名", "关键词##排名##", 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BulkKeywordsTest, LinesThatCannotBeStoredAreLeftOutAndTheOthersAdded) {
    WriteSite("site1", "a##");
    PickSite("site1");
    const KeywordLines lines = SplitKeywordLines(Bytes(std::string("b\n好😀\na\nc?\n\u0E01")));
    ASSERT_EQ(lines.unstorable.size(), 2u);

    const KeywordsAdded result = store.AddKeywords(lines);

    EXPECT_TRUE(result.done);
    EXPECT_EQ(ReadSite("site1"), "a##b##c?##");
    EXPECT_EQ(form.status(), Gbk(u8"添加关键词成功！（新增 2 个，跳过重复 1 个）"));
}

TEST_F(BulkKeywordsTest, ATypedSiteWithoutFileGetsOne) {
    form.sites.text = "typed.example";
    EXPECT_TRUE(Add("k1\nk2").done);
    EXPECT_EQ(ReadSite("typed.example"), "k1##k2##");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 k1", "2 k2"}));
}

// ---- what is refused ----------------------------------------------------------------

TEST_F(BulkKeywordsTest, TheMessagesOfAddKeywordApplyAndNothingIsWritten) {
    struct Case {
        const char* name;
        const char* site;
        std::string pasted;
        const char* message;
    };
    const Case cases[] = {
        {"NoLines", "site1", "\r\n\n", "请填写关键字！"},
        {"NoSite", "", "a\nb", "请选择要查询的网站！"},
        {"NoSiteAndNoLines", "", "", "请填写关键字！"},
        {"OnlyLinesThatCannotBeStored", "site1", "😀\n\u0E01", "关键词含有无法保存的字符！"},
        {"OnlyLinesThatCannotBeStoredOnATypedSite", "typed", "😀", "关键词含有无法保存的字符！"},
    };
    WriteSite("site1", "a##");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        form.sites.text = c.site;
        form.statusLog.clear();
        form.rows = {{"1", "left as it was", ""}};
        const KeywordsAdded result = Add(c.pasted);
        EXPECT_FALSE(result.done);
        EXPECT_EQ(result.added, 0);
        EXPECT_EQ(form.statusLog, std::vector<Text>{Gbk(c.message)});
        EXPECT_EQ(form.rows.size(), 1u);
        EXPECT_EQ(ReadSite("site1"), "a##");
        EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"site1.txt"});
    }
}

TEST_F(BulkKeywordsTest, AFileThatCannotBeReadIsLeftAlone) {
    WriteSite("site1", "kw1##kw2##");
    PickSite("site1");
    ActiveFileSystemCalls().read = [](int, void*, std::size_t) -> ssize_t {
        errno = EIO;
        return -1;
    };
    const KeywordsAdded result = Add("kw3");
    ActiveFileSystemCalls() = RealFileSystemCalls();
    EXPECT_FALSE(result.done);
    EXPECT_EQ(ReadSite("site1"), "kw1##kw2##");
    EXPECT_EQ(form.status(), Gbk(u8"添加关键词失败！"));
}

// ---- one atomic write -------------------------------------------------------------------

// Counts the renames WriteWholeFile makes and fails them while failRename is set.
int g_renames = 0;
bool g_failRename = false;

int CountingRename(const char* from, const char* to) {
    ++g_renames;
    if (g_failRename) {
        errno = EIO;
        return -1;
    }
    return RealFileSystemCalls().rename(from, to);
}

TEST_F(BulkKeywordsTest, AllNewKeywordsGoIntoTheFileInOneReplacement) {
    WriteSite("site1", "a##");
    PickSite("site1");
    g_renames = 0;
    g_failRename = false;
    ActiveFileSystemCalls().rename = CountingRename;

    std::string pasted;
    for (int i = 0; i < 1000; ++i)
        pasted += "k" + std::to_string(i) + "\n";
    const KeywordsAdded result = Add(pasted);

    EXPECT_EQ(result.added, 1000);
    EXPECT_EQ(g_renames, 1);
    EXPECT_EQ(form.rows.size(), 1001u);
}

TEST_F(BulkKeywordsTest, AFailingWriteLeavesTheFileAsItWas) {
    WriteSite("site1", "a##b##");
    PickSite("site1");
    g_failRename = true;
    ActiveFileSystemCalls().rename = CountingRename;

    const KeywordsAdded result = Add("c\nd\na");
    ActiveFileSystemCalls() = RealFileSystemCalls();

    EXPECT_FALSE(result.done);
    EXPECT_EQ(result.added, 0);
    EXPECT_EQ(form.status(), Gbk(u8"添加关键词失败！"));
    EXPECT_EQ(ReadSite("site1"), "a##b##");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"1 a", "2 b"}));
    // No unfinished write is left beside the site file.
    EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"site1.txt"});
}

// ---- text that cannot be stored, typed into the boxes ----------------------------------

TEST_F(BulkKeywordsTest, AKeywordWithALostCharacterIsRefusedBeforeAnythingElse) {
    WriteSite("site1", "a?b##");
    PickSite("site1");
    // The box shows "a?b" for a character code page 936 lacks: no duplicate of
    // the stored "a?b", and nothing written.
    form.keyword = "a?b";
    form.keywordWhole = false;
    store.AddKeyword();
    EXPECT_EQ(form.status(), Gbk(u8"关键词含有无法保存的字符！"));
    EXPECT_EQ(ReadSite("site1"), "a?b##");

    // A typed "?" is a character like any other.
    form.keyword = "c?";
    form.keywordWhole = true;
    store.AddKeyword();
    EXPECT_EQ(form.status(), Gbk(u8"添加关键词成功！"));
    EXPECT_EQ(ReadSite("site1"), "a?b##c?##");
}

TEST_F(BulkKeywordsTest, AnEmptyKeywordOrNoSiteIsReportedFirst) {
    form.keywordWhole = false;
    store.AddKeyword();
    EXPECT_EQ(form.status(), Gbk(u8"请填写关键字！"));
    form.keyword = "?";
    store.AddKeyword();
    EXPECT_EQ(form.status(), Gbk(u8"请选择要查询的网站！"));
}

TEST_F(BulkKeywordsTest, ASiteAddressWithALostCharacterIsRefusedAndTheBoxKept) {
    form.siteAddress = "http://a?.cn/";
    form.siteAddressWhole = false;
    form.sites.text = "current";
    store.AddSite();
    EXPECT_EQ(form.statusLog, std::vector<Text>{Gbk(u8"网站地址含有无法保存的字符！")});
    EXPECT_EQ(form.siteAddress, Text("http://a?.cn/"));
    EXPECT_EQ(form.sites.text, Text("current"));
    EXPECT_TRUE(DirectoryEntries().empty());
}

}  // namespace
}  // namespace qinghe

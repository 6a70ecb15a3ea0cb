// The lines of a bulk paste and of an imported file: line ends, empty lines,
// characters outside code page 936, encodings and CSV fields.
#include "store/keyword_import.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/gbk.h"
#include "support/test_data.h"

namespace qinghe {
namespace {

using testing::ReadTestFile;
using testing::TestDataPath;

std::vector<Text> GbkTexts(const std::vector<std::string>& utf8) {
    std::vector<Text> texts;
    for (const std::string& s : utf8)
        texts.push_back(Gbk(s));
    return texts;
}

std::vector<std::string> Strings(const std::vector<Bytes>& lines) {
    std::vector<std::string> out;
    for (const Bytes& line : lines)
        out.emplace_back(line.view());
    return out;
}

// ---- splitting a paste ------------------------------------------------------------

struct SplitLinesCase {
    const char* name;
    std::string pasted;                   // UTF-8
    std::vector<std::string> storable;    // UTF-8 of the code-page-936 lines
    std::vector<std::string> unstorable;  // UTF-8
};

class SplitKeywordLinesTest : public ::testing::TestWithParam<SplitLinesCase> {};

TEST_P(SplitKeywordLinesTest, CutsAtLineEndsAndChangesNothingElse) {
    const SplitLinesCase& c = GetParam();
    const KeywordLines lines = SplitKeywordLines(Bytes(c.pasted));
    EXPECT_EQ(lines.storable, GbkTexts(c.storable));
    EXPECT_EQ(Strings(lines.unstorable), c.unstorable);
}

INSTANTIATE_TEST_SUITE_P(
    Pastes, SplitKeywordLinesTest,
    ::testing::Values(
        SplitLinesCase{"LineFeeds", "a\nb\nc", {"a", "b", "c"}, {}},
        SplitLinesCase{"CarriageReturnLineFeeds", "a\r\nb\r\n", {"a", "b"}, {}},
        SplitLinesCase{"CarriageReturns", "a\rb\r", {"a", "b"}, {}},
        SplitLinesCase{"MixedLineEnds", "a\r\nb\nc\rd", {"a", "b", "c", "d"}, {}},
        SplitLinesCase{"EmptyLinesSkipped", "\n\na\n\r\n\rb\n\n", {"a", "b"}, {}},
        SplitLinesCase{"NothingButLineEnds", "\r\n\n\r", {}, {}},
        SplitLinesCase{"Empty", "", {}, {}},
        // A line of spaces is a keyword, as AddKeyword stores what is typed.
        SplitLinesCase{"SpacesAndTabsKept", " a \n\tb\t\n  ", {" a ", "\tb\t", "  "}, {}},
        SplitLinesCase{"DoubleByteSpacesKept", "\u3000关键词\u3000", {"\u3000关键词\u3000"}, {}},
        // Duplicates are AddKeywords' business: every line comes back.
        SplitLinesCase{"DuplicatesKept", "a\na\nA", {"a", "a", "A"}, {}},
        SplitLinesCase{"SeparatorInsideKept", "x##y\n##", {"x##y", "##"}, {}},
        // Written as code page 936 writes it: one precomposed character.
        SplitLinesCase{"CombiningAccentComposed", "e\u0301", {"\u00E9"}, {}},
        SplitLinesCase{"TypedQuestionMark", "a?b\n?", {"a?b", "?"}, {}},
        SplitLinesCase{"Emoji", "a\n好😀\nb", {"a", "b"}, {"好😀"}},
        SplitLinesCase{"ThaiLetter", "\u0E01\nok", {"ok"}, {"\u0E01"}},
        SplitLinesCase{"RareCharacterOutsideTheBasicPlane", "\U00020000字", {}, {"\U00020000字"}},
        // Not UTF-8 at all: the bytes cannot be told apart from a lost character.
        SplitLinesCase{"MalformedBytes", "ok\n\xFF\xFE", {"ok"}, {"\xFF\xFE"}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- reading files ---------------------------------------------------------------------

struct FileCase {
    const char* name;
    const char* file;  // under tests/data/keywords
    KeywordFileKind kind;
    std::string lines;  // UTF-8, each line ended by LF
};

class ReadKeywordFileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(ReadKeywordFileTest, GivesTheKeywordsAsUtf8Lines) {
    const FileCase& c = GetParam();
    const std::string content = ReadTestFile(TestDataPath(std::string("keywords/") + c.file));
    ASSERT_FALSE(content.empty()) << c.file;
    EXPECT_EQ(std::string(ReadKeywordFile(Bytes(content), c.kind).view()), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadKeywordFileTest,
    ::testing::Values(FileCase{"Utf8", "utf8-crlf-blank-line-and-spaces.txt", KeywordFileKind::Text,
                               "关键词一\n seo 工具 \n\n英文 keyword\n"},
                      FileCase{"Utf8WithByteOrderMark", "utf8-with-byte-order-mark.txt",
                               KeywordFileKind::Text, "带签名的关键词\n第二行\n"},
                      FileCase{"Gbk", "gbk.txt", KeywordFileKind::Text,
                               "关键词一\n网站排名\u3000查询\n"},
                      // Read as GB18030, so the four-byte character is itself and not garbage.
                      FileCase{"Gb18030FourByteCharacter", "gb18030-four-byte-character.txt",
                               KeywordFileKind::Text, "普通\n\U00020000字\n"},
                      // A spreadsheet's "Unicode text": UTF-16 little-endian after its mark.
                      FileCase{"Utf16WithByteOrderMark", "utf16le-with-byte-order-mark.txt",
                               KeywordFileKind::Text, "关键词\nseo\t工具\n"},
                      FileCase{"CsvQuotedFields", "quoted-fields.csv", KeywordFileKind::Csv,
                               "关键词, 带逗号\n他说\"好\"\n两行\r\n关键词\n普通\n\n末尾\"引号\n"},
                      FileCase{"CsvExportedByThisProgram", "export-title-row.csv",
                               KeywordFileKind::Csv, "甲\n乙,丙\n"},
                      // As text, a CSV file is its lines.
                      FileCase{"CsvReadAsText", "export-title-row.csv", KeywordFileKind::Text,
                               "编号,关键词,百度排名\n1,甲,5 \n2,\"乙,丙\",\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadKeywordFile, ImportedLinesSplitAsAPasteDoes) {
    const std::string content =
        ReadTestFile(TestDataPath("keywords/gb18030-four-byte-character.txt"));
    const KeywordLines lines =
        SplitKeywordLines(ReadKeywordFile(Bytes(content), KeywordFileKind::Text));
    EXPECT_EQ(lines.storable, GbkTexts({"普通"}));
    EXPECT_EQ(Strings(lines.unstorable), std::vector<std::string>{"\U00020000字"});
}

TEST(ReadKeywordFile, ZeroBytesEndLines) {
    EXPECT_EQ(
        std::string(ReadKeywordFile(Bytes(std::string("a\0b", 3)), KeywordFileKind::Text).view()),
        "a\nb\n");
}

TEST(IsWellFormedUtf8, RefusesWhatIsNoCharacter) {
    struct Case {
        const char* name;
        std::string bytes;
        bool wellFormed;
    };
    const Case cases[] = {
        {"Ascii", "abc", true},
        {"ThreeBytes", "关键词", true},
        {"FourBytes", "\U0001F600", true},
        {"Empty", "", true},
        {"Overlong", "\xC0\xAF", false},
        {"OverlongThreeBytes", "\xE0\x80\xAF", false},
        {"Surrogate", "\xED\xA0\x80", false},
        {"AboveTheLastCodePoint", "\xF4\x90\x80\x80", false},
        {"CutShort", "\xE5\x85", false},
        {"LoneContinuation", "\x80", false},
        {"GbkText", Gbk(u8"关键词").str(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsWellFormedUtf8(c.bytes), c.wellFormed) << c.name;
}

}  // namespace
}  // namespace qinghe

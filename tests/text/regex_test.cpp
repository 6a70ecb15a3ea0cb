#include "text/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <gtest/gtest.h>
#include <pcre2.h>

#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/test_data.h"
#include "synthetic_pages.h"
#include "text/charset.h"
#include "text/charset_tables.h"
#include "text/pattern_rewrite.h"

namespace qinghe {
namespace {

const Text kBlockPattern = R"re(<table.*?id="(.*?)"[\s\S]*?</table>)re";
const Text kSpanPattern = "<span class=.g.>.*?</span>";

struct Found {
    std::string text;
    int position;
    friend bool operator==(const Found&, const Found&) = default;
    friend void PrintTo(const Found& f, std::ostream* os) {
        *os << '"' << f.text << "\"@" << f.position;
    }
};

std::vector<Found> AllMatches(const RegexObject& re) {
    std::vector<Found> out;
    for (int n = 1; n <= re.MatchCount(); ++n) {
        int position = -2;
        const Text t = re.MatchText(n, &position);
        out.push_back({t.str(), position});
    }
    return out;
}

std::vector<Found> Search(const Text& pattern, const Text& subject, bool caseSensitive = false,
                          bool singleLine = false) {
    RegexObject re;
    EXPECT_TRUE(re.Search(pattern, subject, caseSensitive, singleLine));
    EXPECT_FALSE(re.HitLimit());
    return AllMatches(re);
}

using V = std::vector<Found>;

// Every match followed by each of its groups, with positions (-1 for a group
// that took no part): what two searches must agree on to be the same.
std::vector<Found> MatchesAndGroups(const RegexObject& re) {
    std::vector<Found> out;
    for (int n = 1; n <= re.MatchCount(); ++n) {
        int position = -2;
        const Text t = re.MatchText(n, &position);
        out.push_back({t.str(), position});
        for (int k = 1; k <= re.SubMatchCount(); ++k) {
            int groupAt = -2;
            const Text group = re.SubMatchText(n, k, &groupAt);
            out.push_back({group.str(), groupAt});
        }
    }
    return out;
}

TEST(RegexObject, EveryReadIsEmptyBeforeAnySearch) {
    const RegexObject re;
    EXPECT_EQ(re.MatchCount(), 0);
    int position = 7;
    EXPECT_EQ(re.MatchText(1, &position), Text());
    EXPECT_EQ(position, -1);
    EXPECT_EQ(re.SubMatchText(1, 1), Text());
    EXPECT_EQ(re.SubMatchCount(), 0);
    EXPECT_EQ(re.GetPattern(), Text());
    EXPECT_EQ(re.ReplaceMatches("x"), Text());
    EXPECT_FALSE(re.HitLimit());
}

TEST(RegexObject, IndicesOutsideTheMatchesGiveEmptyTexts) {
    RegexObject re;
    re.Search("(a)(b)?", "a ab");
    ASSERT_EQ(re.MatchCount(), 2);
    EXPECT_EQ(re.SubMatchCount(), 2);
    const std::pair<int, int> outside[] = {{0, 1}, {3, 1}, {-1, 1}, {1, 0}, {1, 3}, {1, -1}};
    for (const auto& [n, k] : outside) {
        SCOPED_TRACE(::testing::Message() << n << "," << k);
        int position = 7;
        EXPECT_EQ(re.SubMatchText(n, k, &position), Text());
        EXPECT_EQ(position, -1);
    }
    EXPECT_EQ(re.MatchText(0), Text());
    EXPECT_EQ(re.MatchText(3), Text());
    // A group that took no part: empty text, no position.
    int position = 7;
    EXPECT_EQ(re.SubMatchText(1, 2, &position), Text());
    EXPECT_EQ(position, -1);
    EXPECT_EQ(re.SubMatchText(2, 2, &position), Text("b"));
    EXPECT_EQ(position, 3);
}

TEST(RegexObject, DefaultsAreIgnoreCaseMultilineGlobal) {
    EXPECT_EQ(Search("<table", "<TABLE><Table>"), (V{{"<TABLE", 0}, {"<Table", 7}}));
    EXPECT_EQ(Search("<table", "<TABLE>", true), V{});
    EXPECT_EQ(Search("^b$", "a\nb\nc"), (V{{"b", 2}}));
    EXPECT_EQ(Search("^b$", "a\nb\nc", false, true), V{});
    EXPECT_EQ(Search("^a", "a\na\na", false, true), (V{{"a", 0}}));
    EXPECT_EQ(Search("a", "aXaXa"), (V{{"a", 0}, {"a", 2}, {"a", 4}}));
}

struct SemanticsCase {
    const char* name;
    const char* pattern;
    const char* subject;
    std::vector<Found> expected;
};

const SemanticsCase kSemantics[] = {
    {"dot_stops_at_line_feed", "a.b", "a\nb", {}},
    {"dot_takes_carriage_return", "a.b", "a\rb", {{"a\rb", 0}}},
    {"lazy_takes_least", "<b>.*?</b>", "<b>1</b><b>2</b>", {{"<b>1</b>", 0}, {"<b>2</b>", 8}}},
    {"greedy_takes_most", "<b>.*</b>", "<b>1</b><b>2</b>", {{"<b>1</b><b>2</b>", 0}}},
    {"lazy_dot_stays_on_its_line", "<b>.*?</b>", "<b>1\n</b>", {}},
    {"any_class_crosses_lines", R"(<b>[\s\S]*?</b>)", "<b>1\r\n2</b>", {{"<b>1\r\n2</b>", 0}}},
    {"script_any_class", "a[^]b", "a\nb", {{"a\nb", 0}}},
    {"no_overlap", "aba", "ababa", {{"aba", 0}}},
    {"empty_matches_advance", "x*", "axxb", {{"", 0}, {"xx", 1}, {"", 3}, {"", 4}}},
    {"empty_matches_step_characters", "", "\xD6\xD0\xCE\xC4", {{"", 0}, {"", 2}, {"", 4}}},
    {"lazy_empty_repeat", "a*?", "aa", {{"", 0}, {"", 1}, {"", 2}}},
    {"unicode_escape", R"(\u4E2D)", "a\xD6\xD0", {{"\xD6\xD0", 1}}},
    {"chinese_literal_after_chinese", "\xCE\xC4", "\xD6\xD0\xCE\xC4", {{"\xCE\xC4", 2}}},
    // 0xB0 0x69 is one character whose second byte is "i".
    {"trail_byte_starts_no_match", "i", "\xB0\x69", {}},
    {"trail_byte_is_no_part_of_match", "ii", "\xB0\x69i", {}},
    {"characters_after_two_byte_ones", "i", "\xB0\x69i\xB0\x69I", {{"i", 2}, {"I", 5}}},
    {"any_class_takes_whole_characters", R"([\s\S])", "\xB0\x69i", {{"\xB0\x69", 0}, {"i", 2}}},
    {"dot_takes_whole_characters", "<.>", "<\xD6\xD0><\x80>", {{"<\xD6\xD0>", 0}, {"<\x80>", 4}}},
    {"bad_lead_byte_is_a_character",
     "0",
     "\x81"
     "0",
     {{"0", 1}}},
};

class RegexSemantics : public ::testing::TestWithParam<SemanticsCase> {};

TEST_P(RegexSemantics, FindsExpectedMatches) {
    EXPECT_EQ(Search(GetParam().pattern, GetParam().subject), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Regex, RegexSemantics, ::testing::ValuesIn(kSemantics),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RegexObject, GroupsCountFromOneInOrderOfOpening) {
    RegexObject re;
    re.Search("(a)(b(c))", "xabc");
    ASSERT_EQ(re.MatchCount(), 1);
    EXPECT_EQ(re.SubMatchCount(), 3);
    int position = -2;
    EXPECT_EQ(re.SubMatchText(1, 1, &position), Text("a"));
    EXPECT_EQ(position, 1);
    EXPECT_EQ(re.SubMatchText(1, 2, &position), Text("bc"));
    EXPECT_EQ(position, 2);
    EXPECT_EQ(re.SubMatchText(1, 3), Text("c"));
}

TEST(RegexObject, EmptyFirstGroupGivesEmptyText) {
    RegexObject re;
    re.Search(kBlockPattern, "<table class=\"r\" id=\"\">\xD6\xD0</table>");
    ASSERT_EQ(re.MatchCount(), 1);
    int position = -2;
    EXPECT_EQ(re.SubMatchText(1, 1, &position), Text());
    EXPECT_EQ(position, 21);
}

TEST(RegexObject, RejectedPatternLeavesNoMatches) {
    RegexObject re;
    re.Search("a", "aaa");
    ASSERT_EQ(re.MatchCount(), 3);
    for (const char* bad : {"(", "a)", "[z-a]", "*a", "a{2,1}"}) {
        SCOPED_TRACE(bad);
        EXPECT_TRUE(re.Search(bad, "aaa"));
        EXPECT_EQ(re.MatchCount(), 0);
        EXPECT_EQ(re.MatchText(1), Text());
        EXPECT_EQ(re.SubMatchText(1, 1), Text());
        EXPECT_EQ(re.SubMatchCount(), 0);
        EXPECT_EQ(re.ReplaceMatches("x"), Text());
        EXPECT_EQ(re.GetPattern(), Text(bad));
        EXPECT_FALSE(re.HitLimit());
    }
}

TEST(RegexObject, SecondSearchDiscardsTheFirst) {
    RegexObject re;
    re.Search("(\\d)", "1 2 3");
    ASSERT_EQ(re.MatchCount(), 3);
    re.Search("(z)(z)", "zz");
    EXPECT_EQ(re.MatchCount(), 1);
    EXPECT_EQ(re.SubMatchCount(), 2);
    EXPECT_EQ(re.MatchText(2), Text());
    re.Search("q", "1 2 3");
    EXPECT_EQ(re.MatchCount(), 0);
    EXPECT_EQ(re.SubMatchCount(), 0);
    EXPECT_EQ(re.GetPattern(), Text("q"));
}

// Compiled patterns are kept between searches: a pattern met again with other
// options, or after many others have pushed it out, must still match as new.
TEST(RegexObject, RepeatedPatternsKeepTheirOwnOptions) {
    RegexObject re;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        re.Search("^a.", "Ab\naB", true);
        EXPECT_EQ(AllMatches(re), (V{{"aB", 3}}));
        re.Search("^a.", "Ab\naB");
        EXPECT_EQ(AllMatches(re), (V{{"Ab", 0}, {"aB", 3}}));
        re.Search("^a.", "Ab\naB", false, true);
        EXPECT_EQ(AllMatches(re), (V{{"Ab", 0}}));
        for (int k = 0; k < 40; ++k) {
            const std::string digits = std::to_string(k);
            re.Search("(" + digits + ")", "x" + digits + "x");
            ASSERT_EQ(re.SubMatchText(1, 1), Text(digits));
        }
        re.Search("(", "(");
        EXPECT_EQ(re.MatchCount(), 0);
    }
}

// A large subject followed by a tail of it: the tail is matched on its own,
// whether it starts at a character of the first subject or inside one.
TEST(RegexObject, TailOfThePreviousSubjectMatchesAsItsOwnText) {
    std::string page(100 * 1024, 'a');
    for (int k = 0; k < 1000; ++k)
        page += "\xD6\xD0";  // 中
    page += "\nz";
    struct Row {
        const char* name;
        std::size_t from;
        const char* first;  // first character of the tail
    };
    for (const Row& row : {Row{"whole", 0, "a"}, Row{"at an ASCII character", 7, "a"},
                           Row{"at a two-byte character", 100 * 1024 + 2, "\xD6\xD0"},
                           Row{"inside a two-byte character", 100 * 1024 + 1, "\xD0\xD6"}}) {
        SCOPED_TRACE(row.name);
        RegexObject re;
        re.Search("a", Text(page));
        const Text tail(std::string_view(page).substr(row.from));
        re.Search("^[^]|z$", tail);
        EXPECT_EQ(AllMatches(re), (V{{row.first, 0}, {"z", static_cast<int>(tail.size()) - 1}}));
    }
}

// A part of a shared subject matches as a text of its own, with positions in
// the whole subject; a part whose edge falls inside a character is read as that
// text would read alone.
TEST(RegexObject, PartOfASharedSubjectMatchesAsItsOwnText) {
    // "ab\n" "中" "x^y" "\n" "中" "z"
    const auto subject = std::make_shared<const Text>(std::string("ab\n\xD6\xD0x^y\n\xD6\xD0z"));
    struct Row {
        const char* name;
        const char* pattern;
        std::size_t from, to;
        V expected;
    };
    const Row rows[] = {
        {"whole", "^[^]", 0, 100, V{{"a", 0}, {"\xD6\xD0", 3}, {"\xD6\xD0", 9}}},
        {"start of the part is a line start", "^[^]", 1, 100,
         V{{"b", 1}, {"\xD6\xD0", 3}, {"\xD6\xD0", 9}}},
        {"end of the part is the end", "[^]$", 0, 5, V{{"b", 1}, {"\xD6\xD0", 3}}},
        // D0 78 is a character of its own.
        {"starts inside a character", "^[^]", 4, 100, V{{"\xD0x", 4}, {"\xD6\xD0", 9}}},
        {"ends inside a character", "[^]$", 3, 10, V{{"y", 7}, {"\xD6", 9}}},
        {"beyond the end is cut back", "z", 5, 1000, V{{"z", 11}}},
        {"empty part", "^", 6, 6, V{{"", 6}}},
        {"from after to is empty at to", "^", 9, 6, V{{"", 6}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RegexObject re;
        re.SearchPart(row.pattern, subject, row.from, row.to);
        EXPECT_EQ(AllMatches(re), row.expected);
    }
}

TEST(RegexObject, PartSearchReplacesWithinThePart) {
    const auto subject = std::make_shared<const Text>("a1b2c3d4");
    RegexObject re;
    re.SearchPart("(\\d)", subject, 2, 6);
    EXPECT_EQ(AllMatches(re), (V{{"2", 3}, {"3", 5}}));
    EXPECT_EQ(re.SubMatchText(2, 1, nullptr), Text("3"));
    EXPECT_EQ(re.ReplaceMatches("[$1|$`|$']"), Text("b[2|b|c3]c[3|b2c|]"));

    re.SearchPart("x", nullptr, 0, 10);
    EXPECT_EQ(re.MatchCount(), 0);
    EXPECT_EQ(re.ReplaceMatches("y"), Text());
}

// Byte steps find what character steps find for a pattern that follows the
// rule: ASCII, every wildcard repeated and followed by ASCII.
TEST(RegexObject, ByteStepsFindWhatCharacterStepsFind) {
    struct Row {
        const char* name;
        const char* pattern;
        std::string subject;  // code page 936
    };
    const Row rows[] = {
        {"blocks around Chinese text", kBlockPattern.c_str(),
         "<table id=\"1\">\xD6\xD0\xCE\xC4</table><TABLE class=x ID=\"2\">\xD6\xD0\n"
         "\xCE\xC4</Table>"},
        // 81 69 is one character whose second byte is the letter i: no id="
        // stands in the text, though it does in the bytes.
        {"trail byte that is an ASCII letter", kBlockPattern.c_str(),
         "<table \x81"
         "id=\"1\">x</table><table id=\"\x81"
         "i\">y</table>"},
        {"Chinese inside tags and attribute values",
         "<div(?=\\s)(?=[^<>]*\\sid=\"([^\"<>]*)\")[^<>]*>",
         "<div title=\"\xD6\xD0\" id=\"\xCE\xC4\"><div \xD6\xD0 id=\"3\">\xD6\xD0<div>"},
        {"lazy and greedy repeats, lines", "<b>(.*?)</b>|<i>(.+)</i>|<u>[^<]+?</u>",
         "<b>\xD6\xD0</b><i>\xD6\xD0</i></i>\n<i>\xCE\xC4\n</i><u>\xD6\xD0\xCE</u>"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto subject = std::make_shared<const Text>(row.subject);
        RegexObject characters;
        characters.SearchPart(row.pattern, subject, 0, subject->size());
        RegexObject bytes;
        bytes.SearchPart(row.pattern, subject, 0, subject->size(), {.byteSteps = true});
        EXPECT_GT(characters.MatchCount(), 0);
        EXPECT_EQ(MatchesAndGroups(bytes), MatchesAndGroups(characters));
    }
}

// Byte steps fold only ASCII letters; that is the same only because no
// character of code page 936 folds to one (as the Kelvin sign folds to k).
TEST(RegexObject, NoCharacterOf936FoldsToAnAsciiLetter) {
    const auto& tables = charset_detail::GetTables();
    std::string every;
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (tables.fromGbkSingle[b - 0x80] != 0)
            every += static_cast<char>(b);
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (tables.fromGbk[lead - 0x81][trail] != 0) {
                every += static_cast<char>(lead);
                every += static_cast<char>(trail);
            }
        }
    }
    ASSERT_GT(every.size(), 40000u);
    EXPECT_EQ(Search("[a-z]", Text(every)), V{});
}

// Outside the rule a byte step can stop inside a character; the position is
// then moved on to the next character, so no match cuts a character in two.
TEST(RegexObject, ByteStepsNeverCutACharacter) {
    const auto subject = std::make_shared<const Text>(
        "a\xD6\xD0"
        "b");
    RegexObject re;
    re.SearchPart(".", subject, 0, subject->size(), {.byteSteps = true});
    for (const Found& f : AllMatches(re)) {
        SCOPED_TRACE(f.position);
        EXPECT_TRUE(f.position == 0 || f.position == 1 || f.position == 3 || f.position == 4);
        EXPECT_TRUE(f.text.empty() || f.text == "a" || f.text == "b" || f.text == "\xD6\xD0");
    }
}

// Two objects searching one shared page, in turn and in parts, find what
// searches of separate copies find.
TEST(RegexObject, SearchesOfOneSharedPageAgreeWithSeparateCopies) {
    const Text page = Utf8ToAnsi(Bytes(std::string_view(synthetic::ClassicPage(200 * 1024, 40))));
    const auto shared = std::make_shared<const Text>(page);
    RegexObject blocks, spans;
    blocks.SearchPart(kBlockPattern, shared, 0, page.size());
    const std::size_t from = page.view().find("<table");
    spans.SearchPart(kSpanPattern, shared, from, page.size());
    const V sharedBlocks = AllMatches(blocks);
    const V sharedSpans = AllMatches(spans);

    RegexObject separate;
    separate.Search(kBlockPattern, Text(page));
    EXPECT_EQ(sharedBlocks, AllMatches(separate));
    separate.Search(kSpanPattern, Text(page.view().substr(from)));
    V expectedSpans = AllMatches(separate);
    for (Found& f : expectedSpans)
        f.position += static_cast<int>(from);
    EXPECT_EQ(sharedSpans, expectedSpans);
    EXPECT_EQ(sharedBlocks.size(), 40u);
}

// A shared page made from UTF-8 is matched from the UTF-8 it was made from
// only when that gives the same characters: a "?" for a character code page
// 936 lacks, a composed pair or ill-formed input must read as the page reads.
// Whole or in parts, it matches as a copy of the page does.
TEST(RegexObject, PageMadeFromUtf8MatchesAsThePageReads) {
    struct Row {
        const char* name;
        const char* utf8;  // placed in the middle of a large page
    };
    const Row rows[] = {
        {"every character converts back", "\xE4\xB8\xAD\xC2\xB7x\xE2\x82\xAC?"},
        {"character 936 lacks", "\xF0\x9F\x98\x80 \xE2\x82\xAA"},
        {"composed pair", "e\xCC\x81 \xE4\xB8\xAD"},
        {"ill-formed bytes", "\xE4\xB8 \xFF\xC3"},
        {"replacement character", "\xEF\xBF\xBD"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string utf8(70 * 1024, 'a');
        for (int k = 0; k < 1000; ++k)
            utf8 += "\xE4\xB8\xAD";  // 中
        utf8 += row.utf8;
        utf8 += std::string(1000, 'b');
        const SharedText page = SharePage(Bytes(std::string_view(utf8)));
        EXPECT_EQ(*page, Utf8ToAnsi(Bytes(std::string_view(utf8))));
        // A "?" ends a run: the page's "?" must not read as what it stands for.
        const char* pattern = "[^ab?]+|\\?";
        RegexObject fromUtf8;
        fromUtf8.SearchPart(pattern, page, 0, page->size());
        RegexObject fromPage;
        fromPage.Search(pattern, Text(*page));
        EXPECT_EQ(AllMatches(fromUtf8), AllMatches(fromPage));
        // A part from inside the run of 中 up to the end, and one that starts
        // inside a character.
        for (const std::size_t from :
             {std::size_t{70 * 1024 + 600}, std::size_t{70 * 1024 + 601}}) {
            fromUtf8.SearchPart(pattern, page, from, page->size());
            fromPage.Search(pattern, Text(page->view().substr(from)));
            V expected = AllMatches(fromPage);
            for (Found& f : expected)
                f.position += static_cast<int>(from);
            EXPECT_EQ(AllMatches(fromUtf8), expected) << from;
        }
    }
}

TEST(RegexObject, CopiesShareMatchesUntilOneSearchesAgain) {
    RegexObject original;
    original.Search("(b+)", "abbcb");
    RegexObject copy = original;
    EXPECT_EQ(AllMatches(copy), AllMatches(original));
    EXPECT_EQ(copy.SubMatchText(2, 1), Text("b"));
    copy.Search("c", "ccc");
    EXPECT_EQ(copy.MatchCount(), 3);
    EXPECT_EQ(AllMatches(original), (V{{"bb", 1}, {"b", 4}}));
    EXPECT_EQ(original.ReplaceMatches("<$1>"), Text("a<bb>c<b>"));

    RegexObject assigned;
    assigned = original;
    RegexObject moved = std::move(assigned);
    EXPECT_EQ(AllMatches(moved), AllMatches(original));
    EXPECT_EQ(moved.GetPattern(), Text("(b+)"));
}

TEST(RegexObject, ReplaceMatchesReadsScriptReplacementSyntax) {
    struct Case {
        const char* pattern;
        const char* subject;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"(\\d+)-(\\d+)", "1-2 and 30-40", "$2-$1", "2-1 and 40-30"},
        {"b", "abc", "[$&]", "a[b]c"},
        {"b", "abc", "$$", "a$c"},
        {"b", "abc", "$`|$'", "aa|cc"},
        {"(b)", "abc", "$2$0$", "a$2$0$c"},
        {"(b)", "abc", "$10", "ab0c"},
        {"x", "abc", "y", "abc"},
        {"", "ab", "-", "-a-b-"},
        {"\xD6\xD0", "\xD6\xD0\xCE\xC4", "\xCE\xC4", "\xCE\xC4\xCE\xC4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern + std::string(" / ") + c.replacement);
        RegexObject re;
        re.Search(c.pattern, c.subject);
        EXPECT_EQ(re.ReplaceMatches(c.replacement), Text(c.expected));
    }
}

TEST(RegexObject, BlockAndSpanPatternsOnTheStoredClassicPage) {
    const Text page(
        testing::ReadTestFile(testing::TestDataPath("pages/classic-2011-mozilla.gbk.html")));
    RegexObject blocks;
    blocks.Search(kBlockPattern, page);
    ASSERT_EQ(blocks.MatchCount(), 10);
    int spans = 0;
    for (int n = 1; n <= blocks.MatchCount(); ++n) {
        EXPECT_EQ(blocks.SubMatchText(n, 1), Text(std::to_string(n)));
        int position = -1;
        const Text block = blocks.MatchText(n, &position);
        EXPECT_EQ(page.view().substr(static_cast<std::size_t>(position), block.size()),
                  block.view());
        RegexObject span;
        span.Search(kSpanPattern, block);
        spans += span.MatchCount();
    }
    EXPECT_EQ(spans, 7);
}

TEST(RegexObject, BlockPatternOnSyntheticPageFindsEveryBlock) {
    const Text page = Utf8ToAnsi(Bytes(synthetic::ClassicPage()));
    RegexObject blocks;
    blocks.Search(kBlockPattern, page);
    EXPECT_FALSE(blocks.HitLimit());
    ASSERT_EQ(blocks.MatchCount(), 100);
    for (int n = 1; n <= 100; ++n) {
        int position = -1;
        const Text id = blocks.SubMatchText(n, 1, &position);
        EXPECT_EQ(id, Text(std::to_string(n)));
        EXPECT_EQ(page.view().substr(static_cast<std::size_t>(position) - 4, 4 + id.size()),
                  "id=\"" + id.str());
    }
}

// Only a lazy [\s\S] before a closing literal that ends a pattern made of
// known pieces is rewritten; everything else stays as it is.
TEST(FasterEquivalent, RewritesOnlyALazyTailBeforeAClosingLiteral) {
    struct Row {
        const char* name;
        const char* pattern;
        const char* expected;  // nullptr: unchanged
    };
    const Row rows[] = {
        {"block pattern", R"re(<table.*?id="(.*?)"[\s\S]*?</table>)re",
         R"re(<table.*?id="(.*?)"(?:[^\<]++|\<(?!\/table\>))*+\<\/table\>)re"},
        {"tail alone", R"re([\s\S]*?</a>)re", R"re((?:[^\<]++|\<(?!\/a\>))*+\<\/a\>)re"},
        {"one-character literal", R"re(x[\s\S]*?<)re", R"re(x(?:[^\<]++)*+\<)re"},
        {"escaped literal", R"re((x)[\s\S]*?\<\/a>)re",
         R"re((x)(?:[^\<]++|\<(?!\/a\>))*+\<\/a\>)re"},
        {"span pattern: a lazy dot", "<span class=.g.>.*?</span>", nullptr},
        {"literal starts with a letter", R"re([\s\S]*?abc)re", nullptr},
        {"greedy repeat", R"re([\s\S]*</a>)re", nullptr},
        {"possessive repeat", R"re([\s\S]*+</a>)re", nullptr},
        {"quantified literal", R"re([\s\S]*?</a>?)re", nullptr},
        {"counted literal", R"re([\s\S]*?</a>{2})re", nullptr},
        {"inside a group", R"re(([\s\S]*?</a>))re", nullptr},
        {"unclosed group", R"re((x[\s\S]*?</a>)re", nullptr},
        {"alternative", R"re(a|[\s\S]*?</a>)re", nullptr},
        {"inside a class", R"re([a[\s\S]*?</a>)re", nullptr},
        {"escaped bracket", R"re(\[\s\S]*?</a>)re", nullptr},
        {"inline option", R"re((?x)[\s\S]*?</a>)re", nullptr},
        {"verb", R"re((*UTF)[\s\S]*?</a>)re", nullptr},
        {"empty group at the end", R"re([\s\S]*?</a>(?:))re", nullptr},
        {"no literal", R"re(<a>[\s\S]*?)re", nullptr},
        {"non-ASCII", "\xE4\xB8\xAD[\\s\\S]*?</a>", nullptr},
        {"line break", "\n[\\s\\S]*?</a>", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const regex_detail::FasterForm form = regex_detail::FasterEquivalent(row.pattern);
        EXPECT_EQ(form.pattern, row.expected != nullptr ? row.expected : row.pattern);
        EXPECT_EQ(form.closingLiteral.empty(), row.expected == nullptr);
    }
    EXPECT_EQ(regex_detail::FasterEquivalent(R"re((x)[\s\S]*?\<\/a>)re").closingLiteral, "</a>");
}

// The rewritten tail ends where the lazy one ends. A pattern with an empty
// group after the literal is not rewritten and serves as the reference.
TEST(RegexObject, RewrittenTailFindsWhatTheLazyTailFinds) {
    const char* const patterns[] = {
        R"re(<table.*?id="(.*?)"[\s\S]*?</table>)re",
        R"re(<b>([\s\S]*?)[\s\S]*?</b>)re",
        R"re(<(x)[\s\S]*?<)re",
        R"re(a[\s\S]*?--)re",
    };
    const std::string subjects[] = {
        "<table id=\"1\">\xD6\xD0\n</table><table x id=\"2\"><table id=\"3\"></table></TABLE>",
        "<table id=\"1\"><</table></tab</table><table id=\"2\">no end",
        "<b>a<b></b></B><b>\xD6\xD0<</b <x<<x\n<",
        "a-a--a---a- -",
        "",
    };
    for (const char* pattern : patterns) {
        for (const std::string& subject : subjects) {
            for (const int mode : {0, 1, 2, 3}) {
                const bool byteSteps = (mode & 1) != 0;
                const bool caseSensitive = (mode & 2) != 0;
                SCOPED_TRACE(::testing::Message() << pattern << " / " << subject << " / "
                                                  << (byteSteps ? "bytes" : "characters")
                                                  << (caseSensitive ? ", case-sensitive" : ""));
                ASSERT_NE(regex_detail::FasterEquivalent(pattern).pattern, pattern);
                const auto shared = std::make_shared<const Text>(subject);
                RegexObject rewritten;
                const SearchOptions options{.caseSensitive = caseSensitive, .byteSteps = byteSteps};
                rewritten.SearchPart(pattern, shared, 0, subject.size(), options);
                RegexObject lazy;
                lazy.SearchPart(std::string(pattern) + "(?:)", shared, 0, subject.size(), options);
                EXPECT_EQ(MatchesAndGroups(rewritten), MatchesAndGroups(lazy));
            }
        }
    }
}

// A rewritten pattern is not run past the last closing literal: on a subject
// without one, where every start would look for it to the end again and again
// as the engine backtracks, the search ends at once instead of at the bound.
TEST(RegexObject, NoSearchInVainAfterTheLastClosingLiteral) {
    const std::string hostile = synthetic::HostilePage(8 << 20);
    for (const std::string& subject : {hostile, "<table id=\"1\"></table>" + hostile}) {
        RegexObject re;
        re.Search(kBlockPattern, Text(subject));
        EXPECT_FALSE(re.HitLimit());
        EXPECT_EQ(re.MatchCount(), subject == hostile ? 0 : 1);
    }
}

// The same search with PCRE2 directly on the UTF-8 form, no bounds at all: the
// texts of every match and of its first group.
std::vector<std::string> UnboundedMatches(const std::string& pattern, const std::string& subject) {
    int error;
    PCRE2_SIZE errorOffset;
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cc, PCRE2_NEWLINE_LF);
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                      PCRE2_UTF | PCRE2_CASELESS | PCRE2_MULTILINE, &error, &errorOffset, cc);
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    pcre2_match_context* mc = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(mc, UINT32_MAX);
    pcre2_set_depth_limit(mc, UINT32_MAX);
    pcre2_set_heap_limit(mc, UINT32_MAX);
    pcre2_jit_stack* stack = pcre2_jit_stack_create(32 * 1024, 256 * 1024 * 1024, nullptr);
    pcre2_jit_stack_assign(mc, nullptr, stack);
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= subject.size()) {
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()),
                                   subject.size(), start, 0, md, mc);
        EXPECT_TRUE(rc > 0 || rc == PCRE2_ERROR_NOMATCH) << rc;
        if (rc <= 0)
            break;
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        out.push_back(subject.substr(ov[0], ov[1] - ov[0]));
        out.push_back(subject.substr(ov[2], ov[3] - ov[2]));
        start = ov[1];  // the block pattern never matches empty
    }
    pcre2_jit_stack_free(stack);
    pcre2_match_context_free(mc);
    pcre2_match_data_free(md);
    pcre2_code_free(code);
    pcre2_compile_context_free(cc);
    return out;
}

std::vector<std::string> BoundedMatches(const std::string& utf8Subject, bool* hitLimit = nullptr) {
    RegexObject re;
    re.Search(kBlockPattern, Utf8ToAnsi(Bytes(utf8Subject)));
    if (hitLimit != nullptr)
        *hitLimit = re.HitLimit();
    std::vector<std::string> out;
    for (int n = 1; n <= re.MatchCount(); ++n) {
        out.push_back(AnsiToUtf8(re.MatchText(n)).str());
        out.push_back(AnsiToUtf8(re.SubMatchText(n, 1)).str());
    }
    return out;
}

TEST(RegexObject, HostilePagesGiveWhatAnUnboundedEngineGives) {
    const std::string blocks = synthetic::ClassicPage(20000, 5);
    const std::string hostile = synthetic::HostilePage(64 * 1024);
    struct Case {
        const char* name;
        std::string subject;
        std::size_t matches;
    };
    const Case cases[] = {
        {"hostile_alone", hostile, 0},
        {"blocks_then_hostile", blocks + hostile, 5},
        // The first hostile tag runs on to the first closing tag of the next line.
        {"hostile_between_blocks", blocks + hostile + "\n" + blocks, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto unbounded = UnboundedMatches(kBlockPattern.str(), c.subject);
        EXPECT_EQ(unbounded.size(), 2 * c.matches);
        EXPECT_TRUE(BoundedMatches(c.subject) == unbounded);
    }
}

TEST(RegexObject, LargeHostilePageStillGivesTheBlocksBeforeIt) {
    // Too big for an unbounded run to be sure to end; with no closing tag after
    // the blocks there is nothing more it could find.
    const std::string subject = synthetic::ClassicPage(20000, 5) + synthetic::HostilePage(8 << 20);
    const auto found = BoundedMatches(subject);
    ASSERT_EQ(found.size(), 10u);
    EXPECT_EQ(found[9], "5");
}

TEST(RegexObject, SearchStoppedAtTheBoundKeepsEarlierMatches) {
    // Nested repeats that cannot reach the final "y" backtrack exponentially (the
    // "y" at the end keeps the engine from seeing at once that none follows).
    RegexObject re;
    re.Search("(x+x+)+y", "xxy xxxy " + std::string(64, 'x') + "-y");
    EXPECT_TRUE(re.HitLimit());
    EXPECT_EQ(AllMatches(re), (V{{"xxy", 0}, {"xxxy", 4}}));
    re.Search("(x+x+)+y", "xxy");
    EXPECT_FALSE(re.HitLimit());
}

}  // namespace
}  // namespace qinghe

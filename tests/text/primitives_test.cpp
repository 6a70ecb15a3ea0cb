/*
 * Checks the byte-level text primitives against fixed tables of cases: finding, replacing,
 * splitting, trimming, case changes, cutting, conversions, byte buffers, comparing and CSV field
 * quoting. Every byte at or above 0x80 counts as the first byte of a two-byte character. Most
 * groups are value-parameterized gtest suites whose case struct carries a name, and that name
 * becomes the test name. A random-text test then checks FindText, ReplaceText and SplitText
 * against the stepwise reference scans defined here. Those scans only try matches at character
 * starts, so any short cut in the real searches must give the same results.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "text/csv.h"
#include "text/text.h"

namespace qinghe {
namespace {

// GBK bytes used below. 0x81 0x41 is a two-byte character whose second byte is
// "A"; 0xC4E3 0xBAC3 is 你好; 0xA1 0xA1 is the double-byte space.
const std::string kLeadA =
    "\x81"
    "A";
const std::string kNiHao = "\xC4\xE3\xBA\xC3";
// TrimSpaces removes this pair like an ASCII space, but only when the pair starts on a character
// boundary.
const std::string kWideSpace = "\xA1\xA1";

// ---- FindText -------------------------------------------------------------------

struct FindCase {
    const char* name;
    std::string text;
    std::string sub;
    // 1-based byte position where the search begins; zero and negative values act as 1, and a
    // value past the last byte gives -1.
    int start;
    bool ignoreCase;
    // 1-based byte position of the first match at or after start, or -1 when there is none.
    int expected;
};

class FindTextTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTextTest, Finds) {
    const FindCase& c = GetParam();
    EXPECT_EQ(FindText(Text(c.text), Text(c.sub), c.start, c.ignoreCase), c.expected);
}

// Matches are only tried where a character starts. In "x\xB0\xB0\xB0A" the pairs are B0B0 at 2 and
// B0A at 4, so A is a second byte and the result is -1; with four B0 bytes, A stands alone at 6.
// An empty sub returns 1 whenever start lies inside the text, even for start 2. A lone lead byte
// at the end can still be matched by a one-byte sub.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTextTest,
    ::testing::Values(FindCase{"StartPastEnd", "abc", "c", 10, false, -1},
                      FindCase{"StartAtLastByte", "abc", "c", 3, false, 3},
                      FindCase{"StartZeroMeansOne", "abc", "a", 0, false, 1},
                      FindCase{"StartNegativeMeansOne", "abc", "a", -7, false, 1},
                      FindCase{"EmptySubStartPastEnd", "abc", "", 10, false, -1},
                      FindCase{"EmptySubStartTwoGivesOne", "abc", "", 2, false, 1},
                      FindCase{"EmptySubEmptyText", "", "", 1, false, -1},
                      FindCase{"EmptyText", "", "a", 1, false, -1},
                      FindCase{"SubLongerThanRest", "abc", "bcd", 1, false, -1},
                      FindCase{"SecondOccurrenceFromStart", "a.txt.txt", ".txt", 3, false, 6},
                      FindCase{"IgnoreCaseHeaderName", "Set-Cookie: a=1", "SET-COOKIE", 1, true, 1},
                      FindCase{"ExactCaseHeaderName", "Set-Cookie: a=1", "SET-COOKIE", 1, false,
                               -1},
                      FindCase{"IgnoreCaseRareFirstLetter", "SSSSSSSSxs", "s", 1, false, 10},
                      FindCase{"IgnoreCaseLaterMatch", "SeSeSet", "set", 1, true, 5},
                      FindCase{"SecondByteIsNeverAMatch", kLeadA, "A", 1, false, -1},
                      FindCase{"SecondByteIsNeverAMatchIgnoringCase", kLeadA, "a", 1, true, -1},
                      FindCase{"MatchAfterPairWithSameSecondByte", kLeadA + "A", "A", 1, false, 3},
                      FindCase{"StartOnSecondByteScansFromThere", kLeadA, "A", 2, false, 2},
                      FindCase{"PairsAreWholeCharacters", kNiHao, "\xE3\xBA", 1, false, -1},
                      FindCase{"SecondCharacterOfPairRun", kNiHao, "\xBA\xC3", 1, false, 3},
                      FindCase{"OddRunOfLeadBytes",
                               "x\xB0\xB0\xB0"
                               "A",
                               "A", 1, false, -1},
                      FindCase{"EvenRunOfLeadBytes",
                               "x\xB0\xB0\xB0\xB0"
                               "A",
                               "A", 1, false, 6},
                      FindCase{"LoneLeadByteAtEnd", "a\x81", "\x81", 1, false, 2},
                      FindCase{"FoldsEveryByteOnItsOwn", kLeadA,
                               "\x81"
                               "a",
                               1, true, 1},
                      FindCase{"NoFoldingWithoutIgnoreCase", kLeadA,
                               "\x81"
                               "a",
                               1, false, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Overload without a start: searching "xaxa" for "a" begins at byte 1 and finds the second byte.
TEST(FindTextTest, OmittedStartMeansOne) {
    EXPECT_EQ(FindText(Text("xaxa"), Text("a"), false), 2);
}

// ---- ReplaceText ----------------------------------------------------------------

struct ReplaceCase {
    const char* name;
    std::string text;
    std::string find;
    std::string replacement;
    int start;
    // Replacement limit: nullopt or a negative number replaces every match, and 0 returns the text
    // unchanged.
    std::optional<int> count;
    // Opposite sense to FindText's ignoreCase flag, so the random test passes !fold here.
    bool caseSensitive;
    std::string expected;
};

class ReplaceTextTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceTextTest, Replaces) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(ReplaceText(Text(c.text), Text(c.find), Text(c.replacement), c.start, c.count,
                          c.caseSensitive)
                  .str(),
              c.expected);
}

// Used where a case puts no limit on how many matches are replaced.
constexpr std::optional<int> kAll = std::nullopt;

// Bytes before start are copied untouched and matches do not overlap: "aaa" with "aa" gives "ba".
// A trailing lead byte with no partner is dropped when the scan steps onto it. That happens only
// for a one-byte pattern with the limit not yet reached. For "xa\x81" with "a", x is copied, a
// becomes b, and then \x81 is reached and dropped, giving "xb".
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceTextTest,
    ::testing::Values(
        ReplaceCase{"RemovesEveryOccurrence", "a.txt.txt", ".txt", "", 1, kAll, true, "a"},
        ReplaceCase{"CaseSensitiveLeavesOtherCase", "A.TXT", ".txt", "", 1, kAll, true, "A.TXT"},
        ReplaceCase{"CountOneAnyCase", "X.TXT.txt", ".txt", "!", 1, 1, false, "X!.txt"},
        ReplaceCase{"CountTwoOfThree", "a-a-a", "a", "b", 1, 2, true, "b-b-a"},
        ReplaceCase{"NegativeCountReplacesAll", "a-a-a", "a", "b", 1, -1, true, "b-b-b"},
        ReplaceCase{"CountZeroUnchanged", "aaa", "a", "b", 1, 0, true, "aaa"},
        ReplaceCase{"StartPastEndUnchanged", "aaa", "a", "b", 4, kAll, true, "aaa"},
        ReplaceCase{"StartKeepsPrefix", "aXaXa", "a", "b", 2, kAll, true, "aXbXb"},
        ReplaceCase{"EmptyFindUnchanged", "abc", "", "x", 1, kAll, true, "abc"},
        ReplaceCase{"EmptyTextStaysEmpty", "", "a", "x", 1, kAll, true, ""},
        ReplaceCase{"NoOverlap", "aaa", "aa", "b", 1, kAll, true, "ba"},
        ReplaceCase{"ReplacementNotRescanned", "aba", "a", "aa", 1, kAll, true, "aabaa"},
        ReplaceCase{"SecondByteNotReplaced", kLeadA + "A", "A", "b", 1, kAll, true, kLeadA + "b"},
        ReplaceCase{"LoneLeadDroppedForOneBytePattern", "xa\x81", "a", "b", 1, kAll, true, "xb"},
        ReplaceCase{"LoneLeadDroppedWithoutAnyMatch", "xy\x81", "a", "b", 1, kAll, true, "xy"},
        ReplaceCase{"LoneLeadKeptForLongerPattern", "xa\x81", "ab", "z", 1, kAll, true, "xa\x81"},
        ReplaceCase{"LoneLeadKeptWhenCountReached", "a\x81", "a", "b", 1, 1, true, "b\x81"},
        ReplaceCase{"LoneLeadReplacedWhenItIsThePattern", "a\x81", "\x81", "Z", 1, kAll, true,
                    "aZ"},
        ReplaceCase{"LoneLeadAfterPairKept", kNiHao + "\x81", "a", "b", 1, kAll, true, kNiHao},
        ReplaceCase{"StartOnSecondByte", kLeadA + "\x81", "A", "b", 2, kAll, true,
                    "\x81"
                    "b"},
        ReplaceCase{"ChineseReplaced", kNiHao + "a" + kNiHao, kNiHao, "-", 1, kAll, true, "-a-"}),
    [](const auto& info) { return std::string(info.param.name); });

// The overload without a replacement deletes each match. The second call shows the three-Text form
// with the flag last.
TEST(ReplaceTextTest, OmittedReplacementDeletes) {
    EXPECT_EQ(ReplaceText(Text("http://a.com/"), Text("http://"), true), Text("a.com/"));
    EXPECT_EQ(ReplaceText(Text("a/b/c"), Text("/"), Text("-"), true), Text("a-b-c"));
}

// ---- SplitText ------------------------------------------------------------------

struct SplitCase {
    const char* name;
    std::string text;
    std::string separator;
    std::vector<std::string> expected;
};

class SplitTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, Splits) {
    const SplitCase& c = GetParam();
    // TextArray is iterable, so its elements are gathered as std::string for comparison with the
    // expected list.
    const TextArray parts = SplitText(Text(c.text), Text(c.separator));
    std::vector<std::string> got;
    for (const Text& t : parts)
        got.push_back(t.str());
    EXPECT_EQ(got, c.expected);
    // Count must agree with the number of elements the iteration yielded.
    EXPECT_EQ(parts.Count(), static_cast<int>(c.expected.size()));
}

// A piece after the last separator is added only if it is non-empty, so "kw1##kw2##" gives two
// parts while "##" gives one empty part. In "\x81##x" the first # is the second byte of a pair, so
// only one # remains and nothing splits. "a###b" splits at the first ## and keeps "#b".
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitTextTest,
    ::testing::Values(SplitCase{"EmptyTextNoElements", "", "##", {}},
                      SplitCase{"TrailingSeparatorAddsNothing", "kw1##kw2##", "##", {"kw1", "kw2"}},
                      SplitCase{"LeadingSeparatorEmptyFirst", "##a", "##", {"", "a"}},
                      SplitCase{"AdjacentSeparatorsEmptyBetween", "a####b", "##", {"a", "", "b"}},
                      SplitCase{"SeparatorOnly", "##", "##", {""}},
                      SplitCase{"NoSeparator", "abc", "##", {"abc"}},
                      SplitCase{"ThreeHashes", "a###b", "##", {"a", "#b"}},
                      SplitCase{"LastPieceWithoutSeparator", "a##b", "##", {"a", "b"}},
                      SplitCase{"SecondByteIsNoSeparator",
                                "\x81#"
                                "#x",
                                "##",
                                {"\x81##x"}},
                      SplitCase{"ChineseKeywords",
                                kNiHao + "##" + kNiHao + " 2##",
                                "##",
                                {kNiHao, kNiHao + " 2"}},
                      SplitCase{"LoneLeadAtEndKept", "a##\x81", "##", {"a", "\x81"}},
                      SplitCase{"HeaderLines", "A: 1\r\nB: 2\r\n", "\r\n", {"A: 1", "B: 2"}},
                      SplitCase{"CaseMatters", "aXbxc", "x", {"aXb", "c"}}),
    [](const auto& info) { return std::string(info.param.name); });

// At counts from 1; index 0 and indexes past Count give an empty Text instead of failing.
TEST(SplitTextTest, ElementsCountFromOne) {
    const TextArray parts = SplitText(Text("a;b"), Text(";"));
    EXPECT_EQ(parts.At(1), Text("a"));
    EXPECT_EQ(parts.At(2), Text("b"));
    EXPECT_EQ(parts.At(0), Text());
    EXPECT_EQ(parts.At(3), Text());
}

// ---- TrimSpaces -----------------------------------------------------------------

struct TrimCase {
    const char* name;
    std::string text;
    std::string expected;
};

class TrimSpacesTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimSpacesTest, Trims) {
    const TrimCase& c = GetParam();
    EXPECT_EQ(TrimSpaces(Text(c.text)).str(), c.expected);
}

// Only the ASCII space and the A1A1 pair are trimmed; tabs, CR and LF stay. A lone lead byte at
// the end is dropped, and the spaces before it are then kept, as in "a \x81" giving "a ". "\x81 "
// stays whole because its space is the second byte of a pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimSpacesTest,
    ::testing::Values(TrimCase{"BothEnds", "  a b  ", "a b"}, TrimCase{"Empty", "", ""},
                      TrimCase{"SpacesOnly", "   ", ""},
                      TrimCase{"TabsAndLineBreaksStay", " \ta\r\n ", "\ta\r\n"},
                      TrimCase{"WideSpacesAtBothEnds", kWideSpace + "a" + kWideSpace, "a"},
                      TrimCase{"MixedSpacesOnly", kWideSpace + " " + kWideSpace, ""},
                      TrimCase{"LoneLeadAtEndDroppedSpacesStay", "a \x81", "a "},
                      TrimCase{"LoneLeadOnly", "\x81", ""}, TrimCase{"LoneA1Only", "\xA1", ""},
                      // B0 A1 is one character; the A1 after it has no second byte.
                      TrimCase{"A1PairAcrossCharacterIsNoSpace", "\xB0\xA1\xA1", "\xB0\xA1"},
                      TrimCase{"WideSpaceAfterCharacter", "\xB0\xA1" + kWideSpace, "\xB0\xA1"},
                      TrimCase{"LeadingA1StartsCharacter", kWideSpace + "\xA1\xB0", "\xA1\xB0"},
                      TrimCase{"SecondByteSpaceStays", "\x81 ", "\x81 "}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- case -----------------------------------------------------------------------

TEST(CaseTest, OnlySingleByteLettersChange) {
    // Mixes ASCII letters with pairs whose second byte is a letter, plus a trailing lone lead
    // byte. Only bytes that begin characters change case, so \x81A and \x81a stay as they are,
    // unlike the per-byte folding in FindText.
    const Text mixed("abZ-" + kLeadA +
                     "\x81"
                     "a" +
                     "q\x81");
    EXPECT_EQ(ToUpper(mixed).str(), "ABZ-" + kLeadA +
                                        "\x81"
                                        "a" +
                                        "Q\x81");
    EXPECT_EQ(ToLower(mixed).str(), "abz-" + kLeadA +
                                        "\x81"
                                        "a" +
                                        "q\x81");
    EXPECT_EQ(ToUpper(Text()), Text());
}

// ---- cutting --------------------------------------------------------------------

struct CutCase {
    const char* name;
    // Computed once when the suite is instantiated, so the test body only compares strings.
    Text got;
    std::string expected;
};

class CuttingTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CuttingTest, Cuts) {
    EXPECT_EQ(GetParam().got.str(), GetParam().expected);
}

// Lengths count bytes, so a cut can split a two-byte character. TextMid takes a 1-based start:
// start 0 gives empty, and a count running past the end stops at the last byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, CuttingTest,
    ::testing::Values(CutCase{"LeftLongerThanText", TextLeft(Text("abc"), 100), "abc"},
                      CutCase{"LeftTwo", TextLeft(Text("abc"), 2), "ab"},
                      CutCase{"LeftZero", TextLeft(Text("abc"), 0), ""},
                      CutCase{"LeftNegative", TextLeft(Text("abc"), -1), ""},
                      CutCase{"LeftHalvesCharacter", TextLeft(Text(kNiHao), 1), "\xC4"},
                      CutCase{"RightTwo", TextRight(Text("abc"), 2), "bc"},
                      CutCase{"RightLongerThanText", TextRight(Text("abc"), 9), "abc"},
                      CutCase{"RightZero", TextRight(Text("abc"), 0), ""},
                      CutCase{"MidMiddle", TextMid(Text("abcdef"), 2, 3), "bcd"},
                      CutCase{"MidToEnd", TextMid(Text("abcdef"), 5, 100), "ef"},
                      CutCase{"MidJustPastEnd", TextMid(Text("abc"), 4, 5), ""},
                      CutCase{"MidStartZero", TextMid(Text("abc"), 0, 2), ""},
                      CutCase{"MidCountZero", TextMid(Text("abc"), 1, 0), ""},
                      CutCase{"MidHalvesCharacter", TextMid(Text(kNiHao), 2, 2), "\xE3\xBA"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- conversions ----------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(
    Conversions, CuttingTest,
    ::testing::Values(
        CutCase{"CharFromCode65", CharFromCode(65), "A"},
        CutCase{"CharFromCode0", CharFromCode(0), ""},
        CutCase{"CharFromCode255", CharFromCode(255), "\xFF"}, CutCase{"Hex5", HexText(5), "5"},
        CutCase{"Hex10", HexText(10), "A"}, CutCase{"Hex171", HexText(171), "AB"},
        CutCase{"Hex255", HexText(255), "FF"}, CutCase{"Hex0", HexText(0), "0"},
        CutCase{"HexMinusOne", HexText(-1), "FFFFFFFF"},
        CutCase{"HexMinimum", HexText(INT32_MIN), "80000000"},
        CutCase{"IntZero", NumberToText(0), "0"}, CutCase{"IntNegative", NumberToText(-42), "-42"},
        CutCase{"IntMinimum", NumberToText(INT_MIN), "-2147483648"},
        CutCase{"Double300", NumberToText(300.0), "300"},
        CutCase{"DoubleZero", NumberToText(0.0), "0"},
        CutCase{"DoubleHalf", NumberToText(1.5), "1.5"},
        CutCase{"DoubleTenth", NumberToText(0.1), "0.1"},
        CutCase{"DoubleThirteenDigits", NumberToText(1234567890123.0), "1234567890123"},
        CutCase{"DoubleThird", NumberToText(1.0 / 3.0), "0.3333333333333"},
        CutCase{"BlankThree", BlankText(3), "   "}, CutCase{"BlankZero", BlankText(0), ""},
        CutCase{"BlankNegative", BlankText(-2), ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Conversion ends at the first zero byte, so a leading zero gives an empty Text.
TEST(BytesTest, TextStopsAtFirstZeroByte) {
    EXPECT_EQ(BytesToText(Bytes(std::vector<std::uint8_t>{0x41, 0x00, 0x42})), Text("A"));
    EXPECT_EQ(BytesToText(Bytes(std::vector<std::uint8_t>{0x00, 0x41})), Text());
    EXPECT_EQ(BytesToText(Bytes()), Text());
    EXPECT_EQ(BytesToText(Bytes(std::string_view("ab"))), Text("ab"));
}

// The result holds exactly the text's bytes, four for two double-byte characters, with no zero
// appended.
TEST(BytesTest, TextToBytesHasNoTerminator) {
    EXPECT_EQ(TextToBytes(Text(kNiHao)).vec(), (std::vector<std::uint8_t>{0xC4, 0xE3, 0xBA, 0xC3}));
    EXPECT_TRUE(TextToBytes(Text()).empty());
}

TEST(BytesTest, BlankBytesAreZeros) {
    EXPECT_EQ(BlankBytes(3).vec(), (std::vector<std::uint8_t>{0, 0, 0}));
    EXPECT_TRUE(BlankBytes(0).empty());
    EXPECT_TRUE(BlankBytes(-1).empty());
    // BytesLength counts the zero bytes as well.
    EXPECT_EQ(BytesLength(BlankBytes(4)), 4);
}

TEST(JoinTest, JoinsInOrder) {
    // Text and string literal arguments mix freely and are joined in argument order; empty Bytes
    // contribute nothing.
    EXPECT_EQ(JoinText(Text("a"), "b", Text("c")), Text("abc"));
    EXPECT_EQ(JoinBytes(Bytes(), Bytes(std::string_view("x")), Bytes()).vec(),
              (std::vector<std::uint8_t>{'x'}));
    EXPECT_TRUE(JoinBytes(Bytes(), Bytes()).empty());
}

// Bytes compare as unsigned values, so 0x81 sorts after 'a'. A proper prefix sorts first, and
// letter case matters.
TEST(CompareTextTest, UnsignedBytesAndPrefixes) {
    EXPECT_EQ(CompareText(Text("abc"), Text("abc")), 0);
    EXPECT_EQ(CompareText(Text(), Text()), 0);
    EXPECT_LT(CompareText(Text(), Text("a")), 0);
    EXPECT_LT(CompareText(Text("ab"), Text("abc")), 0);
    EXPECT_GT(CompareText(Text("abc"), Text("ab")), 0);
    EXPECT_GT(CompareText(Text("\x81"), Text("a")), 0);
    EXPECT_NE(CompareText(Text("a"), Text("A")), 0);
    // TextLength counts bytes, not characters.
    EXPECT_EQ(TextLength(Text(kNiHao)), 4);
    EXPECT_EQ(TextLength(Text()), 0);
}

// ---- the fast searches against a scan that steps one character at a time --------

// The scan exactly as the primitives are described, without the byte-search short
// cuts, so random texts full of lead bytes check the character stepping.
int StepwiseFind(const std::string& text, const std::string& sub, int start, bool fold) {
    // Folds only ASCII A to Z, so bytes at or above 0x80 compare as they are in both modes.
    auto low = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    const std::size_t n = text.size();
    // A start below 1 maps to offset 0, otherwise start - 1.
    std::size_t off = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
    // The start check comes before the empty-sub check, so an empty sub in an empty text yields -1
    // rather than 1.
    if (off >= n)
        return -1;
    if (sub.empty())
        return 1;
    // Tries a match only while the remaining bytes can still hold the whole sub.
    while (n - off >= sub.size()) {
        bool equal = true;
        for (std::size_t i = 0; i < sub.size() && equal; ++i) {
            const auto a = static_cast<unsigned char>(text[off + i]);
            const auto b = static_cast<unsigned char>(sub[i]);
            equal = fold ? low(a) == low(b) : a == b;
        }
        if (equal)
            return static_cast<int>(off + 1);
        // After a miss, a lead byte steps over its partner so the next try is at a character
        // start. A lead at the last byte was the final candidate and ends the search.
        if (static_cast<unsigned char>(text[off]) >= 0x80) {
            if (off == n - 1)
                return -1;
            off += 2;
        } else {
            off += 1;
        }
    }
    return -1;
}

// A reference replacement that walks character by character, copying each unmatched character
// whole.
std::string StepwiseReplace(const std::string& text, const std::string& find,
                            const std::string& repl, int start, std::optional<int> count,
                            bool exact) {
    const std::size_t n = text.size();
    std::size_t off = start > 1 ? static_cast<std::size_t>(start - 1) : 0;
    // Empty text, empty find, a zero limit or a start past the end all return the input unchanged.
    if (text.empty() || find.empty() || count == 0 || off >= n)
        return text;
    std::string out = text.substr(0, off);
    int made = 0;
    while (n - off >= find.size()) {
        // Comparing a window of exactly find.size() bytes from start 1 turns StepwiseFind into an
        // equality test at off, folded when not exact.
        if (StepwiseFind(text.substr(off, find.size()), find, 1, !exact) == 1) {
            out += repl;
            off += find.size();
            // With nullopt the loop never stops early. A negative limit never equals the count,
            // which only grows upward from 1, so every match is replaced.
            if (count && ++made == *count)
                break;
        } else if (static_cast<unsigned char>(text[off]) >= 0x80) {
            // A lone trailing lead byte is dropped: setting off to n makes the final tail append
            // add nothing.
            if (off == n - 1) {
                off = n;
                break;
            }
            // Copies the lead byte and its partner together; off < n - 1 here, so both bytes
            // exist.
            out += text.substr(off, 2);
            off += 2;
        } else {
            out += text[off];
            off += 1;
        }
    }
    // Appends what was not scanned, either after the limit is reached or once fewer bytes remain
    // than find holds.
    return out + text.substr(off);
}

// The separator must be non-empty; with an empty one, off never advances. The match is exact and
// case-sensitive, tried only at character starts.
std::vector<std::string> StepwiseSplit(const std::string& text, const std::string& sep) {
    std::vector<std::string> parts;
    std::size_t pieceStart = 0;
    std::size_t off = 0;
    while (off + sep.size() <= text.size()) {
        if (text.compare(off, sep.size(), sep) == 0) {
            parts.push_back(text.substr(pieceStart, off - pieceStart));
            off += sep.size();
            pieceStart = off;
        } else {
            // A lead byte on the last position moves off one past the end, which ends the loop;
            // the lone byte stays in the final piece.
            off += static_cast<unsigned char>(text[off]) >= 0x80 ? 2 : 1;
        }
    }
    // No piece is added for an empty remainder, so empty text gives no parts and a trailing
    // separator adds nothing.
    if (pieceStart < text.size())
        parts.push_back(text.substr(pieceStart));
    return parts;
}

TEST(FastSearchTest, AgreesWithStepwiseScanOnRandomTexts) {
    // Letters of both cases, '#', 's', a space and three bytes at or above 0x80, so random texts
    // often hold runs of lead bytes and pairs across matches.
    const std::string alphabet = "aA#s S\x81\xA1\xB0";
    // A fixed seed makes every failing round reproducible from its number.
    std::mt19937 rng(12345);
    auto randomText = [&](std::size_t maxLen) {
        // Length is drawn from 0 to maxLen inclusive, so empty texts and subs occur.
        std::string s(rng() % (maxLen + 1), ' ');
        for (char& c : s)
            c = alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomText(24);
        const std::string sub = randomText(3);
        // Start ranges from -2 to 25, covering values below 1 as well as values past the end of
        // texts up to 24 bytes.
        const int start = static_cast<int>(rng() % 28) - 2;
        const bool fold = rng() % 2 == 0;
        // No limit a third of the time, otherwise a limit from 0 to 3.
        const std::optional<int> count =
            rng() % 3 == 0 ? std::nullopt : std::optional<int>(static_cast<int>(rng() % 4));
        SCOPED_TRACE(::testing::Message() << "round " << round << " text '" << text << "' sub '"
                                          << sub << "' start " << start << " fold " << fold);
        // ASSERT stops at the first disagreement, and the trace above prints the inputs that
        // caused it.
        ASSERT_EQ(FindText(Text(text), Text(sub), start, fold),
                  StepwiseFind(text, sub, start, fold));
        ASSERT_EQ(ReplaceText(Text(text), Text(sub), Text("<>"), start, count, !fold).str(),
                  StepwiseReplace(text, sub, "<>", start, count, !fold));
        // Only non-empty subs are split, as StepwiseSplit requires.
        if (!sub.empty()) {
            std::vector<std::string> got;
            for (const Text& t : SplitText(Text(text), Text(sub)))
                got.push_back(t.str());
            ASSERT_EQ(got, StepwiseSplit(text, sub));
        }
    }
}

// ---- CSV fields ------------------------------------------------------------------

struct CsvCase {
    const char* name;
    const char* field;
    char separator;
    const char* written;
};

class CsvFieldTest : public ::testing::TestWithParam<CsvCase> {};

// The output starts non-empty so the check also proves the field is appended and the existing
// bytes are left in place.
TEST_P(CsvFieldTest, QuotesOnlyWhatAReaderWouldMisread) {
    std::string out = "x,";
    AppendCsvField(out, GetParam().field, GetParam().separator);
    EXPECT_EQ(out, std::string("x,") + GetParam().written);
}

// A field is quoted when it holds the separator, a double quote or a line break. With a comma
// separator, a leading or trailing space also causes quoting. Inside quotes each " is doubled.
// With a tab separator, commas and trailing spaces stay unquoted.
INSTANTIATE_TEST_SUITE_P(
    Fields, CsvFieldTest,
    ::testing::Values(CsvCase{"Plain", "天气", ',', "天气"}, CsvCase{"Empty", "", ',', ""},
                      CsvCase{"InnerSpaces", "3 7", ',', "3 7"},
                      CsvCase{"TrailingSpace", "3 7 ", ',', "\"3 7 \""},
                      CsvCase{"LeadingSpace", " a", ',', "\" a\""},
                      CsvCase{"Comma", "a,b", ',', "\"a,b\""},
                      CsvCase{"CommaWithTabs", "a,b", '\t', "a,b"},
                      CsvCase{"TrailingSpaceWithTabs", "3 7 ", '\t', "3 7 "},
                      CsvCase{"Tab", "a\tb", '\t', "\"a\tb\""},
                      CsvCase{"Quote", "say \"hi\"", ',', "\"say \"\"hi\"\"\""},
                      CsvCase{"LineBreaks", "a\r\nb", ',', "\"a\r\nb\""},
                      // A code-page-936 text: no byte of a two-byte character is special.
                      CsvCase{"Gbk", "\xB9\xD8\xBC\xFC\xB4\xCA", ',', "\xB9\xD8\xBC\xFC\xB4\xCA"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qinghe

// AnsiToUtf8 converts in one pass what the steps through UTF-16 convert, and
// Utf8ToAnsiWhole refuses exactly the texts Utf8ToAnsi would give a "?" for.
#include <gtest/gtest.h>

#include <string>

#include "text/charset.h"

namespace qinghe {
namespace {

Text ThroughUtf16(const Text& text) {
    return Utf16ToCodePage(CodePageToUtf16(text, kCodePageGbk), kCodePageUtf8);
}

std::string Utf8Of(char32_t c) {
    return Utf16ToCodePage(c < 0x10000 ? Utf16{static_cast<char16_t>(c)}
                                       : Utf16{static_cast<char16_t>(0xD7C0 + (c >> 10)),
                                               static_cast<char16_t>(0xDC00 | (c & 0x3FF))},
                           kCodePageUtf8)
        .str();
}

TEST(AnsiToUtf8, GivesWhatTheStepsThroughUtf16GiveForEveryByteAndPair) {
    std::string all;
    for (int b = 1; b <= 0xFF; ++b) {
        const Text one(std::string(1, static_cast<char>(b)));
        ASSERT_EQ(AnsiToUtf8(one), ThroughUtf16(one)) << b;
        for (int trail = 1; trail <= 0xFF; ++trail) {
            const Text pair(std::string{static_cast<char>(b), static_cast<char>(trail)});
            ASSERT_EQ(AnsiToUtf8(pair), ThroughUtf16(pair)) << b << " " << trail;
            all += pair.str();
        }
    }
    // Runs of every kind after one another, pairs cut anywhere.
    EXPECT_EQ(AnsiToUtf8(Text(all)), ThroughUtf16(Text(all)));
    EXPECT_EQ(AnsiToUtf8(Text()), Text());
}

TEST(Utf8ToAnsiWhole, RefusesExactlyTheCharactersThatBecomeAQuestionMark) {
    int refused = 0;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const std::string utf8 = Utf8Of(c);
        const std::optional<Text> whole = Utf8ToAnsiWhole(Bytes(utf8));
        const Text converted = Utf8ToAnsi(Bytes(utf8));
        if (c == U'?') {
            EXPECT_EQ(whole, Text("?"));
        } else if (converted == Text("?")) {
            EXPECT_FALSE(whole.has_value()) << std::hex << static_cast<unsigned>(c);
            ++refused;
        } else {
            EXPECT_EQ(whole, converted) << std::hex << static_cast<unsigned>(c);
        }
    }
    EXPECT_GT(refused, 30000);  // code page 936 holds about 22 000 characters
}

TEST(Utf8ToAnsiWhole, KeepsTypedQuestionMarksAndRefusesWhatIsNoCharacter) {
    struct Case {
        const char* name;
        std::string utf8;
        bool whole;
    };
    const Case cases[] = {
        {"QuestionMarks", "??a?", true},
        {"DoubleByteSpace", "\u3000", true},
        {"ComposedAccent", "e\u0301", true},
        {"QuestionMarkAndEmoji", "?\U0001F600", false},
        {"OutsideTheBasicPlane", "\U00020000", false},
        {"Malformed", "a\xFF", false},
        {"ZeroByte", std::string("a\0b", 3), false},
        {"Empty", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8ToAnsiWhole(Bytes(c.utf8)).has_value(), c.whole) << c.name;
}

}  // namespace
}  // namespace qinghe

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "query/engines/baidu/page_layout.h"
#include "query/engines/baidu/result_page_parser.h"
#include "query_parse_pages.h"
#include "support/test_data.h"
#include "text/charset.h"
#include "text/regex.h"

namespace qinghe {
namespace {

struct TextCase {
    const char* name;
    std::string input;
    std::string expected;
};

std::string TextCaseName(const ::testing::TestParamInfo<TextCase>& info) {
    return info.param.name;
}

class ReadableTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ReadableTextTest, ReadsAsAPerson) {
    EXPECT_EQ(ReadableText(GetParam().input).str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, ReadableTextTest,
    ::testing::Values(
        TextCase{"BoldRemoved", "www.<b>mozilla</b>.org/ 2010-12-18",
                 "www.mozilla.org/ 2010-12-18"},
        TextCase{"NbspIsSpace", "dict.cn/<b>number</b>&nbsp;2009-01-07&nbsp;",
                 "dict.cn/number 2009-01-07 "},
        TextCase{"OtherEntitiesKept", "a&amp;b&nbsp", "a&amp;b&nbsp"},
        TextCase{"StyleAndScriptNotShown",
                 "<style>.x{background:url(https://b.bdstatic.com/a.png)}</style><span><img "
                 "src=\"https://b.bdstatic.com/i.jpg\">zhihu</span><SCRIPT>var u='x.com'</SCRIPT>",
                 "zhihu"},
        TextCase{"CommentRemoved", "a<!-- www.example.com -->b", "ab"},
        TextCase{"QuotedGreaterThanInsideTag",
                 "<div data-tools='{\"title\":\"a>b\"}' title=\"c>d\">www.example.com</div>",
                 "www.example.com"},
        TextCase{"LessThanThatOpensNoTag", "a < b <3", "a < b <3"},
        TextCase{"UnclosedTagDropsTheRest", "www.example.com<b class=\"x", "www.example.com"},
        TextCase{"UnclosedStyleDropsTheRest", "x<style>www.example.com", "x"},
        // 0xB0 0x3C is no character: the lead byte takes the '<' with it, as every
        // scan of a text does.
        TextCase{"TwoByteCharactersWhole", "\xB0\xA1<b>\xB0</b>", "\xB0\xA1\xB0</b>"}),
    TextCaseName);

class AddressHostTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(AddressHostTest, TakesTheHost) {
    EXPECT_EQ(AddressHost(GetParam().input).str(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, AddressHostTest,
    ::testing::Values(
        TextCase{"Fragment", "http://fanyi.baidu.com/#en/zh/hello", "fanyi.baidu.com"},
        TextCase{"Query", "https://baike.baidu.com/item/hello/38467?fr=x", "baike.baidu.com"},
        TextCase{"HostOnly", "http://28608.recommend_list.baidu.com",
                 "28608.recommend_list.baidu.com"},
        TextCase{"Port", "http://music.baidu.com:8080/x", "music.baidu.com"},
        TextCase{"NoScheme", "image.baidu.com/search?x=1", "image.baidu.com"},
        TextCase{"Empty", "", ""}),
    TextCaseName);

TEST(FindClosingTag, FirstClosingTagOfThatNameInAnyCase) {
    const std::string_view markup = "<a>x</abbr></ A></A ></a>";
    EXPECT_EQ(FindClosingTag(markup, 3, "a"), 16u);
    EXPECT_EQ(FindClosingTag(markup, 17, "A"), 21u);
    EXPECT_EQ(FindClosingTag(markup, 22, "a"), std::string_view::npos);
    EXPECT_EQ(FindClosingTag("<b>x</b", 0, "b"), 4u);
}

// ---- what each rule's pattern matches ---------------------------------------------

struct RuleCase {
    const char* name;
    Text pattern;
    std::string markup;
    int matches;
    std::string subMatch1;  // of the first match
    std::string subMatch2;
};

std::string RuleCaseName(const ::testing::TestParamInfo<RuleCase>& info) {
    return info.param.name;
}

class LayoutRuleTest : public ::testing::TestWithParam<RuleCase> {};

TEST_P(LayoutRuleTest, MatchesWhatItSays) {
    const RuleCase& c = GetParam();
    RegexObject regex;
    regex.Search(c.pattern, c.markup);
    ASSERT_EQ(regex.MatchCount(), c.matches);
    if (c.matches > 0) {
        EXPECT_EQ(regex.SubMatchText(1, 1).str(), c.subMatch1);
        EXPECT_EQ(regex.SubMatchText(1, 2).str(), c.subMatch2);
    }
}

Text RulePattern(std::size_t rule) {
    return ElementPattern(UrlElementRules()[rule].element);
}
Text GreenSpan() {
    return RulePattern(0);
}
Text ShowUrl() {
    return RulePattern(1);
}

INSTANTIATE_TEST_SUITE_P(
    Layout, LayoutRuleTest,
    ::testing::Values(
        RuleCase{
            "BlockResult", kContainerBlockPattern,
            "<div class=\"result c-container \" id=\"2\" srcid=\"1528\" tpl=\"se_com_default\">", 1,
            "2", ""},
        RuleCase{"BlockOwnCardWithMu", kContainerBlockPattern,
                 "<div class=\"result-op c-container xpath-log\"  srcid=\"85\"  fk=\"number\" "
                 "id=\"1\" tpl=\"dict3\" mu=\"http://fanyi.baidu.com/#en/zh/number\">",
                 1, "1", "http://fanyi.baidu.com/#en/zh/number"},
        RuleCase{"BlockTagOnSeveralLines", kContainerBlockPattern,
                 "<div class=\"result-op c-container xpath-log new-pmd\"\n    srcid=\"5178\"\n\n"
                 "    id=\"4\"\n    mu=\"http://music.baidu.com/songsearch?key=Hello\"\n    "
                 "data-click={\"p1\":4,\"rsv_bdr\":\"0\"}\n>",
                 1, "4", "http://music.baidu.com/songsearch?key=Hello"},
        RuleCase{"BlockNeedsAnId", kContainerBlockPattern,
                 "<div class=\"result c-container\"><div class=\"c-container\" srcid=\"1\">", 0, "",
                 ""},
        RuleCase{"BlockNeedsTheWholeToken", kContainerBlockPattern,
                 "<div class=\"c-containers\" id=\"1\"><div class=\"xc-container\" id=\"2\">", 0,
                 "", ""},
        RuleCase{"BlockIsADiv", kContainerBlockPattern,
                 "<span class=\"c-container\" id=\"1\"><divx class=\"c-container\" id=\"2\">", 0,
                 "", ""},
        RuleCase{"BlockIdNotSrcid", kContainerBlockPattern,
                 "<div class=\"c-container\" srcid=\"1599\">", 0, "", ""},
        RuleCase{"GreenSpan2015", GreenSpan(), "<span class=\"g\">dict.cn/<b>number</b></span>", 1,
                 "span", ""},
        RuleCase{"GreenSpanNotOtherClass", GreenSpan(),
                 "<span class=\"gap\">x</span><span class=\"c-gap-right\">", 0, "", ""},
        RuleCase{"ShowUrlLink", ShowUrl(),
                 "<a target=\"_blank\" href=\"http://www.baidu.com/link?url=x\" "
                 "class=\"c-showurl c-color-gray\" style=\"text-decoration:none;\">",
                 1, "a", ""},
        RuleCase{"ShowUrlSpan", ShowUrl(), "<span class=\"c-showurl\">baike.baidu.com/</span>", 1,
                 "span", ""},
        RuleCase{"ShowUrlDivAroundSpan", ShowUrl(),
                 "<div class=\"c-showurl c-gap-top-xsmall\">\n<span class=\"c-showurl\">", 2, "div",
                 ""},
        // The markup that scripts carry as strings is no element.
        RuleCase{"ShowUrlNotInScriptString", ShowUrl(),
                 "s='<span class=\\\"c-showurl\\\">x</span>'", 0, "", ""},
        RuleCase{"BlockAdWithoutId", kContainerBlockPattern,
                 "<div class=\"_3rqxpq2 EC_result new-pmd c-container\" data-rank=\"0\">", 1, "",
                 ""},
        RuleCase{"BlockAdNeedsContainer", kContainerBlockPattern,
                 "<div class=\"EC_result\" data-rank=\"0\">", 0, "", ""},
        RuleCase{"MobileBlock", kMobileBlockPattern,
                 "<div  class=\"c-result result\" srcid='www_index' order='7' tpl='www_index' "
                 "data-log='{\"fm\":\"alop\",\"order\":7,\"mu\":\"https://tianqi.eastday.com/"
                 "beijing/\"}' nr='1'>",
                 1, "7",
                 "{\"fm\":\"alop\",\"order\":7,\"mu\":\"https://tianqi.eastday.com/beijing/\"}"},
        RuleCase{"MobileBlockNotItsContent", kMobileBlockPattern,
                 "<div class=\"c-result-content\" order='1'>", 0, "", ""},
        RuleCase{"MobileAd", kMobileBlockPattern, "<div class=\"ec_wise_ad ec_resitem\">", 1, "",
                 ""},
        RuleCase{"SiteLinkAnySuffix", RulePattern(2),
                 "<a href=\"http://www.baidu.com/link?url=x\" target=\"_blank\" "
                 "class=\"siteLink_9TPP3\" aria-hidden=\"false\">",
                 1, "a", ""},
        RuleCase{"SiteLinkIsAPrefix", RulePattern(2),
                 "<a class=\"xsiteLink_9TPP3\"><a class=\"site-link_9TPP3\">", 0, "", ""},
        RuleCase{"SourceLine", RulePattern(3),
                 "<div class=\"c-row source_1Vdff OP_LOG_LINK c-gap-top-xsmall source_s_3aixw \">",
                 1, "div", ""},
        RuleCase{"SourceNotOtherSources", RulePattern(3),
                 "<div class=\"_source_pbmk1_1 pc-source_5Cjyo\"><div "
                 "class=\"group-source_2duve\"><span class=\"source_1Vdff\">",
                 0, "", ""},
        RuleCase{"CoscSource", RulePattern(4), "<div class=\"cosc-source cos-line-clamp-1\">", 1,
                 "div", ""},
        RuleCase{"CoscSourceWholeToken", RulePattern(4),
                 "<div class=\"cosc-source-a\"><a class=\"cosc-source\">", 0, "", ""},
        RuleCase{"AdLabelAttribute", AdLabelPattern(),
                 "<span class=\"ec-tuiguang ecfc-tuiguang m12mvnb\" data-tuiguang=\"{}\">", 1,
                 "span", ""},
        RuleCase{"AdLabelClass", AdLabelPattern(), "<span class=\"c-gap-left ec-tuiguang\">", 1,
                 "span", ""},
        RuleCase{"AdLabelNotOtherTuiguang", AdLabelPattern(),
                 "<a name=\"tj_yingxiaotuiguang\" class=\"ecfc-tuiguang\">", 0, "", ""}),
    RuleCaseName);

// The shown part of the rules that read an element inside the marked one.
TEST(LayoutRules, ShownElementInside) {
    RegexObject regex;
    regex.Search(ElementPattern(UrlElementRules()[2].shown),
                 "<span class=\"c-color-gray\" aria-hidden=\"true\">x</span>");
    EXPECT_EQ(regex.MatchCount(), 1);
    regex.Search(ElementPattern(UrlElementRules()[4].shown),
                 "<span class=\"cosc-source-text cos-line-clamp-1\">x</span>");
    EXPECT_EQ(regex.MatchCount(), 1);
}

// ---- the tag scan finds what the pattern finds -------------------------------------

// The matches of UrlElementsPattern, in the form ScanUrlElements gives them.
std::vector<std::string> PatternElements(const std::shared_ptr<const Text>& page) {
    RegexObject regex;
    regex.SearchPart(UrlElementsPattern(), page, 0, page->size(), {.byteSteps = true});
    const int rules = static_cast<int>(UrlElementRules().size());
    std::vector<std::string> found;
    for (int n = 1; n <= regex.MatchCount(); ++n) {
        int at = 0;
        const int length = regex.MatchLength(n, &at);
        for (int k = 1; k <= rules + 1; ++k) {
            const Text name = regex.SubMatchText(n, k);
            if (!name.empty()) {
                found.push_back(std::to_string(at) + "-" + std::to_string(at + length) + " " +
                                std::to_string(k <= rules ? k - 1 : -1) + " " + name.str());
                break;
            }
        }
    }
    return found;
}

std::vector<std::string> ScannedElements(std::string_view page) {
    std::vector<std::string> found;
    for (const MarkedElement& e : ScanUrlElements(page, 0, page.size())) {
        found.push_back(std::to_string(e.start) + "-" + std::to_string(e.contentStart) + " " +
                        std::to_string(e.rule) + " " + std::string(e.name));
    }
    return found;
}

TEST(ScanUrlElements, FindsWhatThePatternFinds) {
    std::vector<std::pair<std::string, Text>> pages = {
        {"letter case and quotes",
         "<DIV CLASS='C-SHOWURL'>a</DIV><span class=\"x g\">b</span><A class=\"SITELINK_x\">"},
        {"tag holding a lesser-than", "<div class=\"c-showurl\" <span class=\"g\">x</span>"},
        {"unclosed value and tag", "<span class=\"g>x</span><div class=\"source_1 x"},
        {"value left open up to the tag's end",
         "<div class=\"c-row source_1Vdff /div><span class=\"c-color-gray\">x</span>"},
        {"no white space before class",
         "<span\tclass=\"g\"><span data-class=\"g\"><span class =\"g\">"},
        {"many class attributes",
         "<div class=\"a\" class=\"b\" class=\"c\" class=\"d\" class=\"e\" class=\"cosc-source\">"},
        {"rule before ad label",
         "<span class=\"g ec-tuiguang\"><i class=\"ec-tuiguang\"><div data-tuiguang=1 x>"},
        {"white space kinds", "<a\vclass=\"siteLink_\fx\"><span\nclass=\"\rg\">"},
        {"underscore or u only outside the tag",
         "<div class=\"c-row\">_u source_1<div class=\"COSC-SOURCE\"><a class=\"x\" "
         "<div class=\"C-SHOWURL\"><div class=\"source_\" <A class=\"SiteLink_\"><DIV "
         "DATA-TUIGUANG=1><div class=\"cosc-sou\">rce\"><div class=\"ec-tuiguan\">_"},
        {"two-byte characters", Gbk(u8"<div class=\"甲 source_乙\">丙<span class=\"g\">丁</span>")},
    };
    for (const auto& entry :
         std::filesystem::directory_iterator(qinghe::testing::TestDataPath("pages"))) {
        if (entry.path().filename().string().find(".gbk.") == std::string::npos) {
            pages.emplace_back(entry.path().filename().string(),
                               Utf8ToAnsi(Bytes(qinghe::testing::ReadTestFile(entry.path()))));
        }
    }
    pages.emplace_back("synthetic modern", Utf8ToAnsi(Bytes(pages::ModernPage(256 * 1024, 10))));
    for (pages::Hostile kind : pages::kHostileKinds) {
        pages.emplace_back(pages::HostileName(kind), Text(pages::HostilePage(kind, 64 << 10)));
    }
    for (const auto& [name, page] : pages) {
        SCOPED_TRACE(name);
        const auto shared = std::make_shared<const Text>(page);
        EXPECT_EQ(ScannedElements(page.view()), PatternElements(shared));
    }
}

// ---- small readers of the newer layouts ----------------------------------------------

TEST(ResultColumn, FromTheLeftColumnToARightColumnAfterIt) {
    const std::string_view rightFirst =
        "<div id=\"content_right\">r</div><div id=\"content_left\">l</div>";
    EXPECT_EQ(ResultColumn(rightFirst).start, rightFirst.find("<div id=\"content_left"));
    EXPECT_EQ(ResultColumn(rightFirst).end, rightFirst.size());
    const std::string_view leftFirst =
        "<div\nid=\"content_left\">l</div><div id=\"content_right\">r</div>";
    EXPECT_EQ(ResultColumn(leftFirst).start, 0u);
    EXPECT_EQ(ResultColumn(leftFirst).end, leftFirst.find("<div id=\"content_right"));
    // Scripts name the column without the attribute form.
    const std::string_view script = "getElementById(\"content_left\");x.id=\"content_left\"";
    EXPECT_EQ(ResultColumn(script).start, 0u);
    EXPECT_EQ(ResultColumn(script).end, script.size());
}

TEST(IsPlaceholderAddress, AddressesThatNameNoPage) {
    for (const char* url :
         {"", "null", "http://nourl.ubs.baidu.com/50955", "http://NOURL.ubs.baidu.com",
          "http://28608.recommend_list.baidu.com", "http://34689.recommend_list.baidu.com/x"}) {
        EXPECT_TRUE(IsPlaceholderAddress(url)) << url;
    }
    for (const char* url : {"https://baike.baidu.com/item/Python/407313", "http://test.test",
                            "http://a.recommend_list.baidu.com", "nullx.com/",
                            "http://nourl.ubs.baidu.com.example.com/"}) {
        EXPECT_FALSE(IsPlaceholderAddress(url)) << url;
    }
}

TEST(JsonMember, StringsAndNumbersOfFlatJson) {
    const std::string_view log =
        R"({"fm":"alop","order":12,"mu":"https:\/\/m.nmc.cn\/a?b=\"c\"","x":{"mu":"no"}})";
    EXPECT_EQ(JsonMember(log, "order").str(), "12");
    EXPECT_EQ(JsonMember(log, "mu").str(), R"(https:\/\/m.nmc.cn\/a?b=\"c\")");
    EXPECT_EQ(DecodedAddress(JsonMember(log, "mu").view()).str(), R"(https://m.nmc.cn/a?b=\"c\")");
    EXPECT_EQ(JsonMember(R"({"a":"order","b":1})", "order").str(), "");
    EXPECT_EQ(JsonMember(R"({"mu":"unclosed)", "mu").str(), "unclosed");
    EXPECT_EQ(JsonMember("", "mu").str(), "");
}

TEST(DecodedAddress, EntitiesOfAttributes) {
    EXPECT_EQ(DecodedAddress("https://www.baidu.com/s?tn=news&amp;rtt=1&amp;wd=x").str(),
              "https://www.baidu.com/s?tn=news&rtt=1&wd=x");
    EXPECT_EQ(DecodedAddress("a&quot;b&#39;c&lt;&gt;&amp").str(), "a\"b'c<>&amp");
}

TEST(DisplayedUrl, ThePieceThatHoldsTheAddress) {
    EXPECT_EQ(DisplayedUrl("www.mozilla.org/firefox/ 2010-12-18 ", "www.mozilla.org").str(),
              "www.mozilla.org/firefox/");
    EXPECT_EQ(DisplayedUrl("  dict.cn/number 2009-01-07 ", "").str(), "dict.cn/number");
    EXPECT_EQ(DisplayedUrl("a b.example.com/x", "b.example.com").str(), "b.example.com/x");
    // An address across a space: the whole text.
    EXPECT_EQ(DisplayedUrl(" www.example.com/a b ", "com/a b").str(), "www.example.com/a b");
    EXPECT_EQ(DisplayedUrl("", "x").str(), "");
}

TEST(ClassTokenAt, OnlyInAClassAttribute) {
    const std::string_view markup =
        "<div class=\"a timeout-button\"><p class = 'timeout-button'>.timeout-button{}";
    EXPECT_TRUE(ClassTokenAt(markup, markup.find("timeout"), "timeout-button", false));
    EXPECT_TRUE(ClassTokenAt(markup, markup.find("timeout", 20), "timeout-button", false));
    EXPECT_FALSE(ClassTokenAt(markup, markup.rfind("timeout"), "timeout-button", false));
    EXPECT_TRUE(ClassTokenAt(markup, markup.find("timeout"), "timeout-", true));
    EXPECT_FALSE(ClassTokenAt(markup, markup.find("timeout"), "timeout-", false));
    EXPECT_FALSE(ClassTokenAt("data-class=\"x\"", 12, "x", false));
}

// The parser runs these patterns with byte steps; on every real page and on
// the synthetic pages they must find exactly what character steps find.
TEST(LayoutPatterns, ByteStepsFindWhatCharacterStepsFind) {
    std::vector<std::pair<std::string, std::shared_ptr<const Text>>> pages;
    for (const auto& entry :
         std::filesystem::directory_iterator(qinghe::testing::TestDataPath("pages"))) {
        std::string body = qinghe::testing::ReadTestFile(entry.path());
        // The one GBK page is read as the engine would see it.
        const bool gbk = entry.path().filename().string().find(".gbk.") != std::string::npos;
        pages.emplace_back(
            entry.path().filename().string(),
            std::make_shared<const Text>(gbk ? Text(std::move(body)) : Utf8ToAnsi(Bytes(body))));
    }
    pages.emplace_back(
        "synthetic classic",
        std::make_shared<const Text>(Utf8ToAnsi(Bytes(pages::ClassicPage(256 * 1024, 30)))));
    pages.emplace_back(
        "synthetic modern",
        std::make_shared<const Text>(Utf8ToAnsi(Bytes(pages::ModernPage(256 * 1024, 10)))));
    const Text* const patterns[] = {&kClassicBlockPattern, &kContainerBlockPattern,
                                    &kMobileBlockPattern, &UrlElementsPattern()};
    for (const auto& [name, page] : pages) {
        for (const Text* pattern : patterns) {
            SCOPED_TRACE(name + " / " + pattern->str());
            RegexObject characters;
            characters.SearchPart(*pattern, page, 0, page->size());
            RegexObject bytes;
            bytes.SearchPart(*pattern, page, 0, page->size(), {.byteSteps = true});
            ASSERT_EQ(bytes.MatchCount(), characters.MatchCount());
            for (int n = 1; n <= bytes.MatchCount(); ++n) {
                for (int k = 0; k <= bytes.SubMatchCount(); ++k) {
                    int at = -2;
                    int expectedAt = -2;
                    const Text got =
                        k == 0 ? bytes.MatchText(n, &at) : bytes.SubMatchText(n, k, &at);
                    const Text expected = k == 0 ? characters.MatchText(n, &expectedAt)
                                                 : characters.SubMatchText(n, k, &expectedAt);
                    ASSERT_EQ(got, expected) << "match " << n << " group " << k;
                    ASSERT_EQ(at, expectedAt) << "match " << n << " group " << k;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qinghe

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classic_reference.h"
#include "query/engines/baidu/result_page_parser.h"
#include "query_parse_pages.h"
#include "support/test_data.h"
#include "text/charset.h"
#include "text/regex.h"

namespace qinghe {
namespace {

using qinghe::testing::ReadTestFile;
using qinghe::testing::TestDataPath;

std::vector<std::string> Strings(const TextArray& texts) {
    std::vector<std::string> out;
    for (const Text& t : texts) {
        out.push_back(t.str());
    }
    return out;
}

// The small pages under classic/ are written as the parser sees a page: text in
// code page 936.
Text ClassicFixture(const std::string& name) {
    return Text(ReadTestFile(TestDataPath("classic/" + name)));
}

// Real pages are UTF-8 bodies; the query converts every body before parsing.
Text RealPage(const std::string& name) {
    return Utf8ToAnsi(Bytes(ReadTestFile(TestDataPath("pages/" + name))));
}

struct PageCase {
    const char* name;
    const char* file;
    const char* site;
    std::vector<std::string> positions;
    int blockCount;
    int highestPosition;
};

std::string CaseName(const ::testing::TestParamInfo<PageCase>& info) {
    return info.param.name;
}

ParsedPage Parse(const Text& page, const Text& site) {
    RegexObject blockMatcher;
    RegexObject spanMatcher;
    return ParseResultPage(page, site, blockMatcher, spanMatcher);
}

void ExpectParsed(const ParsedPage& parsed, const PageCase& c) {
    EXPECT_EQ(Strings(parsed.positions), c.positions);
    EXPECT_EQ(parsed.landingUrls.size(), parsed.positions.items().size());
    EXPECT_EQ(parsed.blockCount, c.blockCount);
    EXPECT_EQ(parsed.highestPosition, c.highestPosition);
    EXPECT_FALSE(parsed.noResults);
}

// ---- classic layout: small pages, one per behaviour -------------------------------

class ClassicFixtureTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(ClassicFixtureTest, FindsPositions) {
    const PageCase& c = GetParam();
    ExpectParsed(Parse(ClassicFixture(c.file), c.site), c);
}

INSTANTIATE_TEST_SUITE_P(
    Parser, ClassicFixtureTest,
    ::testing::Values(
        PageCase{"SiteWithPathAndDateAfterOtherSite",
                 "OtherSiteThenSiteWithPathAndDate.html",
                 "www.example.com",
                 {"5"},
                 2,
                 5},
        PageCase{"EmptyAddressInEveryGreenSpan",
                 "OtherSiteThenSiteWithPathAndDate.html",
                 "",
                 {"4", "5"},
                 2,
                 5},
        PageCase{"EmptyPage", "EmptyPage.html", "www.example.com", {}, 0, 0},
        PageCase{"NoTableWithId", "NoTableWithId.html", "www.example.com", {}, 0, 0},
        PageCase{
            "AddressOutsideGreenSpan", "AddressOutsideGreenSpan.html", "www.example.com", {}, 2, 2},
        PageCase{"EmptyAddressNeedsGreenSpan", "AddressOutsideGreenSpan.html", "", {"2"}, 2, 2},
        PageCase{"AddressInOtherCase", "AddressCaseDiffers.html", "www.example.com", {}, 1, 3},
        PageCase{"AddressInCaseShown", "AddressCaseDiffers.html", "WWW.EXAMPLE.COM", {"3"}, 1, 3},
        PageCase{"TagsInAnyCaseAndQuote",
                 "TagsInAnyCaseAndQuote.html",
                 "www.example.com",
                 {"3", "4"},
                 2,
                 4},
        PageCase{"MarkupInsideGreenSpan",
                 "MarkupInsideGreenSpan.html",
                 "www.example.com",
                 {"2", "3"},
                 3,
                 4},
        PageCase{"MarkupInsideGreenSpanOtherSite",
                 "MarkupInsideGreenSpan.html",
                 "other.example.org",
                 {"4"},
                 3,
                 4},
        PageCase{"TwoGreenSpansOnePosition",
                 "TwoGreenSpansWithAddress.html",
                 "www.example.com",
                 {"7"},
                 1,
                 7},
        PageCase{"OddAndEmptyIdsVerbatim",
                 "OddAndEmptyIds.html",
                 "www.example.com",
                 {"3001", "x7", ""},
                 3,
                 0},
        PageCase{"IdOnNextLine", "IdOnNextLine.html", "www.example.com", {}, 0, 0},
        PageCase{"GreenSpanAcrossLines", "GreenSpanAcrossLines.html", "www.example.com", {}, 1, 2},
        PageCase{"NestedTableEndsBlock", "NestedTable.html", "www.example.com", {}, 1, 6},
        PageCase{"GreenSpanLeftOpenBelongsToNoOtherBlock",
                 "GreenSpanLeftOpenBeforeTableEnd.html",
                 "www.example.com",
                 {"4", "5"},
                 6,
                 6},
        PageCase{"AddressStartsInsideTwoByteCharacter",
                 "AddressStartsInsideTwoByteCharacter.html",
                 "a.example.com",
                 {"2"},
                 2,
                 2}),
    CaseName);

// Every classic page, sites that stand in it and sites that do not: the parser's
// shortcuts give what the patterns give when applied plainly, block by block.
TEST(ClassicParse, GivesWhatAPlainSearchPerBlockGives) {
    std::vector<std::pair<std::string, Text>> pages;
    for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("classic"))) {
        pages.emplace_back(entry.path().filename().string(),
                           ClassicFixture(entry.path().filename().string()));
    }
    pages.emplace_back("classic-2011-mozilla", RealPage("classic-2011-mozilla.utf8.html"));
    pages.emplace_back("synthetic", Utf8ToAnsi(Bytes(pages::ClassicPage(256 << 10, 30))));
    for (const auto& [name, page] : pages) {
        for (const char* site : {"www.example.com", "www.mozilla.org", "www.target.example.com",
                                 "other.example.org", "", "g"}) {
            SCOPED_TRACE(name + " / " + site);
            const testing::ClassicReference expected = testing::ParseClassicPlainly(page, site);
            ASSERT_FALSE(expected.hitLimit);
            const ParsedPage parsed = Parse(page, site);
            EXPECT_EQ(Strings(parsed.positions), Strings(expected.positions));
            EXPECT_EQ(parsed.blockCount, expected.blockCount);
        }
    }
}

// ---- real pages, one table per layout ------------------------------------------------

class RealPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(RealPageTest, FindsPositions) {
    const PageCase& c = GetParam();
    ExpectParsed(Parse(RealPage(c.file), c.site), c);
}

// April 2011, tables with ids 1..10; Baidu bolds the keyword inside the green URL.
INSTANTIATE_TEST_SUITE_P(
    Classic2011, RealPageTest,
    ::testing::Values(
        PageCase{"MozillaOrg",
                 "classic-2011-mozilla.utf8.html",
                 "www.mozilla.org",
                 {"2", "6", "7"},
                 10,
                 10},
        PageCase{
            "MozillaCom", "classic-2011-mozilla.utf8.html", "www.mozilla.com", {"4", "5"}, 10, 10},
        PageCase{"Addons", "classic-2011-mozilla.utf8.html", "addons.mozilla.org", {"8"}, 10, 10},
        PageCase{"SiteNotThere", "classic-2011-mozilla.utf8.html", "www.example.com", {}, 10, 10},
        // A GBK body read as UTF-8 loses its Chinese text, not its ASCII addresses.
        PageCase{"GbkBodyMozillaOrg",
                 "classic-2011-mozilla.gbk.html",
                 "www.mozilla.org",
                 {"2", "6", "7"},
                 10,
                 10}),
    CaseName);

// 2015: c-container divs, the URL still in <span class="g">; the first page also
// holds a layout table with an id on its line.
INSTANTIATE_TEST_SUITE_P(
    Transitional2015, RealPageTest,
    ::testing::Values(
        PageCase{"DictCn", "transitional-2015-number.html", "dict.cn", {"5"}, 10, 10},
        PageCase{"OwnCardByMu", "transitional-2015-number.html", "fanyi.baidu.com", {"1"}, 10, 10},
        PageCase{"Page9Youku", "transitional-2015-a-pn80.html", "www.youku.com", {"85"}, 10, 90},
        PageCase{
            "Page9BoldedAddress", "transitional-2015-a-pn80.html", "www.a99.com", {"82"}, 10, 90}),
    CaseName);

// 2016-2021: the displayed URL in an element of class c-showurl.
INSTANTIATE_TEST_SUITE_P(
    Modern, RealPageTest,
    ::testing::Values(
        PageCase{"Cassius2016DictCn", "modern-2016-cassius.html", "dict.cn", {"7"}, 10, 10},
        PageCase{"Cassius2016Wikipedia",
                 "modern-2016-cassius.html",
                 "en.wikipedia.org",
                 {"3", "6", "9"},
                 10,
                 10},
        PageCase{"Cassius2016NestedShowUrl",
                 "modern-2016-cassius.html",
                 "image.baidu.com",
                 {"8"},
                 10,
                 10},
        PageCase{"Python2020", "modern-2020-python.html", "www.python.org", {"2", "3"}, 10, 10},
        PageCase{"Python2020OwnCard", "modern-2020-python.html", "baike.baidu.com", {"1"}, 10, 10},
        // Stands only in the style sheet inside the displayed URL, which nobody reads.
        PageCase{"Python2020StyleNotRead", "modern-2020-python.html", "b.bdstatic.com", {}, 10, 10},
        PageCase{"Hello2021", "modern-2021-hello.html", "www.hello.com", {"9"}, 11, 11},
        PageCase{"Hello2021DictCn", "modern-2021-hello.html", "dict.cn", {"11"}, 11, 11},
        PageCase{"Hello2021MuOnly", "modern-2021-hello.html", "music.baidu.com", {"4"}, 11, 11},
        PageCase{"Hello2021NestedCard", "modern-2021-hello.html", "tieba.baidu.com", {"3"}, 11, 11},
        PageCase{"Verification2020", "verification-2020.html", "www.baidu.com", {}, 0, 0}),
    CaseName);

TEST(VerificationPage, RecognisedByItsTitle) {
    EXPECT_TRUE(IsVerificationPage(RealPage("verification-2020.html")));
    for (const char* file : {"classic-2011-mozilla.utf8.html", "transitional-2015-number.html",
                             "modern-2021-hello.html"}) {
        SCOPED_TRACE(file);
        EXPECT_FALSE(IsVerificationPage(RealPage(file)));
    }
    EXPECT_FALSE(IsVerificationPage(Text()));
}

TEST(ResultPageParser, GivesThePositionsOfParseResultPage) {
    RegexObject blockMatcher;
    RegexObject spanMatcher;
    Text page = RealPage("classic-2011-mozilla.utf8.html");
    EXPECT_EQ(Strings(ResultPageParser(page, "www.mozilla.org", blockMatcher, spanMatcher)),
              (std::vector<std::string>{"2", "6", "7"}));
    // The same matchers serve the next page of the query.
    page = RealPage("modern-2021-hello.html");
    EXPECT_EQ(Strings(ResultPageParser(page, "www.hello.com", blockMatcher, spanMatcher)),
              (std::vector<std::string>{"9"}));
}

// ---- pages of 2019-2026: result column, displayed sources, ads, landing URLs --------

std::vector<std::string> Strings(const std::vector<Text>& texts) {
    return Strings(TextArray(texts));
}

// A real page with every occurrence of one text replaced: the variants below show
// what a rule does on the page it was made for.
Text Variant(const std::string& file, const Text& from, const Text& to) {
    const Text page = RealPage(file);
    EXPECT_NE(FindText(page, from, false), -1) << from.str();
    return ReplaceText(page, from, to, true);
}

struct TodayCase {
    const char* name;
    const char* file;
    Text site;
    std::vector<std::string> positions;
    std::vector<Text> landingUrls;
    int blockCount;
    int highestPosition;
};

std::string TodayCaseName(const ::testing::TestParamInfo<TodayCase>& info) {
    return info.param.name;
}

class TodayPageTest : public ::testing::TestWithParam<TodayCase> {};

TEST_P(TodayPageTest, FindsPositionsAndLandingUrls) {
    const TodayCase& c = GetParam();
    const ParsedPage parsed = Parse(RealPage(c.file), c.site);
    EXPECT_EQ(Strings(parsed.positions), c.positions);
    EXPECT_EQ(Strings(parsed.landingUrls), Strings(c.landingUrls));
    EXPECT_EQ(parsed.blockCount, c.blockCount);
    EXPECT_EQ(parsed.highestPosition, c.highestPosition);
    EXPECT_FALSE(parsed.noResults);
}

constexpr const char* kChongtu = "modern-2022-chongtu.html";
constexpr const char* kPython2025 = "modern-2025-python-dom.html";
constexpr const char* kZoo2026 = "modern-2026-zoo-dom.html";

INSTANTIATE_TEST_SUITE_P(
    Today, TodayPageTest,
    ::testing::Values(
        // Page 2 of 2019: ids continue from 11; Baidu's own card names its page in mu.
        TodayCase{"Sunwukong2019Page2OwnCard",
                  "modern-2019-sunwukong-pn10.html",
                  "baike.baidu.com",
                  {"12"},
                  {Gbk(u8"https://baike.baidu.com/item/齐天大圣/20117728")},
                  10,
                  20},
        // 2022: every result names its address in mu; the displayed source is a name.
        TodayCase{"Chongtu2022NewsChina",
                  kChongtu,
                  "news.china.com",
                  {"4"},
                  {"https://news.china.com/socialgd/10000169/20221210/44066666_2.html"},
                  13,
                  13},
        TodayCase{"Chongtu2022Sohu",
                  kChongtu,
                  "www.sohu.com",
                  {"6"},
                  {"https://www.sohu.com/a/615747742_120761306"},
                  13,
                  13},
        TodayCase{"Chongtu2022Www163",
                  kChongtu,
                  "www.163.com",
                  {"11"},
                  {"https://www.163.com/dy/article/HO6VKBUT05493E03.html"},
                  13,
                  13},
        // Block 10 has no mu: its c-showurl is the landing URL, as read.
        TodayCase{"Chongtu2022ShownUrlWithoutMu",
                  kChongtu,
                  "163.com",
                  {"9", "10", "11"},
                  {"https://3g.163.com/sports/article_cambrian/HO6V2MF500059D57.html",
                   "3g.163.com/v/video/VKN9EJ4.....",
                   "https://www.163.com/dy/article/HO6VKBUT05493E03.html"},
                  13,
                  13},
        // Read through a siteLink_ link's span; mu decoded (&amp;).
        TodayCase{
            "Chongtu2022BaiduNewsCardDecoded",
            kChongtu,
            "www.baidu.com",
            {"3"},
            {"https://www.baidu.com/s?tn=news&rtt=1&bsst=1&wd=%E8%8D%B7%E5%85%B0%E9%98%BF%E6%A0%"
             "B9%E5%BB%B7%E5%9C%BA%E4%B8%8A%E7%88%86%E5%8F%91%E5%86%B2%E7%AA%81&cl=2"},
            13,
            13},
        // mu values that name no page: the right card's and block 1's
        // nourl.ubs.baidu.com, block 7's 28608.recommend_list.baidu.com.
        TodayCase{"Chongtu2022NoUrlPlaceholder", kChongtu, "nourl.ubs.baidu.com", {}, {}, 13, 13},
        TodayCase{"Chongtu2022RecommendListPlaceholder",
                  kChongtu,
                  "recommend_list.baidu.com",
                  {},
                  {},
                  13,
                  13},
        TodayCase{"Python2025Site",
                  kPython2025,
                  "python.p2hp.com",
                  {"3"},
                  {"https://python.p2hp.com/"},
                  11,
                  11},
        TodayCase{"Python2025OwnCard",
                  kPython2025,
                  "baike.baidu.com",
                  {"2"},
                  {"https://baike.baidu.com/item/Python/407313"},
                  11,
                  11},
        // "null" mu on blocks 1, 4 and 9.
        TodayCase{"Python2025NullPlaceholder", kPython2025, "null", {}, {}, 11, 11},
        // The ads name their advertisers in their displayed source: the four at
        // the top (EC_result, ids 3001-3004) and the one without an id after
        // block 2, which would otherwise be read as part of block 2.
        TodayCase{"Python2025TopAd", kPython2025, Gbk(u8"达内时代科技集团"), {}, {}, 11, 11},
        TodayCase{"Python2025AdWithoutId", kPython2025, Gbk(u8"黑马程序员"), {}, {}, 11, 11},
        TodayCase{"Python2025AdvertiserHost", kPython2025, "www.itheima.com", {}, {}, 11, 11},
        // 2026: every address replaced by test.test, only the cosc-source text is left;
        // mu names a page (a test.test one), so it is the landing URL.
        TodayCase{"Zoo2026ShownSource",
                  kZoo2026,
                  "www.chinatravel.com",
                  {"10"},
                  {"http://test.test"},
                  11,
                  11},
        TodayCase{"Zoo2026TwoResults",
                  kZoo2026,
                  "www.trip.com",
                  {"2", "5"},
                  {"http://test.test", "http://test.test"},
                  11,
                  11}),
    TodayCaseName);

// One block of the newer layout per case, its real address a placeholder, so that
// only the displayed source can name the site: one case per rule row and ad mark.
struct SourceCase {
    const char* name;
    std::string blockTag;
    std::string body;
    std::vector<std::string> positions;
    std::vector<std::string> landingUrls;
    int blockCount;
};

std::string SourceCaseName(const ::testing::TestParamInfo<SourceCase>& info) {
    return info.param.name;
}

class SourceRuleTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(SourceRuleTest, ReadsTheSourceAsAPersonDoes) {
    const SourceCase& c = GetParam();
    const Text page = Gbk("<html><body><div id=\"content_left\">" + c.blockTag + c.body +
                          "</div><div class=\"result c-container\" id=\"9\" mu=\"null\">"
                          "<span class=\"c-showurl\">other.example.org</span></div></div></body>"
                          "</html>");
    const ParsedPage parsed = Parse(page, "www.example.com");
    EXPECT_EQ(Strings(parsed.positions), c.positions);
    EXPECT_EQ(Strings(parsed.landingUrls), c.landingUrls);
    EXPECT_EQ(parsed.blockCount, c.blockCount);
}

const std::string kBlock = R"(<div class="result c-container xpath-log" id="5" mu="null">)";

INSTANTIATE_TEST_SUITE_P(
    Sources, SourceRuleTest,
    ::testing::Values(
        SourceCase{"SiteLinkSpan",
                   kBlock,
                   R"(<div class="c-row source_1Vdff"><a href="#" class="siteLink_AB12">)"
                   R"(<div class="site-img"><img src="x.png"></div>)"
                   R"(<span class="c-color-gray">www.example.com/a...html</span></a></div>)",
                   {"5"},
                   {"www.example.com/a...html"},
                   2},
        // The link's other text is not its source.
        SourceCase{"SiteLinkOwnTextNotRead",
                   kBlock,
                   R"(<a class="siteLink_x">www.example.com<span class="c-color-gray">)"
                   "示例网</span></a>",
                   {},
                   {},
                   2},
        SourceCase{"SourceLineText",
                   kBlock,
                   R"(<div class="c-row source_Q1 x">www.<b>example</b>.com/b 2026-1-2</div>)",
                   {"5"},
                   {"www.example.com/b"},
                   2},
        SourceCase{"CoscSourceText",
                   kBlock,
                   R"(<div class="cosc-source"><a class="cosc-source-a">)"
                   R"(<span class="cosc-source-text">www.example.com/c</span></a></div>)",
                   {"5"},
                   {"www.example.com/c"},
                   2},
        SourceCase{"CoscSourceCaptionNotRead",
                   kBlock,
                   R"(<div class="cosc-source"><span class="cosc-source-text">示例</span>)"
                   R"(<span class="cosc-source-caption">www.example.com</span></div>)",
                   {},
                   {},
                   2},
        // A usable mu is the landing URL even when the source shows the site.
        SourceCase{
            "MuIsTheLandingUrl",
            R"(<div class="result c-container" id="5" mu="http://www.example.com/p?a=1&amp;b=2">)",
            "",
            {"5"},
            {"http://www.example.com/p?a=1&b=2"},
            2},
        SourceCase{"AdLabel",
                   kBlock,
                   R"(<span class="c-showurl">www.example.com</span><span class="ec-tuiguang">)"
                   "广告</span>",
                   {},
                   {},
                   1},
        SourceCase{"AdLabelAttribute",
                   kBlock,
                   R"(<span class="c-showurl">www.example.com</span><span data-tuiguang="{}">)"
                   "广告</span>",
                   {},
                   {},
                   1},
        SourceCase{"AdId",
                   R"(<div class="result c-container" id="3001" mu="http://www.example.com/">)",
                   "",
                   {},
                   {},
                   1},
        SourceCase{
            "AdClass",
            R"(<div class="result c-container EC_result" id="1" mu="http://www.example.com/">)",
            "",
            {},
            {},
            1},
        SourceCase{"AdWithoutIdInOtherLetterCase",
                   kBlock,
                   R"(</div><div class="c-container Ec_Result"><span class="c-showurl">)"
                   R"(www.example.com</span>)",
                   {},
                   {},
                   2},
        // An ad without an id ends the block before it.
        SourceCase{"AdWithoutIdEndsTheBlockBefore",
                   kBlock,
                   R"(</div><div class="c-container EC_result"><span class="c-showurl">)"
                   R"(www.example.com</span>)",
                   {},
                   {},
                   2}),
    SourceCaseName);

// The 2022 page's right column stands before the results and holds a card with
// id="1" whose mu is a placeholder; in these variants it names a site.
TEST(ResultColumn, CardsBesideTheResultsDoNotCount) {
    const Text kRightCardMu = "mu=\"http://nourl.ubs.baidu.com/50955\"";
    const Text kSiteMu = "mu=\"https://www.dongqiudi.com/articles/2963.html\"";
    const Text rightCardNamesSite = Variant(kChongtu, kRightCardMu, kSiteMu);
    ParsedPage parsed = Parse(rightCardNamesSite, "www.dongqiudi.com");
    EXPECT_EQ(Strings(parsed.positions), std::vector<std::string>{});
    EXPECT_EQ(parsed.blockCount, 13);
    EXPECT_EQ(Strings(Parse(rightCardNamesSite, "www.sohu.com").positions),
              std::vector<std::string>{"6"});

    // Without a result column every block of the page counts, the card too.
    std::string page = rightCardNamesSite.str();
    const std::size_t column = page.find("id=\"content_left\"");
    ASSERT_NE(column, std::string::npos);
    page.replace(column, 17, "id=\"content_main\"");
    parsed = Parse(Text(page), "www.dongqiudi.com");
    EXPECT_EQ(Strings(parsed.positions), std::vector<std::string>{"1"});
    EXPECT_EQ(parsed.blockCount, 14);
}

// ---- verification and no-results pages ----------------------------------------------

struct KindCase {
    const char* name;
    std::function<Text()> page;  // read when the test runs
    bool verification;
    bool noResults;
};

std::string KindCaseName(const ::testing::TestParamInfo<KindCase>& info) {
    return info.param.name;
}

class PageKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(PageKindTest, Recognised) {
    const KindCase& c = GetParam();
    const Text page = c.page();
    EXPECT_EQ(IsVerificationPage(page), c.verification);
    const ParsedPage parsed = Parse(page, "www.example.com");
    EXPECT_EQ(parsed.noResults, c.noResults);
    EXPECT_TRUE(parsed.positions.items().empty());
}

const std::string kTimeoutButton = R"(<button type="button" class="timeout-button">x</button>)";

INSTANTIATE_TEST_SUITE_P(
    Kinds, PageKindTest,
    ::testing::Values(
        KindCase{"Verification2026", [] { return RealPage("verification-2026-dom.html"); }, true,
                 false},
        // Without the title the 2026 page is still known by its passMod_ dialog...
        KindCase{"Verification2026PassDialog",
                 [] { return Variant("verification-2026-dom.html", Gbk(u8"百度安全验证"), ""); },
                 true, false},
        // ...and the 2020 one by its timeout button on a page without results.
        KindCase{"Verification2020TimeoutButton",
                 [] { return Variant("verification-2020.html", Gbk(u8"百度安全验证"), ""); }, true,
                 false},
        // The short page of status 200 that only forwards to the verification host.
        KindCase{"ForwardToVerificationHost",
                 [] {
                     return Text(
                         "<html><head><script>location.replace(\"https://wappass.baidu.com/"
                         "static/captcha/tuxing.html?ak=1&backurl=x\")</script></head></html>");
                 },
                 true, false},
        KindCase{"NoResults2026", [] { return RealPage("no-results-2026-dom.html"); }, false, true},
        KindCase{"NoResultsWithTimeoutButton",
                 [] {
                     return Variant("no-results-2026-dom.html", "<div class=\"content_none\">",
                                    Text(kTimeoutButton + "<div class=\"content_none\">"));
                 },
                 false, true},
        KindCase{
            "NoResultsWords",
            [] {
                return Gbk(
                    u8"<html><body><p>很抱歉，没有找到与“xyzzy”相关的网页。</p></body></html>");
            },
            false, true},
        KindCase{"NoResultsNotice",
                 [] { return Gbk(u8"<div><p>抱歉，未找到相关结果。</p></div>"); }, false, true},
        // A result page with a timeout button inside its result column.
        KindCase{"ResultsWithTimeoutButton",
                 [] {
                     return Variant("modern-2021-hello.html", "<div id=\"content_left\">",
                                    Text("<div id=\"content_left\">" + kTimeoutButton));
                 },
                 false, false},
        // passMod_ in a style sheet is no dialog; content_none and nors stand in the
        // style sheets of every result page since 2015.
        KindCase{"ResultsStylingPassDialog",
                 [] {
                     return Variant("modern-2021-hello.html", "</head>",
                                    "<style>.passMod_dialog-wrapper{display:none}</style></head>");
                 },
                 false, false},
        KindCase{"Results2025", [] { return RealPage(kPython2025); }, false, false},
        KindCase{"Results2019ScriptNamesContentNone",
                 [] { return RealPage("modern-2019-sunwukong-pn10.html"); }, false, false}),
    KindCaseName);

// ---- mobile pages ------------------------------------------------------------------------

constexpr const char* kMobile = "mobile-2026-beijing-tianqi.html";

ParsedPage ParseMobile(const Text& page, const Text& site, int offset) {
    RegexObject blockMatcher;
    RegexObject spanMatcher;
    return ParseMobileResultPage(std::make_shared<const Text>(page), site, offset, blockMatcher,
                                 spanMatcher);
}

struct MobileCase {
    const char* name;
    Text site;
    int offset;
    std::vector<std::string> positions;
    std::vector<Text> landingUrls;
};

std::string MobileCaseName(const ::testing::TestParamInfo<MobileCase>& info) {
    return info.param.name;
}

class MobilePageTest : public ::testing::TestWithParam<MobileCase> {};

TEST_P(MobilePageTest, FindsPositionsAndLandingUrls) {
    const MobileCase& c = GetParam();
    const ParsedPage parsed = ParseMobile(RealPage(kMobile), c.site, c.offset);
    EXPECT_EQ(Strings(parsed.positions), c.positions);
    EXPECT_EQ(Strings(parsed.landingUrls), Strings(c.landingUrls));
    EXPECT_EQ(parsed.blockCount, 10);
    EXPECT_EQ(parsed.highestPosition, c.offset + 10);
    EXPECT_FALSE(parsed.noResults);
}

INSTANTIATE_TEST_SUITE_P(
    Mobile2026, MobilePageTest,
    ::testing::Values(
        MobileCase{"Nmc",
                   "m.nmc.cn",
                   0,
                   {"4", "8"},
                   {"https://m.nmc.cn/publish/forecast/ABJ/"
                    "beijing.html?eqid=eba9c4a20034e82000000003643a5670",
                    "http://m.nmc.cn/publish/forecast/ABJ/beijing.html"}},
        MobileCase{
            "Eastday",
            "tianqi.eastday.com",
            0,
            {"7", "10"},
            {"https://tianqi.eastday.com/beijing/", "https://tianqi.eastday.com/beijing/15/"}},
        // Mobile pages number every page from 1: the position adds the offset.
        MobileCase{
            "EastdayOnPage2",
            "tianqi.eastday.com",
            10,
            {"17", "20"},
            {"https://tianqi.eastday.com/beijing/", "https://tianqi.eastday.com/beijing/15/"}},
        // Order 5's mu is 34689.recommend_list.baidu.com.
        MobileCase{"RecommendListPlaceholder", "recommend_list.baidu.com", 0, {}, {}},
        // The cosc-source of block 9 reads www.asdah.cn, as does its mu.
        MobileCase{"ShownSource", "www.asdah.cn", 0, {"9"}, {"http://www.asdah.cn/beijing/"}}),
    MobileCaseName);

// Page 2 of the mobile query, made from the real page: a related-search block
// (order 400) and an ad (ec_wise_ad, between orders 1 and 2) that name m.nmc.cn,
// and an ad label inside block 6.
TEST(MobilePage, Page2LeavesOutRelatedSearchesAndAds) {
    std::string page = ReadTestFile(TestDataPath(std::string("pages/") + kMobile));
    auto replace = [&page](std::string_view from, std::string_view to) {
        const std::size_t at = page.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        page.replace(at, from.size(), to);
    };
    replace(R"("order":400,"mu":"")", R"("order":400,"mu":"https://m.nmc.cn/related")");
    replace("<div  class=\"c-result result\" srcid='www_index' new_srcid='1599' order='2'",
            "<div class=\"ec_wise_ad\"><div class=\"cosc-source\"><span "
            "class=\"cosc-source-text\">m.nmc.cn</span></div></div><div  class=\"c-result "
            "result\" srcid='www_index' new_srcid='1599' order='2'");
    const std::size_t weibo = page.find("order='6'");
    ASSERT_NE(weibo, std::string::npos);
    page.insert(page.find('>', weibo) + 1, "<span class=\"ec-tuiguang\">AD</span>");
    const Text text = Utf8ToAnsi(Bytes(page));

    ParsedPage parsed = ParseMobile(text, "m.nmc.cn", 10);
    EXPECT_EQ(Strings(parsed.positions), (std::vector<std::string>{"14", "18"}));
    EXPECT_EQ(parsed.blockCount, 9);
    EXPECT_EQ(parsed.highestPosition, 20);
    EXPECT_EQ(Strings(ParseMobile(text, "tianqi.eastday.com", 10).positions),
              (std::vector<std::string>{"17", "20"}));
    EXPECT_EQ(Strings(ParseMobile(text, "www.weibo.com", 10).positions),
              std::vector<std::string>{});
}

TEST(MobilePage, VerificationAndNoResults) {
    EXPECT_TRUE(ParseMobile(RealPage("no-results-2026-dom.html"), "x", 0).noResults);
    const ParsedPage verification = ParseMobile(RealPage("verification-2026-dom.html"), "x", 0);
    EXPECT_EQ(verification.blockCount, 0);
    EXPECT_FALSE(verification.noResults);
    EXPECT_EQ(ParseMobile(Text(), "x", 0).blockCount, 0);
}

// Landing URLs of the older layouts: the displayed URL as read, without the date.
TEST(LandingUrls, OlderLayoutsGiveTheDisplayedUrl) {
    EXPECT_EQ(
        Strings(Parse(RealPage("classic-2011-mozilla.utf8.html"), "www.mozilla.org").landingUrls),
        (std::vector<std::string>{"www.mozilla.org/products/firefox/", "www.mozilla.org.cn/",
                                  "www.mozilla.org/firefox/"}));
    EXPECT_EQ(Strings(Parse(RealPage("transitional-2015-number.html"), "dict.cn").landingUrls),
              std::vector<std::string>{"dict.cn/number"});
    EXPECT_EQ(Strings(Parse(RealPage("modern-2021-hello.html"), "music.baidu.com").landingUrls),
              std::vector<std::string>{"http://music.baidu.com/songsearch?key=Hello"});
    EXPECT_EQ(Strings(Parse(RealPage("modern-2020-python.html"), "www.python.org").landingUrls),
              (std::vector<std::string>{"www.python.org/", "www.python.org/getit/"}));
}

// ---- pages built to make the engine backtrack ----------------------------------------

constexpr std::size_t kHostileBytes = 8 << 20;

class HostilePageTest : public ::testing::TestWithParam<pages::Hostile> {};

TEST_P(HostilePageTest, ParsesToASaneResult) {
    const auto page = std::make_shared<const Text>(pages::HostilePage(GetParam(), kHostileBytes));
    RegexObject blockMatcher;
    RegexObject spanMatcher;
    for (const ParsedPage& parsed :
         {ParseResultPage(page, "www.example.com", blockMatcher, spanMatcher),
          ParseMobileResultPage(page, "www.example.com", 0, blockMatcher, spanMatcher)}) {
        EXPECT_LE(parsed.positions.Count(), parsed.blockCount);
        EXPECT_LE(parsed.blockCount, 1);
        EXPECT_LE(parsed.highestPosition, 1);
    }
}

// Results ahead of the junk are read whatever the junk does to the engine: real
// blocks of the layout that the junk aims at come first.
TEST_P(HostilePageTest, KeepsTheResultsBeforeTheJunk) {
    const pages::Hostile kind = GetParam();
    if (pages::IsMobileKind(kind)) {
        const Text page = Utf8ToAnsi(
            Bytes(pages::HostilePage(kind, kHostileBytes, pages::MobilePage(64 << 10, 10))));
        EXPECT_EQ(Strings(ParseMobile(page, "www.target.example.com", 10).positions),
                  std::vector<std::string>{"17"});
        return;
    }
    const bool newerLayout = kind == pages::Hostile::ContainersWithoutIds ||
                             kind == pages::Hostile::UnclosedContainerTag ||
                             kind == pages::Hostile::UnclosedUrlElements ||
                             kind == pages::Hostile::UnclosedSiteLinks;
    std::string real = newerLayout ? pages::ModernPage(64 << 10, 10)
                                   : ClassicFixture("OtherSiteThenSiteWithPathAndDate.html").str();
    Text page = Utf8ToAnsi(Bytes(pages::HostilePage(kind, kHostileBytes, real)));
    ParsedPage parsed = Parse(page, newerLayout ? "www.target.example.com" : "www.example.com");
    EXPECT_EQ(Strings(parsed.positions), std::vector<std::string>{newerLayout ? "7" : "5"});
}

INSTANTIATE_TEST_SUITE_P(Parser, HostilePageTest, ::testing::ValuesIn(pages::kHostileKinds),
                         [](const ::testing::TestParamInfo<pages::Hostile>& info) {
                             return std::string(pages::HostileName(info.param));
                         });

}  // namespace
}  // namespace qinghe

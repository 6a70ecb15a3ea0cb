// The two Baidu engines through the engine seam: the requests they make, the
// kind of page they take a body for, and the organic results they read from the
// real pages under data/pages.
#include "query/engines/baidu/baidu_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/test_data.h"
#include "text/charset.h"
#include "web/web_request.h"

namespace qinghe {
namespace {

using qinghe::testing::ReadTestFile;
using qinghe::testing::TestDataPath;

const BaiduDesktopEngine kDesktop;
const BaiduMobileEngine kMobile;

// Real pages are UTF-8 bodies, shared as the job shares a fetched body.
std::string RealBody(const std::string& file) {
    return ReadTestFile(TestDataPath("pages/" + file));
}

// A UTF-8 literal as the bytes of a fetched body.
std::string Utf8(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

SharedText Shared(const std::string& utf8) {
    return SharePage(Bytes(utf8));
}

// The body with one piece of its markup replaced; the piece must be there.
std::string Variant(std::string body, const std::string& from, const std::string& to) {
    const std::size_t at = body.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) {
        body.replace(at, from.size(), to);
    }
    return body;
}

PageReading Read(const SearchEngine& engine, const SharedText& page, const Text& site,
                 int offset = 0) {
    ReadScratch scratch;
    return engine.Read(page, site, offset, scratch);
}

const OrganicResult* At(const PageReading& reading, int position) {
    const auto it =
        std::find_if(reading.organic.begin(), reading.organic.end(),
                     [position](const OrganicResult& r) { return r.position == position; });
    return it == reading.organic.end() ? nullptr : &*it;
}

std::vector<int> Positions(const PageReading& reading) {
    std::vector<int> out;
    for (const OrganicResult& r : reading.organic) {
        out.push_back(r.position);
    }
    return out;
}

std::vector<int> Range(int first, int last) {
    std::vector<int> out;
    for (int p = first; p <= last; ++p) {
        out.push_back(p);
    }
    return out;
}

bool HasHost(const PageReading& reading, std::string_view host) {
    return std::any_of(reading.organic.begin(), reading.organic.end(),
                       [host](const OrganicResult& r) { return r.host.view() == host; });
}

// ---- requests -----------------------------------------------------------------------

struct RequestCase {
    const char* name;
    const SearchEngine* engine;
    Text keyword;
    int offset;
    RequestContext context;
    std::string url;
    std::function<Text(const Text&)> headers;
};

void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class RequestTest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestTest, BuildsTheSearchUrlAndTheBrowsersHeaders) {
    const RequestCase& c = GetParam();
    const PageRequest request = c.engine->Request(c.keyword, c.offset, c.context);
    EXPECT_EQ(request.url.str(), c.url);
    EXPECT_EQ(request.headers, c.headers(request.url));
}

constexpr const char* kFields = "&rsv_bp=0&rsv_spt=3&rsv_sug3=7&rsv_sug=0&rsv_sug4=312&rsv_sug1=6";

INSTANTIATE_TEST_SUITE_P(
    Baidu, RequestTest,
    ::testing::Values(RequestCase{"DesktopOwnHostChineseKeyword", &kDesktop, Gbk(u8"排名 abc"), 0,
                                  RequestContext{Text(), 3000},
                                  std::string("http://www.baidu.com/s?wd=%C5%C5%C3%FB%20abc") +
                                      kFields + "&pn=0&rn=100&inputT=3000",
                                  DefaultHeaderBlock},
                      RequestCase{"DesktopLoopbackSecondPage", &kDesktop, "k", 100,
                                  RequestContext{"127.0.0.1:8123", 1221},
                                  std::string("http://127.0.0.1:8123/s?wd=k") + kFields +
                                      "&pn=100&rn=100&inputT=1221",
                                  DefaultHeaderBlock},
                      RequestCase{"MobileSameUrlPhoneBrowser", &kMobile, "a&b", 700,
                                  RequestContext{Text(), 6894},
                                  std::string("http://www.baidu.com/s?wd=a%26b") + kFields +
                                      "&pn=700&rn=100&inputT=6894",
                                  MobileHeaderBlock}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VerificationUrl, OnlyTheVerificationHost) {
    struct Case {
        const char* url;
        bool verification;
    };
    for (const Case& c :
         {Case{"https://wappass.baidu.com/static/captcha/tuxing.html?ak=1", true},
          Case{"http://WAPPASS.Baidu.com/", true}, Case{"http://wappass.baidu.com:443/x", true},
          Case{"http://www.baidu.com/s?wd=wappass.baidu.com", false},
          Case{"http://wappass.baidu.com.example/", false},
          Case{"http://127.0.0.1:8080/s?wd=k", false}, Case{"", false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(kDesktop.IsVerificationUrl(c.url), c.verification);
        EXPECT_EQ(kMobile.IsVerificationUrl(c.url), c.verification);
    }
}

// ---- what a page is ---------------------------------------------------------------

struct KindCase {
    const char* name;
    const SearchEngine* engine;
    std::function<std::string()> body;  // read when the test runs
    PageKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class PageKindTest : public ::testing::TestWithParam<KindCase> {};

TEST_P(PageKindTest, TellsResultsFromEverythingElse) {
    const KindCase& c = GetParam();
    // The site stands on every result page below: a page of another kind must not
    // give it a position all the same.
    const PageReading reading = Read(*c.engine, Shared(c.body()), "baidu.com");
    EXPECT_EQ(reading.kind, c.kind);
    if (c.kind != PageKind::Results) {
        EXPECT_TRUE(reading.positions.empty());
        EXPECT_TRUE(reading.organic.empty());
    }
}

KindCase Real(const char* name, const SearchEngine& engine, const char* file, PageKind kind) {
    return KindCase{name, &engine, [file] { return RealBody(file); }, kind};
}

KindCase Literal(const char* name, const SearchEngine& engine, const char* body, PageKind kind) {
    return KindCase{name, &engine, [body] { return std::string(body); }, kind};
}

INSTANTIATE_TEST_SUITE_P(
    Baidu, PageKindTest,
    ::testing::Values(
        Real("Classic2011", kDesktop, "classic-2011-mozilla.utf8.html", PageKind::Results),
        Real("Transitional2015", kDesktop, "transitional-2015-number.html", PageKind::Results),
        Real("Modern2016", kDesktop, "modern-2016-cassius.html", PageKind::Results),
        Real("Modern2022", kDesktop, "modern-2022-chongtu.html", PageKind::Results),
        Real("Modern2025", kDesktop, "modern-2025-python-dom.html", PageKind::Results),
        Real("Modern2026", kDesktop, "modern-2026-zoo-dom.html", PageKind::Results),
        Real("Mobile2026", kMobile, "mobile-2026-beijing-tianqi.html", PageKind::Results),
        Real("NoResultsDesktop", kDesktop, "no-results-2026-dom.html", PageKind::NoResults),
        Real("NoResultsMobile", kMobile, "no-results-2026-dom.html", PageKind::NoResults),
        Real("Verification2020", kDesktop, "verification-2020.html", PageKind::Verification),
        Real("Verification2026Desktop", kDesktop, "verification-2026-dom.html",
             PageKind::Verification),
        Real("Verification2026Mobile", kMobile, "verification-2026-dom.html",
             PageKind::Verification),
        // A result column with nothing in it yet is still a page Baidu rendered.
        Literal("EmptyResultColumn", kDesktop,
                "<html><body><div id=\"content_left\"></div></body></html>", PageKind::Results),
        Literal("EmptyDesktop", kDesktop, "", PageKind::Unrecognised),
        Literal("EmptyMobile", kMobile, "", PageKind::Unrecognised),
        Literal("BadGatewayDesktop", kDesktop, "<html><body>502 Bad Gateway</body></html>",
                PageKind::Unrecognised),
        Literal("BadGatewayMobile", kMobile, "<html><body>502 Bad Gateway</body></html>",
                PageKind::Unrecognised),
        // A layout table with an id is no numbered result block.
        Literal("LoginPage", kDesktop,
                "<html><body><table id=\"login\"><tr><td><span class=\"g\">passport.baidu.com"
                "</span></td></tr></table></body></html>",
                PageKind::Unrecognised),
        // A changed markup: the blocks no longer carry c-container.
        Literal("UnknownGeneration", kDesktop,
                "<html><body><div class=\"result-item\" id=\"1\"><a href=\"https://baidu.com/\">"
                "baidu.com</a></div></body></html>",
                PageKind::Unrecognised),
        // Each engine knows only its own markup.
        Real("DesktopPageReadAsMobile", kMobile, "modern-2022-chongtu.html",
             PageKind::Unrecognised),
        Real("MobilePageReadAsDesktop", kDesktop, "mobile-2026-beijing-tianqi.html",
             PageKind::Unrecognised)),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageKind, NoPageIsUnrecognised) {
    EXPECT_EQ(Read(kDesktop, nullptr, "x").kind, PageKind::Unrecognised);
    EXPECT_EQ(Read(kMobile, nullptr, "x").kind, PageKind::Unrecognised);
}

// ---- organic results on real pages ------------------------------------------------

struct Expected {
    int position;
    const char* host;
    Text source;
};

struct OrganicCase {
    const char* name;
    const SearchEngine* engine;
    const char* file;
    int offset;
    std::vector<int> positions;  // every organic position of the page
    std::vector<Expected> results;
};

void PrintTo(const OrganicCase& c, std::ostream* os) {
    *os << c.name;
}

class OrganicTest : public ::testing::TestWithParam<OrganicCase> {};

TEST_P(OrganicTest, ReadsEveryOrganicResult) {
    const OrganicCase& c = GetParam();
    const PageReading reading = Read(*c.engine, Shared(RealBody(c.file)), "none.test", c.offset);
    ASSERT_EQ(reading.kind, PageKind::Results);
    EXPECT_EQ(Positions(reading), c.positions);
    for (const Expected& e : c.results) {
        SCOPED_TRACE(e.position);
        const OrganicResult* result = At(reading, e.position);
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(result->host.str(), e.host);
        EXPECT_EQ(result->source, e.source);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Baidu, OrganicTest,
    ::testing::Values(
        // Hosts of the real addresses (mu), whatever name the source shows; the
        // recommendation card at 7 names no page and no source.
        OrganicCase{"Chongtu2022",
                    &kDesktop,
                    "modern-2022-chongtu.html",
                    0,
                    Range(1, 13),
                    {{4, "news.china.com", Gbk(u8"中华网")},
                     {5, "www.qxbk.com", "www.qxbk.com/life/811...html"},
                     {6, "www.sohu.com", Gbk(u8"搜狐网")},
                     {7, "", Text()},
                     // No mu: the host of the displayed URL.
                     {10, "3g.163.com", "3g.163.com/v/video/VKN9EJ4....."}}},
        // Ads (ids from 3001, and the one without an id) are no results; Baidu's
        // own baike card is its host.
        OrganicCase{"Python2025",
                    &kDesktop,
                    "modern-2025-python-dom.html",
                    0,
                    Range(1, 11),
                    {{2, "baike.baidu.com", Gbk(u8"百度百科")},
                     {3, "python.p2hp.com", Gbk(u8"Python中文网")}}},
        // Positions are the blocks' ids, continued from page 1.
        OrganicCase{"Sunwukong2019Page2",
                    &kDesktop,
                    "modern-2019-sunwukong-pn10.html",
                    10,
                    Range(11, 20),
                    {{11, "", Gbk(u8"吾爱历史")}, {12, "baike.baidu.com", "baike.baidu.com/"}}},
        // Classic pages name a result only by the green URL.
        OrganicCase{"Classic2011",
                    &kDesktop,
                    "classic-2011-mozilla.utf8.html",
                    0,
                    Range(1, 10),
                    {{2, "www.mozilla.org", "www.mozilla.org/products/firefox/"}}},
        // Mobile pages: offset + order; related searches (order 400) are none.
        OrganicCase{"BeijingTianqiMobile",
                    &kMobile,
                    "mobile-2026-beijing-tianqi.html",
                    0,
                    Range(1, 10),
                    {{4, "m.nmc.cn", Gbk(u8"中央气象台")},
                     {5, "", Text()},
                     {7, "tianqi.eastday.com", Gbk(u8"东方天气")},
                     {9, "www.asdah.cn", "www.asdah.cn"}}},
        OrganicCase{"BeijingTianqiMobilePage2",
                    &kMobile,
                    "mobile-2026-beijing-tianqi.html",
                    10,
                    Range(11, 20),
                    {{14, "m.nmc.cn", Gbk(u8"中央气象台")},
                     {17, "tianqi.eastday.com", Gbk(u8"东方天气")}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Organic, AdvertisersAreNeverOrganic) {
    const PageReading reading =
        Read(kDesktop, Shared(RealBody("modern-2025-python-dom.html")), "none.test");
    EXPECT_FALSE(HasHost(reading, "www.itheima.com"));
    for (const Text& advertiser : {Gbk(u8"达内时代科技集团"), Gbk(u8"黑马程序员")}) {
        for (const OrganicResult& r : reading.organic) {
            EXPECT_EQ(FindText(r.source, advertiser, false), -1) << r.position;
        }
    }
}

// The 2022 page's right column stands before the results and holds a card with
// id="1"; in this variant its mu names a site, which still is no result.
TEST(Organic, TheRightColumnIsNeverOrganic) {
    const std::string body =
        Variant(RealBody("modern-2022-chongtu.html"), "mu=\"http://nourl.ubs.baidu.com/50955\"",
                "mu=\"https://www.dongqiudi.com/articles/2963.html\"");
    const PageReading reading = Read(kDesktop, Shared(body), "www.dongqiudi.com");
    EXPECT_FALSE(HasHost(reading, "www.dongqiudi.com"));
    EXPECT_EQ(Positions(reading), Range(1, 13));
    EXPECT_TRUE(reading.positions.empty());
}

// Mobile ads (ec_wise_ad) name a host and are no results.
TEST(Organic, MobileAdsAreNeverOrganic) {
    const std::string body = Variant(
        RealBody("mobile-2026-beijing-tianqi.html"),
        "<div  class=\"c-result result\" srcid='www_index' new_srcid='1599' order='2'",
        "<div class=\"c-result ec_wise_ad\" order='3' "
        "data-log='{\"mu\":\"https://ad.example.com/\"}'>"
        "</div><div  class=\"c-result result\" srcid='www_index' new_srcid='1599' order='2'");
    const PageReading reading = Read(kMobile, Shared(body), "none.test");
    EXPECT_FALSE(HasHost(reading, "ad.example.com"));
    EXPECT_EQ(Positions(reading), Range(1, 10));
}

// ---- organic results of single blocks ---------------------------------------------

struct BlockCase {
    const char* name;
    std::string block;  // one result block inside a result column
    std::string host;
    std::string url;
    Text source;
};

void PrintTo(const BlockCase& c, std::ostream* os) {
    *os << c.name;
}

class OrganicBlockTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(OrganicBlockTest, TakesHostAddressAndSource) {
    const BlockCase& c = GetParam();
    const std::string body = "<html><body><div id=\"content_left\">" + c.block +
                             "</div><div id=\"content_right\"></div></body></html>";
    const PageReading reading = Read(kDesktop, Shared(body), "none.test");
    ASSERT_EQ(reading.organic.size(), 1u);
    const OrganicResult& r = reading.organic.front();
    EXPECT_EQ(r.position, 1);
    EXPECT_EQ(r.host.str(), c.host);
    EXPECT_EQ(r.url.str(), c.url);
    EXPECT_EQ(r.source, c.source);
}

INSTANTIATE_TEST_SUITE_P(
    Baidu, OrganicBlockTest,
    ::testing::Values(
        BlockCase{"HostOfTheRealAddressInLowerCase",
                  "<div class=\"result c-container\" id=\"1\" "
                  "mu=\"https://WWW.Example.COM:8080/a?b=1&amp;c=2\"><span "
                  "class=\"c-showurl\">www.example.com/a 2022-12-10</span></div>",
                  "www.example.com", "https://WWW.Example.COM:8080/a?b=1&c=2", "www.example.com/a"},
        BlockCase{"PlaceholderAddressLeavesTheDisplayedUrl",
                  "<div class=\"result c-container\" id=\"1\" "
                  "mu=\"http://nourl.ubs.baidu.com/123\"><span "
                  "class=\"c-showurl\">Shown.Example.com/page/...</span></div>",
                  "shown.example.com", "", "Shown.Example.com/page/..."},
        BlockCase{"OnlyASourceName",
                  "<div class=\"result c-container\" id=\"1\"><div class=\"c-row source_1Vdff\">"
                  "<span>" +
                      Utf8(u8"搜狐网") + "</span></div></div>",
                  "", "", Gbk(u8"搜狐网")},
        // A numbered block with an ad label is an ad, whatever its number.
        BlockCase{"AdLabelledBlockBesideIt",
                  "<div class=\"result c-container\" id=\"1\" mu=\"https://a.example.com/\">"
                  "</div><div class=\"result c-container\" id=\"2\" "
                  "mu=\"https://ad.example.com/\"><span data-tuiguang=\"x\">AD</span></div>",
                  "a.example.com", "https://a.example.com/", Text()},
        BlockCase{"NothingShown", "<div class=\"result c-container\" id=\"1\"><p>x</p></div>", "",
                  "", Text()}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the site's positions ---------------------------------------------------------

TEST(Positions, CarryTheLandingUrlAndTheSource) {
    const PageReading reading =
        Read(kDesktop, Shared(RealBody("modern-2022-chongtu.html")), "163.com");
    ASSERT_EQ(reading.positions.size(), 3u);
    const RankedPosition& shownOnly = reading.positions[1];
    EXPECT_EQ(shownOnly.position.str(), "10");
    EXPECT_EQ(shownOnly.landingUrl.str(), "3g.163.com/v/video/VKN9EJ4.....");
    EXPECT_EQ(shownOnly.source.str(), "3g.163.com/v/video/VKN9EJ4.....");
    EXPECT_EQ(reading.positions[2].position.str(), "11");
    EXPECT_EQ(reading.positions[2].landingUrl.str(),
              "https://www.163.com/dy/article/HO6VKBUT05493E03.html");
    EXPECT_EQ(reading.positions[2].source, Gbk(u8"网易"));
    EXPECT_EQ(reading.highestPosition, 13);
}

TEST(Positions, MobilePositionsAddTheOffset) {
    const PageReading reading =
        Read(kMobile, Shared(RealBody("mobile-2026-beijing-tianqi.html")), "m.nmc.cn", 10);
    ASSERT_EQ(reading.positions.size(), 2u);
    EXPECT_EQ(reading.positions[0].position.str(), "14");
    EXPECT_EQ(reading.positions[1].position.str(), "18");
    EXPECT_EQ(reading.positions[1].source, Gbk(u8"中央气象台"));
    EXPECT_EQ(reading.highestPosition, 20);
}

}  // namespace
}  // namespace qinghe

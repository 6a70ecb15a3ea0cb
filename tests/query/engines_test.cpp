// 360, Sogou, Shenma and Bing read through the engine seam: real result pages
// of 2026 (tests/data/engines, UTF-8 as fetched) and small hand-made pages that
// each carry one thing (a challenge, an empty result, an ad, a second page).
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "query/engines/bing/bing_engine.h"
#include "query/engines/shenma/shenma_engine.h"
#include "query/engines/so360/so360_engine.h"
#include "query/engines/sogou/sogou_engine.h"
#include "support/test_data.h"
#include "text/charset.h"
#include "text/regex.h"

namespace qinghe {
namespace {

using qinghe::testing::ReadTestFile;
using qinghe::testing::TestDataPath;

const SearchEngine& Engine(EngineId id) {
    static const So360Engine so360;
    static const SogouEngine sogou;
    static const ShenmaEngine shenma;
    static const BingEngine bing;
    switch (id) {
        case EngineId::So360:
            return so360;
        case EngineId::Sogou:
            return sogou;
        case EngineId::Shenma:
            return shenma;
        default:
            return bing;
    }
}

const std::vector<EngineId> kEngines = {EngineId::So360, EngineId::Sogou, EngineId::Shenma,
                                        EngineId::Bing};

std::string EngineLabel(EngineId id) {
    switch (id) {
        case EngineId::So360:
            return "So360";
        case EngineId::Sogou:
            return "Sogou";
        case EngineId::Shenma:
            return "Shenma";
        default:
            return "Bing";
    }
}

// A fetched page as the job hands it over: the UTF-8 body shared with its
// code-page-936 text.
SharedText Page(const std::string& file) {
    return SharePage(Bytes(ReadTestFile(TestDataPath("engines/" + file))));
}

PageReading ReadPage(EngineId engine, const std::string& file, const std::string& site,
                     int offset = 0) {
    ReadScratch scratch;
    return Engine(engine).Read(Page(file), Text(site), offset, scratch);
}

std::vector<int> Numbers(const std::vector<RankedPosition>& positions) {
    std::vector<int> out;
    for (const RankedPosition& p : positions) {
        out.push_back(std::stoi(p.position.str()));
    }
    return out;
}

std::vector<int> OrganicPositions(const PageReading& reading) {
    std::vector<int> out;
    for (const OrganicResult& r : reading.organic) {
        out.push_back(r.position);
    }
    return out;
}

// ---- the real pages ------------------------------------------------------------------

struct RealPageCase {
    const char* name;
    EngineId engine;
    const char* file;
    const char* site;
    std::vector<int> positions;
    const char* firstLanding;  // the landing address of the first position
    const char* firstSource;   // its displayed source, as a person reads it (UTF-8)
};
void PrintTo(const RealPageCase& c, std::ostream* os) {
    *os << c.name;
}

class RealPages : public ::testing::TestWithParam<RealPageCase> {};

TEST_P(RealPages, SiteStandsWhereThePageShowsIt) {
    const RealPageCase& c = GetParam();
    const PageReading reading = ReadPage(c.engine, c.file, c.site);
    ASSERT_EQ(reading.kind, PageKind::Results);
    EXPECT_EQ(Numbers(reading.positions), c.positions);
    ASSERT_FALSE(reading.positions.empty());
    EXPECT_EQ(reading.positions.front().landingUrl, Text(c.firstLanding));
    EXPECT_EQ(reading.positions.front().source, Gbk(std::string_view(c.firstSource)));
    for (const RankedPosition& p : reading.positions) {
        EXPECT_FALSE(p.source.empty()) << p.position.str();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, RealPages,
    ::testing::Values(RealPageCase{"So360WeatherComCnAfterItsWeatherCard",
                                   EngineId::So360,
                                   "so360-2026-beijing-tianqi.html",
                                   "www.weather.com.cn",
                                   {2, 7},
                                   "https://www.weather.com.cn/weather/101010100.shtml",
                                   "www.weather.com.cn"},
                      RealPageCase{"So360DirectHrefWithoutMdurl",
                                   EngineId::So360,
                                   "so360-2026-beijing-tianqi.html",
                                   "www.tianqi.com",
                                   {3},
                                   "https://www.tianqi.com/beijing/15/",
                                   "www.tianqi.com"},
                      RealPageCase{
                          "BingMsn",
                          EngineId::Bing,
                          "bingcn-2026-beijing-tianqi.html",
                          "www.msn.com",
                          {3},
                          "https://www.msn.com/zh-cn/weather/forecast/in-%E5%8C%97%E4%BA%AC",
                          "https://www.msn.com › zh-cn › weather › forecast › in-北京"},
                      RealPageCase{"BingNmc",
                                   EngineId::Bing,
                                   "bingcn-2026-beijing-tianqi.html",
                                   "www.nmc.cn",
                                   {5},
                                   "http://www.nmc.cn/publish/forecast/ABJ/beijing.html",
                                   "http://www.nmc.cn › publish › forecast › ABJ › beijing.html"},
                      RealPageCase{"ShenmaNumbersPastItsAds",
                                   EngineId::Shenma,
                                   "shenma-2026-beijing-tianqi-mobile.html",
                                   "baidu.weather.com.cn",
                                   {3, 5},
                                   "http://baidu.weather.com.cn/mweather/101010100.shtml",
                                   "中国天气网 · 2024-08-12"},
                      RealPageCase{"ShenmaTwoResultsOfOneHost",
                                   EngineId::Shenma,
                                   "shenma-2026-beijing-tianqi-mobile.html",
                                   "waptianqi.2345.com",
                                   {6, 9},
                                   "http://waptianqi.2345.com/beijing-54511.htm",
                                   "2345天气王 · 5天前"},
                      RealPageCase{"SogouAfterWeatherCardNotCountingHintBox",
                                   EngineId::Sogou,
                                   "sogou-2026-beijing-tianqi.html",
                                   "www.beijingtianqi114.com",
                                   {2},
                                   "http://www.beijingtianqi114.com/",
                                   "聚力乐派生活网 http://www.beijingtianqi1... 2026-07-23"},
                      // The stored address without www stands within every subdomain's host.
                      RealPageCase{"SogouAddressWithoutWww",
                                   EngineId::Sogou,
                                   "sogou-2026-beijing-tianqi.html",
                                   "weather.com.cn",
                                   {9, 11},
                                   "http://www.weather.com.cn/weather15d/101010100.shtml",
                                   "天气网http://www.weather.com.cn/w...2026-07-23"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every organic result of the real pages: positions in order without gaps that
// an ad or a related-search box could fill, real addresses only (never the
// engine's own redirect or an ad click), each result's host lower case.
struct OrganicCase {
    const char* name;
    EngineId engine;
    const char* file;
    std::vector<int> positions;
    int highest;
    std::vector<std::string> firstHosts;  // hosts of the first results, in order
};
void PrintTo(const OrganicCase& c, std::ostream* os) {
    *os << c.name;
}

class RealOrganic : public ::testing::TestWithParam<OrganicCase> {};

TEST_P(RealOrganic, EveryResultWithItsRealAddress) {
    const OrganicCase& c = GetParam();
    const PageReading reading = ReadPage(c.engine, c.file, "no-such-site.example");
    ASSERT_EQ(reading.kind, PageKind::Results);
    EXPECT_TRUE(reading.positions.empty());
    EXPECT_EQ(OrganicPositions(reading), c.positions);
    EXPECT_EQ(reading.highestPosition, c.highest);
    for (std::size_t i = 0; i < c.firstHosts.size() && i < reading.organic.size(); ++i) {
        EXPECT_EQ(reading.organic[i].host.str(), c.firstHosts[i]) << "result " << i + 1;
    }
    for (const OrganicResult& r : reading.organic) {
        const std::string url = r.url.str();
        EXPECT_EQ(url.find("/link?"), std::string::npos) << url;
        EXPECT_EQ(url.find("adclick"), std::string::npos) << url;
        EXPECT_EQ(r.host, ToLower(r.host));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engines, RealOrganic,
    ::testing::Values(
        OrganicCase{"So360",
                    EngineId::So360,
                    "so360-2026-beijing-tianqi.html",
                    {1, 2, 3, 4, 5, 6, 7},
                    7,
                    {"tianqi.so.com", "www.weather.com.cn", "www.tianqi.com", "www.nmc.cn"}},
        // The related-search box between the weather card and the first result
        // takes no place; the news box and the encyclopedia card do.
        OrganicCase{"Sogou",
                    EngineId::Sogou,
                    "sogou-2026-beijing-tianqi.html",
                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},
                    12,
                    {"h5.weatherol.com.cn", "www.beijingtianqi114.com", "baike.sogou.com",
                     "view.inews.qq.com", "www.tianqi.com", "tianqi.2345.com"}},
        // Shenma's own numbers; 4 is its related-search box, which keeps the
        // number but is no result.
        OrganicCase{"Shenma",
                    EngineId::Shenma,
                    "shenma-2026-beijing-tianqi-mobile.html",
                    {1, 2, 3, 5, 6, 7, 8, 9, 10, 11},
                    11,
                    {"", "www.tianqi.com", "baidu.weather.com.cn", "baidu.weather.com.cn",
                     "waptianqi.2345.com"}},
        OrganicCase{"Bing",
                    EngineId::Bing,
                    "bingcn-2026-beijing-tianqi.html",
                    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                    10,
                    {"www.weather.com.cn", "www.weather.com.cn", "www.msn.com", "bj.weather.com.cn",
                     "www.nmc.cn", "bj.cma.gov.cn", "www.tianqi.com"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A body cut off in transfer: what stands before the cut is read as on the whole
// page, and nothing is made up after it.
TEST(EnginePages, ACutOffPageKeepsTheResultsBeforeTheCut) {
    struct Cut {
        EngineId engine;
        const char* file;
    };
    for (const Cut& c : {Cut{EngineId::So360, "so360-2026-beijing-tianqi.html"},
                         Cut{EngineId::Sogou, "sogou-2026-beijing-tianqi.html"},
                         Cut{EngineId::Shenma, "shenma-2026-beijing-tianqi-mobile.html"},
                         Cut{EngineId::Bing, "bingcn-2026-beijing-tianqi.html"}}) {
        SCOPED_TRACE(c.file);
        const std::string body = ReadTestFile(TestDataPath(std::string("engines/") + c.file));
        ReadScratch scratch;
        const PageReading whole =
            Engine(c.engine).Read(SharePage(Bytes(body)), "no-such-site.example", 0, scratch);
        // Cut inside a tag of the result column, half way through its results:
        // in the first address from the middle on that the markup writes as read.
        std::size_t at = std::string::npos;
        for (std::size_t i = whole.organic.size() / 2;
             i < whole.organic.size() && at == std::string::npos; ++i) {
            const std::string& url = whole.organic[i].url.str();
            at = url.empty() ? std::string::npos : body.find(url);
        }
        ASSERT_NE(at, std::string::npos);
        const PageReading cut = Engine(c.engine).Read(SharePage(Bytes(body.substr(0, at + 5))),
                                                      "no-such-site.example", 0, scratch);
        ASSERT_EQ(cut.kind, PageKind::Results);
        ASSERT_LE(cut.organic.size(), whole.organic.size());
        ASSERT_GE(cut.organic.size(), whole.organic.size() / 2);
        for (std::size_t i = 0; i + 1 < cut.organic.size(); ++i) {
            EXPECT_EQ(cut.organic[i].position, whole.organic[i].position);
            EXPECT_EQ(cut.organic[i].url, whole.organic[i].url);
        }
    }
}

// ---- hand-made pages: later pages, ads, boxes and side columns -----------------------

struct LaterPageCase {
    const char* name;
    EngineId engine;
    const char* file;
    int offset;
    const char* site;
    std::vector<int> positions;
    std::vector<std::string> landings;  // empty: the block names no real address
    std::vector<int> organic;
    int highest;
};
void PrintTo(const LaterPageCase& c, std::ostream* os) {
    *os << c.name;
}

class LaterPages : public ::testing::TestWithParam<LaterPageCase> {};

TEST_P(LaterPages, PositionsContinueAfterTheOffsetWithoutAdsOrBoxes) {
    const LaterPageCase& c = GetParam();
    const PageReading reading = ReadPage(c.engine, c.file, c.site, c.offset);
    ASSERT_EQ(reading.kind, PageKind::Results);
    EXPECT_EQ(Numbers(reading.positions), c.positions);
    std::vector<std::string> landings;
    for (const RankedPosition& p : reading.positions) {
        landings.push_back(p.landingUrl.str());
    }
    EXPECT_EQ(landings, c.landings);
    EXPECT_EQ(OrganicPositions(reading), c.organic);
    EXPECT_EQ(reading.highestPosition, c.highest);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, LaterPages,
    ::testing::Values(
        // 360's own numbers already continue (11, 12, 13): nothing is added.
        LaterPageCase{"So360OwnNumbersContinue",
                      EngineId::So360,
                      "so360-page2-with-ad.html",
                      10,
                      "www.weather.com.cn",
                      {13},
                      {"https://www.weather.com.cn/c"},
                      {11, 12, 13},
                      13},
        LaterPageCase{"So360SubdomainWithShortAddress",
                      EngineId::So360,
                      "so360-page2-with-ad.html",
                      10,
                      "weather.com.cn",
                      {12, 13},
                      {"https://m.weather.com.cn/b", "https://www.weather.com.cn/c"},
                      {11, 12, 13},
                      13},
        // List items that HTML lets end where the next starts, a nested list and
        // a stray closing tag inside a result; the side column's list is not read.
        LaterPageCase{"So360UnclosedItems",
                      EngineId::So360,
                      "so360-unclosed-items.html",
                      0,
                      "www.weather.com.cn",
                      {2},
                      {"https://www.weather.com.cn/b"},
                      {1, 2, 3},
                      3},
        // A block behind Sogou's redirect alone shows the site in its source line.
        LaterPageCase{"SogouOrderAfterOffset",
                      EngineId::Sogou,
                      "sogou-page2-with-sponsor.html",
                      12,
                      "weather.com.cn",
                      {14, 15},
                      {"", "http://bj.weather.com.cn/"},
                      {13, 14, 15},
                      15},
        // Shenma's numbers restart on page 2 (2_1, 2_2, …) and continue after the offset.
        LaterPageCase{
            "ShenmaRestartingNumbers",
            EngineId::Shenma,
            "shenma-page2-restarting.html",
            11,
            "baidu.weather.com.cn",
            {13, 15},
            {"http://baidu.weather.com.cn/mweather/1.shtml", "https://baidu.weather.com.cn/app"},
            {12, 13, 15},
            15},
        // A page whose restarted count runs past the offset moves on as a whole.
        LaterPageCase{
            "ShenmaRestartingPastTheOffset",
            EngineId::Shenma,
            "shenma-page2-restarting.html",
            3,
            "baidu.weather.com.cn",
            {5, 7},
            {"http://baidu.weather.com.cn/mweather/1.shtml", "https://baidu.weather.com.cn/app"},
            {4, 5, 7},
            7},
        // Bing's click redirect gives the address it carries (none when it
        // carries none: the cite still shows the site). A deep link inside a
        // result is no result of its own.
        LaterPageCase{
            "BingAfterOffset",
            EngineId::Bing,
            "bing-page2-with-ad.html",
            10,
            "www.nmc.cn",
            {12, 13, 14},
            {"", "http://www.NMC.cn/forecast", "https://www.nmc.cn/publish/beijing.html?a=1&b=2"},
            {11, 12, 13, 14},
            14}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- what is no result page ----------------------------------------------------------

struct KindCase {
    const char* name;
    EngineId engine;
    const char* file;
    PageKind kind;
};
void PrintTo(const KindCase& c, std::ostream* os) {
    *os << c.name;
}

class PageKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(PageKinds, NothingIsReadFromAPageThatIsNoResultPage) {
    const KindCase& c = GetParam();
    // The site is named on every one of these pages: none may give a position.
    const PageReading reading = ReadPage(c.engine, c.file, "weather.com.cn");
    EXPECT_EQ(reading.kind, c.kind);
    EXPECT_TRUE(reading.positions.empty());
    EXPECT_TRUE(reading.organic.empty());
    EXPECT_EQ(reading.highestPosition, 0);
}

std::vector<KindCase> KindCases() {
    std::vector<KindCase> cases = {
        {"So360Verification", EngineId::So360, "so360-verification.html", PageKind::Verification},
        {"So360NothingFound", EngineId::So360, "so360-nothing-found.html", PageKind::NoResults},
        {"SogouAntispider", EngineId::Sogou, "sogou-antispider.html", PageKind::Verification},
        {"SogouNothingFound", EngineId::Sogou, "sogou-nothing-found.html", PageKind::NoResults},
        {"ShenmaSlider", EngineId::Shenma, "shenma-verification.html", PageKind::Verification},
        {"BingCaptcha", EngineId::Bing, "bing-captcha.html", PageKind::Verification},
        {"BingNothingFound", EngineId::Bing, "bing-nothing-found.html", PageKind::NoResults},
    };
    // Unknown pages, and every other engine's pages, are nobody's results.
    struct Named {
        const char* label;
        const char* file;
    };
    const std::vector<Named> foreign = {
        {"LoginPage", "login-page.html"},
        {"ErrorText", "error-text.html"},
        {"So360Page", "so360-2026-beijing-tianqi.html"},
        {"SogouPage", "sogou-2026-beijing-tianqi.html"},
        {"ShenmaPage", "shenma-2026-beijing-tianqi-mobile.html"},
        {"BingPage", "bingcn-2026-beijing-tianqi.html"},
    };
    static std::vector<std::string> names;  // the cases keep pointers into it
    names.reserve(kEngines.size() * foreign.size());
    for (const EngineId engine : kEngines) {
        for (const Named& page : foreign) {
            const std::string label = page.label;
            if (label.rfind(EngineLabel(engine), 0) == 0) {
                continue;  // the engine's own page
            }
            names.push_back(EngineLabel(engine) + "Reads" + label);
            cases.push_back({names.back().c_str(), engine, page.file, PageKind::Unrecognised});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Engines, PageKinds, ::testing::ValuesIn(KindCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EnginePages, AnEmptyPageIsUnrecognised) {
    for (const EngineId engine : kEngines) {
        ReadScratch scratch;
        const PageReading empty = Engine(engine).Read(SharePage(Bytes()), "a.com", 0, scratch);
        EXPECT_EQ(empty.kind, PageKind::Unrecognised) << EngineLabel(engine);
        const PageReading none = Engine(engine).Read(SharedText(), "a.com", 0, scratch);
        EXPECT_EQ(none.kind, PageKind::Unrecognised) << EngineLabel(engine);
    }
}

// ---- requests ------------------------------------------------------------------------

struct RequestCase {
    const char* name;
    EngineId engine;
    int offset;
    const char* host;  // the run's server; empty for the engine's own
    const char* url;
};
void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class Requests : public ::testing::TestWithParam<RequestCase> {};

TEST_P(Requests, KeywordInUtf8AndTheEnginesPagingField) {
    const RequestCase& c = GetParam();
    RequestContext context;
    context.host = c.host;
    const PageRequest request = Engine(c.engine).Request(Gbk(u8"北京 天气&C++"), c.offset, context);
    EXPECT_EQ(request.url, Text(c.url));
}

#define KEYWORD "%E5%8C%97%E4%BA%AC%20%E5%A4%A9%E6%B0%94%26C%2B%2B"
INSTANTIATE_TEST_SUITE_P(
    Engines, Requests,
    ::testing::Values(
        RequestCase{"So360First", EngineId::So360, 0, "", "https://www.so.com/s?q=" KEYWORD},
        RequestCase{"So360Second", EngineId::So360, 10, "",
                    "https://www.so.com/s?q=" KEYWORD "&pn=2"},
        // A page longer by the engine's cards still leads to the next page.
        RequestCase{"So360AfterALongPage", EngineId::So360, 12, "",
                    "https://www.so.com/s?q=" KEYWORD "&pn=2"},
        RequestCase{"So360AfterAShortPage", EngineId::So360, 19, "",
                    "https://www.so.com/s?q=" KEYWORD "&pn=3"},
        RequestCase{"SogouFirst", EngineId::Sogou, 0, "",
                    "https://www.sogou.com/web?query=" KEYWORD},
        RequestCase{"SogouThird", EngineId::Sogou, 20, "",
                    "https://www.sogou.com/web?query=" KEYWORD "&page=3"},
        RequestCase{"ShenmaFirst", EngineId::Shenma, 0, "", "https://m.sm.cn/s?q=" KEYWORD},
        RequestCase{"ShenmaSecond", EngineId::Shenma, 11, "",
                    "https://m.sm.cn/s?q=" KEYWORD "&page=2"},
        RequestCase{"BingFirst", EngineId::Bing, 0, "", "https://cn.bing.com/search?q=" KEYWORD},
        RequestCase{"BingSecond", EngineId::Bing, 10, "",
                    "https://cn.bing.com/search?q=" KEYWORD "&first=11"},
        RequestCase{"BingThird", EngineId::Bing, 20, "",
                    "https://cn.bing.com/search?q=" KEYWORD "&first=21"},
        RequestCase{"So360Loopback", EngineId::So360, 10, "127.0.0.1:8080",
                    "http://127.0.0.1:8080/s?q=" KEYWORD "&pn=2"},
        RequestCase{"SogouLoopback", EngineId::Sogou, 0, "127.0.0.1:8080",
                    "http://127.0.0.1:8080/web?query=" KEYWORD},
        RequestCase{"ShenmaLoopback", EngineId::Shenma, 0, "127.0.0.1:8080",
                    "http://127.0.0.1:8080/s?q=" KEYWORD},
        RequestCase{"BingLoopback", EngineId::Bing, 10, "127.0.0.1:8080",
                    "http://127.0.0.1:8080/search?q=" KEYWORD "&first=11"}),
    [](const auto& info) { return std::string(info.param.name); });
#undef KEYWORD

TEST(EngineRequests, BrowserHeaderLinesSeparatedByCrLf) {
    for (const EngineId engine : kEngines) {
        const std::string headers = Engine(engine).Request("x", 0, {}).headers.str();
        SCOPED_TRACE(EngineLabel(engine));
        EXPECT_NE(headers.find("User-Agent: Mozilla/5.0 ("), std::string::npos);
        EXPECT_NE(headers.find("\r\nAccept: text/html"), std::string::npos);
        EXPECT_NE(headers.find("\r\nAccept-Language: zh-CN"), std::string::npos);
        // No bare line feed and no empty line: each header is one CR LF line.
        for (std::size_t at = headers.find('\n'); at != std::string::npos;
             at = headers.find('\n', at + 1)) {
            EXPECT_EQ(headers[at - 1], '\r');
        }
        EXPECT_EQ(headers.find("\r\n\r\n"), std::string::npos);
        const bool mobile = headers.find("Android") != std::string::npos;
        EXPECT_EQ(mobile, engine == EngineId::Shenma);
    }
}

struct ChallengeUrlCase {
    const char* name;
    EngineId engine;
    const char* url;
    bool challenge;
};
void PrintTo(const ChallengeUrlCase& c, std::ostream* os) {
    *os << c.name;
}

class ChallengeUrls : public ::testing::TestWithParam<ChallengeUrlCase> {};

TEST_P(ChallengeUrls, RedirectToTheEnginesChallenge) {
    const ChallengeUrlCase& c = GetParam();
    EXPECT_EQ(Engine(c.engine).IsVerificationUrl(c.url), c.challenge);
}

INSTANTIATE_TEST_SUITE_P(
    Engines, ChallengeUrls,
    ::testing::Values(
        ChallengeUrlCase{"So360Captcha", EngineId::So360,
                         "https://qcaptcha.so.com/?ret=https%3A%2F%2Fwww.so.com%2Fs", true},
        ChallengeUrlCase{"So360Results", EngineId::So360, "https://www.so.com/s?q=captcha", false},
        ChallengeUrlCase{"SogouAntispider", EngineId::Sogou,
                         "https://www.sogou.com/antispider/?from=%2Fweb%3Fquery%3Dx", true},
        ChallengeUrlCase{"SogouResults", EngineId::Sogou, "https://www.sogou.com/web?query=x",
                         false},
        ChallengeUrlCase{"ShenmaPunish", EngineId::Shenma,
                         "https://m.sm.cn/_____tmd_____/punish?x5secdata=abc", true},
        ChallengeUrlCase{"ShenmaResults", EngineId::Shenma, "https://m.sm.cn/s?q=x", false},
        ChallengeUrlCase{"BingCaptcha", EngineId::Bing,
                         "https://cn.bing.com/turing/captcha/challenge?q=x", true},
        ChallengeUrlCase{"BingResults", EngineId::Bing, "https://cn.bing.com/search?q=x", false},
        // A search whose query merely names a challenge path.
        ChallengeUrlCase{"BingSearchNamingChallenge", EngineId::Bing,
                         "https://cn.bing.com/search?q=x&form=/challenge/", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qinghe

// Runs over several routes end to end: the real program as a child process
// with no display, a loopback stand-in for Baidu behind stand-in proxies (one a
// route) that challenge as Baidu does, and faults of the engine's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <thread>

#include "child_program.h"
#include "json_value.h"
#include "support/route_proxy.h"
#include "support/search_server.h"
#include "support/socks5_server.h"
#include "support/test_data.h"

namespace qinghe::testing {
namespace {

using std::chrono::milliseconds;

constexpr const char* kSite = "www.site.com";
// The job's shortest pause between two requests of one route.
constexpr milliseconds kShortestPause{500};

// Keywords k1..kN.
std::vector<std::string> Keywords(int count) {
    std::vector<std::string> keywords;
    for (int i = 1; i <= count; ++i)
        keywords.push_back("k" + std::to_string(i));
    return keywords;
}

// An engine where the site stands at 4 for every keyword: a row that is not
// ranked at 4 was not read from a real result page.
SearchReply RankedAtFour(const httplib::Request& req) {
    SearchEngine engine;
    engine.Place(req.get_param_value("wd"), 4, std::string(kSite) + "/landing.html");
    return engine(req);
}

// The keyword a search URL asks for (its wd field).
std::string SearchedKeyword(const std::string& target) {
    for (const auto& [name, value] : QueryFields(target)) {
        if (name == "wd")
            return value;
    }
    return {};
}

// The rows of the check's JSON output, the final digest object left out.
struct JsonOutput {
    std::vector<JsonValue> rows;
    std::optional<JsonValue> digest;
};

JsonOutput ReadJson(const std::string& out) {
    JsonOutput result;
    for (const std::string& line : Lines(out)) {
        std::optional<JsonValue> v = JsonReader::Parse(line);
        EXPECT_TRUE(v.has_value()) << line;
        if (!v)
            continue;
        if (v->Has("digest"))
            result.digest = (*v)["digest"];
        else
            result.rows.push_back(std::move(*v));
    }
    return result;
}

class RoutesTest : public ::testing::Test {
protected:
    void SetUp() override { m_server.Start(); }
    std::string DataDir() const { return m_data.path().string(); }
    // 代理.txt beside 排名网站, one proxy URL a line.
    void WriteProxies(const std::vector<std::string>& urls) {
        std::ofstream file(m_data.path() / "代理.txt", std::ios::binary);
        for (const std::string& url : urls)
            file << url << "\n";
    }
    std::vector<std::string> CheckArgs(std::vector<std::string> extra) {
        std::vector<std::string> args = {"check", kSite, "--data-dir", DataDir(),
                                         "--search-host=" + m_server.host()};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    std::string ReadFile(const std::filesystem::path& path) { return ReadTestFile(path); }

    TempDir m_data;
    SearchServer m_server{RankedAtFour};
};

// The gaps between searches one route passed on or challenged.
void ExpectPacedApart(const std::vector<RouteProxy::Search>& searches, const std::string& route) {
    for (std::size_t i = 1; i < searches.size(); ++i) {
        EXPECT_GE(searches[i].at - searches[i - 1].at, kShortestPause)
            << route << ": searches " << i << " and " << i + 1 << " came too close";
    }
}

TEST_F(RoutesTest, ChallengedRoutesRestWhileTheOthersRankEveryKeyword) {
    WriteSiteFile(m_data.path(), kSite, Keywords(7));
    // One route challenged at once, one at its second search (with the other of
    // Baidu's two ways), one never; each challenge lasts the whole run.
    RouteProxy atOnce(ChallengeAfter(0, RouteChallenge::Redirect));
    RouteProxy atSecond(
        ChallengeAfter(1, RouteChallenge::Page, milliseconds(0),
                       ReadTestFile(TestDataPath("pages/verification-2026-dom.html"))));
    RouteProxy clean;
    WriteProxies({atOnce.Url(), atSecond.Url(), clean.Url()});

    const ChildResult r = RunProgram(CheckArgs({"--no-direct", "--format", "json"}));

    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const JsonOutput out = ReadJson(r.out);
    ASSERT_EQ(out.rows.size(), 7u) << r.out;
    std::map<std::string, int> rowsByRoute;
    for (const JsonValue& row : out.rows) {
        SCOPED_TRACE(row["keyword"].string);
        EXPECT_EQ(row["outcome"].string, "ranked");
        EXPECT_EQ(row["cell"].string, "4 ");
        ++rowsByRoute[row["route"].string];
    }
    // A route that was challenged is asked nothing more while it rests (10 to
    // 20 minutes by default, longer than the run): one challenge each.
    EXPECT_EQ(atOnce.Challenges(), 1);
    EXPECT_EQ(atOnce.Searches().size(), 1u);
    EXPECT_EQ(atSecond.Challenges(), 1);
    EXPECT_EQ(atSecond.Searches().size(), 2u);
    // Every keyword is ranked by a route that was answered: the challenged
    // keywords were asked again elsewhere.
    EXPECT_EQ(rowsByRoute[atOnce.Url()], 0);
    EXPECT_EQ(rowsByRoute[atSecond.Url()], 1);
    EXPECT_EQ(rowsByRoute[clean.Url()], 6);
    for (const RouteProxy* route : {&atOnce, &atSecond, &clean})
        ExpectPacedApart(route->Searches(), route->Url());
    EXPECT_EQ(m_server.Searches().size(), 7u);
}

TEST_F(RoutesTest, TheRunWaitsOutTheRestOfItsOnlyRouteAndFinishes) {
    WriteSiteFile(m_data.path(), kSite, Keywords(3));
    // The second search is challenged, and so is anything in the next second;
    // the route rests two seconds.
    RouteProxy route(ChallengeAfter(1, RouteChallenge::Redirect, milliseconds(1000)));
    WriteProxies({route.Url()});

    const ChildResult r =
        RunProgram(CheckArgs({"--no-direct", "--cooldown", "2", "--format", "json"}));

    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const JsonOutput out = ReadJson(r.out);
    ASSERT_EQ(out.rows.size(), 3u) << r.out;
    for (const JsonValue& row : out.rows)
        EXPECT_EQ(row["outcome"].string, "ranked") << row["keyword"].string;
    const std::vector<RouteProxy::Search> searches = route.Searches();
    ASSERT_EQ(searches.size(), 4u);
    EXPECT_EQ(route.Challenges(), 1);
    EXPECT_TRUE(searches[1].challenged);
    // The challenged keyword is asked again after the rest, not after a pause.
    EXPECT_GE(searches[2].at - searches[1].at, std::chrono::seconds(2));
    EXPECT_EQ(SearchedKeyword(searches[2].target), SearchedKeyword(searches[1].target));
    EXPECT_EQ(SearchedKeyword(searches[1].target), "k2");
    ASSERT_TRUE(out.digest.has_value());
}

// No keyword gets a verdict; the one the challenge sent back says why
// ("百度要求安全验证").
TEST_F(RoutesTest, ARouteAlwaysChallengedEndsTheRunBlockedWithTheRestUnchecked) {
    WriteSiteFile(m_data.path(), kSite, Keywords(3));
    RouteProxy route(ChallengeAfter(0, RouteChallenge::Redirect));
    WriteProxies({route.Url()});

    const ChildResult text =
        RunProgram(CheckArgs({"--no-direct", "--wait-blocked", "0", "--cooldown", "600"}));

    EXPECT_EQ(text.exitStatus, 3) << text.err;
    EXPECT_EQ(route.Searches().size(), 1u);
    int unchecked = 0;
    int saidWhy = 0;
    for (const std::string& line : Lines(text.out)) {
        if (line.rfind("k", 0) == 0) {
            EXPECT_NE(line.find("未查询"), std::string::npos) << line;
            ++unchecked;
            saidWhy += line.find("百度要求安全验证") != std::string::npos;
        }
    }
    EXPECT_EQ(unchecked, 3) << text.out;
    EXPECT_EQ(saidWhy, 1) << text.out;
    ASSERT_FALSE(text.err.empty());
    EXPECT_NE(Lines(text.err).back().find("安全验证"), std::string::npos) << text.err;

    // Nothing a challenge kept from being asked counts as a result.
    const ChildResult json = RunProgram(
        CheckArgs({"--no-direct", "--wait-blocked", "0", "--cooldown", "600", "--format=json"}));
    EXPECT_EQ(json.exitStatus, 3) << json.err;
    const JsonOutput out = ReadJson(json.out);
    ASSERT_EQ(out.rows.size(), 3u) << json.out;
    int jsonSaidWhy = 0;
    for (const JsonValue& row : out.rows) {
        EXPECT_EQ(row["outcome"].string, "not_checked");
        jsonSaidWhy += row["error"].string == "百度要求安全验证";
        EXPECT_EQ(row["best"].kind, JsonValue::Kind::Null);
    }
    EXPECT_EQ(jsonSaidWhy, 1);
}

// A SOCKS5 route with a password: the password leaves only towards the proxy,
// whether the route works or the proxy refuses it.
struct SocksCase {
    const char* name;
    const char* passwordInFile;
    int exitStatus;
    const char* outcome;
    friend void PrintTo(const SocksCase& c, std::ostream* os) { *os << c.name; }
};

class SocksRouteTest : public RoutesTest, public ::testing::WithParamInterface<SocksCase> {};

TEST_P(SocksRouteTest, ThePasswordAppearsNowhere) {
    const SocksCase& c = GetParam();
    WriteSiteFile(m_data.path(), kSite, Keywords(2));
    Socks5Server socks("qinghe", "Pw-9c1e-Secret");
    WriteProxies({"socks5://qinghe:" + std::string(c.passwordInFile) +
                  "@127.0.0.1:" + std::to_string(socks.port())});
    const std::string display = "socks5://127.0.0.1:" + std::to_string(socks.port());

    const ChildResult r = RunProgram(CheckArgs({"--no-direct", "--format", "json"}));
    const ChildResult text = RunProgram(CheckArgs({"--no-direct"}));
    const ChildResult history =
        RunProgram({"history", kSite, "--format", "json", "--data-dir", DataDir()});

    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    const JsonOutput out = ReadJson(r.out);
    ASSERT_EQ(out.rows.size(), 2u) << r.out;
    for (const JsonValue& row : out.rows) {
        EXPECT_EQ(row["outcome"].string, c.outcome);
        if (std::string(c.outcome) == "ranked") {
            EXPECT_EQ(row["route"].string, display);
        }
    }
    std::string everything = r.out + r.err + text.out + text.err + history.out + history.err;
    for (const auto& entry : std::filesystem::directory_iterator(m_data.path())) {
        if (entry.path().filename() != "代理.txt" && entry.is_regular_file())
            everything += ReadFile(entry.path());
    }
    EXPECT_EQ(everything.find(c.passwordInFile), std::string::npos) << everything;
    EXPECT_EQ(everything.find("qinghe:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Socks5, SocksRouteTest,
    ::testing::Values(SocksCase{"RightPassword", "Pw-9c1e-Secret", 0, "ranked"},
                      SocksCase{"WrongPassword", "Pw-0000-Wrong", 1, "failed"}),
    [](const auto& info) { return std::string(info.param.name); });

// A proxy that cannot carry anything, beside the direct route.
struct BrokenProxyCase {
    const char* name;
    bool listens;  // false: a closed port; true: a proxy that resets each connection
    const char* reason;
    friend void PrintTo(const BrokenProxyCase& c, std::ostream* os) { *os << c.name; }
};

class BrokenProxyTest : public RoutesTest, public ::testing::WithParamInterface<BrokenProxyCase> {};

TEST_P(BrokenProxyTest, IsSetAsideAfterThreeFailuresAndTheDirectRouteRanksEverything) {
    const BrokenProxyCase& c = GetParam();
    // Slow answers keep the direct route busy while the broken one fails
    // three times.
    SearchServer slow([](const httplib::Request& req) {
        std::this_thread::sleep_for(milliseconds(400));
        return RankedAtFour(req);
    });
    slow.Start();
    WriteSiteFile(m_data.path(), kSite, Keywords(6));
    std::optional<RawServer> resetting;
    if (c.listens)
        resetting.emplace([](RawServer::Connection& connection) { connection.Reset(); });
    const std::string broken =
        "http://127.0.0.1:" + std::to_string(c.listens ? resetting->port() : UnusedLoopbackPort());
    const std::filesystem::path proxies = m_data.path() / "elsewhere.txt";
    std::ofstream(proxies, std::ios::binary) << "# the office proxy\n" << broken << "\n";

    const ChildResult r =
        RunProgram({"check", kSite, "--data-dir", DataDir(), "--search-host=" + slow.host(),
                    "--proxies", proxies.string(), "--format", "json"});

    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const JsonOutput out = ReadJson(r.out);
    ASSERT_EQ(out.rows.size(), 6u) << r.out;
    for (const JsonValue& row : out.rows) {
        EXPECT_EQ(row["outcome"].string, "ranked") << row["keyword"].string;
        EXPECT_EQ(row["route"].string, "直连");
    }
    const std::vector<std::string> said = Lines(r.err);
    ASSERT_EQ(said.size(), 1u) << r.err;
    EXPECT_EQ(said[0],
              "qinghe-rank: 线路 " + broken + " 连续失败，本次查询不再使用（" + c.reason + "）");
    EXPECT_EQ(slow.Searches().size(), 6u);
    // Set aside at its third failure, and asked nothing after it.
    if (resetting) {
        EXPECT_EQ(resetting->Requests().size(), 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(Proxies, BrokenProxyTest,
                         ::testing::Values(BrokenProxyCase{"ClosedPort", false, "代理连接失败"},
                                           BrokenProxyCase{"ResetsEveryConnection", true,
                                                           "连接被重置"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A fault of the engine's answer fails the keyword with its reason, in each
// format and in the history; nothing of it is shown as a rank.
struct FaultCase {
    const char* name;
    const char* reason;
    std::function<void(RawServer::Connection&)> answer;
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

std::function<void(RawServer::Connection&)> Status(int code, const char* text) {
    return [code, text](RawServer::Connection& c) {
        c.Send(
            "HTTP/1.1 " + std::to_string(code) + " " + text +
            "\r\nContent-Type: text/html\r\nContent-Length: 5\r\nConnection: close\r\n\r\nerror");
    };
}

const FaultCase kFaultCases[] = {
    {"Forbidden", "HTTP 403", Status(403, "Forbidden")},
    {"TooManyRequests", "HTTP 429", Status(429, "Too Many Requests")},
    {"Unavailable", "HTTP 503", Status(503, "Service Unavailable")},
    {"EmptyPage", "返回空白页面",
     [](RawServer::Connection& c) {
         c.Send(
             "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n"
             "Connection: close\r\n\r\n");
     }},
    {"ConnectionReset", "连接被重置", [](RawServer::Connection& c) { c.Reset(); }},
};

class FaultTest : public RoutesTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultTest, FailsTheKeywordWithItsReason) {
    const FaultCase& c = GetParam();
    WriteSiteFile(m_data.path(), kSite, {"firefox"});
    RawServer engine(c.answer);
    const std::string host = "127.0.0.1:" + std::to_string(engine.port());
    const std::vector<std::string> base = {"check", kSite, "--data-dir", DataDir(),
                                           "--search-host=" + host};
    auto with = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = base;
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    };

    const ChildResult text = RunProgram(base);
    EXPECT_EQ(text.exitStatus, 1) << text.err;
    std::string row;
    for (const std::string& line : Lines(text.out)) {
        if (line.rfind("firefox", 0) == 0)
            row = line;
    }
    EXPECT_NE(row.find("查询失败"), std::string::npos) << text.out;
    EXPECT_NE(row.find(c.reason), std::string::npos) << row;

    const ChildResult json = RunProgram(with({"--format", "json"}));
    EXPECT_EQ(json.exitStatus, 1) << json.err;
    const JsonOutput out = ReadJson(json.out);
    ASSERT_EQ(out.rows.size(), 1u) << json.out;
    EXPECT_EQ(out.rows[0]["outcome"].string, "failed");
    EXPECT_EQ(out.rows[0]["error"].string, c.reason);
    EXPECT_EQ(out.rows[0]["best"].kind, JsonValue::Kind::Null);
    EXPECT_TRUE(out.rows[0]["positions"].array.empty());
    // The digest counts it as a failure, never as a rank or a change.
    ASSERT_TRUE(out.digest.has_value()) << json.out;
    EXPECT_EQ((*out.digest)["counts"]["failed"].number, 1);
    EXPECT_EQ((*out.digest)["counts"]["unchanged"].number, 0);
    EXPECT_TRUE((*out.digest)["moves"].array.empty());

    const ChildResult history =
        RunProgram({"history", kSite, "--format", "json", "--data-dir", DataDir()});
    EXPECT_EQ(history.exitStatus, 0) << history.err;
    const std::vector<std::string> rows = Lines(history.out);
    ASSERT_EQ(rows.size(), 2u) << history.out;  // one a run
    for (const std::string& line : rows) {
        const std::optional<JsonValue> v = JsonReader::Parse(line);
        ASSERT_TRUE(v.has_value()) << line;
        EXPECT_EQ((*v)["outcome"].string, "failed");
        EXPECT_EQ((*v)["error"].string, c.reason);
        EXPECT_EQ((*v)["route"].string, "直连");
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, FaultTest, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qinghe::testing

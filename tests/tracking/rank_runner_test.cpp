// The rank runner end to end: the real job, HTTP client, search URL, charset
// conversion and page reading against a search engine on loopback, with the
// window faked and the event loop turned by the test until the run ends.
#include "tracking/rank_runner.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_form.h"
#include "support/http_proxy.h"
#include "support/runner_fixture.h"
#include "support/search_server.h"
#include "support/test_data.h"
#include "text/charset.h"

namespace qinghe {
namespace {

using testing::FakeForm;
using testing::PageReply;
using testing::QueryFields;
using testing::RecordedRequest;
using testing::RecordingListener;
using testing::SearchReply;
using testing::SearchServer;
using Engine = testing::SearchEngine;

// The window's texts, code page 936.
const Text kNoSite = Gbk(u8"请选择网站地址!");
const Text kSearching = Gbk(u8"搜索关键词排名中....");
const Text kDone = Gbk(u8"搜索完毕....");
const Text kStopped = Gbk(u8"搜索中止....（百度要求安全验证，请稍后继续查询）");
const Text kStoppedByUser = Gbk(u8"查询已停止");
const Text kFailed = Gbk(u8"查询失败");
const Text kNotChecked = Gbk(u8"未查询");
const Text kUnrecognised = Gbk(u8"无法识别的页面");
Text Beyond(int limit) {
    return JoinText(NumberToText(limit), Gbk(u8"名以后 :("));
}

// FakeForm that also counts the accesses to the result column, and those to rows
// that do not exist.
class RecordingForm : public FakeForm {
public:
    std::map<int, int> rankReads;
    std::map<int, int> rankWrites;
    int strayCellAccesses = 0;

    Text ReadCell(int row, int column) override {
        Note(row, column, rankReads);
        return FakeForm::ReadCell(row, column);
    }
    void WriteCell(int row, int column, const Text& text) override {
        Note(row, column, rankWrites);
        FakeForm::WriteCell(row, column, text);
    }
    void WriteCellToolTip(int row, int column, const Text& text) override {
        if (row < 0 || row >= static_cast<int>(rows.size()))
            ++strayCellAccesses;
        FakeForm::WriteCellToolTip(row, column, text);
    }

private:
    void Note(int row, int column, std::map<int, int>& counts) {
        if (row < 0 || row >= static_cast<int>(rows.size()))
            ++strayCellAccesses;
        if (column == kColumnRank)
            ++counts[row];
    }
};

std::string ReadPage(const std::string& name) {
    return testing::ReadTestFile(testing::TestDataPath("pages/" + name));
}

bool FromAndroid(const RecordedRequest& r) {
    return r.Header("User-Agent").find("Android") != std::string::npos;
}

class RankRunnerTest : public ::testing::Test {
protected:
    RankRunnerTest() : runner(form, keywords, transport, [this] { return options; }) {
        testing::TestApplication();
        SeedRandomWithTick(4242);
        options.job = testing::QuickJob();
        runner.AddListener(&listener);
    }

    // What picking a site does: its keywords in KeywordArray, one row each.
    void LoadSite(const Text& site, const std::vector<Text>& words) {
        form.sites.entries = {site};
        form.PickSite(0);
        LoadKeywords(words);
    }
    void LoadKeywords(const std::vector<Text>& words) {
        keywords = TextArray(words);
        form.RemoveAllRows();
        for (std::size_t i = 0; i < words.size(); ++i) {
            const int row = form.AppendRow();
            form.rows[row][kColumnNumber] = NumberToText(row + 1);
            form.rows[row][kColumnKeyword] = words[i];
        }
    }
    void SelectRange(int pages) {
        form.range.selected = pages - 1;
        form.range.text = form.ComboEntryText(ComboBox::组合框_搜索范围, pages - 1);
    }
    // Every Baidu engine asks the loopback server.
    void AskAt(const std::string& host) {
        options.job.hosts[EngineId::Baidu] = Text(host);
        options.job.hosts[EngineId::BaiduMobile] = Text(host);
    }
    void AskAt(const SearchServer& server) { AskAt(server.host()); }
    // A run that gives up at the first challenge instead of waiting for the route.
    void GiveUpWhenChallenged() {
        options.job.firstRestSeconds = 3600;
        options.job.waitBlockedSeconds = 0;
    }
    void Run() { ASSERT_TRUE(testing::RunToEnd(runner)) << "the run never ended"; }
    void Resume() { ASSERT_TRUE(testing::RunToEnd(runner, true)) << "the run never ended"; }

    std::vector<Text> Cells(EngineId engine = EngineId::Baidu) const {
        std::vector<Text> cells;
        for (const auto& row : form.rows)
            cells.push_back(row[ResultColumnOf(engine)]);
        return cells;
    }
    static std::vector<std::string> Field(const std::vector<RecordedRequest>& requests,
                                          const std::string& key) {
        std::vector<std::string> values;
        for (const RecordedRequest& r : requests) {
            for (const auto& [k, v] : QueryFields(r.target)) {
                if (k == key)
                    values.push_back(v);
            }
        }
        return values;
    }

    RecordingForm form;
    TextArray keywords;
    HttpTransport transport;
    RunOptions options;
    RecordingListener listener;
    RankRunner runner;
};

// ---- the steps of one run -----------------------------------------------------------

TEST_F(RankRunnerTest, WithoutASiteOnlyAsksForOne) {
    SearchServer server(Engine{});
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1"});
    form.sites.text = Text();
    form.rows[0][kColumnRank] = "7 ";
    Run();

    EXPECT_EQ(form.statusLog, std::vector<Text>{kNoSite});
    EXPECT_EQ(form.progressShowCount, 0);
    EXPECT_EQ(Cells(), std::vector<Text>{"7 "});
    EXPECT_TRUE(listener.starts.empty());
    EXPECT_EQ(runner.LastRun(), nullptr);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(RankRunnerTest, ASiteWithoutKeywordsMakesNoRequest) {
    SearchServer server(Engine{});
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {});
    Run();

    EXPECT_EQ(form.statusLog.front(), kSearching);
    EXPECT_EQ(form.statusLog.back(), kDone);
    EXPECT_EQ(form.progressShowCount, 1);
    EXPECT_FALSE(form.progressShown);
    EXPECT_EQ(listener.ends, (std::vector<std::pair<JobEnd, bool>>{{JobEnd::Finished, false}}));
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(RankRunnerTest, WritesEveryPositionInTheRangeAndTheLimitWhereThereIsNone) {
    Engine engine;
    engine.Place("k1", 5, "www.site.com/a.html").Place("k1", 130, "www.site.com/b/c.html");
    engine.Place("k2", 200, "www.site.com/last-of-the-range.html");
    SearchServer server(engine);
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1", "k2", "k3"});
    SelectRange(2);
    Run();

    EXPECT_EQ(Cells(), (std::vector<Text>{"5 130 ", "200 ", Beyond(200)}));
    EXPECT_EQ(server.Searches().size(), 6u);  // keywords x pages
    EXPECT_EQ(form.statusLog.front(), kSearching);
    EXPECT_EQ(form.statusLog.back(), kDone);
    EXPECT_FALSE(form.progressShown);
    EXPECT_EQ(form.progressShowCount, 1);
    // The model holds what the cells show, and the landing URL of each position.
    const RunModel* run = runner.LastRun();
    ASSERT_NE(run, nullptr);
    const KeywordResult& k1 = run->Result(0, EngineId::Baidu);
    EXPECT_EQ(k1.outcome, Outcome::Ranked);
    ASSERT_EQ(k1.positions.size(), 2u);
    EXPECT_EQ(k1.positions[1].position, Text("130"));
    EXPECT_EQ(k1.positions[1].landingUrl, Text("www.site.com/b/c.html"));
    EXPECT_EQ(k1.requests, 2);
    EXPECT_EQ(k1.route, Gbk(u8"直连"));
    EXPECT_EQ(k1.organic.size(), 200u);
    EXPECT_EQ(run->Result(2, EngineId::Baidu).outcome, Outcome::NotRanked);
}

TEST_F(RankRunnerTest, RunningAgainGivesTheSameCellsNotAccumulatedOnes) {
    Engine engine;
    engine.Place("k1", 5, "www.site.com/");
    SearchServer server(engine);
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1", "k2"});
    Run();
    const std::vector<Text> first = Cells();
    Run();
    EXPECT_EQ(Cells(), first);
    EXPECT_EQ(first, (std::vector<Text>{"5 ", Beyond(100)}));
    EXPECT_EQ(listener.starts.size(), 2u);
}

TEST_F(RankRunnerTest, EveryRequestCarriesTheTenFieldsAndOneInputTPerRun) {
    SearchServer server(Engine{});
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {Gbk(u8"排名 abc"), "a&b=c"});
    SelectRange(3);
    Run();
    Run();

    const std::vector<RecordedRequest> searches = server.Searches();
    ASSERT_EQ(searches.size(), 12u);
    const std::vector<std::string> order = {"wd",      "rsv_bp",   "rsv_spt",  "rsv_sug3",
                                            "rsv_sug", "rsv_sug4", "rsv_sug1", "pn",
                                            "rn",      "inputT"};
    std::set<std::string> inputTs[2];
    for (std::size_t n = 0; n < searches.size(); ++n) {
        SCOPED_TRACE(searches[n].target);
        const auto fields = QueryFields(searches[n].target);
        ASSERT_EQ(fields.size(), order.size());
        for (std::size_t f = 0; f < order.size(); ++f)
            EXPECT_EQ(fields[f].first, order[f]);
        const std::size_t keyword = (n % 6) / 3;
        EXPECT_EQ(fields[0].second, keyword == 0 ? "%C5%C5%C3%FB%20abc" : "a%26b%3Dc");
        EXPECT_EQ(fields[1].second, "0");
        EXPECT_EQ(fields[2].second, "3");
        EXPECT_EQ(fields[3].second, "7");
        EXPECT_EQ(fields[4].second, "0");
        EXPECT_EQ(fields[5].second, "312");
        EXPECT_EQ(fields[6].second, "6");
        EXPECT_EQ(fields[7].second, std::to_string((n % 3) * 100));
        EXPECT_EQ(fields[8].second, "100");
        const int inputT = std::stoi(fields[9].second);
        EXPECT_GE(inputT, 1221);
        EXPECT_LE(inputT, 6894);
        inputTs[n / 6].insert(fields[9].second);
    }
    EXPECT_EQ(inputTs[0].size(), 1u);
    EXPECT_EQ(inputTs[1].size(), 1u);
    EXPECT_NE(*inputTs[0].begin(), *inputTs[1].begin()) << "each run draws its own";
}

// Compared on the wire: the test server library decodes header values.
TEST_F(RankRunnerTest, TheRefererIsTheRequestUrl) {
    testing::RawServer server([](testing::RawServer::Connection& connection) {
        const std::string body = testing::EmptyResultPage();
        connection.Send(
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Connection: close\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body);
    });
    AskAt("127.0.0.1:" + std::to_string(server.port()));
    LoadSite("www.site.com", {Gbk(u8"排名 a&b")});
    Run();

    const std::vector<std::string> requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    const std::vector<std::string> lines = testing::RawServer::HeadLines(requests[0]);
    ASSERT_FALSE(lines.empty());
    const std::string target =
        lines[0].substr(4, lines[0].rfind(' ') - 4);  // GET <target> HTTP/1.1
    EXPECT_EQ(target.rfind("/s?wd=%C5%C5%C3%FB%20a%26b&rsv_bp=0&", 0), 0u) << target;
    const std::string referer =
        "Referer: http://127.0.0.1:" + std::to_string(server.port()) + target;
    EXPECT_NE(std::find(lines.begin(), lines.end(), referer), lines.end()) << requests[0];
}

TEST_F(RankRunnerTest, SendsTheCookiesOfTheFirstPageWithTheNext) {
    auto first = std::make_shared<std::atomic<bool>>(true);
    SearchServer server([first](const httplib::Request& req) {
        SearchReply reply = Engine{}(req);
        if (first->exchange(false))
            reply.headers.emplace("Set-Cookie", "BAIDUID=ab12; path=/");
        return reply;
    });
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1", "k2"});
    SelectRange(2);
    Run();

    const std::vector<RecordedRequest> searches = server.Searches();
    ASSERT_EQ(searches.size(), 4u);
    EXPECT_FALSE(searches[0].HasHeader("Cookie"));
    for (std::size_t n = 1; n < searches.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_NE(searches[n].Header("Cookie").find("BAIDUID=ab12"), std::string::npos);
    }
}

TEST_F(RankRunnerTest, WritesEachCellOnceWhenSettledAndNeverReadsItBack) {
    Engine engine;
    for (int position : {3, 17, 64})
        engine.Place("k1", position, "www.site.com/p");
    SearchServer server(engine);
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1", "k2"});
    Run();

    EXPECT_EQ(Cells(), (std::vector<Text>{"3 17 64 ", Beyond(100)}));
    // Cleared at the start, then the result.
    EXPECT_EQ(form.rankWrites[0], 2);
    EXPECT_EQ(form.rankWrites[1], 2);
    EXPECT_TRUE(form.rankReads.empty()) << "the model, not the cells, holds the results";
}

// Each result's cell is written before the listeners hear of it; its tooltip
// lists each position with its landing URL, one a line.
TEST_F(RankRunnerTest, TellsTheRunAndEachResultAfterItsCellIsWritten) {
    Engine engine;
    engine.Place("k1", 5, "www.site.com/a.html").Place("k1", 130, "www.site.com/b.html");
    SearchServer server(engine);
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1", "k2"});
    SelectRange(2);
    RecordingListener seen(&form);
    runner.AddListener(&seen);
    form.wallClock = 1'800'000'000;
    Run();

    ASSERT_EQ(seen.starts.size(), 1u);
    EXPECT_EQ(seen.starts[0].site, Text("www.site.com"));
    EXPECT_EQ(seen.starts[0].startTime, 1'800'000'000);
    EXPECT_EQ(seen.starts[0].range, 200);
    EXPECT_EQ(seen.starts[0].keywords, (std::vector<Text>{"k1", "k2"}));
    EXPECT_FALSE(seen.starts[0].resumed);
    ASSERT_EQ(seen.settled.size(), 2u);
    for (const RecordingListener::Told& told : seen.settled) {
        EXPECT_EQ(told.cellWhenTold, CellText(told.result, 200)) << told.keyword;
        EXPECT_EQ(told.engine, EngineId::Baidu);
    }
    EXPECT_EQ(seen.settled[0].result.outcome, Outcome::Ranked);
    EXPECT_EQ(seen.settled[1].result.outcome, Outcome::NotRanked);
    EXPECT_EQ(seen.ends, (std::vector<std::pair<JobEnd, bool>>{{JobEnd::Finished, false}}));

    EXPECT_EQ(form.toolTip(0, kColumnRank),
              Text("5  www.site.com/a.html\n130  www.site.com/b.html"));
    EXPECT_EQ(form.toolTip(1, kColumnRank), Text());
}

TEST_F(RankRunnerTest, AFullRunDropsTheTooltipsOfTheLastOne) {
    SearchServer server(Engine{});
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1"});
    form.toolTips[{0, kColumnRank}] = "7  http://www.site.com/";
    Run();
    EXPECT_EQ(form.toolTip(0, kColumnRank), Text());
}

TEST_F(RankRunnerTest, NothingSelectedInTheRangeFetchesNothing) {
    SearchServer server(Engine{});
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1"});
    form.range.selected = -1;
    Run();
    EXPECT_EQ(Cells(), std::vector<Text>{Beyond(0)});
    EXPECT_TRUE(server.Requests().empty());
}

// The range is read once, at the start: a change during the run is for the next.
TEST_F(RankRunnerTest, ARangeChangedDuringTheRunCountsFromTheNextRun) {
    SearchServer server(Engine{});
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1", "k2"});
    listener.onSettled = [&](const RecordingListener::Told&) { SelectRange(3); };
    Run();
    EXPECT_EQ(Cells(), (std::vector<Text>{Beyond(100), Beyond(100)}));
    EXPECT_EQ(Field(server.Searches(), "pn"), (std::vector<std::string>{"0", "0"}));

    listener.onSettled = nullptr;
    Run();
    EXPECT_EQ(Cells(), (std::vector<Text>{Beyond(300), Beyond(300)}));
}

// The range and the engines can also come with the options (the command line).
TEST_F(RankRunnerTest, TheOptionsRangeOverridesTheComboBox) {
    SearchServer server(Engine{});
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1"});
    options.range = 200;
    Run();
    EXPECT_EQ(Cells(), std::vector<Text>{Beyond(200)});
    EXPECT_EQ(Field(server.Searches(), "pn"), (std::vector<std::string>{"0", "100"}));
}

// ---- failed pages -------------------------------------------------------------------

TEST_F(RankRunnerTest, AServerThatIsDownFailsEachKeywordAndSaysWhy) {
    AskAt("127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()));
    LoadSite("www.site.com", {"k1", "k2"});
    SelectRange(2);
    Run();
    EXPECT_EQ(Cells(), (std::vector<Text>{kFailed, kFailed}));
    EXPECT_EQ(form.statusLog.back(), kDone);
    for (int k = 0; k < 2; ++k) {
        const KeywordResult& result = runner.LastRun()->Result(k, EngineId::Baidu);
        EXPECT_EQ(result.outcome, Outcome::Failed);
        EXPECT_EQ(result.error, Gbk(u8"连接被拒绝")) << k;
        EXPECT_EQ(form.toolTip(k, kColumnRank), result.error);
    }
}

struct FailureCase {
    const char* name;
    std::function<SearchReply()> reply;  // for the first keyword; the second is served well
    Text reason;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

SearchReply Status(int status) {
    SearchReply reply = PageReply(testing::EmptyResultPage());
    reply.status = status;
    return reply;
}

class RankRunnerFailureTest : public RankRunnerTest,
                              public ::testing::WithParamInterface<FailureCase> {};

// A page that could not be had or read fails its keyword only, with the reason
// kept in the model and shown as the cell's tooltip; never "not ranked".
TEST_P(RankRunnerFailureTest, FailsTheKeywordWithTheReasonAndGoesOn) {
    const FailureCase& c = GetParam();
    Engine engine;
    engine.Place("k2", 8, "www.site.com/");
    SearchServer server([&](const httplib::Request& req) {
        return req.get_param_value("wd") == "k1" ? c.reply() : engine(req);
    });
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1", "k2"});
    Run();

    EXPECT_EQ(Cells(), (std::vector<Text>{kFailed, "8 "}));
    const KeywordResult& failed = runner.LastRun()->Result(0, EngineId::Baidu);
    EXPECT_EQ(failed.outcome, Outcome::Failed);
    EXPECT_EQ(failed.error, c.reason);
    EXPECT_TRUE(failed.positions.empty());
    EXPECT_EQ(form.toolTip(0, kColumnRank), c.reason);
    EXPECT_EQ(form.statusLog.back(), kDone);
    EXPECT_EQ(Field(server.Searches(), "wd"), (std::vector<std::string>{"k1", "k2"}));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RankRunnerFailureTest,
    ::testing::Values(FailureCase{"Forbidden", [] { return Status(403); }, "HTTP 403"},
                      FailureCase{"TooManyRequests", [] { return Status(429); }, "HTTP 429"},
                      FailureCase{"Unavailable", [] { return Status(503); }, "HTTP 503"},
                      FailureCase{"EmptyPage", [] { return PageReply(std::string()); },
                                  Gbk(u8"返回空白页面")},
                      FailureCase{"ErrorText",
                                  [] {
                                      return PageReply(testing::ReadTestFile(
                                          testing::TestDataPath("engines/error-text.html")));
                                  },
                                  kUnrecognised},
                      FailureCase{"LoginPage",
                                  [] {
                                      return PageReply(testing::ReadTestFile(
                                          testing::TestDataPath("engines/login-page.html")));
                                  },
                                  kUnrecognised}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(RankRunnerTest, AConnectionResetFailsTheKeywordWithTheReason) {
    testing::RawServer server(
        [](testing::RawServer::Connection& connection) { connection.Reset(); });
    AskAt("127.0.0.1:" + std::to_string(server.port()));
    LoadSite("www.site.com", {"k1"});
    Run();
    EXPECT_EQ(Cells(), std::vector<Text>{kFailed});
    EXPECT_EQ(runner.LastRun()->Result(0, EngineId::Baidu).error, Gbk(u8"连接被重置"));
    EXPECT_EQ(form.toolTip(0, kColumnRank), Gbk(u8"连接被重置"));
}

// ---- routes ------------------------------------------------------------------------

// A proxy route carries the requests; what is shown and kept names it by its
// host and port, never with its password, whether it works or not.
TEST_F(RankRunnerTest, AProxyRouteCarriesTheRequestsAndItsPasswordIsNeverShown) {
    struct Case {
        const char* name;
        const char* credentials;
        std::vector<Text> cells;
    };
    for (const Case& c : {Case{"RightPassword", "user:s3cret-pw", {"5 ", Beyond(100), Beyond(100)}},
                          Case{"WrongPassword", "user:wr0ng-pw", {kFailed, kFailed, kFailed}}}) {
        SCOPED_TRACE(c.name);
        Engine engine;
        engine.Place("k1", 5, "www.site.com/");
        SearchServer server(engine);
        server.Start();
        testing::HttpProxy proxy("user", "s3cret-pw");
        AskAt(server);
        const Text shown = Text("127.0.0.1:" + std::to_string(proxy.port()));
        options.job.routes = {Route{Text(proxy.Url(c.credentials)), shown}};
        LoadSite("www.site.com", {"k1", "k2", "k3"});
        form.statusLog.clear();
        Run();

        EXPECT_EQ(Cells(), c.cells);
        EXPECT_FALSE(proxy.Requests().empty()) << "every request went through the proxy";
        std::vector<Text> shownTexts = form.statusLog;
        for (const auto& [cell, tip] : form.toolTips)
            shownTexts.push_back(tip);
        for (int k = 0; k < 3; ++k) {
            const KeywordResult& result = runner.LastRun()->Result(k, EngineId::Baidu);
            shownTexts.push_back(result.route);
            shownTexts.push_back(result.error);
            if (result.outcome != Outcome::Failed) {
                EXPECT_EQ(result.route, shown);
            }
        }
        for (const Text& text : shownTexts) {
            EXPECT_EQ(text.str().find("pw"), std::string::npos) << text.str();
        }
    }
}

// ---- verification pages -------------------------------------------------------------

// A verification page rests the route; with no wait allowed the run gives up
// at once: the keyword in flight and the rest are left unchecked.
TEST_F(RankRunnerTest, AVerificationPageWithNoWaitAllowedLeavesTheRestUnchecked) {
    const std::string verification = ReadPage("verification-2020.html");
    SearchServer server([&](const httplib::Request&) { return PageReply(verification); });
    server.Start();
    AskAt(server);
    GiveUpWhenChallenged();
    LoadSite("www.site.com", {"k1", "k2"});
    SelectRange(2);
    Run();

    EXPECT_EQ(Cells(), (std::vector<Text>{kNotChecked, kNotChecked}));
    EXPECT_EQ(form.statusLog.back(), kStopped);
    EXPECT_FALSE(form.progressShown);
    EXPECT_EQ(server.Searches().size(), 1u) << "nothing is sent after the verification page";
    EXPECT_EQ(listener.ends, (std::vector<std::pair<JobEnd, bool>>{{JobEnd::GaveUp, true}}));
}

TEST_F(RankRunnerTest, AVerificationPageAfterARedirectRestsTheRouteToo) {
    const std::string verification = ReadPage("verification-2020.html");
    SearchServer server([](const httplib::Request&) {
        SearchReply reply;
        reply.status = 302;
        reply.headers.emplace("Location", "/static/captcha/tuxing.html?ak=c27bbc89");
        return reply;
    });
    server.Route("/static/captcha/tuxing.html",
                 [&](const httplib::Request&) { return PageReply(verification); });
    server.Start();
    AskAt(server);
    GiveUpWhenChallenged();
    LoadSite("www.site.com", {"k1"});
    Run();
    EXPECT_EQ(Cells(), std::vector<Text>{kNotChecked});
    EXPECT_EQ(form.statusLog.back(), kStopped);
    EXPECT_EQ(server.Requests().size(), 2u);  // the search and the page it led to
}

// Answers every request from the event loop with the page the script gives.
class ScriptedTransport : public PageTransport {
public:
    using Script = std::function<HttpResult(const HttpRequest&)>;
    explicit ScriptedTransport(Script script) : m_script(std::move(script)) {}

    std::uint64_t Start(HttpRequest request, Done done) override {
        const std::uint64_t id = ++m_next;
        HttpResult result = m_script(request);
        QTimer::singleShot(0, [this, id, result, done]() mutable {
            if (m_live.erase(id) > 0)
                done(std::move(result));
        });
        m_live.insert(id);
        ++started;
        return id;
    }
    void Cancel(std::uint64_t id) override { m_live.erase(id); }

    int started = 0;

private:
    Script m_script;
    std::uint64_t m_next = 0;
    std::set<std::uint64_t> m_live;
};

// The engine's verification host is recognised by the final URL alone, whatever
// the page it serves.
TEST_F(RankRunnerTest, EndingOnTheVerificationHostRestsTheRoute) {
    struct Case {
        const char* finalUrl;
        Text cell;
        Text status;
    };
    for (const Case& c :
         {Case{"https://wappass.baidu.com/static/captcha/tuxing.html?ak=1&backurl=x", kNotChecked,
               kStopped},
          Case{"http://www.baidu.com/s?wd=k1", Beyond(100), kDone}}) {
        SCOPED_TRACE(c.finalUrl);
        ScriptedTransport scripted([&](const HttpRequest&) {
            HttpResult result;
            result.status = 200;
            result.finalUrl = c.finalUrl;
            result.body = Bytes(ReadPage("no-results-2026-dom.html"));
            return result;
        });
        RankRunner own(form, keywords, scripted, [this] { return options; });
        GiveUpWhenChallenged();
        LoadSite("www.site.com", {"k1"});
        ASSERT_TRUE(testing::RunToEnd(own));
        EXPECT_EQ(Cells(), std::vector<Text>{c.cell});
        EXPECT_EQ(form.statusLog.back(), c.status);
        EXPECT_EQ(scripted.started, 1);
    }
}

// A challenged keyword is asked again whole once its route has rested: the
// positions of its pages before the challenge are not kept apart.
TEST_F(RankRunnerTest, AChallengedKeywordIsAskedAgainWholeAfterTheRest) {
    const std::string verification = ReadPage("verification-2020.html");
    Engine engine;
    engine.Place("k1", 5, "www.site.com/");
    auto challenged = std::make_shared<std::atomic<bool>>(false);
    SearchServer server([&, challenged](const httplib::Request& req) {
        if (req.get_param_value("pn") == "100" && !challenged->exchange(true))
            return PageReply(verification);
        return engine(req);
    });
    server.Start();
    AskAt(server);
    options.job.firstRestSeconds = 0;
    LoadSite("www.site.com", {"k1", "k2"});
    SelectRange(2);
    Run();

    EXPECT_EQ(Cells(), (std::vector<Text>{"5 ", Beyond(200)}));
    const std::vector<RecordedRequest> searches = server.Searches();
    EXPECT_EQ(Field(searches, "wd"),
              (std::vector<std::string>{"k1", "k1", "k1", "k1", "k2", "k2"}));
    EXPECT_EQ(Field(searches, "pn"),
              (std::vector<std::string>{"0", "100", "0", "100", "0", "100"}));
    EXPECT_EQ(runner.LastRun()->Result(0, EngineId::Baidu).positions.size(), 1u)
        << "the first page's position is counted once";
    EXPECT_EQ(form.statusLog.back(), kDone);
}

// A switch the test turns between requests: the engine answers with its
// verification page while it is on.
struct BlockingEngine {
    Engine engine;
    std::string verification = ReadPage("verification-2020.html");
    std::shared_ptr<std::atomic<bool>> blocked = std::make_shared<std::atomic<bool>>(false);

    SearchServer::Handler Handler() const {
        return [this](const httplib::Request& req) {
            return blocked->load() ? PageReply(verification) : engine(req);
        };
    }
};

TEST_F(RankRunnerTest, ABlockedRunStopsAndResumingFinishesIt) {
    BlockingEngine engine;
    engine.engine.Place("k1", 3, "www.site.com/");
    engine.blocked->store(true);
    SearchServer server(engine.Handler());
    server.Start();
    AskAt(server);
    GiveUpWhenChallenged();
    LoadSite("www.site.com", {"k1", "k2", "k3"});
    SelectRange(2);
    Run();

    EXPECT_EQ(server.Searches().size(), 1u);
    EXPECT_EQ(Cells(), (std::vector<Text>{kNotChecked, kNotChecked, kNotChecked}));
    EXPECT_EQ(form.statusLog.back(), kStopped);
    EXPECT_FALSE(form.progressShown);

    engine.blocked->store(false);
    listener.settled.clear();
    Resume();

    EXPECT_EQ(Cells(), (std::vector<Text>{"3 ", Beyond(200), Beyond(200)}));
    EXPECT_EQ(Field(server.Searches(), "wd"),
              (std::vector<std::string>{"k1", "k1", "k1", "k2", "k2", "k3", "k3"}));
    EXPECT_EQ(form.statusLog.back(), kDone);
    EXPECT_FALSE(form.progressShown);
    ASSERT_EQ(listener.starts.size(), 2u);
    EXPECT_TRUE(listener.starts[1].resumed);
    EXPECT_EQ(listener.settled.size(), 3u);
    EXPECT_EQ(listener.ends, (std::vector<std::pair<JobEnd, bool>>{{JobEnd::GaveUp, true},
                                                                   {JobEnd::Finished, false}}));
}

// 继续查询 asks what the last run left without a verdict (failed, not checked,
// never asked), from the runner's own model: the cells' texts count for nothing.
TEST_F(RankRunnerTest, ResumingAsksOnlyWhatTheLastRunLeftWithoutAVerdict) {
    BlockingEngine engine;
    engine.engine.Place("ranked", 7, "www.site.com/");
    engine.engine.Place("failed", 4, "www.site.com/");
    auto firstRun = std::make_shared<std::atomic<bool>>(true);
    SearchServer server([&, firstRun](const httplib::Request& req) {
        const std::string wd = req.get_param_value("wd");
        if (*firstRun && wd == "failed")
            return Status(503);
        if (*firstRun && wd == "unchecked")
            return PageReply(engine.verification);
        return engine.engine(req);
    });
    server.Start();
    AskAt(server);
    GiveUpWhenChallenged();
    LoadSite("www.site.com", {"ranked", "beyond", "failed", "unchecked", "empty"});
    Run();
    ASSERT_EQ(Cells(), (std::vector<Text>{"7 ", Beyond(100), kFailed, kNotChecked, kNotChecked}));

    firstRun->store(false);
    // Whatever the cells say now, the model decides.
    form.rows[0][kColumnRank] = kFailed;
    form.rows[2][kColumnRank] = "9 ";
    Resume();

    EXPECT_EQ(Field(server.Searches(), "wd"),
              (std::vector<std::string>{"ranked", "beyond", "failed", "unchecked", "failed",
                                        "unchecked", "empty"}));
    EXPECT_EQ(Cells(), (std::vector<Text>{kFailed, Beyond(100), "4 ", Beyond(100), Beyond(100)}));
    EXPECT_EQ(form.toolTip(0, kColumnRank), Text("7  www.site.com/"));
    // The resumed model keeps the verdicts it did not ask again.
    EXPECT_EQ(runner.LastRun()->Result(0, EngineId::Baidu).outcome, Outcome::Ranked);
    EXPECT_TRUE(runner.LastRun()->Plan().resumed);
    EXPECT_EQ(form.statusLog.back(), kDone);
}

// What the last run settled is kept only for the same site, row by row while
// the row shows the same keyword.
TEST_F(RankRunnerTest, ResumingAfterTheListChangedAsksWhatItNoLongerKnows) {
    struct Case {
        const char* name;
        Text site;
        std::vector<Text> words;
        std::vector<std::string> asked;
    };
    for (const Case& c : {
             Case{"SameList", "www.site.com", {"k1", "k2"}, {}},
             Case{"OtherSite", "www.other.com", {"k1", "k2"}, {"k1", "k2"}},
             Case{"RowsSwapped", "www.site.com", {"k2", "k1"}, {"k2", "k1"}},
             Case{"KeywordAdded", "www.site.com", {"k1", "k2", "k3"}, {"k3"}},
         }) {
        SCOPED_TRACE(c.name);
        SearchServer server(Engine{});
        server.Start();
        AskAt(server);
        LoadSite("www.site.com", {"k1", "k2"});
        Run();
        form.sites.entries = {c.site};
        form.PickSite(0);
        LoadKeywords(c.words);
        const std::size_t before = server.Searches().size();
        Resume();
        std::vector<RecordedRequest> searches = server.Searches();
        searches.erase(searches.begin(), searches.begin() + static_cast<long>(before));
        EXPECT_EQ(Field(searches, "wd"), c.asked);
    }
}

TEST_F(RankRunnerTest, ABlockWhileResumingMarksOnlyTheCellsStillToBeFilled) {
    Engine engine;
    engine.Place("k2", 9, "www.site.com/");
    SearchServer failing([&](const httplib::Request& req) {
        return req.get_param_value("wd") == "k2" ? engine(req) : Status(503);
    });
    failing.Start();
    AskAt(failing);
    GiveUpWhenChallenged();
    LoadSite("www.site.com", {"k1", "k2", "k3", "k4"});
    Run();
    ASSERT_EQ(Cells(), (std::vector<Text>{kFailed, "9 ", kFailed, kFailed}));

    // Asked again, k3 meets the verification page.
    const std::string verification = ReadPage("verification-2020.html");
    SearchServer blocking([&](const httplib::Request& req) {
        return req.get_param_value("wd") == "k3" ? PageReply(verification) : engine(req);
    });
    blocking.Start();
    AskAt(blocking);
    Resume();

    EXPECT_EQ(Field(blocking.Searches(), "wd"), (std::vector<std::string>{"k1", "k3"}));
    EXPECT_EQ(Cells(), (std::vector<Text>{Beyond(100), "9 ", kNotChecked, kNotChecked}));
    EXPECT_EQ(form.statusLog.back(), kStopped);
}

// ---- the user acting while the run goes on ------------------------------------------

TEST_F(RankRunnerTest, ASecondPressWhileRunningIsIgnored) {
    Engine engine;
    engine.Place("k1", 5, "www.site.com/");
    SearchServer server(engine);
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1", "k2"});
    SelectRange(2);
    int presses = 0;
    listener.onSettled = [&](const RecordingListener::Told&) {
        if (presses++ == 0) {
            runner.Run();
            runner.Resume();
        }
    };
    Run();

    EXPECT_EQ(presses, 2);
    EXPECT_EQ(server.Searches().size(), 4u);
    EXPECT_EQ(listener.starts.size(), 1u);
    EXPECT_EQ(std::count(form.statusLog.begin(), form.statusLog.end(), kSearching), 1);
    EXPECT_EQ(form.statusLog.back(), kDone);
    EXPECT_EQ(Cells(), (std::vector<Text>{"5 ", Beyond(200)}));
    EXPECT_FALSE(runner.IsRunning());

    listener.onSettled = nullptr;
    Run();  // once finished, the button works again
    EXPECT_EQ(server.Searches().size(), 8u);
}

// The keywords are a snapshot taken at the start: a list rebuilt during the run
// does not change what is asked, and a row is written only while it still shows
// the run's keyword for the run's site.
TEST_F(RankRunnerTest, AListRebuiltDuringTheRunChangesNeitherTheKeywordsNorOtherRows) {
    struct Case {
        const char* name;
        Text site;                    // picked after the first result
        std::vector<Text> remaining;  // KeywordArray and rows after it
        std::vector<Text> cells;      // the rebuilt rows start empty
        bool firstRowStillTheRuns;
    };
    for (const Case& c : {
             Case{"LastOfThreeDeleted", "www.site.com", {"k1", "k2"}, {Text(), Beyond(100)}, true},
             Case{"FirstTwoDeleted", "www.site.com", {"k3"}, {Text()}, false},
             Case{"AllDeleted", "www.site.com", {}, {}, false},
             Case{"OtherSitePicked",
                  "www.b.com",
                  {"k1", "k2", "k3"},
                  {Text(), Text(), Text()},
                  false},
         }) {
        SCOPED_TRACE(c.name);
        Engine engine;
        engine.Place("k1", 5, "www.site.com/");
        SearchServer server(engine);
        server.Start();
        AskAt(server);
        LoadSite("www.site.com", {"k1", "k2", "k3"});
        form.strayCellAccesses = 0;
        listener.onSettled = [&](const RecordingListener::Told& told) {
            if (told.keyword == 0) {
                form.sites.entries = {c.site};
                form.PickSite(0);
                LoadKeywords(c.remaining);
            }
        };
        Run();

        EXPECT_EQ(Field(server.Searches(), "wd"), (std::vector<std::string>{"k1", "k2", "k3"}));
        EXPECT_EQ(Cells(), c.cells);
        EXPECT_EQ(form.strayCellAccesses, 0);
        EXPECT_EQ(form.statusLog.back(), kDone);
        EXPECT_FALSE(form.progressShown);
        EXPECT_EQ(runner.ResultOfRow(0, EngineId::Baidu) != nullptr, c.firstRowStillTheRuns);
        listener.onSettled = nullptr;
    }
}

// A search server that holds every answer until the test lets it go (or, should
// that never happen, for ten seconds).
class HeldServer {
public:
    HeldServer()
        : m_server([this](const httplib::Request& req) {
              ++m_arrived;
              for (int n = 0; n < 1000 && !m_released; ++n)
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              m_answeredBeforeRelease = m_answeredBeforeRelease || !m_released;
              return Engine{}(req);
          }) {
        m_server.Start();
    }
    ~HeldServer() { m_released = true; }

    std::atomic<int> m_arrived{0};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_answeredBeforeRelease{false};
    SearchServer m_server;
};

// 停止查询 ends the transfer on its way at once; nothing waits for its answer.
TEST_F(RankRunnerTest, StopDuringASlowTransferEndsTheRunAtOnce) {
    HeldServer held;
    AskAt(held.m_server);
    LoadSite("www.site.com", {"k1", "k2"});
    runner.Run();
    ASSERT_TRUE(testing::SpinUntil([&] { return held.m_arrived > 0; }));
    runner.Stop();

    EXPECT_FALSE(runner.IsRunning());
    EXPECT_FALSE(form.progressShown);
    EXPECT_EQ(Cells(), (std::vector<Text>{kNotChecked, kNotChecked}));
    EXPECT_EQ(form.statusLog.back(), kStoppedByUser);
    EXPECT_EQ(listener.ends, (std::vector<std::pair<JobEnd, bool>>{{JobEnd::Stopped, false}}));
    held.m_released = true;
    // An answer that comes after the stop changes nothing.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(Cells(), (std::vector<Text>{kNotChecked, kNotChecked}));
    EXPECT_EQ(held.m_arrived, 1);
}

TEST_F(RankRunnerTest, StopBetweenTwoKeywordsKeepsWhatWasSettled) {
    Engine engine;
    engine.Place("k1", 5, "www.site.com/");
    SearchServer server(engine);
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1", "k2", "k3"});
    listener.onSettled = [&](const RecordingListener::Told& told) {
        if (told.keyword == 0)
            runner.Stop();
    };
    Run();
    EXPECT_EQ(Cells(), (std::vector<Text>{"5 ", kNotChecked, kNotChecked}));
    EXPECT_EQ(Field(server.Searches(), "wd"), std::vector<std::string>{"k1"});
    EXPECT_EQ(form.statusLog.back(), kStoppedByUser);

    runner.Stop();  // nothing to stop: no effect
    EXPECT_EQ(form.statusLog.back(), kStoppedByUser);
    listener.onSettled = nullptr;
    Resume();
    EXPECT_EQ(Cells(), (std::vector<Text>{"5 ", Beyond(100), Beyond(100)}));
    EXPECT_EQ(Field(server.Searches(), "wd"), (std::vector<std::string>{"k1", "k2", "k3"}));
}

// ---- mobile ranks -------------------------------------------------------------------

// Desktop pages get the generated engine, mobile pages the mobile fixture on
// the first page and a page that found nothing after it.
class MobileServer {
public:
    explicit MobileServer(Engine engine)
        : m_engine(std::move(engine)),
          m_mobile(ReadPage("mobile-2026-beijing-tianqi.html")),
          m_nothing(ReadPage("no-results-2026-dom.html")),
          m_server([this](const httplib::Request& req) {
              if (req.get_header_value("User-Agent").find("Android") == std::string::npos)
                  return m_engine(req);
              return PageReply(req.get_param_value("pn") == "0" ? m_mobile : m_nothing);
          }) {
        m_server.Start();
    }
    SearchServer& server() { return m_server; }

private:
    Engine m_engine;
    std::string m_mobile;
    std::string m_nothing;
    SearchServer m_server;
};

TEST_F(RankRunnerTest, MobileRanksAskEachKeywordOnBothEnginesWithTheirOwnHeaders) {
    Engine engine;
    engine.Place("k1", 5, "m.nmc.cn/");
    MobileServer mobile(engine);
    AskAt(mobile.server());
    options.engines = {EngineId::Baidu, EngineId::BaiduMobile};
    LoadSite("m.nmc.cn", {"k1", "k2"});
    for (auto& row : form.rows)
        row[kColumnMobileRank] = "old";
    Run();

    const std::vector<RecordedRequest> searches = mobile.server().Searches();
    std::map<std::string, std::vector<std::string>> asked;  // kind -> "wd pn"
    for (const RecordedRequest& r : searches) {
        const auto fields = QueryFields(r.target);
        asked[FromAndroid(r) ? "mobile" : "desktop"].push_back(fields[0].second + " " +
                                                               fields[7].second);
        EXPECT_EQ(r.Header("Referer"), "http://" + mobile.server().host() + r.target);
        if (!FromAndroid(r)) {
            EXPECT_NE(r.Header("User-Agent").find("MSIE"), std::string::npos);
        }
    }
    EXPECT_EQ(asked["desktop"], (std::vector<std::string>{"k1 0", "k2 0"}));
    ASSERT_FALSE(asked["mobile"].empty());
    EXPECT_EQ(asked["mobile"][0], "k1 0");
    EXPECT_EQ(Cells(), (std::vector<Text>{"5 ", Beyond(100)}));
    EXPECT_EQ(Cells(EngineId::BaiduMobile), (std::vector<Text>{"4 8 ", "4 8 "}));
    EXPECT_EQ(runner.LastRun()->Result(0, EngineId::BaiduMobile).outcome, Outcome::Ranked);
}

TEST_F(RankRunnerTest, WithMobileRanksOffTheMobileColumnIsLeftAlone) {
    SearchServer server(Engine{});
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1"});
    form.rows[0][kColumnMobileRank] = "3 ";
    Run();
    ASSERT_EQ(server.Searches().size(), 1u);
    EXPECT_FALSE(FromAndroid(server.Searches()[0]));
    EXPECT_EQ(form.cell(0, kColumnMobileRank), Text("3 "));
}

TEST_F(RankRunnerTest, ResumingWithMobileRanksAsksEachEngineWhatItLeftOpen) {
    const std::string mobilePage = ReadPage("mobile-2026-beijing-tianqi.html");
    const std::string nothing = ReadPage("no-results-2026-dom.html");
    Engine engine;
    auto firstRun = std::make_shared<std::atomic<bool>>(true);
    SearchServer server([&, firstRun](const httplib::Request& req) {
        const bool mobile = req.get_header_value("User-Agent").find("Android") != std::string::npos;
        const std::string wd = req.get_param_value("wd");
        // The first time round desktop fails k2 and mobile fails k1.
        if (*firstRun && wd == (mobile ? "k1" : "k2"))
            return Status(503);
        if (!mobile)
            return engine(req);
        return PageReply(req.get_param_value("pn") == "0" ? mobilePage : nothing);
    });
    server.Start();
    AskAt(server);
    options.engines = {EngineId::Baidu, EngineId::BaiduMobile};
    LoadSite("m.nmc.cn", {"k1", "k2"});
    Run();
    ASSERT_EQ(Cells(), (std::vector<Text>{Beyond(100), kFailed}));
    ASSERT_EQ(Cells(EngineId::BaiduMobile), (std::vector<Text>{kFailed, "4 8 "}));

    firstRun->store(false);
    const std::size_t before = server.Searches().size();
    Resume();
    std::vector<std::string> asked;  // first pages only
    const std::vector<RecordedRequest> searches = server.Searches();
    for (std::size_t n = before; n < searches.size(); ++n) {
        const auto fields = QueryFields(searches[n].target);
        if (fields[7].second == "0")
            asked.push_back(fields[0].second + (FromAndroid(searches[n]) ? " mobile" : ""));
    }
    std::sort(asked.begin(), asked.end());
    EXPECT_EQ(asked, (std::vector<std::string>{"k1 mobile", "k2"}));
    EXPECT_EQ(Cells(), (std::vector<Text>{Beyond(100), Beyond(100)}));
    EXPECT_EQ(Cells(EngineId::BaiduMobile), (std::vector<Text>{"4 8 ", "4 8 "}));
}

// A challenge rests the route for its engine only: the other engine goes on,
// and the run gives up once only the challenged engine has keywords left.
TEST_F(RankRunnerTest, VerificationOnOneEngineLetsTheOtherFinish) {
    struct Case {
        const char* name;
        bool blockMobile;  // else desktop pages are blocked
        std::vector<Text> desktop;
        std::vector<Text> mobile;
    };
    for (const Case& c : {
             Case{"Desktop", false, {kNotChecked, kNotChecked}, {"4 8 ", "4 8 "}},
             Case{"Mobile", true, {"5 ", Beyond(100)}, {kNotChecked, kNotChecked}},
         }) {
        SCOPED_TRACE(c.name);
        Engine engine;
        engine.Place("k1", 5, "m.nmc.cn/");
        const std::string verification = ReadPage("verification-2020.html");
        const std::string mobilePage = ReadPage("mobile-2026-beijing-tianqi.html");
        const std::string nothing = ReadPage("no-results-2026-dom.html");
        SearchServer server([&](const httplib::Request& req) {
            const bool mobile =
                req.get_header_value("User-Agent").find("Android") != std::string::npos;
            if (mobile == c.blockMobile)
                return PageReply(verification);
            if (!mobile)
                return engine(req);
            return PageReply(req.get_param_value("pn") == "0" ? mobilePage : nothing);
        });
        server.Start();
        AskAt(server);
        GiveUpWhenChallenged();
        options.engines = {EngineId::Baidu, EngineId::BaiduMobile};
        LoadSite("m.nmc.cn", {"k1", "k2"});
        Run();

        EXPECT_EQ(Cells(), c.desktop);
        EXPECT_EQ(Cells(EngineId::BaiduMobile), c.mobile);
        EXPECT_EQ(form.statusLog.back(), kStopped);
    }
}

// A page saying that the search found nothing was read: no failure, and no
// continuation page after it.
TEST_F(RankRunnerTest, ANoResultsPageEndsTheKeywordWithoutFailure) {
    const std::string page = ReadPage("no-results-2026-dom.html");
    SearchServer server([&](const httplib::Request&) { return PageReply(page); });
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1", "k2"});
    SelectRange(3);
    Run();
    EXPECT_EQ(Cells(), (std::vector<Text>{Beyond(300), Beyond(300)}));
    EXPECT_EQ(Field(server.Searches(), "wd"), (std::vector<std::string>{"k1", "k2"}));
    EXPECT_EQ(form.statusLog.back(), kDone);
}

// ---- engines that serve fewer results than asked for --------------------------------

struct CapCase {
    const char* name;
    int pageCap;
    bool ignoresOffset;
    int totalResults;
    int pages;
    std::vector<int> placed;
    Text cell;
    std::vector<std::string> pns;  // the pn of every request, in order
};

void PrintTo(const CapCase& c, std::ostream* os) {
    *os << c.name;
}

class RankRunnerCapTest : public RankRunnerTest, public ::testing::WithParamInterface<CapCase> {};

TEST_P(RankRunnerCapTest, CoversTheRangeWithContinuationPages) {
    const CapCase& c = GetParam();
    Engine engine;
    engine.pageCap = c.pageCap;
    engine.ignoresOffset = c.ignoresOffset;
    engine.totalResults = c.totalResults;
    for (int position : c.placed)
        engine.Place("k1", position, "www.site.com/x.html");
    SearchServer server(engine);
    server.Start();
    AskAt(server);
    LoadSite("www.site.com", {"k1"});
    SelectRange(c.pages);
    Run();

    EXPECT_EQ(Cells(), std::vector<Text>{c.cell});
    const std::vector<RecordedRequest> searches = server.Searches();
    EXPECT_EQ(Field(searches, "pn"), c.pns);
    for (const std::string& rn : Field(searches, "rn"))
        EXPECT_EQ(rn, "100");
}

INSTANTIATE_TEST_SUITE_P(
    Engines, RankRunnerCapTest,
    ::testing::Values(
        CapCase{"HonoursOneHundred", 100, false, 800, 3, {73, 150}, "73 150 ", {"0", "100", "200"}},
        CapCase{"CapsAtFifty", 50, false, 800, 1, {73}, "73 ", {"0", "50"}},
        CapCase{"CapsAtFiftyOverTwoSlices",
                50,
                false,
                800,
                2,
                {73, 150},
                "73 150 ",
                {"0", "50", "100", "150"}},
        CapCase{"CapsAtTen",
                10,
                false,
                800,
                1,
                {73},
                "73 ",
                {"0", "10", "20", "30", "40", "50", "60", "70", "80", "90"}},
        CapCase{"CapsAtThirty",
                30,
                false,
                800,
                2,
                {95, 110},
                "95 110 ",
                {"0", "30", "60", "90", "120", "150", "180"}},
        // Ten requests of seven cover only 70 positions.
        CapCase{"StopsAtTheBoundOfTenRequests",
                7,
                false,
                800,
                1,
                {73},
                Beyond(100),
                {"0", "7", "14", "21", "28", "35", "42", "49", "56", "63"}},
        // The second page brings nothing new: no repeat and no more requests.
        CapCase{"IgnoresTheOffset", 50, true, 800, 1, {20}, "20 ", {"0", "50"}},
        CapCase{"RunsOutOfResults", 100, false, 37, 2, {30}, "30 ", {"0", "37"}}),
    [](const ::testing::TestParamInfo<CapCase>& info) { return std::string(info.param.name); });

// ---- real result pages --------------------------------------------------------------

struct RealPageCase {
    const char* name;
    const char* file;
    const char* site;
    Text cell;
};

void PrintTo(const RealPageCase& c, std::ostream* os) {
    *os << c.name;
}

class RankRunnerRealPageTest : public RankRunnerTest,
                               public ::testing::WithParamInterface<RealPageCase> {};

TEST_P(RankRunnerRealPageTest, FindsTheSiteWhereAReaderSeesIt) {
    const RealPageCase& c = GetParam();
    const std::string page = ReadPage(c.file);
    const std::string nothing = ReadPage("no-results-2026-dom.html");
    SearchServer server([&](const httplib::Request& req) {
        return PageReply(req.get_param_value("pn") == "0" ? page : nothing);
    });
    server.Start();
    AskAt(server);
    GiveUpWhenChallenged();
    LoadSite(c.site, {"k1"});
    Run();
    EXPECT_EQ(Cells(), std::vector<Text>{c.cell});
}

INSTANTIATE_TEST_SUITE_P(
    Pages, RankRunnerRealPageTest,
    ::testing::Values(
        RealPageCase{"ClassicMozillaOrg", "classic-2011-mozilla.utf8.html", "www.mozilla.org",
                     "2 6 7 "},
        RealPageCase{"ClassicMozillaCom", "classic-2011-mozilla.utf8.html", "www.mozilla.com",
                     "4 5 "},
        RealPageCase{"ClassicSiteNotThere", "classic-2011-mozilla.utf8.html",
                     "www.not-there.example", Beyond(100)},
        RealPageCase{"Transitional2015", "transitional-2015-number.html", "dict.cn", "5 "},
        RealPageCase{"Modern2016", "modern-2016-cassius.html", "dict.cn", "7 "},
        RealPageCase{"Sunwukong2019SecondPage", "modern-2019-sunwukong-pn10.html",
                     "baike.baidu.com", "12 "},
        RealPageCase{"Python2020", "modern-2020-python.html", "www.python.org", "2 3 "},
        RealPageCase{"Hello2021", "modern-2021-hello.html", "www.hello.com", "9 "},
        RealPageCase{"Chongtu2022", "modern-2022-chongtu.html", "163.com", "9 10 11 "},
        RealPageCase{"Python2025", "modern-2025-python-dom.html", "python.p2hp.com", "3 "},
        RealPageCase{"Zoo2026", "modern-2026-zoo-dom.html", "www.trip.com", "2 5 "},
        RealPageCase{"Verification2020", "verification-2020.html", "www.mozilla.org", kNotChecked},
        RealPageCase{"Verification2026", "verification-2026-dom.html", "www.mozilla.org",
                     kNotChecked}),
    [](const ::testing::TestParamInfo<RealPageCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace qinghe

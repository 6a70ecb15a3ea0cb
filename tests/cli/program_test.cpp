// The program's windowless commands end to end: the real binary as a child
// process with no display, against a loopback search server, over a data
// directory of the test's own.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "child_program.h"
#include "history/history_store.h"
#include "json_value.h"
#include "support/search_server.h"
#include "support/test_data.h"
#include "text/charset.h"

namespace qinghe::testing {
namespace {

// The rows of a check's JSON output, each parsed; the final {"digest":…}
// object is left out.
std::vector<JsonValue> JsonRows(const std::string& out) {
    std::vector<JsonValue> rows;
    for (const std::string& line : Lines(out)) {
        std::optional<JsonValue> v = JsonReader::Parse(line);
        EXPECT_TRUE(v.has_value()) << line;
        if (v && !v->Has("digest"))
            rows.push_back(std::move(*v));
    }
    return rows;
}

// The fields of one CSV line (RFC 4180 quoting; no line breaks inside fields).
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The GBK bytes of a UTF-8 text, as the search request carries a keyword.
std::string GbkBytes(const char* utf8) {
    return Gbk(std::string_view(utf8)).str();
}

class ProgramTest : public ::testing::Test {
protected:
    // A site file in the data directory's 排名网站: the name in UTF-8 as on disk,
    // the keywords in GBK, each followed by ##.
    void WriteSite(const std::string& site, const std::vector<const char*>& keywords) {
        const std::filesystem::path dir = m_data.path() / "排名网站";
        std::filesystem::create_directories(dir);
        std::ofstream file(dir / (site + ".txt"), std::ios::binary);
        for (const char* keyword : keywords)
            file << GbkBytes(keyword) << "##";
    }
    std::string DataDir() const { return m_data.path().string(); }
    // The history file beside the site directory, opened after the child ended.
    std::unique_ptr<HistoryStore> History() {
        auto store = std::make_unique<HistoryStore>(
            Gbk(std::string_view((m_data.path() / kHistoryFileNameUtf8).string())));
        EXPECT_TRUE(store->Open(0));
        return store;
    }

    // check with the data directory and the search host, then the extra arguments.
    std::vector<std::string> CheckArgs(const std::string& host, std::vector<std::string> extra) {
        std::vector<std::string> args = {"check", "--data-dir", DataDir(), "--search-host=" + host};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    // An engine where www.site.com stands at 3 and 7 for firefox and at 12 for
    // 天气, and nowhere for 无名.
    static SearchEngine SiteEngine() {
        SearchEngine engine;
        engine.Place("firefox", 3, "www.site.com/a.html")
            .Place("firefox", 7, "www.site.com/b.html")
            .Place(GbkBytes("天气"), 12, "www.site.com/weather.html");
        return engine;
    }

    TempDir m_data;
};

TEST_F(ProgramTest, JsonLinesGiveOneObjectPerKeyword) {
    WriteSite("www.site.com", {"firefox", "天气", "无名"});
    SearchServer server(SiteEngine());
    server.Start();

    const ChildResult r =
        RunProgram(CheckArgs(server.host(), {"www.site.com", "--format", "json"}));

    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");  // no terminal: no progress
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    struct Expected {
        const char* keyword;
        const char* cell;
        std::vector<std::string> positions;
        double best;  // 0: null
        const char* outcome;
    };
    const Expected expected[] = {
        {"firefox", "3 7 ", {"3", "7"}, 3, "ranked"},
        {"天气", "12 ", {"12"}, 12, "ranked"},
        {"无名", "100名以后 :(", {}, 0, "not_ranked"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(lines[i]);
        const std::optional<JsonValue> v = JsonReader::Parse(lines[i]);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ((*v)["site"].string, "www.site.com");
        EXPECT_EQ((*v)["keyword"].string, expected[i].keyword);
        EXPECT_EQ((*v)["engine"].string, "baidu");
        EXPECT_EQ((*v)["cell"].string, expected[i].cell);
        EXPECT_EQ((*v)["outcome"].string, expected[i].outcome);
        EXPECT_EQ((*v)["range"].number, 100);
        EXPECT_EQ((*v)["error"].string, "");
        EXPECT_EQ((*v)["route"].string, "直连");
        if (expected[i].best == 0) {
            EXPECT_EQ((*v)["best"].kind, JsonValue::Kind::Null);
        } else {
            EXPECT_EQ((*v)["best"].number, expected[i].best);
        }
        // Each position with its landing URL, empty where the page names none.
        std::vector<std::string> positions;
        for (const JsonValue& p : (*v)["positions"].array) {
            positions.push_back(p["position"].string);
            EXPECT_EQ(p["url"].kind, JsonValue::Kind::String);
        }
        EXPECT_EQ(positions, expected[i].positions);
        // Local time with its offset: 2026-12-12T08:00:05+08:00.
        const std::string& time = (*v)["time"].string;
        ASSERT_EQ(time.size(), 25u) << time;
        EXPECT_EQ(time[10], 'T');
        EXPECT_EQ(time[22], ':');
    }
    // The run's digest ends the output: the first run finds both ranked
    // keywords new, and the third unchanged.
    const std::optional<JsonValue> last = JsonReader::Parse(lines[3]);
    ASSERT_TRUE(last.has_value()) << lines[3];
    const JsonValue& digest = (*last)["digest"];
    EXPECT_EQ(digest["site"].string, "www.site.com");
    EXPECT_EQ(digest["counts"]["entered"].number, 2);
    EXPECT_EQ(digest["counts"]["unchanged"].number, 1);
    EXPECT_EQ(digest["counts"]["failed"].number, 0);
    // Keywords go out as GBK, as from the window; one page each covers 100.
    const auto searches = server.Searches();
    ASSERT_EQ(searches.size(), 3u);
    EXPECT_NE(searches[1].target.find("wd=%CC%EC%C6%F8"), std::string::npos) << searches[1].target;
}

TEST_F(ProgramTest, CsvHasTheHistorysColumnsAndReadsBackChineseKeywords) {
    WriteSite("www.site.com", {"天气", "无名,有逗号"});
    SearchServer server(SiteEngine());
    server.Start();

    const ChildResult r = RunProgram(CheckArgs(server.host(), {"www.site.com", "--format=csv"}));

    EXPECT_EQ(r.exitStatus, 0) << r.err;
    // Rows only: the CSV leaves the digest out.
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0],
              "\xEF\xBB\xBF网站,时间,关键词,搜索引擎,排名,最好排名,落地页,结果,失败原因,线路");
    const std::vector<std::string> weather = CsvFields(lines[1]);
    ASSERT_EQ(weather.size(), 10u) << lines[1];
    EXPECT_EQ(weather[0], "www.site.com");
    EXPECT_EQ(weather[1].size(), 19u) << weather[1];  // 2026-12-12 08:00:05
    EXPECT_EQ(weather[2], "天气");
    EXPECT_EQ(weather[3], "百度");
    EXPECT_EQ(weather[4], "12 ");
    EXPECT_EQ(weather[5], "12");
    EXPECT_NE(weather[6].find("www.site.com/weather.html"), std::string::npos) << weather[6];
    EXPECT_EQ(weather[7], "有排名");
    EXPECT_EQ(weather[8], "");
    EXPECT_EQ(weather[9], "直连");
    const std::vector<std::string> comma = CsvFields(lines[2]);
    ASSERT_EQ(comma.size(), 10u) << lines[2];
    EXPECT_EQ(comma[2], "无名,有逗号");
    EXPECT_EQ(comma[4], "100名以后 :(");
    EXPECT_EQ(comma[5], "");
    EXPECT_EQ(comma[6], "");
    EXPECT_EQ(comma[7], "范围外");
}

// Display columns of a UTF-8 text: CJK characters and full-width forms take
// two, anything else (the arrows of a change among them) one.
std::size_t Columns(const std::string& s) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto byte = static_cast<unsigned char>(s[i]);
        const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        char32_t code = length == 1 ? byte : byte & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length && i + k < s.size(); ++k)
            code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        const bool wide =
            (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
            (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
            (code >= 0xFF00 && code <= 0xFF60) || (code >= 0xFFE0 && code <= 0xFFE6);
        columns += wide ? 2 : 1;
        i += length;
    }
    return columns;
}

// Two checks in a row: the second one's rows show the change since the first
// in their own column, every column lined up under its title.
TEST_F(ProgramTest, TextLinesUpItsColumnsWithTheChange) {
    WriteSite("www.site.com", {"firefox", "天气", "a"});
    std::atomic<bool> secondRun{false};
    const SearchEngine first = SiteEngine();
    SearchEngine second;
    second.Place("firefox", 3, "www.site.com/a.html")
        .Place("firefox", 7, "www.site.com/b.html")
        .Place(GbkBytes("天气"), 7, "www.site.com/weather.html");
    SearchServer server(
        [&](const httplib::Request& req) { return secondRun ? second(req) : first(req); });
    server.Start();

    ASSERT_EQ(RunProgram(CheckArgs(server.host(), {"www.site.com"})).exitStatus, 0);
    secondRun = true;
    const ChildResult r = RunProgram(CheckArgs(server.host(), {"www.site.com"}));

    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_GE(lines.size(), 6u) << r.out;
    EXPECT_NE(lines[0].find("www.site.com"), std::string::npos);
    // Each row's rank starts in the column of the title 排名, its change in
    // that of 变化, and its time in that of 时间.
    const auto column = [&](const char* title) {
        const std::size_t at = lines[1].find(title);
        EXPECT_NE(at, std::string::npos) << title;
        return Columns(lines[1].substr(0, at));
    };
    const std::size_t rankColumn = column("排名");
    const std::size_t changeColumn = column("变化");
    const std::size_t timeColumn = column("时间");
    struct Row {
        const char* rank;
        const char* change;
    };
    const Row rows[] = {
        {"3 7 ", "3 → 3"}, {"7 ", "12 → 7 ↑5"}, {"100名以后 :(", "100名以后 → 100名以后"}};
    for (int i = 0; i < 3; ++i) {
        const std::string& row = lines[2 + i];
        SCOPED_TRACE(row);
        const std::size_t at = row.find(rows[i].rank);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(Columns(row.substr(0, at)), rankColumn);
        const std::size_t change = row.find(rows[i].change, at + std::strlen(rows[i].rank));
        ASSERT_NE(change, std::string::npos);
        EXPECT_EQ(Columns(row.substr(0, change)), changeColumn);
        const std::size_t colon = row.find(':', change + std::strlen(rows[i].change));
        ASSERT_NE(colon, std::string::npos);
        EXPECT_EQ(Columns(row.substr(0, colon - 2)), timeColumn);
    }
    // The digest follows the rows after a blank line.
    EXPECT_EQ(lines[5], "");
    EXPECT_NE(r.out.find("上升 1，下降 0"), std::string::npos) << r.out;
}

// What check writes is what the history holds: each JSON line of the check is
// the line history prints for that verdict.
TEST_F(ProgramTest, TheHistoryHoldsEveryVerdictAndPrintsTheSameLines) {
    WriteSite("www.site.com", {"firefox", "天气", "无名"});
    SearchServer server(SiteEngine());
    server.Start();

    const ChildResult check =
        RunProgram(CheckArgs(server.host(), {"www.site.com", "--format", "json", "--range=200"}));
    ASSERT_EQ(check.exitStatus, 0) << check.err;

    {
        const std::unique_ptr<HistoryStore> store = History();
        EXPECT_EQ(store->database().QueryText("PRAGMA integrity_check"), "ok");
        const std::vector<HistoryVerdict> rows = store->SiteHistory("www.site.com");
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[1].keyword, Gbk(u8"天气"));
        EXPECT_EQ(rows[1].cellText, Text("12 "));
        EXPECT_EQ(rows[1].best, 12);
        EXPECT_EQ(rows[2].cellText, Gbk(u8"200名以后 :("));
        EXPECT_EQ(rows[2].run.range, 200);
    }
    const ChildResult json =
        RunProgram({"history", "www.site.com", "--format", "json", "--data-dir", DataDir()});
    EXPECT_EQ(json.exitStatus, 0) << json.err;
    // The check's rows without its digest.
    const std::size_t digest = check.out.rfind("{\"digest\":");
    ASSERT_NE(digest, std::string::npos) << check.out;
    EXPECT_EQ(json.out, check.out.substr(0, digest));

    // CSV as the window exports it: a byte-order mark, a header, a row a verdict.
    const ChildResult csv =
        RunProgram({"history", "http://www.site.com/", "--data-dir", DataDir()});
    EXPECT_EQ(csv.exitStatus, 0) << csv.err;
    ASSERT_EQ(csv.out.rfind("\xEF\xBB\xBF", 0), 0u);
    const std::vector<std::string> lines = Lines(csv.out);
    ASSERT_EQ(lines.size(), 4u) << csv.out;
    EXPECT_NE(lines[2].find("天气"), std::string::npos) << lines[2];

    // Nothing since tomorrow.
    const std::time_t tomorrow = std::time(nullptr) + 24 * 60 * 60;
    std::tm local{};
    localtime_r(&tomorrow, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    const ChildResult since = RunProgram(
        {"history", "www.site.com", "--format=json", "--since", date, "--data-dir", DataDir()});
    EXPECT_EQ(since.exitStatus, 0) << since.err;
    EXPECT_EQ(since.out, "");
}

TEST_F(ProgramTest, HistoryOfADamagedFileSaysItWasSetAside) {
    WriteSite("www.site.com", {"firefox"});
    std::ofstream(m_data.path() / kHistoryFileNameUtf8, std::ios::binary) << std::string(8192, 'x');

    const ChildResult r = RunProgram({"history", "www.site.com", "--data-dir", DataDir()});

    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.err, "qinghe-rank: 排名历史文件已损坏，已另存并新建\n");
    EXPECT_EQ(Lines(r.out).size(), 1u) << r.out;  // the header alone
}

// The outcomes of a check of two sites with two keywords each.
struct ExitCase {
    const char* name;
    const char* page;  // served for every search; nullptr: nothing listens
    std::vector<std::string> options;
    int exitStatus;
    std::vector<std::string> outcomes;
    std::size_t searches;
    friend void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }
};

const ExitCase kExitCases[] = {
    // firefox ranks at 3 on www.site.com's page; the other keywords nowhere.
    {"EveryKeywordSettled", "", {}, 0, {"ranked", "not_ranked", "not_ranked", "not_ranked"}, 4},
    {"SearchServerDown", nullptr, {}, 1, {"failed", "failed", "failed", "failed"}, 0},
    // Verification rests the only route; with no wait allowed the run gives
    // up at once, nothing else is asked and no further site is started.
    {"VerificationGivesUp",
     "verification-2020.html",
     {"--wait-blocked", "0"},
     3,
     {"not_checked", "not_checked"},
     1},
    {"NewVerificationPageGivesUp",
     "verification-2026-dom.html",
     {"--wait-blocked=0", "--cooldown", "600"},
     3,
     {"not_checked", "not_checked"},
     1},
};

class ExitStatusTest : public ProgramTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitStatusTest, SaysHowTheCheckEnded) {
    const ExitCase& c = GetParam();
    WriteSite("www.site.com", {"firefox", "other"});
    WriteSite("www.second.com", {"firefox", "other"});
    const std::string page = c.page && *c.page
                                 ? ReadTestFile(TestDataPath(std::string("pages/") + c.page))
                                 : std::string();
    const SearchEngine engine = SiteEngine();
    SearchServer server(
        [&](const httplib::Request& req) { return page.empty() ? engine(req) : PageReply(page); });
    std::string host = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
    if (c.page) {
        server.Start();
        host = server.host();
    }

    std::vector<std::string> extra = {"www.site.com", "www.second.com", "--format", "json"};
    extra.insert(extra.end(), c.options.begin(), c.options.end());
    const ChildResult r = RunProgram(CheckArgs(host, extra));

    EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
    std::vector<std::string> outcomes;
    for (const JsonValue& row : JsonRows(r.out))
        outcomes.push_back(row["outcome"].string);
    EXPECT_EQ(outcomes, c.outcomes);
    EXPECT_EQ(server.Searches().size(), c.searches);
    // A clean run says nothing; any other ends with one line on what to do.
    EXPECT_EQ(Lines(r.err).size(), c.exitStatus == 0 ? 0u : 1u) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Checks, ExitStatusTest, ::testing::ValuesIn(kExitCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct UsageCase {
    const char* name;
    std::vector<std::string> args;  // before --data-dir and the search host
    friend void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
};

const UsageCase kUsageCases[] = {
    {"UnknownOption", {"check", "www.site.com", "--frobnicate"}},
    {"UnknownShortOption", {"check", "www.site.com", "-x"}},
    {"SiteNotStored", {"check", "www.absent.com"}},
    {"OneSiteOfTwoNotStored", {"check", "www.site.com", "www.absent.com"}},
    {"RangeBetweenTheEight", {"check", "www.site.com", "--range", "150"}},
    {"RangeAboveTheEight", {"check", "www.site.com", "--range=900"}},
    {"RangeNotANumber", {"check", "www.site.com", "--range", "all"}},
    {"RangeWithoutValue", {"check", "www.site.com", "--range"}},
    {"UnknownFormat", {"check", "www.site.com", "--format", "xml"}},
    {"TextFormatForHistory", {"history", "www.site.com", "--format", "text"}},
    {"FlagWithValue", {"check", "www.site.com", "--mobile=yes"}},
    {"CheckOptionForHistory", {"history", "www.site.com", "--range", "200"}},
    {"HistoryOptionForCheck", {"check", "www.site.com", "--since", "2026-01-01"}},
    {"CheckWithoutSite", {"check"}},
    {"AllAndSites", {"check", "--all", "www.site.com"}},
    {"HistoryWithoutSite", {"history"}},
    {"HistoryOfTwoSites", {"history", "www.site.com", "www.site.com"}},
    {"HistoryOfUnknownSite", {"history", "www.absent.com"}},
    {"DateNotADate", {"history", "www.site.com", "--since", "2026-02-30"}},
    {"DateInAnotherForm", {"history", "www.site.com", "--since", "12/01/2026"}},
    {"SitesWithArgument", {"sites", "www.site.com"}},
    {"UnknownCommand", {"chek", "www.site.com"}},
    {"UnknownEngine", {"check", "www.site.com", "--engines", "baidu,google"}},
    {"NoEngineListed", {"check", "www.site.com", "--engines="}},
    {"CooldownNotANumber", {"check", "www.site.com", "--cooldown", "soon"}},
    {"NegativeWait", {"check", "www.site.com", "--wait-blocked", "-5"}},
    {"SearchHostWithAPath", {"check", "www.site.com", "--search-host", "127.0.0.1:80/s"}},
    {"EmptyProxiesFileName", {"check", "www.site.com", "--proxies="}},
    {"NotifyOptionForHistory", {"history", "www.site.com", "--no-notify"}},
    {"NoRouteLeft", {"check", "www.site.com", "--no-direct"}},
};

class UsageErrorTest : public ProgramTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageErrorTest, EndsWithStatusTwoAndOneLineBeforeAnyQuery) {
    WriteSite("www.site.com", {"firefox"});
    SearchServer server(SiteEngine());
    server.Start();
    std::vector<std::string> args = GetParam().args;
    args.insert(args.end(), {"--data-dir", DataDir()});
    if (args[0] == "check")
        args.push_back("--search-host=" + server.host());

    const ChildResult r = RunProgram(args);

    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("qinghe-rank: ", 0), 0u) << lines[0];
    // Said in Chinese, with what to do after the semicolon.
    EXPECT_NE(lines[0].find("；"), std::string::npos) << lines[0];
    EXPECT_TRUE(server.Searches().empty());
    EXPECT_FALSE(std::filesystem::exists(m_data.path() / kHistoryFileNameUtf8));
}

INSTANTIATE_TEST_SUITE_P(Arguments, UsageErrorTest, ::testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, AMissingDataDirectoryIsAUsageError) {
    const ChildResult r = RunProgram({"sites", "--data-dir", (m_data.path() / "nowhere").string()});
    EXPECT_EQ(r.exitStatus, 2);
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
}

struct HelpCase {
    const char* name;
    std::vector<std::string> args;
    friend void PrintTo(const HelpCase& c, std::ostream* os) { *os << c.name; }
};

class HelpTest : public ::testing::TestWithParam<HelpCase> {};

TEST_P(HelpTest, ShowsTheCommandsWithoutADisplay) {
    const ChildResult r = RunProgram(GetParam().args);
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* command :
         {"qinghe-rank check", "qinghe-rank history", "qinghe-rank sites", "--data-dir", "--range",
          "--format", "--mobile", "--engines", "--proxies", "--no-direct", "--cooldown",
          "--wait-blocked", "--notify", "--no-notify"}) {
        EXPECT_NE(r.out.find(command), std::string::npos) << command;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, HelpTest,
    ::testing::Values(HelpCase{"Program", {"--help"}}, HelpCase{"Check", {"check", "--help"}},
                      HelpCase{"HistoryShort", {"history", "-h"}},
                      HelpCase{"AfterOtherOptions", {"check", "--range", "200", "--help"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The window without a display: one line that points to the windowless
// commands, and an ordinary failure instead of Qt's abort.
struct NoDisplayCase {
    const char* name;
    std::vector<std::string> args;
    friend void PrintTo(const NoDisplayCase& c, std::ostream* os) { *os << c.name; }
};

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayTest, SaysToUseCheckAndFails) {
    const ChildResult r = RunProgram(GetParam().args);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_NE(r.exitStatus, 0);
    EXPECT_NE(r.exitStatus, -1);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("qinghe-rank: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("qinghe-rank check"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("显示器"), std::string::npos) << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Arguments, NoDisplayTest,
                         ::testing::Values(NoDisplayCase{"NoArguments", {}},
                                           NoDisplayCase{"WindowOptionOnly",
                                                         {"--search-host", "127.0.0.1:8080"}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, SitesListsTheStoredSitesInOrder) {
    WriteSite("www.b.com", {});
    WriteSite("测试.cn", {"天气"});
    WriteSite("www.a.com", {"x"});

    const ChildResult r = RunProgram({"sites", "--data-dir", DataDir()});

    EXPECT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(r.out, "www.a.com\nwww.b.com\n测试.cn\n");
    EXPECT_EQ(r.err, "");
}

// Without --data-dir the data is where the window keeps it: here a copy of the
// program marked portable, whose sites and history lie beside it.
TEST_F(ProgramTest, WithoutADataDirectoryTheWindowsPlaceIsUsed) {
    const std::filesystem::path bin = m_data.path() / "bin";
    std::filesystem::create_directories(bin / "排名网站");
    std::filesystem::copy_file(QINGHE_PROGRAM, bin / "qinghe-rank");
    std::ofstream(bin / "portable").put('\n');
    std::ofstream(bin / "排名网站" / "www.site.com.txt", std::ios::binary) << "firefox##";
    const std::string program = (bin / "qinghe-rank").string();
    SearchServer server(SiteEngine());
    server.Start();

    const ChildResult sites = RunProgram({"sites"}, program);
    EXPECT_EQ(sites.exitStatus, 0) << sites.err;
    EXPECT_EQ(sites.out, "www.site.com\n");

    const ChildResult check =
        RunProgram({"check", "www.site.com", "--search-host=" + server.host()}, program);
    EXPECT_EQ(check.exitStatus, 0) << check.err;
    HistoryStore store(Gbk(std::string_view((bin / kHistoryFileNameUtf8).string())));
    ASSERT_TRUE(store.Open(0));
    EXPECT_EQ(store.SiteHistory("www.site.com").size(), 1u);
}

TEST_F(ProgramTest, SitesWithNoneSaysHowToAddOne) {
    const ChildResult r = RunProgram({"sites", "--data-dir", DataDir()});
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Lines(r.err).size(), 1u);
}

// Sites run in the order given (as typed in the window, http:// and / removed),
// or every stored site with --all.
TEST_F(ProgramTest, SeveralSitesRunOneAfterAnother) {
    WriteSite("www.a.com", {"firefox"});
    WriteSite("www.b.com", {"firefox"});
    SearchServer server(SiteEngine());
    server.Start();
    const auto sitesOf = [](const std::string& out) {
        std::vector<std::string> sites;
        for (const JsonValue& row : JsonRows(out))
            sites.push_back(row["site"].string);
        return sites;
    };

    const ChildResult named = RunProgram(
        CheckArgs(server.host(), {"www.b.com", "http://www.a.com/", "--format", "json"}));
    EXPECT_EQ(named.exitStatus, 0) << named.err;
    EXPECT_EQ(sitesOf(named.out), (std::vector<std::string>{"www.b.com", "www.a.com"}));

    const ChildResult all = RunProgram(CheckArgs(server.host(), {"--all", "--format", "json"}));
    EXPECT_EQ(all.exitStatus, 0) << all.err;
    std::vector<std::string> sites = sitesOf(all.out);
    std::sort(sites.begin(), sites.end());
    EXPECT_EQ(sites, (std::vector<std::string>{"www.a.com", "www.b.com"}));
}

// --mobile asks Baidu's mobile engine beside the desktop one, as a phone: each
// keyword gets a verdict of each, settled in whatever order the two finish.
TEST_F(ProgramTest, MobileAddsAMobileVerdictForEachKeyword) {
    WriteSite("www.site.com", {"firefox", "天气"});
    const SearchEngine desktop = SiteEngine();
    const std::string mobilePage =
        ReadTestFile(TestDataPath("pages/mobile-2026-beijing-tianqi.html"));
    const auto fromPhone = [](const RecordedRequest& request) {
        return request.Header("User-Agent").find("Android") != std::string::npos;
    };
    // The phone gets one page of results, then "no results" past it.
    const std::string noResults = ReadTestFile(TestDataPath("pages/no-results-2026-dom.html"));
    SearchServer server([&](const httplib::Request& req) {
        if (req.get_header_value("User-Agent").find("Android") == std::string::npos)
            return desktop(req);
        return PageReply(req.get_param_value("pn") == "0" || !req.has_param("pn") ? mobilePage
                                                                                  : noResults);
    });
    server.Start();

    const ChildResult r =
        RunProgram(CheckArgs(server.host(), {"www.site.com", "--mobile", "--format", "json"}));

    EXPECT_EQ(r.exitStatus, 0) << r.err;
    std::vector<std::string> rows;
    for (const JsonValue& row : JsonRows(r.out)) {
        rows.push_back(row["keyword"].string + " " + row["engine"].string + " " +
                       row["outcome"].string);
    }
    std::sort(rows.begin(), rows.end());
    // The site is not on the phone's page: settled, not failed.
    EXPECT_EQ(rows,
              (std::vector<std::string>{"firefox baidu ranked", "firefox baidu-mobile not_ranked",
                                        "天气 baidu ranked", "天气 baidu-mobile not_ranked"}));
    // Each keyword went out once from the desktop and twice from the phone.
    std::map<std::string, std::pair<int, int>> asked;  // wd -> desktop, phone
    for (const RecordedRequest& request : server.Searches()) {
        for (const auto& [name, value] : QueryFields(request.target)) {
            if (name == "wd")
                ++(fromPhone(request) ? asked[value].second : asked[value].first);
        }
    }
    ASSERT_EQ(asked.size(), 2u);
    for (const auto& [keyword, counts] : asked) {
        EXPECT_EQ(counts.first, 1) << keyword;
        EXPECT_EQ(counts.second, 2) << keyword;
    }
    const std::unique_ptr<HistoryStore> store = History();
    const std::vector<HistoryVerdict> history = store->SiteHistory("www.site.com");
    ASSERT_EQ(history.size(), 4u);
    EXPECT_EQ(std::count_if(history.begin(), history.end(),
                            [](const HistoryVerdict& v) { return v.engine == kBaiduMobileEngine; }),
              2);
}

// A signal ends the check at once, during the request in flight: that keyword
// gets no verdict, the ones before it are in the output and in a sound history.
struct SignalCase {
    const char* name;
    int signal;
    int exitStatus;
    friend void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }
};

class SignalTest : public ProgramTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, EndsTheCheckDuringARequestWithTheHistoryIntact) {
    WriteSite("www.site.com", {"k1", "k2", "k3"});
    // k1 is answered; k2's answer never comes.
    RawServer server([](RawServer::Connection& connection) {
        if (connection.request().find("wd=k2") != std::string::npos) {
            connection.WaitForStop(std::chrono::minutes(5));
            return;
        }
        const std::string body = ClassicResultPage({{"1", "www.site.com/"}});
        connection.Send(
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
            "Content-Length: " +
            std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    });
    ChildProgram child(CheckArgs("127.0.0.1:" + std::to_string(server.port()),
                                 {"www.site.com", "--format", "json"}));
    ASSERT_TRUE(child.Started());
    const auto asked = [&server] {
        for (const std::string& request : server.Requests()) {
            if (request.find("wd=k2") != std::string::npos)
                return true;
        }
        return false;
    };
    for (int i = 0; i < 3000 && !asked(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(asked()) << child.OutSoFar();

    child.Signal(GetParam().signal);
    const ChildResult r = child.Finish();

    EXPECT_EQ(r.exitStatus, GetParam().exitStatus) << r.err;
    // k1's row, and no rank for the keywords the signal cut short (no digest
    // either: the run did not end by itself).
    const std::vector<JsonValue> rows = JsonRows(r.out);
    ASSERT_FALSE(rows.empty()) << r.out;
    EXPECT_EQ(rows[0]["keyword"].string, "k1");
    EXPECT_EQ(rows[0]["outcome"].string, "ranked");
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i]["outcome"].string, "not_checked") << rows[i]["keyword"].string;
    EXPECT_EQ(r.out.find("\"digest\""), std::string::npos) << r.out;
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    for (const std::string& request : server.Requests())
        EXPECT_EQ(request.find("wd=k3"), std::string::npos);  // never asked for

    const std::unique_ptr<HistoryStore> store = History();
    EXPECT_EQ(store->database().QueryText("PRAGMA integrity_check"), "ok");
    const std::vector<HistoryVerdict> history = store->SiteHistory("www.site.com");
    ASSERT_FALSE(history.empty());
    EXPECT_EQ(history[0].keyword, Text("k1"));
    EXPECT_EQ(history[0].cellText, Text("1 "));
    for (std::size_t i = 1; i < history.size(); ++i)
        EXPECT_EQ(history[i].outcome, HistoryOutcome::NotChecked);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalTest,
                         ::testing::Values(SignalCase{"SIGTERM", SIGTERM, 143},
                                           SignalCase{"SIGINT", SIGINT, 130}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qinghe::testing

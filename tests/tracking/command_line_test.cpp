// The one command line: the window's options and every windowless command,
// parsed into typed values or refused with one Chinese line.
#include <gtest/gtest.h>

#include "text/charset.h"
#include "tracking/command_line.h"

namespace qinghe {
namespace {

struct Case {
    const char* name;
    std::vector<std::string> args;
    Command command;
    bool error;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, Parses) {
    const Case& c = GetParam();
    const CommandLine line = ParseCommandLine(c.args);
    EXPECT_EQ(line.error.empty(), !c.error) << AnsiToUtf8(line.error).str();
    if (!c.error) {
        EXPECT_EQ(line.command, c.command);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(
        Case{"window", {}, Command::Window, false},
        Case{"window_search_host", {"--search-host=127.0.0.1:8080"}, Command::Window, false},
        Case{"window_engine_host", {"--search-host", "sogou=[::1]:80"}, Command::Window, false},
        Case{"empty_host", {"--search-host="}, Command::Window, true},
        Case{"host_with_path", {"--search-host=evil.example/x?"}, Command::Window, true},
        Case{"unknown_engine_host", {"--search-host=yahoo=a:1"}, Command::Window, true},
        Case{"help", {"--help"}, Command::Help, false},
        Case{"short_help", {"check", "-h"}, Command::Help, false},
        Case{"write_icons", {"--write-icons", "out"}, Command::WriteIcons, false},
        Case{"write_icons_without_dir", {"--write-icons"}, Command::Window, true},
        Case{"unknown_option", {"--frobnicate"}, Command::Window, true},
        Case{"unknown_command", {"chek", "a.com"}, Command::Window, true},
        Case{"check", {"check", "a.com", "--range", "300"}, Command::Check, false},
        Case{"check_without_site", {"check"}, Command::Check, true},
        Case{"check_all_and_site", {"check", "--all", "a.com"}, Command::Check, true},
        Case{"check_bad_range", {"check", "a.com", "--range=150"}, Command::Check, true},
        Case{"check_engines", {"check", "a.com", "--engines", "360,bing"}, Command::Check, false},
        Case{"check_bad_engine", {"check", "a.com", "--engines", "360,yahoo"}, Command::Check,
             true},
        Case{"check_routes", {"check", "a.com", "--proxies", "p.txt", "--no-direct",
                              "--cooldown", "5", "--wait-blocked=60", "--first-only"},
             Command::Check, false},
        Case{"check_negative_wait", {"check", "a.com", "--wait-blocked", "-1"}, Command::Check,
             true},
        Case{"history_with_range", {"history", "a.com", "--range", "100"}, Command::History,
             true},
        Case{"history_text_format", {"history", "a.com", "--format", "text"}, Command::History,
             true},
        Case{"history_kind", {"history", "a.com", "--kind", "mobile"}, Command::History, false},
        Case{"competitors", {"competitors", "a.com", "--top", "10", "--format", "json"},
             Command::Competitors, false},
        Case{"competitors_bad_top", {"competitors", "a.com", "--top", "0"},
             Command::Competitors, true},
        Case{"serp", {"serp", "a.com", "k"}, Command::Serp, false},
        Case{"serp_without_keyword", {"serp", "a.com"}, Command::Serp, true},
        Case{"report", {"report", "a.com", "--out", "r.pdf", "--until", "2026-12-31"},
             Command::Report, false},
        Case{"report_without_out", {"report", "a.com"}, Command::Report, true},
        Case{"sites_with_operand", {"sites", "x"}, Command::Sites, true},
        Case{"value_on_flag", {"check", "a.com", "--mobile=yes"}, Command::Check, true},
        Case{"bad_date", {"history", "a.com", "--since", "2026-13-01"}, Command::History,
             true}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(CommandLine, TypedValues) {
    const CommandLine check = ParseCommandLine({"check", "a.com", "b.com", "--mobile", "--engines",
                                                "360,baidu", "--search-host", "127.0.0.1:9",
                                                "--search-host", "360=127.0.0.1:10"});
    ASSERT_TRUE(check.error.empty());
    EXPECT_EQ(check.sites, (std::vector<Text>{"a.com", "b.com"}));
    // --mobile adds Baidu's mobile pages to whatever --engines lists.
    EXPECT_EQ(check.engines,
              (std::vector<EngineId>{EngineId::So360, EngineId::Baidu, EngineId::BaiduMobile}));
    EXPECT_EQ(check.searchHosts.at(EngineId::Baidu), Text("127.0.0.1:9"));
    EXPECT_EQ(check.searchHosts.at(EngineId::BaiduMobile), Text("127.0.0.1:9"));
    EXPECT_EQ(check.searchHosts.at(EngineId::So360), Text("127.0.0.1:10"));
    EXPECT_EQ(check.waitBlockedSeconds, 3 * 60 * 60);  // a daily timer finishes its run

    const CommandLine competitors = ParseCommandLine({"competitors", "a.com", "--kind", "bing"});
    EXPECT_EQ(competitors.engine, EngineId::Bing);
    EXPECT_EQ(ParseCommandLine({"serp", "a.com", "seo"}).keyword, Text("seo"));
}

TEST(CommandLine, MessagesAreChineseAndNameTheCulprit) {
    const Text error = ParseCommandLine({"frobnicate"}).error;
    EXPECT_NE(error.str().find("frobnicate"), std::string::npos);
    EXPECT_EQ(error.view().substr(0, 4), Gbk(u8"未知").view());
    const Text usage = UsageText();
    for (const char8_t* piece : {u8"check", u8"competitors", u8"--wait-blocked", u8"退出状态"})
        EXPECT_NE(usage.str().find(Gbk(piece).str()), std::string::npos);
}

}  // namespace
}  // namespace qinghe

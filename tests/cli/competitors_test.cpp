// The competitors and serp commands over a seeded history of three runs, called
// through RunCliCommand with the program's streams as files the test reads:
// the exact CSV and JSON bytes, --top, --since, the aligned text and the
// Chinese refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "history/history_store.h"
#include "support/test_data.h"
#include "text/charset.h"

namespace qinghe::testing {
namespace {

// Dates on the command line are Beijing's, as the runs' times below.
const bool kBeijingTime = [] {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    return true;
}();

constexpr std::int64_t kDay = 24 * 60 * 60;
constexpr std::int64_t kDay1 = 1'796'875'200;  // 2026-12-10 12:00 in Beijing

std::string U8(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

std::string ReadAll(std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    return text;
}

SerpEntry Entry(int position, const char* host, const char* url = "",
                std::u8string_view source = {}) {
    return {position, Text(host), Text(url), Gbk(source)};
}

// The kept results of a keyword's pages in one run.
struct Page {
    const char* keyword;
    std::vector<SerpEntry> results;
};

class CompetitorsCommandTest : public ::testing::Test {
protected:
    CompetitorsCommandTest() : m_out(std::tmpfile()), m_err(std::tmpfile()) {
        m_environment.out = m_out;
        m_environment.err = m_err;
        m_environment.historyFile = [this](const Text&) { return HistoryPath(); };
        HistoryStore store(HistoryPath());
        EXPECT_TRUE(store.Open(kDay1));
        // 2026-12-09: a host that is gone by the latest run leads.
        Record(store, kDay1 - kDay,
               {{"weather", {Entry(1, "www.gone.com"), Entry(2, "www.rival.com")}},
                {"firefox", {Entry(3, "www.site.com")}}});
        // 2026-12-10: the run before the latest.
        Record(store, kDay1,
               {{"weather",
                 {Entry(1, "www.rival.com"), Entry(2, "www.site.com"), Entry(3, "www.other.com")}},
                {"firefox",
                 {Entry(1, "www.site.com"), Entry(2, "www.rival.com"), Entry(9, "www.gone.com")}}});
        // 2026-12-11: the latest; a failed keyword has no page and counts for nobody.
        Record(store, kDay1 + kDay,
               {{"weather",
                 {Entry(1, "www.site.com", "https://www.site.com/"), Entry(4, "www.rival.com"),
                  Entry(5, "www.new.com")}},
                {"firefox",
                 {Entry(1, "www.rival.com", "https://www.rival.com/ff", u8"对手网"),
                  Entry(2, "www.site.com", "https://www.site.com/ff"),
                  Entry(3, "www.other.com", "https://www.other.com/a,b"),
                  Entry(12, "www.other.com", "https://www.other.com/2", u8"其他\"网"),
                  Entry(13, "", "https://zhuanlan.zhihu.com/p/1", u8"知乎")}}},
               "browser");
    }
    ~CompetitorsCommandTest() override {
        std::fclose(m_out);
        std::fclose(m_err);
    }

    Text HistoryPath() const {
        return Gbk(std::string_view((m_data.path() / "排名历史.db").string()));
    }

    static void Record(HistoryStore& store, std::int64_t time, const std::vector<Page>& pages,
                       const char* failed = nullptr) {
        HistoryRun run;
        run.site = Text("www.site.com");
        run.startTime = time;
        const RunId id = *store.BeginRun(run);
        for (const Page& page : pages) {
            HistoryVerdict v;
            v.keyword = Text(page.keyword);
            v.outcome = HistoryOutcome::Ranked;
            v.cellText = Text("1");
            v.positions = {{Text("1"), Text()}};
            v.time = time + 1;
            v.results = page.results;
            ASSERT_TRUE(store.RecordVerdict(id, v));
        }
        if (failed != nullptr) {
            HistoryVerdict v;
            v.keyword = Text(failed);
            v.outcome = HistoryOutcome::Failed;
            v.cellText = Gbk(u8"查询失败");
            v.error = Text("HTTP 503");
            v.time = time + 2;
            ASSERT_TRUE(store.RecordVerdict(id, v));
        }
        ASSERT_TRUE(store.EndRun(id, time + 60, false));
    }

    // Each call writes to streams of its own, so Out and Err say what it wrote.
    int Run(std::vector<std::string> args) {
        std::fclose(m_out);
        std::fclose(m_err);
        m_out = m_environment.out = std::tmpfile();
        m_err = m_environment.err = std::tmpfile();
        args.push_back("--data-dir");
        args.push_back(m_data.path().string());
        return RunCliCommand(ParseCommandLine(args), m_environment);
    }
    std::string Out() { return ReadAll(m_out); }
    std::string Err() { return ReadAll(m_err); }

    TempDir m_data;
    std::FILE* m_out;
    std::FILE* m_err;
    CliEnvironment m_environment;
};

const std::string kBom = "\xEF\xBB\xBF";
const std::string kCsvHeader =
    U8(u8"网站,本站,关键词数,前三,前十,最好排名,平均排名,可见度,"
       u8"上次关键词数,上次前三,上次前十,上次最好排名,上次平均排名,上次可见度\r\n");

TEST_F(CompetitorsCommandTest, CsvComparesTheLatestRunWithTheOneBefore) {
    ASSERT_EQ(Run({"competitors", "www.site.com", "--format", "csv"}), kExitOk) << Err();
    // Two pages were read in the latest run (the failed keyword has none), so
    // a host's visibility is its click shares over two.
    EXPECT_EQ(Out(), kBom + kCsvHeader +
                         U8(u8"www.site.com,是,2,2,2,1,1.5,21.50,2,2,2,1,1.5,21.50\r\n"
                            u8"www.rival.com,,2,1,2,1,2.5,18.00,2,2,2,1,1.5,21.50\r\n"
                            u8"www.other.com,,1,1,1,3,3.0,5.50,1,1,1,3,3.0,5.50\r\n"
                            u8"www.new.com,,1,0,1,5,5.0,3.50,,,,,,\r\n"
                            u8"知乎,,1,0,0,13,13.0,0.50,,,,,,\r\n"
                            u8"www.gone.com,,,,,,,,1,0,1,9,9.0,1.50\r\n"));
}

TEST_F(CompetitorsCommandTest, SinceTakesThePreviousFiguresFromTheLastRunBeforeThatDay) {
    // The latest run before 2026-12-10 is the one of 2026-12-09.
    ASSERT_EQ(Run({"competitors", "www.site.com", "--format", "json", "--since", "2026-12-10"}),
              kExitOk)
        << Err();
    const std::string figures =
        R"("keywords":2,"top3":2,"top10":2,"best":1,"average":1.5,"visibility":21.50,)";
    EXPECT_EQ(
        Out(),
        R"({"host":"www.site.com","by_source":false,"own":true,)" + figures +
            R"("previous_keywords":1,"previous_top3":1,"previous_top10":1,"previous_best":3,"previous_average":3.0,"previous_visibility":5.50})"
            "\n"
            R"({"host":"www.rival.com","by_source":false,"own":false,"keywords":2,"top3":1,"top10":2,"best":1,"average":2.5,"visibility":18.00,)"
            R"("previous_keywords":1,"previous_top3":1,"previous_top10":1,"previous_best":2,"previous_average":2.0,"previous_visibility":7.50})"
            "\n"
            R"({"host":"www.other.com","by_source":false,"own":false,"keywords":1,"top3":1,"top10":1,"best":3,"average":3.0,"visibility":5.50,)"
            R"("previous_keywords":null,"previous_top3":null,"previous_top10":null,"previous_best":null,"previous_average":null,"previous_visibility":null})"
            "\n"
            R"({"host":"www.new.com","by_source":false,"own":false,"keywords":1,"top3":0,"top10":1,"best":5,"average":5.0,"visibility":3.50,)"
            R"("previous_keywords":null,"previous_top3":null,"previous_top10":null,"previous_best":null,"previous_average":null,"previous_visibility":null})"
            "\n" +
            U8(u8R"({"host":"知乎","by_source":true,"own":false,"keywords":1,"top3":0,"top10":0,"best":13,"average":13.0,"visibility":0.50,)") +
            R"("previous_keywords":null,"previous_top3":null,"previous_top10":null,"previous_best":null,"previous_average":null,"previous_visibility":null})"
            "\n"
            R"({"host":"www.gone.com","by_source":false,"own":false,"keywords":null,"top3":null,"top10":null,"best":null,"average":null,"visibility":null,)"
            R"("previous_keywords":1,"previous_top3":1,"previous_top10":1,"previous_best":1,"previous_average":1.0,"previous_visibility":14.00})"
            "\n");
}

TEST_F(CompetitorsCommandTest, SinceBeforeEveryRunLeavesNothingToCompareWith) {
    ASSERT_EQ(Run({"competitors", "www.site.com", "--format", "csv", "--since", "2026-12-01"}),
              kExitOk)
        << Err();
    // No previous figures, and no row for a host that only the older runs had.
    EXPECT_EQ(Out(), kBom + kCsvHeader +
                         U8(u8"www.site.com,是,2,2,2,1,1.5,21.50,,,,,,\r\n"
                            u8"www.rival.com,,2,1,2,1,2.5,18.00,,,,,,\r\n"
                            u8"www.other.com,,1,1,1,3,3.0,5.50,,,,,,\r\n"
                            u8"www.new.com,,1,0,1,5,5.0,3.50,,,,,,\r\n"
                            u8"知乎,,1,0,0,13,13.0,0.50,,,,,,\r\n"));
}

TEST_F(CompetitorsCommandTest, TopKeepsTheStrongestAndAlwaysTheSitesOwnRow) {
    struct Case {
        const char* name;
        const char* top;
        std::vector<std::string> hosts;  // in order
    };
    const Case cases[] = {
        {"own row among the strongest", "2", {"www.site.com", "www.rival.com", "www.other.com"}},
        {"only one other host", "1", {"www.site.com", "www.rival.com"}},
        {"more than there are",
         "50",
         {"www.site.com", "www.rival.com", "www.other.com", "www.new.com", U8(u8"知乎"),
          "www.gone.com"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run({"competitors", "www.site.com", "--format", "csv", "--top", c.top}), kExitOk);
        const std::string out = Out();
        std::vector<std::string> hosts;
        std::size_t line = out.find("\r\n") + 2;  // past the header
        while (line < out.size()) {
            hosts.push_back(out.substr(line, out.find(',', line) - line));
            line = out.find("\r\n", line) + 2;
        }
        EXPECT_EQ(hosts, c.hosts);
    }
}

TEST_F(CompetitorsCommandTest, TextIsAlignedAndMarksTheSitesOwnRow) {
    ASSERT_EQ(Run({"competitors", "www.site.com", "--top", "1"}), kExitOk) << Err();
    // 网站 is as wide as "www.site.com（本站）" (twenty columns), the figures
    // are aligned to the right, the change is the keywords before → now.
    EXPECT_EQ(Out(), U8(u8"网站                  关键词数  前三  前十  最好  平均  可见度  变化\n"
                        u8"www.site.com（本站）         2     2     2     1   1.5  21.50%  2→2\n"
                        u8"www.rival.com                2     1     2     1   2.5  18.00%  2→2\n"));
}

TEST_F(CompetitorsCommandTest, SerpGivesTheLatestRunsResultList) {
    struct Case {
        const char* name;
        const char* format;
        std::string expected;
    };
    const Case cases[] = {
        {"csv with titles and quoted commas", "csv",
         kBom + U8(u8"排名,网站,网址,显示来源\r\n"
                   u8"1,www.rival.com,https://www.rival.com/ff,对手网\r\n"
                   u8"2,www.site.com,https://www.site.com/ff,\r\n"
                   u8"3,www.other.com,\"https://www.other.com/a,b\",\r\n"
                   u8"12,www.other.com,https://www.other.com/2,\"其他\"\"网\"\r\n"
                   u8"13,,https://zhuanlan.zhihu.com/p/1,知乎\r\n")},
        {"json lines with escaped quotes", "json",
         U8(u8R"({"position":1,"host":"www.rival.com","url":"https://www.rival.com/ff","source":"对手网"})"
            "\n"
            R"({"position":2,"host":"www.site.com","url":"https://www.site.com/ff","source":""})"
            "\n"
            R"({"position":3,"host":"www.other.com","url":"https://www.other.com/a,b","source":""})"
            "\n"
            u8R"({"position":12,"host":"www.other.com","url":"https://www.other.com/2","source":"其他\"网"})"
            "\n"
            u8R"({"position":13,"host":"","url":"https://zhuanlan.zhihu.com/p/1","source":"知乎"})"
            "\n")},
        {"aligned text", "text",
         U8(u8"排名  网站           网址                            显示来源\n"
            u8"   1  www.rival.com  https://www.rival.com/ff        对手网\n"
            u8"   2  www.site.com   https://www.site.com/ff\n"
            u8"   3  www.other.com  https://www.other.com/a,b\n"
            u8"  12  www.other.com  https://www.other.com/2         其他\"网\n"
            u8"  13                 https://zhuanlan.zhihu.com/p/1  知乎\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run({"serp", "www.site.com", "firefox", "--format", c.format}), kExitOk) << Err();
        EXPECT_EQ(Out(), c.expected);
    }
}

TEST_F(CompetitorsCommandTest, SerpOfAnOlderRunIsNotMixedIn) {
    // "weather" in the latest run: three results, none from the runs before.
    ASSERT_EQ(Run({"serp", "http://www.site.com/", "weather", "--format", "json"}), kExitOk)
        << Err();
    EXPECT_EQ(Out(),
              R"({"position":1,"host":"www.site.com","url":"https://www.site.com/","source":""})"
              "\n"
              R"({"position":4,"host":"www.rival.com","url":"","source":""})"
              "\n"
              R"({"position":5,"host":"www.new.com","url":"","source":""})"
              "\n");
}

TEST_F(CompetitorsCommandTest, RefusalsAreSaidInChineseWithTheUsageStatus) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string says;
    };
    const Case cases[] = {
        {"unknown site", {"competitors", "www.nobody.com"}, U8(u8"没有排名历史")},
        {"no run on the engine",
         {"competitors", "www.site.com", "--kind", "360"},
         U8(u8"在360上还没有排名历史")},
        {"serp of an unknown site", {"serp", "www.nobody.com", "weather"}, U8(u8"没有排名历史")},
        {"keyword never checked", {"serp", "www.site.com", "opera"}, U8(u8"没有保存的结果")},
        {"failed keyword has no results",
         {"serp", "www.site.com", "browser"},
         U8(u8"没有保存的结果")},
        {"serp without a keyword", {"serp", "www.site.com"}, U8(u8"需要网站和关键词")},
        {"competitors without a site", {"competitors"}, U8(u8"需要一个网站")},
        {"top not a number", {"competitors", "www.site.com", "--top", "x"}, "--top"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.args), kExitUsage);
        const std::string err = Err();
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        // Nothing was written as a result.
        EXPECT_EQ(Out(), "");
    }
}

TEST(CompetitorsCommand, AMissingHistoryFileIsNotCreated) {
    TempDir data;
    const std::filesystem::path file = data.path() / "排名历史.db";
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    CliEnvironment environment;
    environment.out = out;
    environment.err = err;
    environment.historyFile = [&](const Text&) { return Gbk(std::string_view(file.string())); };
    for (const char* command : {"competitors", "serp"}) {
        std::vector<std::string> args{command, "www.site.com"};
        if (std::string(command) == "serp")
            args.push_back("weather");
        args.insert(args.end(), {"--data-dir", data.path().string()});
        EXPECT_EQ(RunCliCommand(ParseCommandLine(args), environment), kExitUsage) << command;
    }
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(ReadAll(out), "");
    EXPECT_NE(ReadAll(err).find(U8(u8"没有排名历史")), std::string::npos);
    std::fclose(out);
    std::fclose(err);
}

}  // namespace
}  // namespace qinghe::testing

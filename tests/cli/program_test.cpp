// The program's windowless commands end to end: the real binary as a child
// process with no display, against a loopback search server, over a data
// directory of the test's own.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

#include "child_program.h"
#include "json_value.h"
#include "support/search_server.h"
#include "support/test_data.h"
#include "text/charset.h"

namespace qinghe::testing {
namespace {

// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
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
    ASSERT_EQ(lines.size(), 3u) << r.out;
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
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const std::optional<JsonValue> v = JsonReader::Parse(lines[i]);
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ((*v)["site"].string, "www.site.com");
        EXPECT_EQ((*v)["keyword"].string, expected[i].keyword);
        EXPECT_EQ((*v)["kind"].string, "desktop");
        EXPECT_EQ((*v)["cell"].string, expected[i].cell);
        EXPECT_EQ((*v)["outcome"].string, expected[i].outcome);
        EXPECT_EQ((*v)["range"].number, 100);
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
    // Keywords go out as GBK, as from the window; one page each covers 100.
    const auto searches = server.Searches();
    ASSERT_EQ(searches.size(), 3u);
    EXPECT_NE(searches[1].target.find("wd=%CC%EC%C6%F8"), std::string::npos) << searches[1].target;
}

TEST_F(ProgramTest, CsvHasAHeaderLineAndReadsBackChineseKeywords) {
    WriteSite("www.site.com", {"天气", "无名,有逗号"});
    SearchServer server(SiteEngine());
    server.Start();

    const ChildResult r = RunProgram(CheckArgs(server.host(), {"www.site.com", "--format=csv"}));

    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    EXPECT_EQ(lines[0], "site,keyword,kind,outcome,cell,best,positions,landing_urls,time,range");
    const std::vector<std::string> weather = CsvFields(lines[1]);
    ASSERT_EQ(weather.size(), 10u) << lines[1];
    EXPECT_EQ(weather[0], "www.site.com");
    EXPECT_EQ(weather[1], "天气");
    EXPECT_EQ(weather[2], "desktop");
    EXPECT_EQ(weather[3], "ranked");
    EXPECT_EQ(weather[4], "12 ");
    EXPECT_EQ(weather[5], "12");
    EXPECT_EQ(weather[6], "12");
    EXPECT_EQ(weather[9], "100");
    const std::vector<std::string> comma = CsvFields(lines[2]);
    ASSERT_EQ(comma.size(), 10u) << lines[2];
    EXPECT_EQ(comma[1], "无名,有逗号");
    EXPECT_EQ(comma[3], "not_ranked");
    EXPECT_EQ(comma[4], "100名以后 :(");
    EXPECT_EQ(comma[5], "");
    EXPECT_EQ(comma[6], "");
}

// Display columns of a UTF-8 text: CJK characters take two.
std::size_t Columns(const std::string& s) {
    std::size_t columns = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto byte = static_cast<unsigned char>(s[i]);
        const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        columns += length == 3 ? 2 : 1;
        i += length;
    }
    return columns;
}

TEST_F(ProgramTest, TextLinesUpItsColumns) {
    WriteSite("www.site.com", {"firefox", "天气", "a"});
    SearchServer server(SiteEngine());
    server.Start();

    const ChildResult r = RunProgram(CheckArgs(server.host(), {"www.site.com"}));

    EXPECT_EQ(r.exitStatus, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 5u) << r.out;
    EXPECT_NE(lines[0].find("www.site.com"), std::string::npos);
    // Each row's rank starts in the column of the title 排名, and its time in
    // the column of 时间.
    const std::size_t rankColumn = Columns(lines[1].substr(0, lines[1].find("排名")));
    const std::size_t timeColumn = Columns(lines[1].substr(0, lines[1].find("时间")));
    const char* ranks[] = {"3 7 ", "12 ", "100名以后 :("};
    for (int i = 0; i < 3; ++i) {
        const std::string& row = lines[2 + i];
        SCOPED_TRACE(row);
        const std::size_t at = row.find(ranks[i]);
        ASSERT_NE(at, std::string::npos);
        EXPECT_EQ(Columns(row.substr(0, at)), rankColumn);
        const std::size_t colon = row.find(':', at + std::string(ranks[i]).size());
        ASSERT_GE(colon, 2u);
        EXPECT_EQ(Columns(row.substr(0, colon - 2)), timeColumn);
    }
}

}  // namespace
}  // namespace qinghe::testing

// The PDF read back with poppler's command-line tools: its text, its fonts and
// its pages; and the failures that must leave no file behind.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <array>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "report/report_data.h"
#include "report/report_pdf.h"
#include "report/report_test_support.h"
#include "store/gbk.h"
#include "support/test_data.h"
#include "text/charset.h"

namespace qinghe {
namespace {

namespace fs = std::filesystem;
using testing::Keyword;
using testing::TempDir;
using testing::Utf8;

constexpr std::int64_t kDay1 = 1'796'875'200;  // 2026-12-10, noon in Beijing
constexpr std::int64_t kDaySeconds = 24 * 60 * 60;

// One QGuiApplication for the program, gone before static destruction begins
// (Qt does not survive being torn down that late).
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_app = std::make_unique<QGuiApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[13] = "report_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QGuiApplication> m_app;
};
[[maybe_unused]] const auto* const kGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

// What a command printed on its standard output.
std::string Output(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return out;
    std::array<char, 4096> buffer;
    while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get()))
        out.append(buffer.data(), n);
    return out;
}
std::string Quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}
// Without spaces: pdftotext guesses them from the glyphs' spacing, and not
// always alike ("前3名" next to "前 10 名").
std::string Unspaced(std::string s) {
    std::erase(s, ' ');
    return s;
}
std::string PdfText(const fs::path& pdf) {
    return Unspaced(Output("pdftotext -enc UTF-8 " + Quoted(pdf) + " -"));
}
int PageCount(const fs::path& pdf) {
    const std::string info = Output("pdfinfo " + Quoted(pdf));
    const auto at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::stoi(info.substr(at + 6));
}
int Occurrences(const std::string& haystack, const std::string& needle) {
    int n = 0;
    for (auto at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1))
        ++n;
    return n;
}

// The words on the line of pdftotext -layout that starts with `first` (spaces
// aside), `first` itself left out.
std::vector<std::string> RowAfter(const std::string& layoutText, const std::string& first) {
    std::istringstream lines(layoutText);
    for (std::string line; std::getline(lines, line);) {
        if (Unspaced(line).rfind(Unspaced(first), 0) != 0)
            continue;
        std::istringstream words(line);
        std::vector<std::string> all{std::istream_iterator<std::string>(words), {}};
        // Drop the words that make up `first`.
        std::string seen;
        while (!all.empty() && seen != Unspaced(first)) {
            seen += all.front();
            all.erase(all.begin());
        }
        return all;
    }
    return {};
}
std::string LayoutText(const fs::path& pdf) {
    return Output("pdftotext -layout -enc UTF-8 " + Quoted(pdf) + " -");
}

Text PathText(const fs::path& p) {
    return Gbk(std::string_view(p.string()));
}

// Three daily runs of a handful of keywords, as CompleteReportData leaves them.
ReportData SmallReport() {
    ReportData data;
    data.site = "www.qinghe-example.com";
    data.engineLabel = Gbk(u8"百度");
    data.from = kDay1;
    data.until = kDay1 + 2 * kDaySeconds;
    for (int d = 0; d < 3; ++d)
        data.runs.push_back({kDay1 + d * kDaySeconds, 100});
    const ReportCell nr{ReportCellKind::NotRanked, 0}, fail{ReportCellKind::Failed, 0};
    auto at = ReportCell::At;
    data.keywords = {
        Keyword(Gbk(u8"网站优化"), {at(12), at(8), at(5)}, "http://www.qinghe-example.com/seo"),
        Keyword(Gbk(u8"关键词排名"), {at(3), at(9), at(9)}, "http://www.qinghe-example.com/rank"),
        Keyword(Gbk(u8"百度快照"), {nr, nr, at(20)}, "http://www.qinghe-example.com/snap"),
        Keyword(Gbk(u8"青禾科技"), {at(1), at(1), fail}, "http://www.qinghe-example.com/"),
        Keyword(Gbk(u8"外链建设"), {at(40), nr, nr}, ""),
    };
    CompleteReportData(data);
    return data;
}

class ReportPdf : public ::testing::Test {
protected:
    fs::path Pdf(const std::string& name = "report.pdf") const { return m_dir.path() / name; }
    TempDir m_dir;
};

TEST_F(ReportPdf, ShowsTheSiteFiguresAndEveryKeyword) {
    const ReportData data = SmallReport();
    Text error;
    ASSERT_TRUE(WriteReportPdf(data, PathText(Pdf()), error)) << Utf8(error);
    const std::string text = PdfText(Pdf());
    ASSERT_FALSE(text.empty());

    const char* expected[] = {
        "www.qinghe-example.com",
        "关键词排名报告",
        "百度",
        "2026-12-10 至 2026-12-12",
        // every keyword with its figures
        // movement since the start
        "上升 1 个，下降 1 个，持平 1 个，新进排名 1 个，跌出排名 1 个",
        "第1页/共2页",
    };
    for (const char* s : expected)
        EXPECT_NE(text.find(Unspaced(s)), std::string::npos) << s << "\n" << text;
    EXPECT_EQ(text.find("主要竞争对手"), std::string::npos);  // none given: no table

    // Each keyword's row: first, latest, best (date), change, landing page.
    using Words = std::vector<std::string>;
    struct Row {
        const char* keyword;
        Words words;
    };
    const Row rows[] = {
        {"网站优化", {"12", "5", "5（2026-12-12）", "↑7", "www.qinghe-example.com/seo"}},
        {"关键词排名", {"3", "9", "3（2026-12-10）", "↓6", "www.qinghe-example.com/rank"}},
        {"百度快照", {"100名外", "20", "20（2026-12-12）", "新进", "www.qinghe-example.com/snap"}},
        // The failed last run is passed over, not shown as a position.
        {"青禾科技", {"1", "1", "1（2026-12-10）", "持平", "www.qinghe-example.com/"}},
        {"外链建设", {"40", "100名外", "40（2026-12-10）", "跌出", "—"}},
    };
    const std::string layout = LayoutText(Pdf());
    for (const Row& row : rows) {
        // The legend line names keywords too; the table's row is the one with six words.
        std::string rest = layout;
        Words found;
        for (std::size_t at; (at = rest.find(row.keyword)) != std::string::npos;) {
            const std::size_t lineStart = rest.rfind('\n', at) + 1;
            found = RowAfter(rest.substr(lineStart), row.keyword);
            if (found.size() == row.words.size())
                break;
            rest = rest.substr(at + 1);
        }
        EXPECT_EQ(found, row.words) << row.keyword;
    }
}

TEST_F(ReportPdf, SummaryFiguresNowAndAtTheStart) {
    ReportData data = SmallReport();
    data.keywords.resize(2);  // 12 -> 5 and 3 -> 9
    CompleteReportData(data);
    Text error;
    ASSERT_TRUE(WriteReportPdf(data, PathText(Pdf()), error)) << Utf8(error);
    // With -layout each summary row stays on one line: name, start, now, change.
    const std::string text = LayoutText(Pdf());
    using Words = std::vector<std::string>;
    EXPECT_EQ(RowAfter(text, "前 3 名"), (Words{"1", "0", "-1"}));
    EXPECT_EQ(RowAfter(text, "前 10 名"), (Words{"1", "2", "+1"}));
    EXPECT_EQ(RowAfter(text, "前 50 名"), (Words{"2", "2", "持平"}));
    EXPECT_EQ(RowAfter(text, "平均排名"), (Words{"7.5", "7.0", "↑0.5"}));
}

TEST_F(ReportPdf, ChineseFontIsEmbedded) {
    Text error;
    ASSERT_TRUE(WriteReportPdf(SmallReport(), PathText(Pdf()), error)) << Utf8(error);
    const std::string fonts = Output("pdffonts " + Quoted(Pdf()));
    // Two heading lines, then one line a font; "emb" is the fifth-from-last column.
    int listed = 0;
    std::size_t at = fonts.find('\n', fonts.find('\n') + 1);
    while (at != std::string::npos && at + 1 < fonts.size()) {
        const std::size_t end = fonts.find('\n', at + 1);
        const std::string row = fonts.substr(at + 1, end - at - 1);
        at = end;
        if (row.empty())
            continue;
        ++listed;
        EXPECT_NE(row.find("yes"), std::string::npos) << row;
        char name[256], type[64], encoding[64], emb[8];
        ASSERT_EQ(std::sscanf(row.c_str(), "%255s %63s %*s %63s %7s", name, type, encoding, emb), 4)
            << row;
        EXPECT_STREQ(emb, "yes") << row;
        EXPECT_NE(std::string(name).find("WenQuanYi"), std::string::npos) << row;
    }
    EXPECT_GE(listed, 1) << fonts;
}

TEST_F(ReportPdf, LongTableFlowsOverPagesWithHeaderAndPageCount) {
    ReportData data = SmallReport();
    data.keywords.clear();
    for (int i = 0; i < 150; ++i) {
        ReportKeyword k;
        k.keyword = JoinText(Gbk(u8"词"), NumberToText(1000 + i));
        k.cells = {ReportCell::At(i % 90 + 1), ReportCell::At((i * 7) % 90 + 1),
                   ReportCell::At(i % 60 + 1)};
        data.keywords.push_back(std::move(k));
    }
    CompleteReportData(data);
    Text error;
    ASSERT_TRUE(WriteReportPdf(data, PathText(Pdf()), error)) << Utf8(error);
    const int pages = PageCount(Pdf());
    ASSERT_GE(pages, 4);
    const std::string text = PdfText(Pdf());
    for (int p = 1; p <= pages; ++p)
        EXPECT_EQ(
            Occurrences(text, "第" + std::to_string(p) + "页/共" + std::to_string(pages) + "页"), 1)
            << p;
    // The header again on every page the table continues on.
    EXPECT_EQ(Occurrences(text, "关键词明细（续）"), Occurrences(text, "关键词明细") - 1);
    EXPECT_GE(Occurrences(text, "关键词明细（续）"), pages - 2);
    // No row lost or doubled at a page break (the chart legend names ten of them).
    for (int i = 0; i < 150; ++i) {
        const std::string keyword = "词" + std::to_string(1000 + i);
        EXPECT_GE(Occurrences(text, keyword), 1) << keyword;
        EXPECT_LE(Occurrences(text, keyword), 2) << keyword;
    }
}

TEST_F(ReportPdf, CompetitorsWhenGiven) {
    ReportData data = SmallReport();
    data.competitors = {{"www.rival-one.example", 14, 3, 9, 1, 6.5},
                        {"rival-two.example", 8, 0, 2, 7, 22.25}};
    Text error;
    ASSERT_TRUE(WriteReportPdf(data, PathText(Pdf()), error)) << Utf8(error);
    const std::string text = PdfText(Pdf());
    for (const char* s : {"主要竞争对手", "www.rival-one.example", "rival-two.example", "22.3"})
        EXPECT_NE(text.find(s), std::string::npos) << s;
}

// Shapes of data that the layout must still draw: the chart has one point in
// time, nothing to draw, or positions far down.
TEST_F(ReportPdf, UnusualShapes) {
    const ReportCell nr{ReportCellKind::NotRanked, 0};
    auto oneRun = [] {
        ReportData d = SmallReport();
        d.runs.resize(1);
        for (ReportKeyword& k : d.keywords)
            k.cells.resize(1);
        return d;
    };
    auto nothingRanked = [&] {
        ReportData d = SmallReport();
        for (ReportKeyword& k : d.keywords)
            k.cells = {nr, nr, nr};
        return d;
    };
    auto farDown = [] {
        ReportData d = SmallReport();
        d.runs.assign(3, {kDay1, 1000});
        for (int r = 0; r < 3; ++r)
            d.runs[r].startTime = kDay1 + r * kDaySeconds;
        d.keywords = {Keyword(Gbk(u8"远处的词"),
                              {ReportCell::At(999), ReportCell::At(640), ReportCell::At(730)})};
        return d;
    };
    auto longKeyword = [] {
        ReportData d = SmallReport();
        d.keywords[0].keyword =
            Gbk(u8"一个非常非常长的关键词用来看看表格和图例是否会把它截短而不是压到旁边的栏里去");
        d.keywords[0].landingUrl =
            JoinText("https://www.qinghe-example.com/", Text(std::string(300, 'x')));
        return d;
    };
    struct Case {
        const char* name;
        ReportData data;
        std::vector<std::string> shows;
    };
    const Case cases[] = {
        {"one run", oneRun(), {"1次（2026-12-10至2026-12-10）", "网站优化"}},
        {"nothing ranked", nothingRanked(), {"时段内没有关键词进入排名", "100名外"}},
        {"positions far down", farDown(), {"1000名", "640（2026-12-11）", "↑269"}},
        {"long keyword and address", longKeyword(), {"一个非常非常长的关键词", "…"}},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        CompleteReportData(c.data);
        Text error;
        ASSERT_TRUE(WriteReportPdf(c.data, PathText(Pdf()), error)) << Utf8(error);
        const std::string text = PdfText(Pdf());
        for (const std::string& s : c.shows)
            EXPECT_NE(text.find(Unspaced(s)), std::string::npos) << s;
    }
}

TEST_F(ReportPdf, ChineseFileName) {
    const fs::path pdf = m_dir.path() / fs::path(u8"青禾排名报告.pdf");
    Text error;
    ASSERT_TRUE(WriteReportPdf(SmallReport(), PathText(pdf), error)) << Utf8(error);
    EXPECT_TRUE(fs::exists(pdf));
    EXPECT_GE(PageCount(pdf), 1);
}

TEST_F(ReportPdf, FailuresSayWhyAndLeaveNoFile) {
    ReportData noRuns = SmallReport();
    noRuns.runs.clear();
    noRuns.keywords.clear();
    CompleteReportData(noRuns);
    ReportData noKeywords = SmallReport();
    noKeywords.keywords.clear();
    fs::create_directory(m_dir.path() / "taken");

    struct Case {
        const char* name;
        ReportData data;
        fs::path target;
        const char* says;
    };
    const Case cases[] = {
        {"no runs in the period", noRuns, Pdf(), "没有"},
        {"no keywords in the period", noKeywords, Pdf(), "没有"},
        {"folder missing", SmallReport(), m_dir.path() / "missing" / "report.pdf", "无法创建"},
        {"a folder in the way", SmallReport(), m_dir.path() / "taken", "无法创建"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Text error;
        EXPECT_FALSE(WriteReportPdf(c.data, PathText(c.target), error));
        EXPECT_NE(Utf8(error).find(c.says), std::string::npos) << Utf8(error);
        // Only the folder made above; no report and no temporary file.
        int entries = 0;
        for (const auto& e : fs::recursive_directory_iterator(m_dir.path())) {
            EXPECT_EQ(e.path().filename(), "taken");
            ++entries;
        }
        EXPECT_EQ(entries, 1);
    }
}

TEST_F(ReportPdf, FailureKeepsAnEarlierReport) {
    Text error;
    ASSERT_TRUE(WriteReportPdf(SmallReport(), PathText(Pdf()), error)) << Utf8(error);
    const std::string before = testing::ReadTestFile(Pdf());
    ReportData empty = SmallReport();
    empty.runs.clear();
    EXPECT_FALSE(WriteReportPdf(empty, PathText(Pdf()), error));
    EXPECT_EQ(testing::ReadTestFile(Pdf()), before);
}

// Page one as a picture for a person to look at (QINGHE_REPORT_PNG names where;
// /tmp/report-page1.png by default), the whole PDF kept beside it.
TEST_F(ReportPdf, FirstPageRendersToPng) {
    ReportData data = SmallReport();
    data.runs.clear();
    for (int d = 0; d < 30; ++d)
        data.runs.push_back({kDay1 + d * kDaySeconds, 100});
    data.until = data.runs.back().startTime;
    data.keywords.clear();
    const char8_t* names[] = {u8"网站优化（北京上海广州深圳杭州南京成都）",
                              u8"关键词排名",
                              u8"百度快照",
                              u8"青禾科技",
                              u8"外链建设",
                              u8"网站建设公司",
                              u8"搜索引擎营销",
                              u8"整站优化",
                              u8"长尾关键词挖掘工具",
                              u8"移动端排名",
                              u8"品牌词"};
    int n = 0;
    for (const char8_t* name : names) {
        ReportKeyword k;
        k.keyword = Gbk(std::u8string_view(name));
        for (int d = 0; d < 30; ++d) {
            const int p = 3 + n * 7 + ((d * (n + 3)) % 11) - d / (2 + n % 3);
            k.cells.push_back(p < 1 ? ReportCell::At(1) : ReportCell::At(p));
        }
        k.landingUrl =
            JoinText("https://www.qinghe-example.com/page/", NumberToText(n),
                     n == 3 ? "/a-rather-long-article-name-from-the-cms.html?from=rank" : "");
        data.keywords.push_back(std::move(k));
        ++n;
    }
    CompleteReportData(data);
    Text error;
    ASSERT_TRUE(WriteReportPdf(data, PathText(Pdf()), error)) << Utf8(error);
    const char* env = std::getenv("QINGHE_REPORT_PNG");
    const std::string png = env ? env : "/tmp/report-page1.png";
    const fs::path stem = m_dir.path() / "page";
    Output("pdftoppm -png -r 60 -f 1 -l 1 -singlefile " + Quoted(Pdf()) + " " + Quoted(stem));
    ASSERT_TRUE(fs::exists(stem.string() + ".png"));
    std::error_code ec;
    fs::copy_file(stem.string() + ".png", png, fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << ec.message();
    fs::copy_file(Pdf(), fs::path(png).replace_extension(".pdf"),
                  fs::copy_options::overwrite_existing, ec);
}

}  // namespace
}  // namespace qinghe

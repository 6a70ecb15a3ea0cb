// The competitors window on the offscreen platform over a seeded history of
// two runs: the rows and the site's own row, sorting by a column title, the
// keyword comparison of a picked host, the visibility chart, copy and CSV; and
// the ways it is opened, with the history window's 生成报告….
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/competitors_window.h"
#include "app/history_window.h"
#include "app/main_window.h"
#include "app/qt_text.h"
#include "history/history_store.h"
#include "support/test_data.h"
#include "text/charset.h"
#include "text/files.h"
#include "tracking/history_recorder.h"

namespace qinghe::testing {
namespace {

const bool kBeijingTime = [] {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    return true;
}();

// One application for every test, gone before Qt's own statics.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        QStandardPaths::setTestModeEnabled(true);
        m_app = std::make_unique<QApplication>(m_argc, m_argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    int m_argc = 1;
    char m_name[16] = "competitors";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

constexpr std::int64_t kDay = 24 * 60 * 60;
constexpr std::int64_t kDay1 = 1'796'875'200;  // 2026-12-10 12:00 in Beijing

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::string U8(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

struct Page {
    const char* keyword;
    std::vector<std::pair<int, const char*>> results;  // position, host
};

void Record(HistoryStore& store, std::int64_t time, const std::vector<Page>& pages,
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
        for (const auto& [position, host] : page.results)
            v.results.push_back({position, Text(host), JoinText("https://", host, "/"), Text()});
        ASSERT_TRUE(store.RecordVerdict(id, v));
    }
    if (failed != nullptr) {
        HistoryVerdict v;
        v.keyword = Text(failed);
        v.outcome = HistoryOutcome::Failed;
        v.cellText = Gbk(u8"查询失败");
        v.time = time + 2;
        ASSERT_TRUE(store.RecordVerdict(id, v));
    }
    ASSERT_TRUE(store.EndRun(id, time + 60, false));
}

// Two runs of www.site.com on Baidu. In the latest, seven hosts besides the
// site (more than the chart draws), one host gone since the run before, and
// a keyword whose pages could not be read.
void Seed(HistoryStore& store) {
    Record(store, kDay1,
           {{"weather", {{1, "www.rival.com"}, {2, "www.site.com"}, {3, "www.other.com"}}},
            {"firefox", {{1, "www.site.com"}, {2, "www.rival.com"}, {9, "www.gone.com"}}}});
    Record(store, kDay1 + kDay,
           {{"weather",
             {{1, "www.site.com"},
              {4, "www.rival.com"},
              {5, "www.new.com"},
              {6, "www.h5.com"},
              {7, "www.h6.com"},
              {8, "www.h7.com"}}},
            {"firefox", {{1, "www.rival.com"}, {2, "www.site.com"}, {3, "www.other.com"}}}},
           "browser");
}

class CompetitorsWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_store.Open(kDay1));
        Seed(m_store);
        m_window.ShowSite(&m_store, Text("www.site.com"), kBaiduEngine);
    }

    QTableWidget* Table() { return m_window.competitorsTable(); }
    QTableWidget* Keywords() { return m_window.keywordTable(); }
    std::vector<std::string> Column(QTableWidget* table, int column) {
        std::vector<std::string> cells;
        for (int r = 0; r < table->rowCount(); ++r)
            cells.push_back(table->item(r, column)->text().toStdString());
        return cells;
    }
    std::vector<std::string> Row(QTableWidget* table, int row) {
        std::vector<std::string> cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells.push_back(table->item(row, c)->text().toStdString());
        return cells;
    }
    int RowOf(const char* host) {
        for (int r = 0; r < Table()->rowCount(); ++r) {
            if (Table()->item(r, 0)->text().startsWith(U(host)))
                return r;
        }
        return -1;
    }
    QString Status() { return m_window.findChild<QLabel*>(U("标签_状态"))->text(); }

    TempDir m_dir;
    HistoryStore m_store{Gbk(std::string_view((m_dir.path() / "排名历史.db").string()))};
    CompetitorsWindow m_window;
};

TEST_F(CompetitorsWindowTest, OneRowPerHostStrongestFirstWithTheSitesOwnRowMarked) {
    EXPECT_EQ(m_window.objectName(), U("窗口_竞争对手"));
    EXPECT_EQ(Column(Table(), CompetitorsWindow::kHost),
              (std::vector<std::string>{U8(u8"www.site.com（本站）"), "www.rival.com",
                                        "www.other.com", "www.new.com", "www.h5.com", "www.h6.com",
                                        "www.h7.com", "www.gone.com"}));
    EXPECT_EQ(Row(Table(), 0), (std::vector<std::string>{U8(u8"www.site.com（本站）"), "2", "2",
                                                         "2", "1", "1.5", "21.50", U8(u8"2→2")}));
    // A host gone since the previous run shows only its change.
    EXPECT_EQ(Row(Table(), 7), (std::vector<std::string>{"www.gone.com", "-", "-", "-", "-", "-",
                                                         "-", U8(u8"1→0")}));
    for (int c = 0; c < Table()->columnCount(); ++c) {
        EXPECT_TRUE(Table()->item(0, c)->font().bold()) << c;
        EXPECT_FALSE(Table()->item(1, c)->font().bold()) << c;
    }

    // The change: green for a gain, red for a loss (as many keywords: the
    // visibility decides), uncoloured when nothing moved.
    struct Case {
        const char* host;
        std::optional<QColor> colour;
    };
    const Case cases[] = {
        {"www.new.com", QColor(0, 128, 0)},    // 0→1
        {"www.gone.com", QColor(200, 0, 0)},   // 1→0
        {"www.rival.com", QColor(200, 0, 0)},  // 2→2, visibility 21.50 → 18.00
        {"www.other.com", std::nullopt},       // 1→1, visibility unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        const QTableWidgetItem* change = Table()->item(RowOf(c.host), CompetitorsWindow::kChange);
        if (c.colour)
            EXPECT_EQ(change->foreground().color(), *c.colour);
        else
            EXPECT_EQ(change->foreground().style(), Qt::NoBrush);
    }
}

TEST_F(CompetitorsWindowTest, AColumnTitleSortsByItsNumbersNotItsText) {
    QHeaderView* header = Table()->horizontalHeader();
    struct Case {
        const char* name;
        int column;
        Qt::SortOrder order;
        std::vector<std::string> hosts;
    };
    const Case cases[] = {
        // 1.50 < 2.00 < 2.50 < … < 18.00 < 21.50; the gone host (no figures) lowest.
        {"visibility ascending",
         CompetitorsWindow::kVisibility,
         Qt::AscendingOrder,
         {"www.gone.com", "www.h7.com", "www.h6.com", "www.h5.com", "www.new.com", "www.other.com",
          "www.rival.com", U8(u8"www.site.com（本站）")}},
        {"best descending",
         CompetitorsWindow::kBest,
         Qt::DescendingOrder,
         // Ties keep the order they had (rival below site by visibility).
         {"www.h7.com", "www.h6.com", "www.h5.com", "www.new.com", "www.other.com", "www.rival.com",
          U8(u8"www.site.com（本站）"), "www.gone.com"}},
        {"host ascending",
         CompetitorsWindow::kHost,
         Qt::AscendingOrder,
         {"www.gone.com", "www.h5.com", "www.h6.com", "www.h7.com", "www.new.com", "www.other.com",
          "www.rival.com", U8(u8"www.site.com（本站）")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        header->setSortIndicator(c.column, c.order);
        EXPECT_EQ(Column(Table(), CompetitorsWindow::kHost), c.hosts);
    }
    // The order stays through a reload, and copying gives the rows as shown.
    header->setSortIndicator(CompetitorsWindow::kVisibility, Qt::AscendingOrder);
    m_window.SetEngine(kBaiduMobileEngine);
    m_window.SetEngine(kBaiduEngine);
    EXPECT_EQ(Table()->item(0, 0)->text(), U("www.gone.com"));
    m_window.findChild<QPushButton*>(U("按钮_复制"))->click();
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(
        copied.startsWith(U("网站\t关键词数\t前三\t前十\t最好\t平均\t可见度\t变化\n"
                            "www.gone.com\t-\t-\t-\t-\t-\t-\t1→0\n"
                            "www.h7.com\t1\t0\t1\t8\t8.0\t1.50\t0→1\n")))
        << copied.toStdString();
    EXPECT_EQ(copied.count(QLatin1Char('\n')), 9);
}

TEST_F(CompetitorsWindowTest, PickingAHostComparesItKeywordByKeywordWithTheSite) {
    struct Case {
        const char* host;
        std::vector<std::vector<std::string>> rows;  // keyword, site, change, host, change
    };
    const Case cases[] = {
        {"www.rival.com",
         {{"weather", "1", U8(u8"↑1"), "4", U8(u8"↓3")},
          {"firefox", "2", U8(u8"↓1"), "1", U8(u8"↑1")},
          // The failed keyword is said as such, never shown as a position.
          {"browser", U8(u8"查询失败"), "", U8(u8"查询失败"), ""}}},
        {"www.new.com",
         {{"weather", "1", U8(u8"↑1"), "5", U8(u8"新进")},
          {"firefox", "2", U8(u8"↓1"), "", ""},
          {"browser", U8(u8"查询失败"), "", U8(u8"查询失败"), ""}}},
        {"www.gone.com",
         {{"weather", "1", U8(u8"↑1"), "", ""},
          {"firefox", "2", U8(u8"↓1"), "", U8(u8"跌出")},
          {"browser", U8(u8"查询失败"), "", U8(u8"查询失败"), ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // Picked in the table as a user would, whatever the row's place.
        Table()->selectRow(RowOf(c.host));
        EXPECT_EQ(m_window.PickedHost(), Text(c.host));
        Keywords()->sortItems(0, Qt::DescendingOrder);  // weather, firefox, browser
        ASSERT_EQ(Keywords()->rowCount(), static_cast<int>(c.rows.size()));
        for (int r = 0; r < Keywords()->rowCount(); ++r)
            EXPECT_EQ(Row(Keywords(), r), c.rows[r]) << r;
        EXPECT_EQ(Keywords()->horizontalHeaderItem(3)->text(), U(c.host) + U("排名"));
    }
    const QTableWidgetItem* rivalChange = nullptr;
    Table()->selectRow(RowOf("www.rival.com"));
    for (int r = 0; r < Keywords()->rowCount(); ++r) {
        if (Keywords()->item(r, 0)->text() == U("weather"))
            rivalChange = Keywords()->item(r, 4);
    }
    ASSERT_NE(rivalChange, nullptr);
    EXPECT_EQ(rivalChange->foreground().color(), QColor(200, 0, 0));
}

TEST_F(CompetitorsWindowTest, TheChartDrawsTheSiteAndTheFiveStrongestHosts) {
    const QList<QAbstractSeries*> series = m_window.chart()->series();
    std::vector<std::string> names;
    for (QAbstractSeries* s : series)
        names.push_back(s->name().toStdString());
    EXPECT_EQ(names, (std::vector<std::string>{U8(u8"www.site.com（本站）"), "www.rival.com",
                                               "www.other.com", "www.new.com", "www.h5.com",
                                               "www.h6.com"}));
    // One point a run, oldest first: the rival fell from 21.50 to 18.00.
    const auto* rival = static_cast<QLineSeries*>(series[1]);
    ASSERT_EQ(rival->count(), 2);
    EXPECT_EQ(rival->at(0), QPointF(kDay1 * 1000.0, 21.5));
    EXPECT_EQ(rival->at(1), QPointF((kDay1 + kDay) * 1000.0, 18.0));
    EXPECT_EQ(m_window.findChild<QLabel*>(U("标签_可见度说明"))->text(),
              U("可见度：按点击率曲线折算的各关键词点击份额平均值（%）"));
}

TEST_F(CompetitorsWindowTest, ExportWritesTheCompetitorsCsvWithAByteOrderMark) {
    const std::filesystem::path file = m_dir.path() / "竞争对手.csv";
    m_window.QueueFileName(U(file.string().c_str()));
    m_window.findChild<QPushButton*>(U("按钮_导出CSV"))->click();
    EXPECT_EQ(ReadTestFile(file),
              "\xEF\xBB\xBF" +
                  U8(u8"网站,本站,关键词数,前三,前十,最好排名,平均排名,可见度,"
                     u8"上次关键词数,上次前三,上次前十,上次最好排名,上次平均排名,上次可见度\r\n"
                     u8"www.site.com,是,2,2,2,1,1.5,21.50,2,2,2,1,1.5,21.50\r\n"
                     u8"www.rival.com,,2,1,2,1,2.5,18.00,2,2,2,1,1.5,21.50\r\n"
                     u8"www.other.com,,1,1,1,3,3.0,5.50,1,1,1,3,3.0,5.50\r\n"
                     u8"www.new.com,,1,0,1,5,5.0,3.50,,,,,,\r\n"
                     u8"www.h5.com,,1,0,1,6,6.0,2.50,,,,,,\r\n"
                     u8"www.h6.com,,1,0,1,7,7.0,2.00,,,,,,\r\n"
                     u8"www.h7.com,,1,0,1,8,8.0,1.50,,,,,,\r\n"
                     u8"www.gone.com,,,,,,,,1,0,1,9,9.0,1.50\r\n"));
    EXPECT_TRUE(Status().contains(U("已导出 8 行")));

    // A file that cannot be written is said, and nothing is left.
    const std::filesystem::path nowhere = m_dir.path() / "无此目录" / "a.csv";
    m_window.QueueFileName(U(nowhere.string().c_str()));
    m_window.findChild<QPushButton*>(U("按钮_导出CSV"))->click();
    EXPECT_TRUE(Status().startsWith(U("无法写入"))) << Status().toStdString();
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}

TEST_F(CompetitorsWindowTest, AnEngineWithoutHistoryShowsNothingAndSaysSo) {
    auto* engines = m_window.findChild<QComboBox*>(U("组合框_搜索引擎"));
    EXPECT_EQ(engines->count(), 6);
    EXPECT_EQ(engines->currentData().toString(), U("baidu"));
    Table()->selectRow(1);
    ASSERT_GT(Keywords()->rowCount(), 0);
    engines->setCurrentIndex(engines->findData(U("sogou")));
    emit engines->activated(engines->currentIndex());
    EXPECT_EQ(m_window.Engine(), "sogou");
    EXPECT_EQ(Table()->rowCount(), 0);
    EXPECT_EQ(Keywords()->rowCount(), 0);
    EXPECT_TRUE(m_window.chart()->series().isEmpty());
    EXPECT_EQ(Status(), U("该网站在搜狗上还没有排名历史"));
}

// ---- opened from the history window and the main window; the report ----

TEST_F(CompetitorsWindowTest, TheHistoryWindowOpensItForItsSiteAndEngineAndWritesTheReport) {
    HistoryWindow history;
    history.ShowSite(&m_store, Text("www.site.com"), {Text("weather"), Text("firefox")}, Text());
    history.findChild<QPushButton*>(U("按钮_竞争对手"))->click();
    CompetitorsWindow* competitors = history.competitorsWindow();
    ASSERT_NE(competitors, nullptr);
    EXPECT_TRUE(competitors->isVisible());
    EXPECT_EQ(competitors->Site(), Text("www.site.com"));
    EXPECT_EQ(competitors->competitorsTable()->rowCount(), 8);

    history.SetEngine(kBaiduMobileEngine);
    history.findChild<QPushButton*>(U("按钮_竞争对手"))->click();
    EXPECT_EQ(history.competitorsWindow(), competitors);  // the same window, now on mobile
    EXPECT_EQ(competitors->Engine(), kBaiduMobileEngine);
    EXPECT_EQ(competitors->competitorsTable()->rowCount(), 0);
    history.SetEngine(kBaiduEngine);

    auto* status = history.findChild<QLabel*>(U("标签_状态"));
    history.SetWallClockForTesting([] { return kDay1 + 2 * kDay; });
    const std::filesystem::path pdf = m_dir.path() / "报告.pdf";
    history.QueueReportFileName(U(pdf.string().c_str()));
    history.findChild<QPushButton*>(U("按钮_生成报告"))->click();
    ASSERT_TRUE(std::filesystem::exists(pdf)) << status->text().toStdString();
    EXPECT_EQ(ReadTestFile(pdf).substr(0, 5), "%PDF-");
    EXPECT_EQ(status->text(), U("排名报告已写入 ") + U(pdf.string().c_str()));

    // Cancel writes nothing; a place that cannot be written is said in the window.
    history.QueueReportFileName(QString());
    history.findChild<QPushButton*>(U("按钮_生成报告"))->click();
    const std::filesystem::path nowhere = m_dir.path() / "无此目录" / "报告.pdf";
    history.QueueReportFileName(U(nowhere.string().c_str()));
    history.findChild<QPushButton*>(U("按钮_生成报告"))->click();
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_FALSE(status->text().isEmpty());
    EXPECT_FALSE(status->text().startsWith(U("排名报告已写入")));
}

TEST(CompetitorsFromTheMainWindow, TheListsMenuOpensItForTheCurrentSite) {
    TempDir program;
    const std::filesystem::path sites = program.path() / "排名网站";
    std::filesystem::create_directories(sites);
    std::ofstream(sites / "www.site.com.txt", std::ios::binary) << "weather##firefox##";
    const Text siteDirectory = JoinText(Gbk(std::string_view(program.path().string())),
                                        kPathSeparator, kSiteDirectoryName);
    {
        HistoryStore store(HistoryFileFor(siteDirectory));
        ASSERT_TRUE(store.Open(kDay1));
        Seed(store);
    }
    TextArray keywords;
    MainWindow window(keywords, siteDirectory);
    window.OnCreated();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWidget* list = window.findChild<QWidget*>(U("超级列表框_关键词排名"));
    QAction* entry = list->findChild<QAction*>(U("竞争对手"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), U("竞争对手…"));
    EXPECT_TRUE(list->actions().contains(entry));

    // No site chosen yet: no window.
    entry->trigger();
    EXPECT_EQ(window.findChild<CompetitorsWindow*>(), nullptr);

    QTest::keyClick(window.findChild<QWidget*>(U("组合框_网站列表")), Qt::Key_Down);
    entry->trigger();
    auto* competitors = window.findChild<CompetitorsWindow*>();
    ASSERT_NE(competitors, nullptr);
    EXPECT_TRUE(competitors->isWindow());
    EXPECT_EQ(competitors->Site(), Text("www.site.com"));
    EXPECT_EQ(competitors->competitorsTable()->rowCount(), 8);
}

}  // namespace
}  // namespace qinghe::testing

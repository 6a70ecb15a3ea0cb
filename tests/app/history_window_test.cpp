// The history window on the offscreen platform over a seeded history file: the
// keyword × run table, the chart of the selected keywords with its gaps and its
// fitted axis, the per-run counts, the desktop/mobile switch, the CSV export,
// live updates, and the three ways the main window opens it.
#include <QAction>
#include <QChart>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QValueAxis>
#include <cstdlib>
#include <ctime>

#include "app/controls.h"
#include "app/history_window.h"
#include "app/keyword_table.h"
#include "history/history_store.h"
#include "window_fixture.h"

namespace qinghe::testing {
namespace {

// The dates these tests expect are Beijing's, for every test of this program
// (set before Qt first looks at the zone).
const bool kBeijingTime = [] {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    return true;
}();

constexpr std::int64_t kDay1 = 1'796'875'200;  // 2026-12-10 12:00 in Beijing
constexpr std::int64_t kDay = 24 * 60 * 60;

HistoryVerdict RankedAt(const Text& keyword, int position, std::int64_t time,
                        const std::string& engine = kBaiduEngine) {
    HistoryVerdict v;
    v.keyword = keyword;
    v.engine = engine;
    v.outcome = HistoryOutcome::Ranked;
    v.positions = {{NumberToText(position), "http://www.example.com/"}};
    v.cellText = NumberToText(position) + " ";
    v.time = time;
    return v;
}

HistoryVerdict Outcome(const Text& keyword, HistoryOutcome outcome, std::int64_t time) {
    HistoryVerdict v;
    v.keyword = keyword;
    v.outcome = outcome;
    v.cellText = outcome == HistoryOutcome::Failed ? Gbk(u8"查询失败") : Gbk(u8"100名以后 :(");
    v.time = time;
    return v;
}

class HistoryWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        ASSERT_TRUE(m_store.Open(kDay1));
        // Four days: seo 12, 9, failed, 7; tool outside, outside, 40, 35; one
        // mobile verdict on day 2 and one of 360 on day 3.
        const int seo[] = {12, 9, -1, 7};
        const int tool[] = {0, 0, 40, 35};
        for (int day = 0; day < 4; ++day) {
            const std::int64_t t = kDay1 + day * kDay;
            HistoryRun run;
            run.site = m_site;
            run.startTime = t;
            const RunId id = *m_store.BeginRun(run);
            m_store.RecordVerdict(id, seo[day] > 0 ? RankedAt(m_seo, seo[day], t + 1)
                                                   : Outcome(m_seo, HistoryOutcome::Failed, t + 1));
            m_store.RecordVerdict(id, tool[day] > 0
                                          ? RankedAt(m_tool, tool[day], t + 2)
                                          : Outcome(m_tool, HistoryOutcome::NotRanked, t + 2));
            if (day == 1)
                m_store.RecordVerdict(id, RankedAt(m_seo, 3, t + 3, kBaiduMobileEngine));
            if (day == 2)
                m_store.RecordVerdict(id, RankedAt(m_tool, 21, t + 3, "360"));
        }
        m_window = std::make_unique<HistoryWindow>();
        m_window->ShowSite(&m_store, m_site, {m_tool, m_seo, m_new}, m_seo);
        m_window->show();
    }

    QString Cell(int row, int column) const {
        return m_window->model()
            ->data(m_window->model()->index(row, column), Qt::DisplayRole)
            .toString();
    }
    QString Header(int column) const {
        return m_window->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    std::vector<QLineSeries*> Lines() const {
        std::vector<QLineSeries*> lines;
        for (QAbstractSeries* s : m_window->chart()->series())
            lines.push_back(static_cast<QLineSeries*>(s));
        return lines;
    }
    QValueAxis* PositionAxis() const {
        return static_cast<QValueAxis*>(m_window->chart()->axes(Qt::Vertical).value(0));
    }

    const Text m_site = "www.example.com";
    const Text m_seo = Gbk(u8"关键词排名");
    const Text m_tool = Gbk(u8"seo工具");
    const Text m_new = Gbk(u8"新词");
    TempDir m_dir;
    HistoryStore m_store{Gbk(std::string_view((m_dir.path() / "h.db").string()))};
    std::unique_ptr<HistoryWindow> m_window;
};

TEST_F(HistoryWindowTest, TableHasTheSiteKeywordsByRunNewestFirstWithTheBestEver) {
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    auto* model = m_window->model();
    ASSERT_EQ(model->rowCount(), 3);
    ASSERT_EQ(model->columnCount(), 2 + 4);
    EXPECT_EQ(Header(0), U("关键词"));
    EXPECT_EQ(Header(1), U("最好排名"));
    EXPECT_EQ(Header(2), U("2026-12-13\n12:00"));
    EXPECT_EQ(Header(5), U("2026-12-10\n12:00"));
    // Rows in the site's order, a keyword without history included.
    EXPECT_EQ(Cell(0, 0), U("seo工具"));
    EXPECT_EQ(Cell(1, 0), U("关键词排名"));
    EXPECT_EQ(Cell(2, 0), U("新词"));
    const QStringList tool = {U("35"), U("40"), U("100名以后"), U("100名以后")};
    const QStringList seo = {U("7"), U("失败"), U("9"), U("12")};
    for (int run = 0; run < 4; ++run) {
        EXPECT_EQ(Cell(0, 2 + run), tool[run]) << run;
        EXPECT_EQ(Cell(1, 2 + run), seo[run]) << run;
        EXPECT_EQ(Cell(2, 2 + run), QString()) << run;
    }
    EXPECT_EQ(Cell(0, 1), U("35（2026-12-13）"));
    EXPECT_EQ(Cell(1, 1), U("7（2026-12-13）"));

    auto* counts = m_window->findChild<QTableWidget*>(U("表格_统计"));
    ASSERT_NE(counts, nullptr);
    ASSERT_EQ(counts->rowCount(), 4);
    // Newest run: 7 and 35 -> top 10: 1, top 50: 2; the third day failed once.
    EXPECT_EQ(counts->item(0, 2)->text(), U("1"));
    EXPECT_EQ(counts->item(0, 3)->text(), U("2"));
    EXPECT_EQ(counts->item(1, 5)->text(), U("1"));
}

TEST_F(HistoryWindowTest, ChartDrawsTheSelectedKeywordsWithGapsOnAFittedAxis) {
    // The keyword asked for is selected: its line breaks at the failed run.
    std::vector<QLineSeries*> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->name(), U("关键词排名"));
    ASSERT_EQ(lines[0]->count(), 2);
    EXPECT_EQ(lines[0]->at(0).y(), 12);
    EXPECT_EQ(lines[0]->at(1).y(), 9);
    EXPECT_EQ(lines[0]->at(0).x(), static_cast<qreal>(kDay1 * 1000));
    ASSERT_EQ(lines[1]->count(), 1);
    EXPECT_EQ(lines[1]->at(0).y(), 7);
    // One legend entry for the keyword.
    int shown = 0;
    for (QLegendMarker* marker : m_window->chart()->legend()->markers())
        shown += marker->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 1);
    QValueAxis* axis = PositionAxis();
    ASSERT_NE(axis, nullptr);
    EXPECT_TRUE(axis->isReverse());
    EXPECT_EQ(axis->min(), 6);
    EXPECT_EQ(axis->max(), 13);

    // Both keywords: the axis takes in 35..40 too.
    m_window->SelectKeywords({m_seo, m_tool});
    lines = Lines();
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(PositionAxis()->min(), 4);
    EXPECT_EQ(PositionAxis()->max(), 43);
    auto* time = static_cast<QDateTimeAxis*>(m_window->chart()->axes(Qt::Horizontal).value(0));
    EXPECT_EQ(time->min().toSecsSinceEpoch(), kDay1);
    EXPECT_EQ(time->max().toSecsSinceEpoch(), kDay1 + 3 * kDay);
}

TEST_F(HistoryWindowTest, TheSwitchShowsMobileRanks) {
    m_window->findChild<QRadioButton*>(U("单选框_移动"))->click();
    EXPECT_EQ(m_window->Engine(), kBaiduMobileEngine);
    ASSERT_EQ(m_window->model()->columnCount(), 3);
    EXPECT_EQ(Header(2), U("2026-12-11\n12:00"));
    EXPECT_EQ(Cell(1, 2), U("3"));
    EXPECT_EQ(Cell(0, 2), QString());
    // The selection stays: the chart shows the mobile line.
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0]->at(0).y(), 3);
    m_window->findChild<QRadioButton*>(U("单选框_桌面"))->click();
    EXPECT_EQ(m_window->Engine(), kBaiduEngine);
    EXPECT_EQ(m_window->model()->columnCount(), 6);
}

// The engine list: choosing 360 shows its one run and unchecks both Baidu
// switches; a switch brings Baidu back and the list follows.
TEST_F(HistoryWindowTest, TheEngineListShowsAnotherEnginesRanks) {
    auto* engines = m_window->findChild<QComboBox*>(U("组合框_搜索引擎"));
    ASSERT_NE(engines, nullptr);
    const int so360 = engines->findData(U("360"));
    ASSERT_GE(so360, 0);
    EXPECT_EQ(engines->itemText(so360), U("360"));
    engines->setCurrentIndex(so360);
    emit engines->activated(so360);
    EXPECT_EQ(m_window->Engine(), "360");
    EXPECT_FALSE(m_window->findChild<QRadioButton*>(U("单选框_桌面"))->isChecked());
    EXPECT_FALSE(m_window->findChild<QRadioButton*>(U("单选框_移动"))->isChecked());
    ASSERT_EQ(m_window->model()->columnCount(), 3);
    EXPECT_EQ(Header(2), U("2026-12-12\n12:00"));
    EXPECT_EQ(Cell(0, 2), U("21"));  // tool
    EXPECT_EQ(Cell(1, 2), QString());

    m_window->findChild<QRadioButton*>(U("单选框_移动"))->click();
    EXPECT_EQ(m_window->Engine(), kBaiduMobileEngine);
    EXPECT_EQ(engines->currentData().toString(), U("baidu-mobile"));
    EXPECT_EQ(Cell(1, 2), U("3"));
}

TEST_F(HistoryWindowTest, ExportWritesTheWholeHistoryAsCsv) {
    const std::filesystem::path file = m_dir.path() / "导出.csv";
    ASSERT_TRUE(m_window->ExportCsv(QString::fromStdString(file.string())));
    const std::string csv = ReadTestFile(file);
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    // Every engine's verdicts, oldest run first.
    EXPECT_EQ(csv.substr(3),
              "网站,时间,关键词,搜索引擎,排名,最好排名,落地页,结果,失败原因,线路\r\n"
              "www.example.com,2026-12-10 12:00:01,关键词排名,百度,\"12 "
              "\",12,http://www.example.com/,有排名,,\r\n"
              "www.example.com,2026-12-10 12:00:02,seo工具,百度,100名以后 :(,,,范围外,,\r\n"
              "www.example.com,2026-12-11 12:00:01,关键词排名,百度,\"9 "
              "\",9,http://www.example.com/,有排名,,\r\n"
              "www.example.com,2026-12-11 12:00:02,seo工具,百度,100名以后 :(,,,范围外,,\r\n"
              "www.example.com,2026-12-11 12:00:03,关键词排名,百度移动,\"3 "
              "\",3,http://www.example.com/,有排名,,\r\n"
              "www.example.com,2026-12-12 12:00:01,关键词排名,百度,查询失败,,,查询失败,,\r\n"
              "www.example.com,2026-12-12 12:00:02,seo工具,百度,\"40 "
              "\",40,http://www.example.com/,有排名,,\r\n"
              "www.example.com,2026-12-12 12:00:03,seo工具,360,\"21 "
              "\",21,http://www.example.com/,有排名,,\r\n"
              "www.example.com,2026-12-13 12:00:01,关键词排名,百度,\"7 "
              "\",7,http://www.example.com/,有排名,,\r\n"
              "www.example.com,2026-12-13 12:00:02,seo工具,百度,\"35 "
              "\",35,http://www.example.com/,有排名,,\r\n");
    EXPECT_FALSE(
        m_window->ExportCsv(QString::fromStdString((m_dir.path() / "no" / "x.csv").string())));
}

TEST_F(HistoryWindowTest, VerdictsOfARunningQueryAppearAsTheyAreRecorded) {
    HistoryRun run;
    run.site = m_site;
    run.startTime = kDay1 + 4 * kDay;
    run.id = *m_store.BeginRun(run);
    HistoryVerdict v = RankedAt(m_seo, 2, run.startTime + 1);
    v.best = 2;
    m_store.RecordVerdict(run.id, v);
    m_window->VerdictRecorded(run, v);
    ASSERT_EQ(m_window->model()->columnCount(), 7);
    EXPECT_EQ(Header(2), U("2026-12-14\n12:00"));
    EXPECT_EQ(Cell(1, 2), U("2"));
    EXPECT_EQ(Cell(1, 1), U("2（2026-12-14）"));
    auto* counts = m_window->findChild<QTableWidget*>(U("表格_统计"));
    ASSERT_EQ(counts->rowCount(), 5);
    EXPECT_EQ(counts->item(0, 1)->text(), U("1"));
    // The selected keyword's line takes the new point.
    EXPECT_EQ(Lines().back()->count(), 2);
    EXPECT_EQ(PositionAxis()->min(), 1);

    // Another site's or kind's verdicts change nothing.
    HistoryRun other = run;
    other.site = "other.example.com";
    m_window->VerdictRecorded(other, v);
    v.engine = kBaiduMobileEngine;
    m_window->VerdictRecorded(run, v);
    EXPECT_EQ(m_window->model()->columnCount(), 7);
}

// ---- opened from the main window ----

class HistoryOpenTest : public WindowTest {
protected:
    MainWindow& StartWithSite() {
        WriteSiteFile("a.com", "k1##k2##");
        MainWindow& w = Start();
        QTest::keyClick(Find("组合框_网站列表"), Qt::Key_Down);
        return w;
    }
    HistoryWindow* Shown() {
        HistoryWindow* h = window().historyWindow();
        return h != nullptr && h->isVisible() ? h : nullptr;
    }
    int SelectedHistoryRow(HistoryWindow* h) {
        auto* table = h->findChild<QTableView*>(U("表格_排名历史"));
        const auto rows = table->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.first().row();
    }
};

TEST_F(HistoryOpenTest, DoubleClickContextEntryAndCtrlHOpenTheWindowOnTheRowsKeyword) {
    MainWindow& w = StartWithSite();
    auto* list = Find<KeywordTableView>("超级列表框_关键词排名");
    list->selectRow(1);

    QAction* entry = list->findChild<QAction*>(U("排名历史"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->text(), U("排名历史…"));
    EXPECT_TRUE(list->actions().contains(entry));  // in the right-click menu
    entry->trigger();
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->Site(), "a.com");
    EXPECT_EQ(SelectedHistoryRow(Shown()), 1);
    EXPECT_TRUE(Shown()->isWindow());
    Shown()->close();

    list->selectRow(0);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // From the list (in a text box Ctrl+H keeps its editing meaning, a backspace).
    list->setFocus();
    QTest::keyClick(list, Qt::Key_H, Qt::ControlModifier);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(SelectedHistoryRow(Shown()), 0);
    Shown()->close();

    const QRect cell = list->visualRect(list->model()->index(1, 1));
    // A double click is a press and release, then the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(SelectedHistoryRow(Shown()), 1);
    // The history file is made in the directory that holds the site directory.
    EXPECT_TRUE(std::filesystem::exists(m_program.path() / "排名历史.db"));
}

TEST_F(HistoryOpenTest, WithoutASiteItAsksForOne) {
    Start();
    Find<QAction>("排名历史")->trigger();
    EXPECT_EQ(window().historyWindow(), nullptr);
    EXPECT_EQ(Find<StatusBar>("状态条1")->Pane(1)->text(), U("请选择网站地址!"));
}

}  // namespace
}  // namespace qinghe::testing

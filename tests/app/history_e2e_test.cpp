// Two queries of the same site on two days through the real window, against a
// loopback search server: the second day's change is coloured with its tooltip,
// and both days are in the history window, its chart, its export and the
// list's own export.
#include <QChart>
#include <QLineSeries>
#include <QPushButton>

#include "app/history_window.h"
#include "app/keyword_list_actions.h"
#include "app/keyword_table.h"
#include "support/search_server.h"
#include "window_fixture.h"

namespace qinghe::testing {
namespace {

constexpr std::int64_t kDay1 = 1'796'875'200;  // 2026-12-10 12:00 in Beijing
constexpr std::int64_t kDay = 24 * 60 * 60;

using HistoryE2eTest = WindowTest;

TEST_F(HistoryE2eTest, TheSecondDayShowsTheChangeInTheListAndBothDaysInTheHistory) {
    std::string position = "12";
    const std::string none = ReadTestFile(TestDataPath("pages/no-results-2026-dom.html"));
    SearchServer server([&](const httplib::Request& request) {
        if (request.get_param_value("pn") != "0")
            return PageReply(none);  // past the last result
        return PageReply(
            ClassicResultPage({{"3", "other.example.org/x"}, {position, "www.example.com/a"}}));
    });
    server.Start();
    const auto windowFirst = EndWindowFirst();
    WindowOptions options;
    options.searchHosts[EngineId::Baidu] = Text(server.host());
    options.tuneJob = QuickPauses;
    WriteSiteFile("www.example.com", "seo##");
    MainWindow& w = Start(std::move(options));
    std::int64_t wallClock = kDay1;
    w.SetWallClockForTesting([&wallClock] { return wallClock; });
    QTest::keyClick(Find("组合框_网站列表"), Qt::Key_Down);

    QTest::mouseClick(Find<QPushButton>("按钮_查询排名"), Qt::LeftButton);
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(w.ReadCell(0, kColumnRank), "12 ");

    wallClock = kDay1 + kDay;
    position = "7";
    QTest::mouseClick(Find<QPushButton>("按钮_查询排名"), Qt::LeftButton);
    ASSERT_TRUE(WaitForRunEnd());
    auto* model = Find<KeywordTableView>("超级列表框_关键词排名")->keywordModel();
    EXPECT_EQ(model->ReadCell(0, kColumnRank), "7 ");
    EXPECT_EQ(model->ReadCellColour(0, kColumnRank), QColor(198, 239, 206));
    const Text tip = model->ReadCellToolTip(0, kColumnRank);
    EXPECT_EQ(tip.view().substr(0, Gbk(u8"上次 2026-12-10 12 → 7，上升 5").size()),
              Gbk(u8"上次 2026-12-10 12 → 7，上升 5").view());

    Find<KeywordTableView>("超级列表框_关键词排名")->selectRow(0);
    w.OpenHistoryWindow();
    HistoryWindow* history = w.historyWindow();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->model()->columnCount(), 2 + 2);
    EXPECT_EQ(history->model()->data(history->model()->index(0, 2), Qt::DisplayRole), U("7"));
    EXPECT_EQ(history->model()->data(history->model()->index(0, 3), Qt::DisplayRole), U("12"));
    const auto series = history->chart()->series();
    ASSERT_EQ(series.size(), 1);
    EXPECT_EQ(static_cast<QLineSeries*>(series[0])->count(), 2);
    const std::filesystem::path csv = m_program.path() / "export.csv";
    EXPECT_TRUE(history->ExportCsv(QString::fromStdString(csv.string())));
    const std::string rows = ReadTestFile(csv);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3);

    // The list's export takes the landing page from the run and the change
    // from the recorder.
    const std::filesystem::path results = m_program.path() / "results.csv";
    w.keywordListActions().QueueFileName(QString::fromStdString(results.string()));
    w.keywordListActions().exportAction()->trigger();
    EXPECT_EQ(ReadTestFile(results),
              "\xEF\xBB\xBF"
              "编号,关键词,百度排名,落地页,变化\r\n"
              "1,seo,\"7 \",7  www.example.com/a,上次 2026-12-10 12 → 7，上升 5\r\n");
}

}  // namespace
}  // namespace qinghe::testing

// The rank history of one site in a window of its own: a table of keywords by
// run (newest first) with each keyword's best position ever, a line chart of the
// selected keywords, the top-N counts of every run, a switch between desktop and
// mobile ranks and a CSV export. It follows the verdicts of a running query and
// never holds up the main window: it has no owner window, and its file dialog
// does not wait.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "history/history_store.h"
#include "text/text.h"

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableView;
class QTableWidget;

namespace qinghe {

class CompetitorsWindow;

// The keyword × run table as Qt sees it: 关键词, 最好排名, then one column per run.
class HistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kKeywordColumn = 0;
    static constexpr int kBestColumn = 1;
    static constexpr int kFirstRunColumn = 2;

    explicit HistoryTableModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Rows in the order of siteKeywords (the site's keywords now), then the
    // keywords that only the history knows.
    void Reset(HistoryTable table, const std::vector<Text>& siteKeywords);
    // Takes in one recorded verdict of the shown kind: a new run becomes the
    // first run column, a new keyword the last row. The run's column index.
    int Apply(const HistoryRun& run, const HistoryVerdict& verdict);
    const HistoryTable& table() const { return m_table; }
    int RowOf(const Text& keyword) const;
    // A cell's short text: a position, "100名以后", "失败", "未查询" or empty.
    static Text CellText(int value, int range);

private:
    HistoryTable m_table;
    std::unordered_map<std::string, int> m_rows;
};

class HistoryWindow : public QWidget {
    Q_OBJECT
public:
    explicit HistoryWindow(QWidget* parent = nullptr);

    // Shows the site's history from store (none: the history cannot be used)
    // with keyword selected; siteKeywords give the order of the rows.
    void ShowSite(HistoryStore* store, const Text& site, const std::vector<Text>& siteKeywords,
                  const Text& keyword);
    const Text& Site() const { return m_site; }
    // The engine whose history is shown, by its key ("baidu", "360", …).
    void SetEngine(const std::string& engine);
    const std::string& Engine() const { return m_engine; }
    // A verdict just recorded by a running query.
    void VerdictRecorded(const HistoryRun& run, const HistoryVerdict& verdict);
    // Writes the site's whole history as CSV; false (and a message in the
    // window) when the file cannot be written.
    bool ExportCsv(const QString& path);
    // Selects these keywords' rows; the chart follows the selection.
    void SelectKeywords(const std::vector<Text>& keywords);

    HistoryTableModel* model() const { return m_model; }
    QChart* chart() const { return m_chart; }

    // 竞争对手…: the competitors window (a child, made on first use) for the
    // shown site and engine.
    void OpenCompetitors();
    // The competitors window once opened; null before.
    CompetitorsWindow* competitorsWindow() const { return m_competitors; }
    // 生成报告…: the PDF report of the shown site and engine over the last 30
    // days; false (and the reason in 标签_状态) when it cannot be written.
    bool WriteReport(const QString& path);
    // Test hook: while names are queued, 生成报告… takes the next one instead of
    // asking (an empty name is Cancel).
    void QueueReportFileName(const QString& name) { m_reportNames.push_back(name); }
    // Test hook: the report's period ends at this clock (seconds since 1970 UTC).
    void SetWallClockForTesting(std::function<std::int64_t()> clock) {
        m_testWallClock = std::move(clock);
    }

private:
    void Reload();
    // Rows with a selected keyword cell (a run column added since is not
    // selected, so whole-row tests would miss them).
    std::vector<int> SelectedRows() const;
    void UpdateChart();
    void FillCounts();
    void SetCountsRow(int row, const RunCounts& counts);
    void AskExportFile();
    void AskReportFile();

    HistoryStore* m_store = nullptr;
    Text m_site;
    std::vector<Text> m_siteKeywords;
    std::string m_engine = kBaiduEngine;

    HistoryTableModel* m_model = nullptr;
    QLabel* 标签_网站 = nullptr;
    QRadioButton* 单选框_桌面 = nullptr;
    QRadioButton* 单选框_移动 = nullptr;
    QComboBox* 组合框_搜索引擎 = nullptr;
    QPushButton* 按钮_导出CSV = nullptr;
    QTableView* 表格_排名历史 = nullptr;
    QChartView* 图表_排名走势 = nullptr;
    QChart* m_chart = nullptr;
    QTableWidget* 表格_统计 = nullptr;
    QLabel* 标签_状态 = nullptr;
    QPushButton* 按钮_竞争对手 = nullptr;
    QPushButton* 按钮_生成报告 = nullptr;
    CompetitorsWindow* m_competitors = nullptr;  // a child window, made on first use
    std::deque<QString> m_reportNames;
    std::function<std::int64_t()> m_testWallClock;
};

}  // namespace qinghe

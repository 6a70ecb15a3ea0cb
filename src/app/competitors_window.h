// The competitors of one site in a window of its own: every host found on the
// site's result pages in the latest run of an engine, strongest first, with the
// same figures of the run before; keyword by keyword how a picked host stands
// beside the site; a chart of the visibility of the site and the strongest
// hosts over time; copy and CSV export. Opening reads only the run's figures
// and the chart's series; the per-keyword result lists are read when a host is
// first picked.
#pragma once

#include <QString>
#include <QWidget>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "history/history_store.h"
#include "text/text.h"

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace qinghe {

class CompetitorsWindow : public QWidget {
    Q_OBJECT
public:
    // Columns of 表格_竞争对手.
    enum Column { kHost, kKeywords, kTop3, kTop10, kBest, kAverage, kVisibility, kChange };
    // How many hosts besides the site the chart draws.
    static constexpr int kChartHosts = 5;

    explicit CompetitorsWindow(QWidget* parent = nullptr);

    // Shows the site's competitors on the engine (its key, "baidu" …) from store
    // (null: the history cannot be used, and the window says so).
    void ShowSite(HistoryStore* store, const Text& site, const std::string& engine);
    void SetEngine(const std::string& engine);
    const Text& Site() const { return m_site; }
    const std::string& Engine() const { return m_engine; }
    const CompetitorsView& view() const { return m_view; }

    // Fills 表格_关键词对比 with the host's position beside the site's on each
    // keyword of the run, each with its change since the previous run. The
    // host is a row's host as the view names it; an unknown one empties the table.
    void PickHost(const Text& host);
    const Text& PickedHost() const { return m_picked; }

    // 表格_竞争对手 as shown (its sort order, titles first), tab-separated UTF-8;
    // 复制 puts it on the clipboard.
    Bytes TableText() const;
    void CopyTable();
    // Writes CompetitorsCsv of the view; false (and a message in the window)
    // when the file cannot be written.
    bool ExportCsv(const QString& path);
    // Test hook: while names are queued, 导出CSV… takes the next one instead of
    // asking (an empty name is Cancel).
    void QueueFileName(const QString& name) { m_fileNames.push_back(name); }

    QTableWidget* competitorsTable() const { return 表格_竞争对手; }
    QTableWidget* keywordTable() const { return 表格_关键词对比; }
    QChart* chart() const { return m_chart; }

private:
    // The result lists of one keyword in the run and the previous run; a page
    // that was not read (failed, or no verdict) has none, and is marked, never
    // shown as a result.
    struct KeywordPages {
        Text keyword;
        bool readNow = false;
        std::vector<SerpEntry> now;
        bool readBefore = false;
        std::vector<SerpEntry> before;
    };

    void Reload();
    void FillTable();
    void FillChart();
    void LoadPages();
    void AskExportFile();

    HistoryStore* m_store = nullptr;
    Text m_site;
    std::string m_engine = kBaiduEngine;
    CompetitorsView m_view;
    Text m_picked;
    // Read on the first pick of a host after a reload.
    std::optional<std::vector<KeywordPages>> m_pages;
    std::deque<QString> m_fileNames;

    QLabel* 标签_网站 = nullptr;
    QComboBox* 组合框_搜索引擎 = nullptr;
    QPushButton* 按钮_复制 = nullptr;
    QPushButton* 按钮_导出CSV = nullptr;
    QTableWidget* 表格_竞争对手 = nullptr;
    QTableWidget* 表格_关键词对比 = nullptr;
    QLabel* 标签_可见度说明 = nullptr;
    QChartView* 图表_可见度 = nullptr;
    QChart* m_chart = nullptr;
    QLabel* 标签_状态 = nullptr;
};

}  // namespace qinghe

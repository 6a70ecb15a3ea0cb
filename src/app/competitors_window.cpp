#include "app/competitors_window.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <unordered_set>

#include "app/qt_text.h"
#include "app/result_export.h"
#include "query/run_model.h"
#include "text/charset.h"
#include "text/files.h"

namespace qinghe {

namespace {

// Where a row keeps its host (code-page-936 bytes), and every cell its sort key.
constexpr int kHostRole = Qt::UserRole + 1;
constexpr int kSortRole = Qt::UserRole;

const QColor kGreen(0, 128, 0);
const QColor kRed(200, 0, 0);

// Sorts by the number kept under kSortRole, by the text when there is none.
class SortItem : public QTableWidgetItem {
public:
    explicit SortItem(const QString& text) : QTableWidgetItem(text) {}
    SortItem(const QString& text, double key) : QTableWidgetItem(text) {
        setData(kSortRole, key);
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem& other) const override {
        const QVariant a = data(kSortRole);
        const QVariant b = other.data(kSortRole);
        if (a.isValid() && b.isValid())
            return a.toDouble() < b.toDouble();
        return text() < other.text();
    }
};

QString Decimal(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QString RunTitle(const HistoryRun& run) {
    return QDateTime::fromSecsSinceEpoch(run.startTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

bool PageWasRead(HistoryOutcome outcome) {
    return outcome == HistoryOutcome::Ranked || outcome == HistoryOutcome::NotRanked;
}

// The best position of the row's host among the results; 0 when it has none.
// A row named by its source stands for the results that gave no host.
int PositionOf(const std::vector<SerpEntry>& results, const CompetitorRow& row) {
    int best = 0;
    for (const SerpEntry& e : results) {
        const bool match =
            row.bySource ? e.host.empty() && e.source == row.host : e.host == row.host;
        if (match && (best == 0 || e.position < best))
            best = e.position;
    }
    return best;
}

int OwnPosition(const std::vector<SerpEntry>& results, const std::unordered_set<std::string>& own) {
    int best = 0;
    for (const SerpEntry& e : results) {
        if (own.count(e.host.str()) != 0 && (best == 0 || e.position < best))
            best = e.position;
    }
    return best;
}

// A position's change since the previous run, and its colour (none: black).
struct Change {
    QString text;
    std::optional<QColor> colour;
};

Change ChangeOf(std::optional<int> before, int now) {
    if (!before || (*before == 0 && now == 0))
        return {};
    if (*before == 0)
        return {QStringLiteral("新进"), kGreen};
    if (now == 0)
        return {QStringLiteral("跌出"), kRed};
    if (now < *before)
        return {QStringLiteral("↑%1").arg(*before - now), kGreen};
    if (now > *before)
        return {QStringLiteral("↓%1").arg(now - *before), kRed};
    return {QStringLiteral("持平"), std::nullopt};
}

QTableWidgetItem* PositionItem(bool read, int position) {
    if (!read)
        return new SortItem(QStringLiteral("查询失败"), 1e9);
    if (position == 0)
        return new SortItem(QString(), 1e8);  // not on the pages kept: sorts last
    return new SortItem(QString::number(position), position);
}

QTableWidgetItem* ChangeItem(const Change& change) {
    auto* item = new SortItem(change.text);
    if (change.colour)
        item->setForeground(*change.colour);
    return item;
}

}  // namespace

CompetitorsWindow::CompetitorsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("窗口_竞争对手"));
    setWindowTitle(QStringLiteral("竞争对手"));
    resize(960, 700);

    标签_网站 = new QLabel(this);
    标签_网站->setObjectName(QStringLiteral("标签_网站"));
    标签_网站->setTextFormat(Qt::PlainText);
    组合框_搜索引擎 = new QComboBox(this);
    组合框_搜索引擎->setObjectName(QStringLiteral("组合框_搜索引擎"));
    for (const EngineId engine : AllEngines())
        组合框_搜索引擎->addItem(ToQString(EngineName(engine)),
                                 QString::fromLatin1(EngineKey(engine).data(),
                                                     static_cast<int>(EngineKey(engine).size())));
    按钮_复制 = new QPushButton(QStringLiteral("复制"), this);
    按钮_复制->setObjectName(QStringLiteral("按钮_复制"));
    按钮_复制->setAutoDefault(false);
    按钮_导出CSV = new QPushButton(QStringLiteral("导出CSV…"), this);
    按钮_导出CSV->setObjectName(QStringLiteral("按钮_导出CSV"));
    按钮_导出CSV->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(标签_网站, 1);
    top->addWidget(组合框_搜索引擎);
    top->addSpacing(16);
    top->addWidget(按钮_复制);
    top->addWidget(按钮_导出CSV);

    表格_竞争对手 = new QTableWidget(0, 8, this);
    表格_竞争对手->setObjectName(QStringLiteral("表格_竞争对手"));
    表格_竞争对手->setHorizontalHeaderLabels({QStringLiteral("网站"), QStringLiteral("关键词数"),
                                              QStringLiteral("前三"), QStringLiteral("前十"),
                                              QStringLiteral("最好"), QStringLiteral("平均"),
                                              QStringLiteral("可见度"), QStringLiteral("变化")});
    表格_竞争对手->setEditTriggers(QAbstractItemView::NoEditTriggers);
    表格_竞争对手->setSelectionBehavior(QAbstractItemView::SelectRows);
    表格_竞争对手->setSelectionMode(QAbstractItemView::SingleSelection);
    表格_竞争对手->setWordWrap(false);
    表格_竞争对手->verticalHeader()->hide();
    表格_竞争对手->setColumnWidth(kHost, 220);
    for (int c = kKeywords; c <= kChange; ++c)
        表格_竞争对手->setColumnWidth(c, 72);
    // Strongest first until a title is clicked; then sorted by that column.
    QHeaderView* header = 表格_竞争对手->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::DescendingOrder);
    connect(header, &QHeaderView::sortIndicatorChanged, this,
            [this](int column, Qt::SortOrder order) {
                if (column >= 0)
                    表格_竞争对手->sortItems(column, order);
            });

    表格_关键词对比 = new QTableWidget(0, 5, this);
    表格_关键词对比->setObjectName(QStringLiteral("表格_关键词对比"));
    表格_关键词对比->setHorizontalHeaderLabels(
        {QStringLiteral("关键词"), QStringLiteral("本站排名"), QStringLiteral("本站变化"),
         QStringLiteral("对手排名"), QStringLiteral("对手变化")});
    表格_关键词对比->setEditTriggers(QAbstractItemView::NoEditTriggers);
    表格_关键词对比->setSelectionBehavior(QAbstractItemView::SelectRows);
    表格_关键词对比->verticalHeader()->hide();
    表格_关键词对比->setColumnWidth(0, 180);
    表格_关键词对比->setSortingEnabled(true);

    m_chart = new QChart;
    m_chart->setObjectName(QStringLiteral("可见度"));
    m_chart->legend()->setAlignment(Qt::AlignRight);
    图表_可见度 = new QChartView(m_chart, this);
    图表_可见度->setObjectName(QStringLiteral("图表_可见度"));
    图表_可见度->setRenderHint(QPainter::Antialiasing);
    标签_可见度说明 =
        new QLabel(QStringLiteral("可见度：按点击率曲线折算的各关键词点击份额平均值（%）"), this);
    标签_可见度说明->setObjectName(QStringLiteral("标签_可见度说明"));

    auto* chartPane = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartPane);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(图表_可见度, 1);
    chartLayout->addWidget(标签_可见度说明);

    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(表格_关键词对比);
    lower->addWidget(chartPane);
    lower->setSizes({400, 560});
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(表格_竞争对手);
    split->addWidget(lower);
    split->setSizes({300, 360});

    标签_状态 = new QLabel(this);
    标签_状态->setObjectName(QStringLiteral("标签_状态"));
    标签_状态->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addWidget(标签_状态);

    connect(组合框_搜索引擎, &QComboBox::activated, this, [this](int index) {
        SetEngine(组合框_搜索引擎->itemData(index).toString().toStdString());
    });
    connect(按钮_复制, &QPushButton::clicked, this, &CompetitorsWindow::CopyTable);
    connect(按钮_导出CSV, &QPushButton::clicked, this, &CompetitorsWindow::AskExportFile);
    connect(表格_竞争对手, &QTableWidget::itemSelectionChanged, this, [this] {
        for (const QTableWidgetItem* item : 表格_竞争对手->selectedItems()) {
            if (item->column() == kHost)
                PickHost(Text(item->data(kHostRole).toByteArray().toStdString()));
        }
    });
}

void CompetitorsWindow::ShowSite(HistoryStore* store, const Text& site, const std::string& engine) {
    m_store = store;
    m_site = site;
    m_engine = engine;
    组合框_搜索引擎->setCurrentIndex(组合框_搜索引擎->findData(QString::fromStdString(engine)));
    setWindowTitle(QStringLiteral("竞争对手 - ") + ToQString(site));
    标签_网站->setText(QStringLiteral("网站：") + ToQString(site));
    Reload();
}

void CompetitorsWindow::SetEngine(const std::string& engine) {
    if (engine == m_engine)
        return;
    m_engine = engine;
    组合框_搜索引擎->setCurrentIndex(组合框_搜索引擎->findData(QString::fromStdString(engine)));
    Reload();
}

void CompetitorsWindow::Reload() {
    m_view = m_store != nullptr ? m_store->Competitors(m_site, m_engine) : CompetitorsView{};
    m_pages.reset();
    m_picked = Text();
    表格_关键词对比->setRowCount(0);
    FillTable();
    FillChart();
    const QString engine = 组合框_搜索引擎->currentText();
    if (m_store == nullptr)
        标签_状态->setText(QStringLiteral("排名历史无法打开"));
    else if (!m_view.run)
        标签_状态->setText(QStringLiteral("该网站在%1上还没有排名历史").arg(engine));
    else if (!m_view.previous)
        标签_状态->setText(QStringLiteral("最近一次查询：%1").arg(RunTitle(*m_view.run)));
    else
        标签_状态->setText(QStringLiteral("最近一次查询：%1，对比上次：%2")
                               .arg(RunTitle(*m_view.run), RunTitle(*m_view.previous)));
}

void CompetitorsWindow::FillTable() {
    表格_竞争对手->clearSelection();
    表格_竞争对手->setRowCount(static_cast<int>(m_view.rows.size()));
    for (int r = 0; r < static_cast<int>(m_view.rows.size()); ++r) {
        const CompetitorRow& row = m_view.rows[r];
        auto* host =
            new SortItem(ToQString(row.host) + (row.own ? QStringLiteral("（本站）") : QString()));
        host->setData(kHostRole, QByteArray::fromStdString(row.host.str()));
        表格_竞争对手->setItem(r, kHost, host);
        if (const auto& f = row.current) {
            表格_竞争对手->setItem(r, kKeywords,
                                   new SortItem(QString::number(f->keywords), f->keywords));
            表格_竞争对手->setItem(r, kTop3, new SortItem(QString::number(f->top3), f->top3));
            表格_竞争对手->setItem(r, kTop10, new SortItem(QString::number(f->top10), f->top10));
            表格_竞争对手->setItem(r, kBest, new SortItem(QString::number(f->best), f->best));
            表格_竞争对手->setItem(r, kAverage, new SortItem(Decimal(f->average, 1), f->average));
            表格_竞争对手->setItem(r, kVisibility,
                                   new SortItem(Decimal(f->visibility, 2), f->visibility));
        } else {
            // Gone since the previous run: below every host still there.
            for (int c = kKeywords; c <= kVisibility; ++c)
                表格_竞争对手->setItem(r, c, new SortItem(QStringLiteral("-"), -1));
        }
        // The keywords before → now, green when the host gained some (or, on
        // as many, visibility), red when it lost.
        const int before = row.previous ? row.previous->keywords : 0;
        const int now = row.current ? row.current->keywords : 0;
        auto* change =
            new SortItem(m_view.previous ? QStringLiteral("%1→%2").arg(before).arg(now) : QString(),
                         now - before);
        const double gained = now != before ? now - before
                              : row.previous && row.current
                                  ? row.current->visibility - row.previous->visibility
                                  : 0;
        if (m_view.previous && gained != 0)
            change->setForeground(gained > 0 ? kGreen : kRed);
        表格_竞争对手->setItem(r, kChange, change);
        if (row.own) {
            for (int c = kHost; c <= kChange; ++c) {
                QTableWidgetItem* item = 表格_竞争对手->item(r, c);
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
            }
        }
    }
    const QHeaderView* header = 表格_竞争对手->horizontalHeader();
    if (header->sortIndicatorSection() >= 0)
        表格_竞争对手->sortItems(header->sortIndicatorSection(), header->sortIndicatorOrder());
}

void CompetitorsWindow::FillChart() {
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }
    const VisibilitySeries series = m_store != nullptr
                                        ? m_store->Visibility(m_site, m_engine, kChartHosts)
                                        : VisibilitySeries{};
    auto* x = new QDateTimeAxis;
    x->setObjectName(QStringLiteral("时间轴"));
    x->setFormat(QStringLiteral("MM-dd"));
    x->setTitleText(QStringLiteral("时间"));
    auto* y = new QValueAxis;
    y->setObjectName(QStringLiteral("可见度轴"));
    y->setLabelFormat(QStringLiteral("%.1f"));
    y->setTitleText(QStringLiteral("可见度（%）"));
    m_chart->addAxis(x, Qt::AlignBottom);
    m_chart->addAxis(y, Qt::AlignLeft);

    double highest = 0;
    for (std::size_t h = 0; h < series.hosts.size(); ++h) {
        auto* line = new QLineSeries;
        line->setName(ToQString(series.hosts[h]) +
                      (series.own[h] ? QStringLiteral("（本站）") : QString()));
        // A single run has no line to show it.
        line->setPointsVisible(series.runs.size() == 1);
        for (std::size_t r = 0; r < series.runs.size(); ++r) {
            line->append(static_cast<qreal>(series.runs[r].startTime) * 1000,
                         series.visibility[h][r]);
            highest = std::max(highest, series.visibility[h][r]);
        }
        if (series.own[h]) {
            QPen pen = line->pen();
            pen.setWidth(3);
            line->setPen(pen);
        }
        m_chart->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
    }
    y->setRange(0, highest > 0 ? highest * 1.1 : 10);
    qint64 first = QDateTime::currentMSecsSinceEpoch() - 86'400'000;
    qint64 last = first + 86'400'000;
    if (!series.runs.empty()) {
        first = series.runs.front().startTime * 1000;
        last = series.runs.back().startTime * 1000;
        if (first == last) {
            first -= 43'200'000;
            last += 43'200'000;
        }
    }
    x->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
}

void CompetitorsWindow::LoadPages() {
    m_pages.emplace();
    if (m_store == nullptr || !m_view.run)
        return;
    const HistoryTable table = m_store->Table(m_site, m_engine);
    for (const Text& keyword : table.keywords) {
        const std::optional<SerpPage> now =
            m_store->Serp(m_site, keyword, m_engine, m_view.run->id);
        if (!now)
            continue;  // not asked in this run
        KeywordPages pages;
        pages.keyword = keyword;
        pages.readNow = PageWasRead(now->outcome);
        if (pages.readNow)
            pages.now = now->results;
        if (m_view.previous) {
            const std::optional<SerpPage> before =
                m_store->Serp(m_site, keyword, m_engine, m_view.previous->id);
            pages.readBefore = before && PageWasRead(before->outcome);
            if (pages.readBefore)
                pages.before = before->results;
        }
        m_pages->push_back(std::move(pages));
    }
}

void CompetitorsWindow::PickHost(const Text& host) {
    const auto row = std::find_if(m_view.rows.begin(), m_view.rows.end(),
                                  [&](const CompetitorRow& r) { return r.host == host; });
    表格_关键词对比->setSortingEnabled(false);
    表格_关键词对比->setRowCount(0);
    if (row == m_view.rows.end()) {
        m_picked = Text();
        表格_关键词对比->setSortingEnabled(true);
        return;
    }
    m_picked = host;
    if (!m_pages)
        LoadPages();
    std::unordered_set<std::string> own;
    for (const CompetitorRow& r : m_view.rows) {
        if (r.own)
            own.insert(r.host.str());
    }
    表格_关键词对比->setRowCount(static_cast<int>(m_pages->size()));
    for (int k = 0; k < static_cast<int>(m_pages->size()); ++k) {
        const KeywordPages& pages = (*m_pages)[k];
        const bool readNow = pages.readNow;
        const bool readBefore = pages.readBefore;
        const int siteNow = readNow ? OwnPosition(pages.now, own) : 0;
        const int hostNow = readNow ? PositionOf(pages.now, *row) : 0;
        std::optional<int> siteBefore;
        std::optional<int> hostBefore;
        if (readNow && readBefore) {
            siteBefore = OwnPosition(pages.before, own);
            hostBefore = PositionOf(pages.before, *row);
        }
        表格_关键词对比->setItem(k, 0, new SortItem(ToQString(pages.keyword)));
        表格_关键词对比->setItem(k, 1, PositionItem(readNow, siteNow));
        表格_关键词对比->setItem(k, 2, ChangeItem(ChangeOf(siteBefore, siteNow)));
        表格_关键词对比->setItem(k, 3, PositionItem(readNow, hostNow));
        表格_关键词对比->setItem(k, 4, ChangeItem(ChangeOf(hostBefore, hostNow)));
    }
    表格_关键词对比->horizontalHeaderItem(3)->setText(ToQString(host) + QStringLiteral("排名"));
    表格_关键词对比->setSortingEnabled(true);
}

Bytes CompetitorsWindow::TableText() const {
    TableWriter writer(TableFormat::TabSeparated);
    for (int c = 0; c < 表格_竞争对手->columnCount(); ++c)
        writer.AddCell(ToText(表格_竞争对手->horizontalHeaderItem(c)->text()));
    writer.EndRow();
    for (int r = 0; r < 表格_竞争对手->rowCount(); ++r) {
        for (int c = 0; c < 表格_竞争对手->columnCount(); ++c) {
            const QTableWidgetItem* item = 表格_竞争对手->item(r, c);
            writer.AddCell(item != nullptr ? ToText(item->text()) : Text());
        }
        writer.EndRow();
    }
    return writer.Finish();
}

void CompetitorsWindow::CopyTable() {
    const Bytes text = TableText();
    QApplication::clipboard()->setText(
        QString::fromUtf8(text.view().data(), static_cast<qsizetype>(text.view().size())));
    标签_状态->setText(QStringLiteral("已复制 %1 行").arg(表格_竞争对手->rowCount()));
}

void CompetitorsWindow::AskExportFile() {
    if (!m_fileNames.empty()) {
        const QString name = m_fileNames.front();
        m_fileNames.pop_front();
        if (!name.isEmpty())
            ExportCsv(name);
        return;
    }
    // Not modal: the main window stays usable while the user picks a file.
    auto* dialog = new QFileDialog(this, QStringLiteral("导出CSV"),
                                   ToQString(m_site) + QStringLiteral("-竞争对手.csv"),
                                   QStringLiteral("CSV (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { ExportCsv(path); });
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
}

bool CompetitorsWindow::ExportCsv(const QString& path) {
    const bool written = WriteWholeFile(ToText(path), CompetitorsCsv(m_view));
    标签_状态->setText(written
                           ? QStringLiteral("已导出 %1 行：%2").arg(m_view.rows.size()).arg(path)
                           : QStringLiteral("无法写入 %1").arg(path));
    return written;
}

}  // namespace qinghe

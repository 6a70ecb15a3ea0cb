#include "app/history_window.h"

#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "app/competitors_window.h"
#include "app/qt_text.h"
#include "query/run_model.h"
#include "report/report_history.h"
#include "report/report_pdf.h"
#include "text/charset.h"
#include "text/files.h"

namespace qinghe {

namespace {

// At most this many keywords are drawn at once; more lines are unreadable.
constexpr int kMaxChartKeywords = 20;

QString RunTitle(const HistoryRun& run) {
    return QDateTime::fromSecsSinceEpoch(run.startTime)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

const QColor kLineColours[] = {QColor(31, 119, 180),  QColor(255, 127, 14),  QColor(44, 160, 44),
                               QColor(214, 39, 40),   QColor(148, 103, 189), QColor(140, 86, 75),
                               QColor(227, 119, 194), QColor(127, 127, 127), QColor(188, 189, 34),
                               QColor(23, 190, 207)};

}  // namespace

// ---- HistoryTableModel ------------------------------------------------------------

HistoryTableModel::HistoryTableModel(QObject* parent) : QAbstractTableModel(parent) {}

int HistoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_table.keywords.size());
}

int HistoryTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFirstRunColumn + static_cast<int>(m_table.runs.size());
}

Text HistoryTableModel::CellText(int value, int range) {
    switch (value) {
        case HistoryTable::kNone:
            return {};
        case HistoryTable::kNotRanked:
            return JoinText(NumberToText(range), Gbk(u8"名以后"));
        case HistoryTable::kFailed:
            return Gbk(u8"失败");
        case HistoryTable::kNotChecked:
            return Gbk(u8"未查询");
        default:
            return NumberToText(value);
    }
}

QVariant HistoryTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const int row = index.row();
    const int column = index.column();
    if (role == Qt::ToolTipRole) {
        // A run's cell says which route the verdict came by and why it failed.
        if (column < kFirstRunColumn)
            return {};
        const Text& note = m_table.Note(row, column - kFirstRunColumn);
        return note.empty() ? QVariant() : QVariant(ToQString(note));
    }
    if (column == kKeywordColumn)
        return ToQString(m_table.keywords[row]);
    if (column == kBestColumn) {
        const std::optional<BestPosition>& best = m_table.bestEver[row];
        if (!best)
            return {};
        return QStringLiteral("%1（%2）")
            .arg(best->position)
            .arg(ToQString(LocalDateText(best->time)));
    }
    const int run = column - kFirstRunColumn;
    return ToQString(CellText(m_table.cells[row][run], m_table.runs[run].range));
}

QVariant HistoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section == kKeywordColumn)
        return QStringLiteral("关键词");
    if (section == kBestColumn)
        return QStringLiteral("最好排名");
    const int run = section - kFirstRunColumn;
    if (run < 0 || run >= static_cast<int>(m_table.runs.size()))
        return {};
    // Date over time keeps the run columns narrow.
    return RunTitle(m_table.runs[run]).replace(QLatin1Char(' '), QLatin1Char('\n'));
}

void HistoryTableModel::Reset(HistoryTable table, const std::vector<Text>& siteKeywords) {
    beginResetModel();
    // The site's keywords first, in the site's order; keywords that only the
    // history knows (deleted since) after them.
    std::unordered_map<std::string, int> recorded;
    for (int i = 0; i < static_cast<int>(table.keywords.size()); ++i)
        recorded.emplace(table.keywords[i].str(), i);
    HistoryTable arranged;
    arranged.runs = std::move(table.runs);
    arranged.noteTexts = std::move(table.noteTexts);
    std::vector<bool> placed(table.keywords.size(), false);
    auto place = [&](const Text& keyword, int from) {
        arranged.keywords.push_back(keyword);
        if (from >= 0) {
            placed[from] = true;
            arranged.cells.push_back(std::move(table.cells[from]));
            arranged.notes.push_back(std::move(table.notes[from]));
            arranged.bestEver.push_back(table.bestEver[from]);
        } else {
            arranged.cells.emplace_back(arranged.runs.size(), HistoryTable::kNone);
            arranged.notes.emplace_back(arranged.runs.size(), 0);
            arranged.bestEver.emplace_back();
        }
    };
    m_rows.clear();
    for (const Text& keyword : siteKeywords) {
        if (m_rows.count(keyword.str()) != 0)
            continue;
        const auto it = recorded.find(keyword.str());
        m_rows.emplace(keyword.str(), static_cast<int>(arranged.keywords.size()));
        place(keyword, it == recorded.end() ? -1 : it->second);
    }
    for (int i = 0; i < static_cast<int>(table.keywords.size()); ++i) {
        if (!placed[i]) {
            m_rows.emplace(table.keywords[i].str(), static_cast<int>(arranged.keywords.size()));
            place(table.keywords[i], i);
        }
    }
    m_table = std::move(arranged);
    endResetModel();
}

int HistoryTableModel::RowOf(const Text& keyword) const {
    const auto it = m_rows.find(keyword.str());
    return it == m_rows.end() ? -1 : it->second;
}

int HistoryTableModel::Apply(const HistoryRun& run, const HistoryVerdict& verdict) {
    int column = -1;
    for (int i = 0; i < static_cast<int>(m_table.runs.size()); ++i) {
        if (m_table.runs[i].id == run.id) {
            column = i;
            break;
        }
    }
    if (column < 0) {
        // Newest first: a run in progress is almost always the newest.
        column = 0;
        while (
            column < static_cast<int>(m_table.runs.size()) &&
            (m_table.runs[column].startTime > run.startTime ||
             (m_table.runs[column].startTime == run.startTime && m_table.runs[column].id > run.id)))
            ++column;
        beginInsertColumns({}, kFirstRunColumn + column, kFirstRunColumn + column);
        m_table.runs.insert(m_table.runs.begin() + column, run);
        for (std::vector<int>& cells : m_table.cells)
            cells.insert(cells.begin() + column, HistoryTable::kNone);
        for (std::vector<int>& notes : m_table.notes)
            notes.insert(notes.begin() + column, 0);
        endInsertColumns();
    }
    int row = RowOf(verdict.keyword);
    if (row < 0) {
        row = static_cast<int>(m_table.keywords.size());
        beginInsertRows({}, row, row);
        m_table.keywords.push_back(verdict.keyword);
        m_table.cells.emplace_back(m_table.runs.size(), HistoryTable::kNone);
        m_table.notes.emplace_back(m_table.runs.size(), 0);
        m_table.bestEver.emplace_back();
        m_rows.emplace(verdict.keyword.str(), row);
        endInsertRows();
    }
    int value = HistoryTable::kFailed;
    switch (verdict.outcome) {
        case HistoryOutcome::Ranked:
            value = verdict.best.value_or(HistoryTable::kFailed);
            break;
        case HistoryOutcome::NotRanked:
            value = HistoryTable::kNotRanked;
            break;
        case HistoryOutcome::Failed:
            value = HistoryTable::kFailed;
            break;
        case HistoryOutcome::NotChecked:
            value = HistoryTable::kNotChecked;
            break;
    }
    m_table.cells[row][column] = value;
    const Text note = VerdictNote(verdict.route, verdict.error, verdict.firstOnly);
    auto known = std::find(m_table.noteTexts.begin(), m_table.noteTexts.end(), note);
    if (known == m_table.noteTexts.end())
        known = m_table.noteTexts.insert(m_table.noteTexts.end(), note);
    m_table.notes[row][column] = static_cast<int>(known - m_table.noteTexts.begin());
    std::optional<BestPosition>& best = m_table.bestEver[row];
    if (value > 0 && (!best || value < best->position))
        best = BestPosition{value, verdict.time};
    emit dataChanged(index(row, kBestColumn), index(row, kBestColumn));
    emit dataChanged(index(row, kFirstRunColumn + column), index(row, kFirstRunColumn + column));
    return column;
}

// ---- HistoryWindow ----------------------------------------------------------------

HistoryWindow::HistoryWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), m_model(new HistoryTableModel(this)) {
    setObjectName(QStringLiteral("窗口_排名历史"));
    setWindowTitle(QStringLiteral("排名历史"));
    resize(900, 640);

    标签_网站 = new QLabel(this);
    标签_网站->setObjectName(QStringLiteral("标签_网站"));
    标签_网站->setTextFormat(Qt::PlainText);
    单选框_桌面 = new QRadioButton(QStringLiteral("桌面"), this);
    单选框_桌面->setObjectName(QStringLiteral("单选框_桌面"));
    单选框_移动 = new QRadioButton(QStringLiteral("移动"), this);
    单选框_移动->setObjectName(QStringLiteral("单选框_移动"));
    单选框_桌面->setChecked(true);
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(单选框_桌面);
    kinds->addButton(单选框_移动);
    // Every engine, the two Baidu ones also as the radio buttons above.
    组合框_搜索引擎 = new QComboBox(this);
    组合框_搜索引擎->setObjectName(QStringLiteral("组合框_搜索引擎"));
    for (const EngineId engine : AllEngines())
        组合框_搜索引擎->addItem(ToQString(EngineName(engine)),
                                 QString::fromLatin1(EngineKey(engine).data(),
                                                     static_cast<int>(EngineKey(engine).size())));
    按钮_导出CSV = new QPushButton(QStringLiteral("导出CSV…"), this);
    按钮_导出CSV->setObjectName(QStringLiteral("按钮_导出CSV"));
    按钮_导出CSV->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(标签_网站, 1);
    top->addWidget(单选框_桌面);
    top->addWidget(单选框_移动);
    top->addWidget(组合框_搜索引擎);
    top->addSpacing(16);
    top->addWidget(按钮_导出CSV);
    按钮_竞争对手 = new QPushButton(QStringLiteral("竞争对手…"), this);
    按钮_竞争对手->setObjectName(QStringLiteral("按钮_竞争对手"));
    按钮_竞争对手->setAutoDefault(false);
    按钮_生成报告 = new QPushButton(QStringLiteral("生成报告…"), this);
    按钮_生成报告->setObjectName(QStringLiteral("按钮_生成报告"));
    按钮_生成报告->setAutoDefault(false);
    top->addWidget(按钮_竞争对手);
    top->addWidget(按钮_生成报告);

    表格_排名历史 = new QTableView(this);
    表格_排名历史->setObjectName(QStringLiteral("表格_排名历史"));
    表格_排名历史->setModel(m_model);
    表格_排名历史->setSelectionBehavior(QAbstractItemView::SelectRows);
    表格_排名历史->setSelectionMode(QAbstractItemView::ExtendedSelection);
    表格_排名历史->setEditTriggers(QAbstractItemView::NoEditTriggers);
    表格_排名历史->setWordWrap(false);
    表格_排名历史->horizontalHeader()->setDefaultSectionSize(90);
    表格_排名历史->setColumnWidth(HistoryTableModel::kKeywordColumn, 180);
    表格_排名历史->setColumnWidth(HistoryTableModel::kBestColumn, 170);
    表格_排名历史->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    表格_排名历史->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);

    m_chart = new QChart;
    m_chart->setObjectName(QStringLiteral("排名走势"));
    m_chart->legend()->setAlignment(Qt::AlignRight);
    图表_排名走势 = new QChartView(m_chart, this);
    图表_排名走势->setObjectName(QStringLiteral("图表_排名走势"));
    图表_排名走势->setRenderHint(QPainter::Antialiasing);

    表格_统计 = new QTableWidget(0, 6, this);
    表格_统计->setObjectName(QStringLiteral("表格_统计"));
    表格_统计->setHorizontalHeaderLabels({QStringLiteral("时间"), QStringLiteral("前3"),
                                          QStringLiteral("前10"), QStringLiteral("前50"),
                                          QStringLiteral("前100"), QStringLiteral("失败")});
    表格_统计->setEditTriggers(QAbstractItemView::NoEditTriggers);
    表格_统计->verticalHeader()->hide();
    表格_统计->setColumnWidth(0, 130);
    for (int c = 1; c < 6; ++c)
        表格_统计->setColumnWidth(c, 48);

    auto* lower = new QSplitter(Qt::Horizontal, this);
    lower->addWidget(图表_排名走势);
    lower->addWidget(表格_统计);
    lower->setStretchFactor(0, 3);
    lower->setStretchFactor(1, 1);
    // The chart gets the room: the counts table's own size hint would take most.
    lower->setSizes({600, 300});
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(表格_排名历史);
    split->addWidget(lower);
    split->setSizes({260, 340});

    标签_状态 = new QLabel(this);
    标签_状态->setObjectName(QStringLiteral("标签_状态"));
    标签_状态->setTextFormat(Qt::PlainText);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);
    layout->addWidget(标签_状态);

    connect(单选框_桌面, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            SetEngine(kBaiduEngine);
    });
    connect(单选框_移动, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            SetEngine(kBaiduMobileEngine);
    });
    connect(组合框_搜索引擎, &QComboBox::activated, this, [this](int index) {
        SetEngine(组合框_搜索引擎->itemData(index).toString().toStdString());
    });
    connect(按钮_导出CSV, &QPushButton::clicked, this, &HistoryWindow::AskExportFile);
    connect(按钮_竞争对手, &QPushButton::clicked, this, &HistoryWindow::OpenCompetitors);
    connect(按钮_生成报告, &QPushButton::clicked, this, &HistoryWindow::AskReportFile);
    connect(表格_排名历史->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateChart(); });
}

void HistoryWindow::ShowSite(HistoryStore* store, const Text& site,
                             const std::vector<Text>& siteKeywords, const Text& keyword) {
    m_store = store;
    m_site = site;
    m_siteKeywords = siteKeywords;
    setWindowTitle(QStringLiteral("排名历史 - ") + ToQString(site));
    标签_网站->setText(QStringLiteral("网站：") + ToQString(site));
    标签_状态->setText(store == nullptr ? QStringLiteral("排名历史无法打开") : QString());
    Reload();
    SelectKeywords(keyword.empty() ? std::vector<Text>{} : std::vector<Text>{keyword});
}

void HistoryWindow::SetEngine(const std::string& engine) {
    if (engine == m_engine)
        return;
    m_engine = engine;
    // The radio buttons show the two Baidu engines; another engine unchecks both.
    auto* kinds = 单选框_桌面->group();
    kinds->setExclusive(false);
    单选框_桌面->setChecked(engine == kBaiduEngine);
    单选框_移动->setChecked(engine == kBaiduMobileEngine);
    kinds->setExclusive(true);
    组合框_搜索引擎->setCurrentIndex(组合框_搜索引擎->findData(QString::fromStdString(engine)));
    std::vector<Text> selected;
    for (const int row : SelectedRows())
        selected.push_back(m_model->table().keywords[row]);
    Reload();
    SelectKeywords(selected);
}

void HistoryWindow::Reload() {
    HistoryTable table = m_store != nullptr ? m_store->Table(m_site, m_engine) : HistoryTable{};
    m_model->Reset(std::move(table), m_siteKeywords);
    FillCounts();
    UpdateChart();
}

void HistoryWindow::SelectKeywords(const std::vector<Text>& keywords) {
    QItemSelection selection;
    int first = -1;
    for (const Text& keyword : keywords) {
        const int row = m_model->RowOf(keyword);
        if (row < 0)
            continue;
        if (first < 0)
            first = row;
        selection.select(m_model->index(row, 0), m_model->index(row, m_model->columnCount() - 1));
    }
    表格_排名历史->selectionModel()->select(
        selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (first >= 0)
        表格_排名历史->scrollTo(m_model->index(first, 0));
    UpdateChart();
}

std::vector<int> HistoryWindow::SelectedRows() const {
    std::vector<int> rows;
    for (const QModelIndex& index : 表格_排名历史->selectionModel()->selectedIndexes()) {
        if (index.column() == HistoryTableModel::kKeywordColumn)
            rows.push_back(index.row());
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void HistoryWindow::SetCountsRow(int row, const RunCounts& counts) {
    const int values[] = {counts.top3, counts.top10, counts.top50, counts.top100, counts.failed};
    表格_统计->setItem(row, 0, new QTableWidgetItem(RunTitle(counts.run)));
    for (int c = 0; c < 5; ++c) {
        auto* item = new QTableWidgetItem(QString::number(values[c]));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        表格_统计->setItem(row, c + 1, item);
    }
}

void HistoryWindow::FillCounts() {
    const HistoryTable& table = m_model->table();
    表格_统计->setRowCount(static_cast<int>(table.runs.size()));
    for (int run = 0; run < static_cast<int>(table.runs.size()); ++run)
        SetCountsRow(run, CountRun(table, run));
}

void HistoryWindow::UpdateChart() {
    // Series and axes are rebuilt: at most kMaxChartKeywords lines of a few
    // hundred points each.
    m_chart->removeAllSeries();
    for (QAbstractAxis* axis : m_chart->axes()) {
        m_chart->removeAxis(axis);
        delete axis;
    }

    const HistoryTable& table = m_model->table();
    std::vector<int> rows = SelectedRows();
    if (rows.size() > static_cast<std::size_t>(kMaxChartKeywords))
        rows.resize(kMaxChartKeywords);

    auto* x = new QDateTimeAxis;
    x->setObjectName(QStringLiteral("时间轴"));
    x->setFormat(QStringLiteral("MM-dd"));
    x->setTitleText(QStringLiteral("时间"));
    auto* y = new QValueAxis;
    y->setObjectName(QStringLiteral("排名轴"));
    y->setReverse(true);  // position 1 at the top
    y->setLabelFormat(QStringLiteral("%d"));
    y->setTitleText(QStringLiteral("排名"));
    m_chart->addAxis(x, Qt::AlignBottom);
    m_chart->addAxis(y, Qt::AlignLeft);

    int lowest = 0;
    int highest = 0;
    qint64 first = 0;
    qint64 last = 0;
    bool any = false;
    for (std::size_t n = 0; n < rows.size(); ++n) {
        const int row = rows[n];
        // Runs are newest first; the line runs from the oldest. A run without a
        // position ends a segment, so it shows as a gap.
        std::vector<QList<QPointF>> segments(1);
        for (int run = static_cast<int>(table.runs.size()) - 1; run >= 0; --run) {
            const int value = table.cells[row][run];
            if (value <= 0) {
                if (!segments.back().isEmpty())
                    segments.emplace_back();
                continue;
            }
            const qint64 ms = table.runs[run].startTime * 1000;
            segments.back().append(QPointF(static_cast<qreal>(ms), value));
            if (!any) {
                lowest = highest = value;
                first = last = ms;
                any = true;
            }
            lowest = std::min(lowest, value);
            highest = std::max(highest, value);
            first = std::min(first, ms);
            last = std::max(last, ms);
        }
        bool named = false;
        for (const QList<QPointF>& points : segments) {
            if (points.isEmpty())
                continue;
            auto* segment = new QLineSeries;
            segment->setName(ToQString(table.keywords[row]));
            segment->setColor(kLineColours[n % std::size(kLineColours)]);
            // A lone point has no line to show it.
            segment->setPointsVisible(points.size() == 1);
            segment->append(points);
            m_chart->addSeries(segment);
            segment->attachAxis(x);
            segment->attachAxis(y);
            // One legend entry a keyword, whatever its gaps.
            for (QLegendMarker* marker : m_chart->legend()->markers(segment))
                marker->setVisible(!named);
            named = true;
        }
    }
    if (!any) {
        y->setRange(1, 10);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        x->setRange(QDateTime::fromMSecsSinceEpoch(now - 86'400'000),
                    QDateTime::fromMSecsSinceEpoch(now));
        return;
    }
    // Fitted to the data, a little room around it, never above position 1.
    const int pad = std::max(1, (highest - lowest) / 10);
    const int top = std::max(1, lowest - pad);
    const int bottom = highest + pad;
    y->setRange(top, bottom);
    // Whole positions only: at most about eight steps, each a whole number.
    y->setTickType(QValueAxis::TicksDynamic);
    y->setTickAnchor(top);
    y->setTickInterval(std::max(1, (bottom - top + 7) / 8));
    if (first == last) {
        first -= 43'200'000;
        last += 43'200'000;
    }
    x->setRange(QDateTime::fromMSecsSinceEpoch(first), QDateTime::fromMSecsSinceEpoch(last));
}

void HistoryWindow::VerdictRecorded(const HistoryRun& run, const HistoryVerdict& verdict) {
    if (verdict.engine != m_engine || run.site != m_site)
        return;
    const bool newRun = std::none_of(m_model->table().runs.begin(), m_model->table().runs.end(),
                                     [&](const HistoryRun& r) { return r.id == run.id; });
    const int column = m_model->Apply(run, verdict);
    if (newRun)
        表格_统计->insertRow(column);
    SetCountsRow(column, CountRun(m_model->table(), column));
    const int row = m_model->RowOf(verdict.keyword);
    if (表格_排名历史->selectionModel()->isSelected(
            m_model->index(row, HistoryTableModel::kKeywordColumn)))
        UpdateChart();
}

void HistoryWindow::AskExportFile() {
    // Neither exec() nor window-modal: a query running in the main window must
    // go on, and the main window stay usable, while the user picks a file.
    auto* dialog = new QFileDialog(this, QStringLiteral("导出CSV"),
                                   ToQString(m_site) + QStringLiteral("-排名历史.csv"),
                                   QStringLiteral("CSV (*.csv)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { ExportCsv(path); });
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
}

bool HistoryWindow::ExportCsv(const QString& path) {
    const std::vector<HistoryVerdict> rows =
        m_store != nullptr ? m_store->SiteHistory(m_site) : std::vector<HistoryVerdict>{};
    const bool written = m_store != nullptr && WriteWholeFile(ToText(path), HistoryCsv(rows));
    标签_状态->setText(written ? QStringLiteral("已导出 %1 行：%2").arg(rows.size()).arg(path)
                               : QStringLiteral("无法写入 %1").arg(path));
    return written;
}

// ---- competitors and report ------------------------------------------------------

void HistoryWindow::OpenCompetitors() {
    if (m_competitors == nullptr)
        m_competitors = new CompetitorsWindow(this);
    m_competitors->ShowSite(m_store, m_site, m_engine);
    m_competitors->show();
    m_competitors->raise();
    m_competitors->activateWindow();
}

void HistoryWindow::AskReportFile() {
    if (!m_reportNames.empty()) {
        const QString name = m_reportNames.front();
        m_reportNames.pop_front();
        if (!name.isEmpty())
            WriteReport(name);
        return;
    }
    // Not modal, as the CSV export: a running query goes on meanwhile.
    auto* dialog = new QFileDialog(this, QStringLiteral("生成报告"),
                                   ToQString(m_site) + QStringLiteral("-排名报告.pdf"),
                                   QStringLiteral("PDF (*.pdf)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("pdf"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString& path) { WriteReport(path); });
    dialog->setWindowModality(Qt::NonModal);
    dialog->show();
}

bool HistoryWindow::WriteReport(const QString& path) {
    if (m_store == nullptr) {
        标签_状态->setText(QStringLiteral("排名历史无法打开，不能生成报告"));
        return false;
    }
    constexpr std::int64_t kReportSeconds = 30 * 24 * 60 * 60;
    const std::int64_t until =
        m_testWallClock ? m_testWallClock() : QDateTime::currentSecsSinceEpoch();
    const ReportData data =
        BuildReportData(*m_store, m_site, m_engine, until - kReportSeconds, until);
    Text error;
    const bool written = WriteReportPdf(data, ToText(path), error);
    标签_状态->setText(written ? QStringLiteral("排名报告已写入 %1").arg(path) : ToQString(error));
    return written;
}

}  // namespace qinghe

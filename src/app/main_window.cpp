#include "app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QUrl>
#include <algorithm>

#include "app/competitors_window.h"
#include "app/controls.h"
#include "app/history_window.h"
#include "app/images.h"
#include "app/keyword_list_actions.h"
#include "app/keyword_table.h"
#include "app/qt_text.h"
#include "text/charset.h"
#include "text/files.h"
#include "tracking/data_files.h"
#include "tracking/routes.h"

#ifndef QINGHE_PUBLISHER_HOST
#define QINGHE_PUBLISHER_HOST "qinghe.example"
#endif
#ifndef QINGHE_PUBLISHER_URL
#define QINGHE_PUBLISHER_URL "https://qinghe.example/"
#endif

namespace qinghe {

namespace {

// Right edges of the status panes are 60, 420 and 920: the last runs to the edge.
const std::vector<int> kStatusPaneWidths = {60, 360, 500};
constexpr int kStatusPane = 1;

template <typename W>
W* Place(W* widget, const char* name, int x, int y, int width, int height) {
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text, int x, int y, int width,
                  int height) {
    auto* label = Place(new QLabel(parent), name, x, y, width, height);
    label->setTextFormat(Qt::PlainText);
    label->setText(QString::fromUtf8(text));
    return label;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text, int x, int y,
                        int width, int height) {
    auto* button =
        Place(new QPushButton(QString::fromUtf8(text), parent), name, x, y, width, height);
    button->setAutoDefault(false);
    return button;
}

// ---- rank history: the change colours and the query's report ----

void MarkChange(KeywordModel* model, int row, int column, RankChange change) {
    static const QColor kBetter(198, 239, 206);
    static const QColor kWorse(255, 199, 206);
    QColor colour;  // invalid: the view's own
    if (change == RankChange::Better || change == RankChange::Entered)
        colour = kBetter;
    else if (change == RankChange::Worse || change == RankChange::DroppedOut)
        colour = kWorse;
    model->WriteCellColour(row, column, colour);
}

// Keeps the list view current while a run fills it from the event loop, and
// closes the window once a run it was waiting for has ended.
class ListRefresher : public RunListener {
public:
    ListRefresher(KeywordModel* model, std::map<std::string, int>& challenges,
                  std::function<void()> ended)
        : m_model(model), m_challenges(challenges), m_ended(std::move(ended)) {}
    void ResultSettled(const RunModel&, int, EngineId, const KeywordResult&) override {
        m_model->Flush();
    }
    void RouteChallenged(const Text& route, EngineId) override { ++m_challenges[route.str()]; }
    void RunEnded(const RunModel&, JobEnd, bool) override {
        m_model->Flush();
        m_ended();
    }

private:
    KeywordModel* m_model;
    std::map<std::string, int>& m_challenges;
    std::function<void()> m_ended;
};

// "竞争对手…" in the list's menu: the competitors of the current site on Baidu,
// in a child window made on first use.
void AddCompetitorsEntry(MainWindow* window, QWidget* list) {
    auto* open = new QAction(QStringLiteral("竞争对手…"), list);
    open->setObjectName(QStringLiteral("竞争对手"));
    list->addAction(open);
    QObject::connect(open, &QAction::triggered, window, [window] {
        const Text site = window->ReadComboText(ComboBox::组合框_网站列表);
        if (site.empty()) {
            window->WriteStatus(Gbk(u8"请选择网站地址!"));
            return;
        }
        auto* competitors =
            window->findChild<CompetitorsWindow*>(QString(), Qt::FindDirectChildrenOnly);
        if (competitors == nullptr)
            competitors = new CompetitorsWindow(window);
        competitors->ShowSite(window->history().Store(), site, kBaiduEngine);
        competitors->show();
        competitors->raise();
        competitors->activateWindow();
    });
}

}  // namespace

MainWindow::MainWindow(TextArray& keywords, Text siteDirectory, WindowOptions options,
                       QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_model(new KeywordModel(this)),
      m_store(*this, keywords, std::move(siteDirectory)),
      m_options(std::move(options)),
      m_settings(LoadSettings()) {
    if (m_options.transport == nullptr)
        m_ownTransport = std::make_unique<HttpTransport>();
    PageTransport& transport = m_options.transport ? *m_options.transport : *m_ownTransport;
    m_history = std::make_unique<HistoryRecorder>(
        *this, HistoryFileFor(m_store.SiteDirectory()),
        [this](HistoryFault fault) { WriteStatus(HistoryFaultStatus(fault)); },
        ChangeMarks{[this](int row, int column, RankChange change) {
                        MarkChange(m_model, row, column, change);
                    },
                    [this](int column) { m_model->ClearColumnExtras(column); }});
    m_history->keptResults = m_settings.keptResults;
    m_runListener = std::make_unique<ListRefresher>(m_model, m_routeChallenges, [this] {
        // A close asked for during the run waited for it to end.
        if (m_closeRequested)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    m_runner = std::make_unique<RankRunner>(*this, keywords, transport,
                                            [this] { return NextRunOptions(); });
    m_runner->AddListener(m_history.get());
    m_runner->AddListener(m_runListener.get());

    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("青禾关键词排名查询工具_") + PublisherHost());
    QIcon icon(QPixmap::fromImage(MakeLogo()));
    for (int size : {16, 32, 48, 64, 128})
        icon.addPixmap(QPixmap::fromImage(MakeLogo(size)));
    setWindowIcon(icon);
    setFixedSize(kWindowWidth, kWindowHeight);

    CreateControls();
    BindEvents();
    AddQueryMenuEntries();
    BindHistory();
    AddCompetitorsEntry(this, 超级列表框_关键词排名);
    AddDialogEntries();
    BindDigest();
    Centre();
}

MainWindow::~MainWindow() = default;

QString MainWindow::PublisherHost() {
    return QStringLiteral(QINGHE_PUBLISHER_HOST);
}

Text MainWindow::PublisherUrl() {
    return Text(QINGHE_PUBLISHER_URL);
}

void MainWindow::CreateControls() {
    图片框_进度条 = Place(new PictureBox(this), "图片框_进度条", 442, 375, 150, 8);
    图片框_进度条->SetFrames(MakeProgressFrames(), kProgressFrameMs);
    图片框_进度条->hide();

    图片框1 = Place(new PictureBox(this), "图片框1", 551, 320, 48, 48);
    图片框1->SetImage(MakeLogo());
    图片框1->setCursor(Qt::PointingHandCursor);

    分组框2 = Place(new QGroupBox(this), "分组框2", 424, 280, 160, 80);
    标签4 = MakeLabel(分组框2, "标签4", "搜索范围：", 16, 20, 56, 16);
    组合框_搜索范围 = Place(new EditableCombo(分组框2), "组合框_搜索范围", 80, 17, 56, 20);
    for (const char* range : {"100", "200", "300", "400", "500", "600", "700", "800"}) {
        组合框_搜索范围->addItem(QString::fromLatin1(range));
    }
    // Created with entry 0 selected and an empty text field; start-up shows it.
    组合框_搜索范围->setCurrentIndex(0);
    组合框_搜索范围->setEditText(QString());
    按钮_查询排名 = MakeButton(分组框2, "按钮_查询排名", "查询排名", 19, 45, 104, 24);

    分组框1 = Place(new QGroupBox(this), "分组框1", 16, 280, 400, 80);
    按钮_添加网站 = MakeButton(分组框1, "按钮_添加网站", "添加网站", 243, 14, 72, 24);
    按钮_删除网站 = MakeButton(分组框1, "按钮_删除网站", "删除网站", 320, 14, 72, 24);
    按钮_删除关键词 = MakeButton(分组框1, "按钮_删除关键词", "删除关键词", 320, 48, 72, 24);
    按钮_添加关键词 = MakeButton(分组框1, "按钮_添加关键词", "添加关键词", 242, 48, 72, 24);
    编辑框_关键词 = Place(new QLineEdit(分组框1), "编辑框_关键词", 72, 48, 160, 24);
    标签3 = MakeLabel(分组框1, "标签3", "关键词：", 21, 47, 55, 24);
    标签2 = MakeLabel(分组框1, "标签2", "网站地址：", 8, 13, 56, 24);
    编辑框_网站地址 = Place(new QLineEdit(分组框1), "编辑框_网站地址", 72, 12, 160, 24);

    状态条1 = new StatusBar(this, QStringLiteral("状态条1"), kStatusPaneWidths);
    状态条1->SetPaneText(0, QStringLiteral("  状态："));
    状态条1->SetPaneText(1, QStringLiteral("等待"));
    PlaceStatusBar();

    组合框_网站列表 = Place(new EditableCombo(this), "组合框_网站列表", 78, 9, 506, 20);

    超级列表框_关键词排名 =
        Place(new KeywordTableView(this, m_model), "超级列表框_关键词排名", 16, 40, 568, 240);

    标签_网站地址 = MakeLabel(this, "标签_网站地址", "网站地址：", 16, 8, 56, 24);

    // The progress image lies over the status bar's third pane.
    图片框_进度条->raise();
}

void MainWindow::BindEvents() {
    connect(按钮_添加网站, &QPushButton::clicked, this,
            [this] { Handle([this] { m_store.AddSite(); }); });
    connect(按钮_删除网站, &QPushButton::clicked, this,
            [this] { Handle([this] { m_store.DeleteSite(); }); });
    connect(组合框_网站列表, &QComboBox::activated, this,
            [this] { Handle([this] { m_store.LoadKeywords(); }); });
    connect(按钮_添加关键词, &QPushButton::clicked, this,
            [this] { Handle([this] { m_store.AddKeyword(); }); });
    connect(按钮_删除关键词, &QPushButton::clicked, this,
            [this] { Handle([this] { m_store.DeleteKeyword(); }); });
    connect(超级列表框_关键词排名, &KeywordTableView::rowGainedFocus, this,
            [this] { Handle([this] { m_store.CopyCurrentRowKeyword(); }); });
    connect(按钮_查询排名, &QPushButton::clicked, this, &MainWindow::OnQueryClicked);
    connect(图片框1, &PictureBox::leftButtonPressed, this,
            [this] { Handle([this] { OpenUrl(PublisherUrl()); }); });

    // Many keywords at once: entries of the list's menu, the bulk dialog and the
    // keyword box's paste of several lines.
    m_listActions = new KeywordListActions(
        this, *this, 超级列表框_关键词排名, 编辑框_关键词,
        [this](const KeywordLines& lines) {
            KeywordsAdded added;
            Handle([&] { added = m_store.AddKeywords(lines); });
            return added;
        },
        [this] { return 状态条1->Pane(kStatusPane)->text(); },
        [this](int row, int column) {
            const EngineId engine = static_cast<EngineId>(column - kColumnRank);
            const KeywordResult* result = m_runner->ResultOfRow(row, engine);
            return result ? NotesOf(*result, m_history->ChangeOf(row, engine)) : ResultNotes{};
        });
}

template <typename Handler>
void MainWindow::Handle(Handler&& handler) {
    handler();
    m_model->Flush();
}

void MainWindow::OnQueryClicked() {
    Handle([this] { m_runner->Run(); });
}

RunOptions MainWindow::NextRunOptions() {
    RunOptions options;
    options.engines = ChosenEngines(m_settings);
    const RouteList routes = LoadRoutes(DataFileFor(m_store.SiteDirectory(), kProxyFileNameUtf8),
                                        false, m_settings.useDirect);
    options.job.routes = routes.routes;
    if (!routes.problems.empty())
        WriteStatus(routes.problems.front());
    options.job.hosts = m_options.searchHosts;
    options.job.firstOnly = m_settings.firstOnly;
    if (m_options.tuneJob)
        m_options.tuneJob(options.job);
    return options;
}

// ---- the rank query's menu entries ---------------------------------------------

void MainWindow::AddQueryMenuEntries() {
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    超级列表框_关键词排名->addAction(separator);

    m_resumeQuery = new QAction(QStringLiteral("继续查询"), this);
    m_resumeQuery->setObjectName(QStringLiteral("继续查询"));
    connect(m_resumeQuery, &QAction::triggered, this, &MainWindow::OnResumeQuery);
    超级列表框_关键词排名->addAction(m_resumeQuery);

    // 停止查询 (and Esc in the list): what is not asked yet stays "未查询".
    m_stopQuery = new QAction(QStringLiteral("停止查询"), this);
    m_stopQuery->setObjectName(QStringLiteral("停止查询"));
    m_stopQuery->setShortcut(QKeySequence(Qt::Key_Escape));
    m_stopQuery->setShortcutContext(Qt::WidgetShortcut);
    m_stopQuery->setShortcutVisibleInContextMenu(true);
    connect(m_stopQuery, &QAction::triggered, this,
            [this] { Handle([this] { m_runner->Stop(); }); });
    超级列表框_关键词排名->addAction(m_stopQuery);

    m_mobileRanks = new QAction(QStringLiteral("同时查询移动排名"), this);
    m_mobileRanks->setObjectName(QStringLiteral("同时查询移动排名"));
    m_mobileRanks->setCheckable(true);
    m_mobileRanks->setChecked(m_settings.mobileRanks);
    m_mobileRanks->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    m_mobileRanks->setShortcutContext(Qt::WindowShortcut);
    m_mobileRanks->setShortcutVisibleInContextMenu(true);
    connect(m_mobileRanks, &QAction::toggled, this, &MainWindow::OnMobileRanksToggled);
    超级列表框_关键词排名->addAction(m_mobileRanks);

    // 找到即停: a keyword's pages stop after the first one naming the site.
    m_firstOnly = new QAction(QStringLiteral("找到即停"), this);
    m_firstOnly->setObjectName(QStringLiteral("找到即停"));
    m_firstOnly->setCheckable(true);
    m_firstOnly->setChecked(m_settings.firstOnly);
    m_firstOnly->setToolTip(QStringLiteral("网站出现后不再查询后面的页，每个关键词只需较少的请求"));
    connect(m_firstOnly, &QAction::toggled, this, [this](bool on) {
        m_settings.firstOnly = on;
        SaveSettings(m_settings);
    });
    超级列表框_关键词排名->addAction(m_firstOnly);
    ShowChosenColumns();
}

void MainWindow::OnResumeQuery() {
    Handle([this] { m_runner->Resume(); });
}

void MainWindow::OnMobileRanksToggled(bool on) {
    m_settings.mobileRanks = on;
    SaveSettings(m_settings);
    ShowChosenColumns();
}

void MainWindow::ShowChosenColumns() {
    const std::vector<EngineId> chosen = ChosenEngines(m_settings);
    for (const EngineId engine : AllEngines()) {
        m_model->SetColumnShown(ResultColumnOf(engine),
                                std::find(chosen.begin(), chosen.end(), engine) != chosen.end());
    }
}

void MainWindow::OnCreated() {
    SeedRandom();
    MakeDirectory(m_store.SiteDirectory());
    WriteComboText(
        ComboBox::组合框_搜索范围,
        ComboEntryText(ComboBox::组合框_搜索范围, ComboSelectedIndex(ComboBox::组合框_搜索范围)));
    Handle([this] { m_store.RefreshSiteList(); });
}

// ---- rank history ---------------------------------------------------------------

void MainWindow::BindHistory() {
    auto* open = new QAction(QStringLiteral("排名历史…"), 超级列表框_关键词排名);
    open->setObjectName(QStringLiteral("排名历史"));
    open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    open->setShortcutContext(Qt::WindowShortcut);
    open->setShortcutVisibleInContextMenu(true);
    超级列表框_关键词排名->addAction(open);
    connect(open, &QAction::triggered, this, &MainWindow::OpenHistoryWindow);
    connect(超级列表框_关键词排名, &QAbstractItemView::doubleClicked, this,
            &MainWindow::OpenHistoryWindow);
    m_history->onRecorded = [this](const HistoryRun& run, const HistoryVerdict& verdict) {
        if (m_historyWindow != nullptr)
            m_historyWindow->VerdictRecorded(run, verdict);
    };
}

void MainWindow::OpenHistoryWindow() {
    const Text site = ReadComboText(ComboBox::组合框_网站列表);
    if (site.empty()) {
        WriteStatus(Gbk(u8"请选择网站地址!"));
        return;
    }
    std::vector<Text> keywords;
    for (int row = 0; row < m_model->RowCount(); ++row)
        keywords.push_back(m_model->ReadCell(row, kColumnKeyword));
    const int row = SelectedRow();
    const Text keyword = row >= 0 ? m_model->ReadCell(row, kColumnKeyword) : Text();
    if (m_historyWindow == nullptr)
        m_historyWindow = new HistoryWindow(this);
    m_historyWindow->ShowSite(m_history->Store(), site, keywords, keyword);
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

// ---- window geometry ----------------------------------------------------------

void MainWindow::PlaceStatusBar() {
    if (状态条1 == nullptr)
        return;
    const int h = 状态条1->sizeHint().height();
    状态条1->setGeometry(0, height() - h, width(), h);
}

void MainWindow::Centre() {
    const QScreen* display = screen();
    if (display == nullptr)
        return;
    QRect outer(QPoint(), frameGeometry().size());
    outer.moveCenter(display->availableGeometry().center());
    move(outer.topLeft());
}

void MainWindow::FitOuterSize() {
    if (m_frameFitted)
        return;
    const QSize frame = frameGeometry().size() - geometry().size();
    if (frame.isEmpty())
        return;  // no frame known (yet, or at all)
    m_frameFitted = true;
    setFixedSize(QSize(kWindowWidth, kWindowHeight) - frame);
    Centre();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceStatusBar();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FitOuterSize();
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    FitOuterSize();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    m_closeRequested = true;
    // A run ends its transfers at once; what it settled is in the history.
    if (m_runner->IsRunning())
        m_runner->Stop();
    QWidget::closeEvent(event);
}

// ---- Form ---------------------------------------------------------------------

QLineEdit* MainWindow::Edit(EditBox box) const {
    return box == EditBox::编辑框_网站地址 ? 编辑框_网站地址 : 编辑框_关键词;
}

EditableCombo* MainWindow::Combo(ComboBox box) const {
    return box == ComboBox::组合框_网站列表 ? 组合框_网站列表 : 组合框_搜索范围;
}

Text MainWindow::ReadEditText(EditBox box) {
    return ToText(Edit(box)->text());
}

void MainWindow::WriteEditText(EditBox box, const Text& text) {
    Edit(box)->setText(ToQString(text));
}

bool MainWindow::EditTextIsWhole(EditBox box) {
    return ToTextIsWhole(Edit(box)->text());
}

Text MainWindow::ReadComboText(ComboBox box) {
    return ToText(Combo(box)->currentText());
}

void MainWindow::WriteComboText(ComboBox box, const Text& text) {
    Combo(box)->setEditText(ToQString(text));
}

int MainWindow::ComboSelectedIndex(ComboBox box) {
    return Combo(box)->currentIndex();
}

Text MainWindow::ComboEntryText(ComboBox box, int index) {
    const EditableCombo* combo = Combo(box);
    if (index < 0 || index >= combo->count())
        return {};
    return ToText(combo->itemText(index));
}

void MainWindow::ClearCombo(ComboBox box) {
    Combo(box)->ClearAll();
}

void MainWindow::AppendComboEntry(ComboBox box, const Text& text) {
    Combo(box)->AppendEntry(ToQString(text));
}

void MainWindow::RemoveAllRows() {
    m_model->RemoveAllRows();
}

int MainWindow::AppendRow() {
    return m_model->AppendRow();
}

void MainWindow::WriteCell(int row, int column, const Text& text) {
    m_model->WriteCell(row, column, text);
}

Text MainWindow::ReadCell(int row, int column) {
    return m_model->ReadCell(row, column);
}

void MainWindow::WriteCellToolTip(int row, int column, const Text& text) {
    m_model->WriteCellToolTip(row, column, text);
}

int MainWindow::SelectedRow() {
    return 超级列表框_关键词排名->SelectedRow();
}

void MainWindow::WriteStatus(const Text& text) {
    状态条1->SetPaneText(kStatusPane, ToQString(text));
}

void MainWindow::ShowControl(Control control, bool shown) {
    if (control == Control::图片框_进度条)
        图片框_进度条->setVisible(shown);
}

std::unique_ptr<QMessageBox> MainWindow::MakeConfirmBox(const Text& message, const Text& caption) {
    auto box =
        std::make_unique<QMessageBox>(QMessageBox::NoIcon, ToQString(caption), ToQString(message),
                                      QMessageBox::Ok | QMessageBox::Cancel, nullptr);
    box->setTextFormat(Qt::PlainText);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Cancel);
    return box;
}

bool MainWindow::Confirm(const Text& message, const Text& caption) {
    m_lastConfirmation = {message, caption};
    if (!m_confirmAnswers.empty()) {
        const bool answer = m_confirmAnswers.front();
        m_confirmAnswers.pop_front();
        return answer;
    }
    return MakeConfirmBox(message, caption)->exec() == QMessageBox::Ok;
}

void MainWindow::OpenUrl(const Text& address) {
    QDesktopServices::openUrl(QUrl(ToQString(address)));
}

std::int64_t MainWindow::CurrentTime() {
    return m_testWallClock ? m_testWallClock() : QDateTime::currentSecsSinceEpoch();
}

}  // namespace qinghe

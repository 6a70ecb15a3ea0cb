// The program's one window. It holds every control under its form name (the
// same text is each control's object name), binds the controls' events to the
// store and query handlers, and gives those handlers the control operations of
// Form, converting texts between code page 936 and Qt's UTF-16 on the way.
#pragma once

#include <QWidget>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <utility>

#include <map>

#include "form/form.h"
#include "query/rank_job.h"
#include "store/site_store.h"
#include "text/text.h"
#include "tracking/history_recorder.h"
#include "tracking/rank_runner.h"
#include "tracking/run_digest.h"
#include "tracking/settings.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QSystemTrayIcon;

namespace qinghe {

class EditableCombo;
class KeywordListActions;
class HistoryWindow;
class KeywordModel;
class KeywordTableView;
class PictureBox;
class StatusBar;
class ProxyDialog;
class EnginesDialog;
class NotifyDialog;
class DigestView;

// Outer size of the window, frame included.
constexpr int kWindowWidth = 608;
constexpr int kWindowHeight = 420;

// What a window is made with besides its data: all empty in normal use.
struct WindowOptions {
    // Per engine, a loopback stand-in ("host:port") that its requests go to.
    std::map<EngineId, Text> searchHosts;
    // Carries the runs' requests; none: the window's own HTTP client.
    PageTransport* transport = nullptr;
    // Adjusts each run's job (tests shorten the pauses and rests).
    std::function<void(JobSettings&)> tuneJob;
};

class MainWindow : public QWidget, public Form {
    Q_OBJECT
public:
    // keywords: the process-wide KeywordArray. siteDirectory: where the site
    // files live.
    MainWindow(TextArray& keywords, Text siteDirectory, WindowOptions options = {},
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The created event, run once after construction: seeds the random numbers,
    // creates the site directory, shows the selected search range and fills the
    // site list.
    void OnCreated();

    static QString PublisherHost();
    static Text PublisherUrl();

    // The confirmation box Confirm shows: OK and Cancel, no icon, no owner.
    static std::unique_ptr<QMessageBox> MakeConfirmBox(const Text& message, const Text& caption);
    // Test hook: while answers are queued, Confirm takes the next one instead of
    // showing a box, and records what it was asked.
    void QueueConfirmAnswer(bool ok) { m_confirmAnswers.push_back(ok); }
    const std::pair<Text, Text>& LastConfirmation() const { return m_lastConfirmation; }
    // 复制全部, 导出结果…, 批量添加关键词…, 导入关键词… and their test hooks.
    KeywordListActions& keywordListActions() const { return *m_listActions; }
    // Test hook: CurrentTime reads this clock (seconds since 1970 UTC).
    void SetWallClockForTesting(std::function<std::int64_t()> clock) {
        m_testWallClock = std::move(clock);
    }

    // ---- rank history ----
    // Opens (or brings up) the history window for the current site with the
    // selected row's keyword; the handler of a double-click, "排名历史…" and Ctrl+H.
    void OpenHistoryWindow();
    HistoryRecorder& history() { return *m_history; }
    // The history window once opened; null before.
    HistoryWindow* historyWindow() const { return m_historyWindow; }

    // ---- Form ----
    Text ReadEditText(EditBox box) override;
    void WriteEditText(EditBox box, const Text& text) override;
    bool EditTextIsWhole(EditBox box) override;
    Text ReadComboText(ComboBox box) override;
    void WriteComboText(ComboBox box, const Text& text) override;
    int ComboSelectedIndex(ComboBox box) override;
    Text ComboEntryText(ComboBox box, int index) override;
    void ClearCombo(ComboBox box) override;
    void AppendComboEntry(ComboBox box, const Text& text) override;
    void RemoveAllRows() override;
    int AppendRow() override;
    void WriteCell(int row, int column, const Text& text) override;
    Text ReadCell(int row, int column) override;
    void WriteCellToolTip(int row, int column, const Text& text) override;
    int SelectedRow() override;
    void WriteStatus(const Text& text) override;
    void ShowControl(Control control, bool shown) override;
    bool Confirm(const Text& message, const Text& caption) override;
    void OpenUrl(const Text& address) override;
    std::int64_t CurrentTime() override;

    // The list view's menu entries of the rank query.
    QAction* resumeAction() const { return m_resumeQuery; }
    QAction* stopAction() const { return m_stopQuery; }
    QAction* mobileRanksAction() const { return m_mobileRanks; }
    QAction* firstOnlyAction() const { return m_firstOnly; }
    RankRunner& runner() { return *m_runner; }
    // What the next run asks, from the settings, the proxy file and the options.
    RunOptions NextRunOptions();

    // ---- dialogs of the list's menu and the digest of a run ----
    // Each opens (or brings up) its window without waiting for it to close.
    void OpenProxyDialog();    // 代理设置…: 代理.txt, the direct route, 检测
    void OpenEnginesDialog();  // 搜索引擎…: the engines asked besides Baidu
    void OpenNotifyDialog();   // 通知设置…: 通知.txt and a test message
    void OpenDigestView();     // 本次变化…: the last run's whole digest
    // The engines' choice: saved, the menu's mobile entry and the columns follow.
    void ChooseEngines(bool mobileRanks, const std::vector<EngineId>& otherEngines);
    const Settings& settings() const { return m_settings; }
    // The windows once opened; null before.
    ProxyDialog* proxyDialog() const { return m_proxyDialog; }
    EnginesDialog* enginesDialog() const { return m_enginesDialog; }
    NotifyDialog* notifyDialog() const { return m_notifyDialog; }
    DigestView* digestView() const { return m_digestView; }
    // The last run's digest; none before a run has ended.
    const DigestListener& digest() const { return *m_digest; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void CreateControls();
    void BindEvents();
    // Runs one event handler; the list view shows its rows when it returns.
    template <typename Handler>
    void Handle(Handler&& handler);
    void OnQueryClicked();
    // "继续查询" and "同时查询移动排名" in the list view's menu.
    void AddQueryMenuEntries();
    void OnResumeQuery();
    void OnMobileRanksToggled(bool on);
    // The result columns shown: 百度排名 always, the others while chosen.
    void ShowChosenColumns();
    void BindHistory();
    // The menu entries of the dialogs, and the digest told after each run.
    void AddDialogEntries();
    void BindDigest();
    void OnDigest(const notify::Digest& digest);
    void PlaceStatusBar();
    // The size is set for the client area; once the window manager's frame is
    // known the client shrinks by it, so the outer size stays 608 x 420.
    void FitOuterSize();
    void Centre();

    QLineEdit* Edit(EditBox box) const;
    EditableCombo* Combo(ComboBox box) const;

    // Controls, in creation order.
    PictureBox* 图片框_进度条 = nullptr;
    PictureBox* 图片框1 = nullptr;
    QGroupBox* 分组框2 = nullptr;
    QLabel* 标签4 = nullptr;
    EditableCombo* 组合框_搜索范围 = nullptr;
    QPushButton* 按钮_查询排名 = nullptr;
    QGroupBox* 分组框1 = nullptr;
    QPushButton* 按钮_添加网站 = nullptr;
    QPushButton* 按钮_删除网站 = nullptr;
    QPushButton* 按钮_删除关键词 = nullptr;
    QPushButton* 按钮_添加关键词 = nullptr;
    QLineEdit* 编辑框_关键词 = nullptr;
    QLabel* 标签3 = nullptr;
    QLabel* 标签2 = nullptr;
    QLineEdit* 编辑框_网站地址 = nullptr;
    StatusBar* 状态条1 = nullptr;
    EditableCombo* 组合框_网站列表 = nullptr;
    KeywordTableView* 超级列表框_关键词排名 = nullptr;
    QLabel* 标签_网站地址 = nullptr;

    KeywordModel* m_model = nullptr;
    KeywordListActions* m_listActions = nullptr;
    SiteStore m_store;
    WindowOptions m_options;
    Settings m_settings;
    std::unique_ptr<PageTransport> m_ownTransport;
    std::unique_ptr<HistoryRecorder> m_history;
    std::unique_ptr<DigestListener> m_digest;    // outlives the runner that tells it
    std::unique_ptr<RunListener> m_runListener;  // keeps the list view current
    // How often each route (by its display text) was challenged since the
    // window opened, for the proxy dialog's figures.
    std::map<std::string, int> m_routeChallenges;
    std::unique_ptr<RankRunner> m_runner;
    HistoryWindow* m_historyWindow = nullptr;  // a child window, made on first use
    std::deque<bool> m_confirmAnswers;
    std::pair<Text, Text> m_lastConfirmation;
    bool m_closeRequested = false;
    QAction* m_resumeQuery = nullptr;
    QAction* m_stopQuery = nullptr;
    QAction* m_mobileRanks = nullptr;
    QAction* m_firstOnly = nullptr;
    bool m_frameFitted = false;
    std::function<std::int64_t()> m_testWallClock;
    ProxyDialog* m_proxyDialog = nullptr;  // child windows, made on first use
    EnginesDialog* m_enginesDialog = nullptr;
    NotifyDialog* m_notifyDialog = nullptr;
    DigestView* m_digestView = nullptr;
    QSystemTrayIcon* m_tray = nullptr;  // made for the first desktop message
};

}  // namespace qinghe

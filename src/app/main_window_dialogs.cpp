// What the window does for the dialogs of the list's menu (代理设置…, 搜索引擎…,
// 通知设置…, 本次变化…) and in the digest told after each run: the status
// pane, a desktop message where the desktop has a tray, and the targets of
// 通知.txt.
#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QSystemTrayIcon>

#include "app/controls.h"
#include "app/digest_view.h"
#include "app/engines_dialog.h"
#include "app/keyword_table.h"
#include "app/main_window.h"
#include "app/notify_dialog.h"
#include "app/proxy_dialog.h"
#include "app/qt_text.h"
#include "text/charset.h"
#include "tracking/data_files.h"
#include "tracking/notifications.h"

namespace qinghe {
namespace {

constexpr int kStatusPane = 1;

// The list's menu entry of a dialog; the text ends in "…", the object name not.
QAction* AddEntry(QWidget* list, QObject* owner, const char* text) {
    auto* action = new QAction(QString::fromUtf8(text), owner);
    QString name = QString::fromUtf8(text);
    name.remove(QChar(0x2026));
    action->setObjectName(name);
    list->addAction(action);
    return action;
}

template <typename W>
void BringUp(W* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

Text FirstLine(const Text& text) {
    const std::size_t end = text.str().find('\n');
    return end == std::string::npos ? text : Text(text.str().substr(0, end));
}

}  // namespace

void MainWindow::AddDialogEntries() {
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    超级列表框_关键词排名->addAction(separator);
    connect(AddEntry(超级列表框_关键词排名, this, "搜索引擎…"), &QAction::triggered, this,
            &MainWindow::OpenEnginesDialog);
    connect(m_mobileRanks, &QAction::toggled, this, [this](bool on) {
        if (m_enginesDialog != nullptr)
            m_enginesDialog->ShowMobileRanks(on);
    });
    connect(AddEntry(超级列表框_关键词排名, this, "代理设置…"), &QAction::triggered, this,
            &MainWindow::OpenProxyDialog);
    connect(AddEntry(超级列表框_关键词排名, this, "通知设置…"), &QAction::triggered, this,
            &MainWindow::OpenNotifyDialog);
    connect(AddEntry(超级列表框_关键词排名, this, "本次变化…"), &QAction::triggered, this,
            &MainWindow::OpenDigestView);
}

void MainWindow::OpenProxyDialog() {
    if (m_proxyDialog == nullptr) {
        const auto host = m_options.searchHosts.find(EngineId::Baidu);
        m_proxyDialog = new ProxyDialog(
            this, DataFileFor(m_store.SiteDirectory(), kProxyFileNameUtf8), m_settings.useDirect,
            host != m_options.searchHosts.end() ? host->second : Text(), m_options.transport,
            [this](const Text& route) {
                const auto found = m_routeChallenges.find(route.str());
                return found == m_routeChallenges.end() ? 0 : found->second;
            });
        connect(m_proxyDialog, &ProxyDialog::saved, this, [this](bool direct) {
            m_settings.useDirect = direct;
            SaveSettings(m_settings);
        });
    } else if (!m_proxyDialog->isVisible()) {
        m_proxyDialog->Reload();
    }
    BringUp(m_proxyDialog);
}

void MainWindow::OpenEnginesDialog() {
    if (m_enginesDialog == nullptr) {
        m_enginesDialog = new EnginesDialog(this, m_settings);
        connect(m_enginesDialog, &EnginesDialog::chosen, this, &MainWindow::ChooseEngines);
    }
    m_enginesDialog->ShowSettings(m_settings);
    BringUp(m_enginesDialog);
}

void MainWindow::ChooseEngines(bool mobileRanks, const std::vector<EngineId>& otherEngines) {
    m_settings.otherEngines = otherEngines;
    SaveSettings(m_settings);
    // The menu's entry saves and shows the columns when it changes.
    if (m_mobileRanks->isChecked() != mobileRanks)
        m_mobileRanks->setChecked(mobileRanks);
    ShowChosenColumns();
}

void MainWindow::OpenNotifyDialog() {
    if (m_notifyDialog == nullptr) {
        m_notifyDialog =
            new NotifyDialog(this, DataFileFor(m_store.SiteDirectory(), kNotifyFileNameUtf8));
    } else if (!m_notifyDialog->isVisible()) {
        m_notifyDialog->Reload();
    }
    BringUp(m_notifyDialog);
}

void MainWindow::OpenDigestView() {
    if (m_digestView == nullptr)
        m_digestView = new DigestView(this);
    const auto& last = m_digest->Last();
    m_digestView->ShowDigest(last ? ToQString(notify::DigestText(*last)) : QString());
    BringUp(m_digestView);
}

void MainWindow::BindDigest() {
    m_digest = std::make_unique<DigestListener>(*m_history);
    m_digest->onDigest = [this](const notify::Digest& digest) { OnDigest(digest); };
    m_runner->AddListener(m_digest.get());
}

void MainWindow::OnDigest(const notify::Digest& digest) {
    const Text text = notify::DigestText(digest);
    // The runner's own end message stays first.
    const Text ended = ToText(状态条1->Pane(kStatusPane)->text());
    WriteStatus(JoinText(ended, Text("  "), FirstLine(text)));
    if (m_digestView != nullptr && m_digestView->isVisible())
        m_digestView->ShowDigest(ToQString(text));

    if (QSystemTrayIcon::isSystemTrayAvailable() && QSystemTrayIcon::supportsMessages()) {
        if (m_tray == nullptr) {
            m_tray = new QSystemTrayIcon(windowIcon(), this);
            m_tray->setToolTip(windowTitle());
        }
        m_tray->show();
        m_tray->showMessage(ToQString(notify::DigestSubject(digest)), ToQString(FirstLine(text)),
                            QSystemTrayIcon::Information);
    }

    // A run over no keyword has nothing to tell anyone.
    const notify::DigestCounts& c = digest.counts;
    if (c.rose + c.fell + c.entered + c.left + c.unchanged + c.failed + c.notChecked == 0)
        return;
    QPointer<MainWindow> self(this);
    SendNotificationsInBackground(
        DataFileFor(m_store.SiteDirectory(), kNotifyFileNameUtf8),
        notify::MakeDigestMessage(digest), [self](const NotifyOutcome& outcome) {
            if (!self || outcome.messages.empty())
                return;
            Text said = ToText(self->状态条1->Pane(kStatusPane)->text());
            said = JoinText(said, Gbk(u8"  通知："), outcome.messages.front());
            if (outcome.messages.size() > 1)
                said = JoinText(said, Gbk(u8"（另有 "),
                                NumberToText(static_cast<int>(outcome.messages.size() - 1)),
                                Gbk(u8" 条，见“通知设置…”）"));
            self->WriteStatus(said);
        });
}

}  // namespace qinghe

// The dialogs of the list's menu and the digest of a run, through the real
// window: 代理设置… saves 代理.txt and checks each route against loopback
// servers, 搜索引擎… changes the settings and the columns, a run tells its
// digest in the status pane, in 本次变化… and to a webhook of 通知.txt, and
// 通知设置… sends its test message. Qt's settings live in a directory of the
// test's own.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/controls.h"
#include "app/digest_view.h"
#include "app/engines_dialog.h"
#include "app/main_window.h"
#include "app/notify_dialog.h"
#include "app/proxy_dialog.h"
#include "app/qt_text.h"
#include "store/site_store.h"
#include "support/search_server.h"
#include "support/test_data.h"
#include "text/charset.h"
#include "text/files.h"
#include "tracking/settings.h"

namespace qinghe::testing {
namespace {

QApplication& TestApp() {
    static int argc = 1;
    static char name[] = "app_dialogs_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        QStandardPaths::setTestModeEnabled(true);
        return new QApplication(argc, argv);
    }();
    return *app;
}

// How long a test waits for what comes from the event loop or a thread before
// it fails; never a measure of speed.
constexpr int kWaitMs = 30000;

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

std::string HttpOk(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// A webhook on loopback that takes every POST to /hook.
class WebhookStandIn {
public:
    WebhookStandIn() {
        m_server.routes().Post("/hook", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("{}", "application/json");
        });
        m_server.Start();
    }
    std::string Url() const { return m_server.Url("/hook"); }
    std::vector<RecordedRequest> Posts() const {
        std::vector<RecordedRequest> posts;
        for (RecordedRequest& r : m_server.Requests())
            if (r.method == "POST")
                posts.push_back(std::move(r));
        return posts;
    }

private:
    HttpServer m_server;
};

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        BypassProxyForLoopback();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_settings.path().string()));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(m_settings.path().string()));
    }
    void TearDown() override { m_window.reset(); }

    Text SiteDirText() const {
        return JoinText(Text(m_program.path().string()), kPathSeparator, kSiteDirectoryName);
    }
    // A file of the data directory, beside the site directory.
    std::filesystem::path DataFile(const char* utf8Name) const {
        return m_program.path() / std::filesystem::u8path(utf8Name);
    }
    void WriteDataFile(const char* utf8Name, const std::string& bytes) const {
        std::ofstream(DataFile(utf8Name), std::ios::binary) << bytes;
    }
    void WriteSiteFile(const std::string& site, const std::string& bytes) const {
        const auto dir = m_program.path() / std::filesystem::u8path("排名网站");
        std::filesystem::create_directories(dir);
        std::ofstream(dir / (site + ".txt"), std::ios::binary) << bytes;
    }

    MainWindow& Start(WindowOptions options = {}) {
        m_window = std::make_unique<MainWindow>(m_keywords, SiteDirText(), std::move(options));
        m_window->OnCreated();
        m_window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
        return *m_window;
    }
    // The list's menu entry of the given object name.
    void Trigger(const char* name) {
        QAction* action = m_window->findChild<QAction*>(U(name));
        ASSERT_NE(action, nullptr) << name;
        action->trigger();
    }
    template <typename W = QWidget>
    W* Find(QWidget* parent, const char* name) {
        W* widget = parent->findChild<W*>(U(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString Status() { return Find<StatusBar>(m_window.get(), "状态条1")->Pane(1)->text(); }
    static QStringList Row(QTableWidget* table, int row) {
        QStringList cells;
        for (int column = 0; column < table->columnCount(); ++column)
            cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
        return cells;
    }

    TempDir m_settings;
    TempDir m_program;
    TextArray m_keywords;
    std::unique_ptr<MainWindow> m_window;
};

// ---- 代理设置… ------------------------------------------------------------------

TEST_F(DialogsTest, ProxyDialogSavesTheFileAndTheDirectChoiceWithoutShowingAPassword) {
    WriteDataFile("代理.txt", "# old\nhttp://127.0.0.1:3128\n");
    MainWindow& w = Start();
    Trigger("代理设置");
    ProxyDialog* dialog = w.proxyDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), U("窗口_代理设置"));
    auto* box = Find<QPlainTextEdit>(dialog, "编辑框_代理列表");
    EXPECT_EQ(box->toPlainText(), U("# old\nhttp://127.0.0.1:3128\n"));

    const std::string text =
        "# 办公室\nhttp://user:pa55-word@127.0.0.1:8080\nftp://user:pa55-word@127.0.0.1:21\n";
    box->setPlainText(U(text.c_str()));
    Find<QCheckBox>(dialog, "选择框_本机直连")->setChecked(false);
    QTest::mouseClick(Find<QPushButton>(dialog, "按钮_保存"), Qt::LeftButton);

    EXPECT_EQ(ReadTestFile(DataFile("代理.txt")), text);
    const QString note = dialog->Note();
    EXPECT_TRUE(note.contains(U("第 3 行"))) << note.toStdString();
    EXPECT_FALSE(note.contains(U("pa55-word"))) << note.toStdString();
    EXPECT_FALSE(w.settings().useDirect);
    EXPECT_FALSE(LoadSettings().useDirect);
    // The next run goes by the one good proxy only.
    const RunOptions next = w.NextRunOptions();
    ASSERT_EQ(next.job.routes.size(), 1u);
    EXPECT_EQ(next.job.routes[0].display.str().find("pa55-word"), std::string::npos);
}

TEST_F(DialogsTest, ProxyDialogKeepsTheTextWhenTheFileCannotBeWritten) {
    // A directory where the file should be: the write fails whole.
    std::filesystem::create_directories(DataFile("代理.txt"));
    MainWindow& w = Start();
    Trigger("代理设置");
    auto* box = Find<QPlainTextEdit>(w.proxyDialog(), "编辑框_代理列表");
    box->setPlainText(U("http://127.0.0.1:8080\n"));
    Find<QCheckBox>(w.proxyDialog(), "选择框_本机直连")->setChecked(false);

    EXPECT_FALSE(w.proxyDialog()->Save());

    EXPECT_TRUE(w.proxyDialog()->Note().startsWith(U("无法写入代理文件")))
        << w.proxyDialog()->Note().toStdString();
    EXPECT_EQ(box->toPlainText(), U("http://127.0.0.1:8080\n"));
    EXPECT_TRUE(w.settings().useDirect);  // nothing was saved
}

TEST_F(DialogsTest, ProxyCheckShowsEachRouteVerdictAndTime) {
    const std::string results = ReadTestFile(TestDataPath("pages/modern-2020-python.html"));
    const std::string challenge = ReadTestFile(TestDataPath("pages/verification-2026-dom.html"));
    SearchServer search([&](const httplib::Request&) { return PageReply(results); });
    search.Start();
    RawServer challenger([&](RawServer::Connection& c) { c.Send(HttpOk(challenge)); });
    const int refused = UnusedLoopbackPort();
    // The box's text is checked as it stands, before any save.
    const std::string challengerUrl =
        "http://someone:pa55-word@127.0.0.1:" + std::to_string(challenger.port());
    const std::string refusedUrl = "http://127.0.0.1:" + std::to_string(refused);
    WindowOptions options;
    options.searchHosts[EngineId::Baidu] = Text(search.host());
    MainWindow& w = Start(std::move(options));
    Trigger("代理设置");
    ProxyDialog* dialog = w.proxyDialog();
    Find<QPlainTextEdit>(dialog, "编辑框_代理列表")
        ->setPlainText(QString::fromStdString(challengerUrl + "\n" + refusedUrl + "\n"));
    QSignalSpy checked(dialog, &ProxyDialog::checked);

    QTest::mouseClick(Find<QPushButton>(dialog, "按钮_检测"), Qt::LeftButton);

    ASSERT_TRUE(checked.count() == 1 || checked.wait(kWaitMs));
    auto* table = Find<QTableWidget>(dialog, "表格_检测结果");
    ASSERT_EQ(table->rowCount(), 3);
    struct Expected {
        QString route;
        QString verdict;
    };
    const Expected expected[] = {
        {U("直连"), U("可用")},
        {QStringLiteral("http://127.0.0.1:%1").arg(challenger.port()), U("要求验证")},
        {QString::fromStdString(refusedUrl), U("失败（代理连接失败）")},
    };
    for (int row = 0; row < 3; ++row) {
        const QStringList cells = Row(table, row);
        SCOPED_TRACE(cells.join(QLatin1Char('|')).toStdString());
        EXPECT_EQ(cells[0], expected[row].route);
        EXPECT_EQ(cells[1], expected[row].verdict);
        EXPECT_TRUE(cells[2].endsWith(U(" ms")));
        EXPECT_FALSE(cells.join(QString()).contains(U("pa55-word")));
    }
    EXPECT_EQ(search.Searches().size(), 1u);
    // Nothing was saved by checking.
    EXPECT_FALSE(std::filesystem::exists(DataFile("代理.txt")));
    // The window's kept-alive connections close before the servers stop.
    m_window.reset();
}

// ---- 搜索引擎… ------------------------------------------------------------------

QStringList RankColumns(QTableView* view) {
    QStringList titles;
    for (int section = 0; section < view->model()->columnCount(); ++section) {
        const QString title = view->model()->headerData(section, Qt::Horizontal).toString();
        if (title.endsWith(U("排名")))
            titles << title;
    }
    return titles;
}

TEST_F(DialogsTest, EnginesDialogChangesTheSettingsAndTheColumns) {
    struct Case {
        const char* name;
        std::vector<const char*> ticked;
        bool mobile;
        std::vector<EngineId> others;
        QStringList columns;
    };
    const Case cases[] = {
        {"NothingBesidesBaidu", {}, false, {}, {U("百度排名")}},
        {"MobileOnly", {"选择框_百度移动"}, true, {}, {U("百度排名"), U("移动排名")}},
        {"OthersInColumnOrder",
         {"选择框_必应", "选择框_360"},
         false,
         {EngineId::So360, EngineId::Bing},
         {U("百度排名"), U("360排名"), U("必应排名")}},
        {"Everything",
         {"选择框_百度移动", "选择框_360", "选择框_搜狗", "选择框_神马", "选择框_必应"},
         true,
         {EngineId::So360, EngineId::Sogou, EngineId::Shenma, EngineId::Bing},
         {U("百度排名"), U("移动排名"), U("360排名"), U("搜狗排名"), U("神马排名"), U("必应排名")}},
    };
    MainWindow& w = Start();
    auto* view = Find<QTableView>(&w, "超级列表框_关键词排名");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trigger("搜索引擎");
        EnginesDialog* dialog = w.enginesDialog();
        ASSERT_NE(dialog, nullptr);
        for (QCheckBox* box : dialog->findChildren<QCheckBox*>())
            box->setChecked(false);
        for (const char* name : c.ticked)
            Find<QCheckBox>(dialog, name)->setChecked(true);
        QTest::mouseClick(Find<QPushButton>(dialog, "按钮_确定"), Qt::LeftButton);

        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(w.settings().mobileRanks, c.mobile);
        EXPECT_EQ(w.settings().otherEngines, c.others);
        const Settings saved = LoadSettings();
        EXPECT_EQ(saved.mobileRanks, c.mobile);
        EXPECT_EQ(saved.otherEngines, c.others);
        EXPECT_EQ(w.mobileRanksAction()->isChecked(), c.mobile);
        EXPECT_EQ(RankColumns(view), c.columns);
    }
}

TEST_F(DialogsTest, TheMobileMenuEntryAndTheDialogStayInStep) {
    MainWindow& w = Start();
    w.mobileRanksAction()->trigger();
    Trigger("搜索引擎");
    auto* mobile = Find<QCheckBox>(w.enginesDialog(), "选择框_百度移动");
    EXPECT_TRUE(mobile->isChecked());
    QTest::mouseClick(Find<QPushButton>(w.enginesDialog(), "按钮_取消"), Qt::LeftButton);

    // While the dialog is open the menu entry moves its box, and only that box.
    Trigger("搜索引擎");
    auto* sogou = Find<QCheckBox>(w.enginesDialog(), "选择框_搜狗");
    sogou->setChecked(true);
    w.mobileRanksAction()->trigger();
    EXPECT_FALSE(mobile->isChecked());
    EXPECT_TRUE(sogou->isChecked());
    // 取消 leaves the settings as they were.
    mobile->setChecked(true);
    QTest::mouseClick(Find<QPushButton>(w.enginesDialog(), "按钮_取消"), Qt::LeftButton);
    EXPECT_FALSE(w.settings().mobileRanks);
    EXPECT_TRUE(w.settings().otherEngines.empty());
    EXPECT_FALSE(w.mobileRanksAction()->isChecked());
}

// ---- the digest of a run ------------------------------------------------------

// A window whose Baidu is a loopback server serving one result page, over the
// site www.python.org with the keyword "python", run once to its end.
class DigestTest : public DialogsTest {
protected:
    MainWindow& RunOnce() {
        m_search.Start();
        WriteSiteFile("www.python.org", "python##");
        WindowOptions options;
        options.searchHosts[EngineId::Baidu] = Text(m_search.host());
        options.tuneJob = [](JobSettings& job) {
            job.pauseMinMs = 0;
            job.pauseMaxMs = 0;
        };
        MainWindow& w = Start(std::move(options));
        QTest::keyClick(Find(&w, "组合框_网站列表"), Qt::Key_Down);
        QTest::mouseClick(Find<QPushButton>(&w, "按钮_查询排名"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.runner().IsRunning(); }, kWaitMs));
        return w;
    }
    void TearDown() override {
        // The window's kept-alive connections close before the servers stop.
        m_window.reset();
    }

    const std::string m_page = ReadTestFile(TestDataPath("pages/modern-2020-python.html"));
    SearchServer m_search{[this](const httplib::Request&) { return PageReply(m_page); }};
};

TEST_F(DigestTest, ARunTellsItsDigestInTheStatusPaneTheViewAndTheWebhook) {
    WebhookStandIn hook;
    WriteDataFile("通知.txt", "webhook " + hook.Url() + "\n");
    MainWindow& w = RunOnce();

    ASSERT_TRUE(w.digest().Last().has_value());
    // The runner's own message first, then the counts: a first run enters.
    EXPECT_TRUE(Status().startsWith(U("搜索完毕....  上升 0，下降 0，新进入 1，")))
        << Status().toStdString();
    EXPECT_EQ(w.digest().Last()->counts.entered, 1);

    Trigger("本次变化");
    DigestView* view = w.digestView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->objectName(), U("窗口_本次变化"));
    const QString whole = ToQString(notify::DigestText(*w.digest().Last()));
    EXPECT_EQ(view->Text(), whole);
    EXPECT_TRUE(whole.contains(U("python"))) << whole.toStdString();
    QTest::mouseClick(Find<QPushButton>(view, "按钮_复制"), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), whole);

    ASSERT_TRUE(QTest::qWaitFor([&] { return !hook.Posts().empty(); }, kWaitMs));
    const std::string body = hook.Posts().front().body;
    EXPECT_NE(body.find("\"site\":\"www.python.org\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"entered\":1"), std::string::npos) << body;
    // Once: nothing more arrives while the window goes on.
    QTest::qWait(200);
    EXPECT_EQ(hook.Posts().size(), 1u);
    // A target that worked says nothing in the status pane.
    EXPECT_FALSE(Status().contains(U("通知：")));
}

TEST_F(DigestTest, ABadLineOfTheNotifyFileIsSaidAfterTheDigest) {
    WebhookStandIn hook;
    WriteDataFile("通知.txt", "pigeon http://127.0.0.1:1/\nwebhook " + hook.Url() + "\n");
    RunOnce();

    ASSERT_TRUE(QTest::qWaitFor([&] { return Status().contains(U("通知：")); }, kWaitMs))
        << Status().toStdString();
    EXPECT_TRUE(Status().startsWith(U("搜索完毕....  上升 0，下降 0，新进入 1，")))
        << Status().toStdString();
    EXPECT_TRUE(Status().contains(U("通知：通知.txt 第 1 行"))) << Status().toStdString();
    // The good line still got its message.
    EXPECT_EQ(hook.Posts().size(), 1u);
}

TEST_F(DialogsTest, ClosingTheWindowWhileATestMessageIsOnItsWayLosesNothing) {
    // The target answers only once the window is gone; the answer then finds
    // no dialog to show it in.
    std::atomic<bool> windowGone{false};
    std::atomic<bool> answered{false};
    RawServer slow([&](RawServer::Connection& c) {
        while (!windowGone && !c.WaitForStop(std::chrono::milliseconds(10))) {
        }
        c.Send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        answered = true;
    });
    WriteDataFile("通知.txt", "webhook " + slow.Url("/hook") + "\n");
    Start();
    Trigger("通知设置");
    QTest::mouseClick(Find<QPushButton>(m_window->notifyDialog(), "按钮_发送测试消息"),
                      Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slow.Requests().empty(); }, kWaitMs));

    m_window.reset();
    windowGone = true;

    ASSERT_TRUE(QTest::qWaitFor([&] { return answered.load(); }, kWaitMs));
    // Lets the sending thread's queued answer arrive and find nothing.
    QTest::qWait(200);
}

TEST_F(DialogsTest, TheDigestViewBeforeAnyRunSaysSo) {
    MainWindow& w = Start();
    Trigger("本次变化");
    EXPECT_EQ(w.digestView()->Text(), U("还没有完成的查询"));
    EXPECT_FALSE(Find<QPushButton>(w.digestView(), "按钮_复制")->isEnabled());
}

// ---- 通知设置… ------------------------------------------------------------------

TEST_F(DialogsTest, ANewNotifyFileStartsWithTheFormatAndSavesWithoutSecrets) {
    MainWindow& w = Start();
    Trigger("通知设置");
    NotifyDialog* dialog = w.notifyDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->objectName(), U("窗口_通知设置"));
    auto* box = Find<QPlainTextEdit>(dialog, "编辑框_通知目标");
    const QStringList lines = box->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const char* kind : {"dingtalk", "wecom", "feishu", "webhook", "email"}) {
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& line) {
            return line.startsWith(U("# ") + U(kind));
        })) << kind;
    }
    // The template alone is all comments: no target, no error.
    EXPECT_TRUE(notify::ParseTargets(Bytes(box->toPlainText().toStdString())).targets.empty());

    const std::string text = box->toPlainText().toStdString() +
                             "dingtalk https://oapi.dingtalk.com/robot/send?access_token=T0KEN "
                             "SEC-very-secret\n"
                             "pigeon http://127.0.0.1:1/\n";
    box->setPlainText(QString::fromStdString(text));
    EXPECT_TRUE(dialog->Save());

    EXPECT_EQ(ReadTestFile(DataFile("通知.txt")), text);
    const QString note = dialog->Note();
    EXPECT_TRUE(note.startsWith(U("已保存，共 1 个通知目标"))) << note.toStdString();
    EXPECT_TRUE(note.contains(U("第 %1 行").arg(lines.size() + 2))) << note.toStdString();
    EXPECT_FALSE(note.contains(U("SEC-very-secret")));
    EXPECT_FALSE(note.contains(U("T0KEN")));
}

TEST_F(DialogsTest, TheTestMessageReachesEachTargetAndSaysHowItWent) {
    WebhookStandIn hook;
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/hook";
    WriteDataFile("通知.txt", "webhook " + hook.Url() + "\nwebhook " + refused + "\n");
    MainWindow& w = Start();
    Trigger("通知设置");
    NotifyDialog* dialog = w.notifyDialog();
    QSignalSpy sent(dialog, &NotifyDialog::testSent);

    QTest::mouseClick(Find<QPushButton>(dialog, "按钮_发送测试消息"), Qt::LeftButton);

    ASSERT_TRUE(sent.count() == 1 || sent.wait(kWaitMs));
    auto* table = Find<QTableWidget>(dialog, "表格_发送结果");
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(Row(table, 0)[1], U("成功"));
    EXPECT_EQ(Row(table, 1)[1], U("失败（无法连接服务器）"));
    ASSERT_EQ(hook.Posts().size(), 1u);
    const std::string body = hook.Posts().front().body;
    EXPECT_NE(body.find("青禾关键词排名查询工具测试消息"), std::string::npos) << body;
    EXPECT_FALSE(dialog->IsSending());
    // A test is not a save.
    EXPECT_EQ(ReadTestFile(DataFile("通知.txt")),
              "webhook " + hook.Url() + "\nwebhook " + refused + "\n");
}

}  // namespace
}  // namespace qinghe::testing

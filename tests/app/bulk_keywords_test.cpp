// Many keywords at once in the real window on the offscreen platform: the bulk
// dialog from the menu, the shortcut and a paste into the keyword box; import
// into it; copy all and export byte for byte; and text that code page 936
// cannot hold refused where it is typed.
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <cstdlib>
#include <ctime>

#include "app/bulk_keywords_dialog.h"
#include "app/controls.h"
#include "app/keyword_list_actions.h"
#include "app/keyword_table.h"
#include "app/result_export.h"
#include "fake_transport.h"
#include "support/search_server.h"
#include "tracking/rank_runner.h"
#include "window_fixture.h"

// Failures show QStrings as text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace qinghe::testing {
namespace {

class BulkWindowTest : public WindowTest {
protected:
    QString Status() { return Find<StatusBar>("状态条1")->Pane(1)->text(); }
    QLineEdit* AddressBox() { return Find<QLineEdit>("编辑框_网站地址"); }
    QLineEdit* KeywordBox() { return Find<QLineEdit>("编辑框_关键词"); }
    KeywordTableView* List() { return Find<KeywordTableView>("超级列表框_关键词排名"); }
    KeywordListActions& Actions() { return window().keywordListActions(); }
    BulkKeywordsDialog* Dialog() {
        BulkKeywordsDialog* dialog = Actions().bulkDialog();
        return dialog != nullptr && dialog->isVisible() ? dialog : nullptr;
    }
    QPlainTextEdit* DialogBox() {
        return Dialog()->findChild<QPlainTextEdit*>(U("编辑框_批量关键词"));
    }
    void Click(const char* button) { QTest::mouseClick(Find<QPushButton>(button), Qt::LeftButton); }
    // Starts with the site picked from the list, as a user picks it.
    void StartWithSite(const std::string& address, const std::string& gbkContent) {
        WriteSiteFile(address, gbkContent);
        Start();
        auto* sites = Find<QComboBox>("组合框_网站列表");
        sites->setCurrentIndex(0);
        emit sites->activated(0);
        QCoreApplication::processEvents();
    }
    void SubmitWithCtrlEnter() {
        QTest::keyClick(DialogBox(), Qt::Key_Return, Qt::ControlModifier);
        QCoreApplication::processEvents();
    }
    QStringList KeywordColumn() {
        QStringList column;
        for (int r = 0; r < List()->model()->rowCount(); ++r)
            column << List()->model()->index(r, 1).data().toString();
        return column;
    }
    // Types as an input method commits: any Unicode text at once.
    static void Type(QWidget* box, const QString& text) {
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QCoreApplication::sendEvent(box, &commit);
    }
    static std::string Utf8Of(const QString& text) { return text.toUtf8().toStdString(); }
};

// ---- the bulk dialog ------------------------------------------------------------------

TEST_F(BulkWindowTest, TheListMenuHoldsEveryEntryWithItsShortcutAfterCopy) {
    Start();
    QStringList entries;
    for (const QAction* action : List()->actions()) {
        if (!action->isSeparator())
            entries << action->text() + QLatin1Char('|') + action->shortcut().toString();
    }
    EXPECT_EQ(entries,
              QStringList({U("复制|Ctrl+C"), U("复制全部|Ctrl+Shift+C"), U("导出结果…|"),
                           U("批量添加关键词…|Ctrl+Shift+V"), U("导入关键词…|"), U("继续查询|"),
                           U("停止查询|Esc"), U("同时查询移动排名|Ctrl+Shift+M"), U("找到即停|"),
                           U("排名历史…|Ctrl+H"), U("竞争对手…|"), U("搜索引擎…|"),
                           U("代理设置…|"), U("通知设置…|"), U("本次变化…|")}));
}

TEST_F(BulkWindowTest, TheMenuEntryAddsTheClipboardsLinesInOneGo) {
    StartWithSite("a.com", "a##");
    QGuiApplication::clipboard()->setText(U("b\r\nc\n\na\n"));
    Actions().bulkAddAction()->trigger();
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->Lines(), U("b\nc\n\na\n"));
    // All selected: typing replaces it.
    EXPECT_EQ(DialogBox()->textCursor().selectionStart(), 0);
    EXPECT_EQ(DialogBox()->textCursor().selectionEnd(), Dialog()->Lines().size());

    SubmitWithCtrlEnter();

    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(SiteFileBytes("a.com"), "a##b##c##");
    EXPECT_EQ(Status(), U("添加关键词成功！（新增 2 个，跳过重复 1 个）"));
    EXPECT_EQ(KeywordColumn(), QStringList({U("a"), U("b"), U("c")}));
}

TEST_F(BulkWindowTest, CtrlShiftVAnywhereInTheWindowOpensTheDialogAndOkAdds) {
    StartWithSite("a.com", "");
    QGuiApplication::clipboard()->setText(U("甲\n乙"));
    AddressBox()->setFocus();
    QTest::keyClick(AddressBox(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(AddressBox()->text(), U("a.com"));  // nothing pasted into the box

    auto* buttons = Dialog()->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(SiteFileBytes("a.com"), Gbk(u8"甲##乙##").str());

    // In the keyword box too, which takes Ctrl+V itself.
    window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    KeywordBox()->setFocus();
    QTest::keyClick(KeywordBox(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->Lines(), U("甲\n乙"));
    EXPECT_EQ(KeywordBox()->text(), QString());
}

TEST_F(BulkWindowTest, LinesTypedIntoTheDialogKeepTheirSpaces) {
    StartWithSite("a.com", "");
    Actions().OpenBulkDialog(QString());
    QTest::keyClicks(DialogBox(), U(" a\u00A0b "));
    QTest::keyClick(DialogBox(), Qt::Key_Return);
    QTest::keyClicks(DialogBox(), U("c"));
    QTest::keyClick(DialogBox(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(DialogBox(), U("d"));
    EXPECT_EQ(Dialog()->Lines(), U(" a\u00A0b \nc\nd"));
}

TEST_F(BulkWindowTest, CancelAddsNothing) {
    StartWithSite("a.com", "a##");
    Actions().OpenBulkDialog(U("b\nc"));
    ASSERT_NE(Dialog(), nullptr);
    QTest::keyClick(DialogBox(), Qt::Key_Escape);
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(SiteFileBytes("a.com"), "a##");
    EXPECT_EQ(Status(), U("等待"));
}

TEST_F(BulkWindowTest, PastingSeveralLinesIntoTheKeywordBoxOpensTheDialogInstead) {
    StartWithSite("a.com", "");
    KeywordBox()->setFocus();
    QTest::keyClicks(KeywordBox(), QStringLiteral("typed"));
    QGuiApplication::clipboard()->setText(U("k1\r\nk2\r\n"));
    QTest::keyClick(KeywordBox(), Qt::Key_V, Qt::ControlModifier);

    EXPECT_EQ(KeywordBox()->text(), U("typed"));
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->Lines(), U("k1\nk2\n"));
    SubmitWithCtrlEnter();
    EXPECT_EQ(SiteFileBytes("a.com"), "k1##k2##");

    // The context menu's paste takes the same way.
    QGuiApplication::clipboard()->setText(U("k3\nk4"));
    KeywordBox()->paste();
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->Lines(), U("k3\nk4"));
}

TEST_F(BulkWindowTest, ThePastedLinesAreFoundWhateverTheTextAroundThem) {
    StartWithSite("a.com", "");
    KeywordBox()->setFocus();
    // Pasted over a selection, and beside text they begin or end like.
    struct Case {
        const char* typed;
        int selectionStart;
        int selectionLength;  // 0: the cursor at selectionStart
        const char* pasted;
    };
    const Case cases[] = {
        {"abc", 1, 1, "b\nz"}, {"ab", 1, 0, "b\nz"}, {"ab", 1, 0, "z\na"}, {"", 0, 0, "x\ny"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pasted);
        KeywordBox()->setText(U(c.typed));
        KeywordBox()->setSelection(c.selectionStart, c.selectionLength);
        if (c.selectionLength == 0)
            KeywordBox()->setCursorPosition(c.selectionStart);
        QGuiApplication::clipboard()->setText(U(c.pasted));
        QTest::keyClick(KeywordBox(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(KeywordBox()->text(), U(c.typed));
        ASSERT_NE(Dialog(), nullptr);
        EXPECT_EQ(Dialog()->Lines(), U(c.pasted));
        QTest::keyClick(DialogBox(), Qt::Key_Escape);
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        KeywordBox()->setFocus();
    }
}

TEST_F(BulkWindowTest, PastingOneLineWithItsLineEndPastesTheLine) {
    StartWithSite("a.com", "");
    KeywordBox()->setFocus();
    QTest::keyClicks(KeywordBox(), QStringLiteral("ab"));
    QTest::keyClick(KeywordBox(), Qt::Key_Left);
    QGuiApplication::clipboard()->setText(U("单元格\r\n"));  // a spreadsheet's single cell
    QTest::keyClick(KeywordBox(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(KeywordBox()->text(), U("a单元格b"));
    EXPECT_EQ(KeywordBox()->cursorPosition(), 4);
}

TEST_F(BulkWindowTest, LinesThatCannotBeStoredStayInTheDialogWithTheReason) {
    StartWithSite("a.com", "");
    Actions().OpenBulkDialog(U("ok\n好😀\n\u0E01x\nok"));
    SubmitWithCtrlEnter();

    EXPECT_EQ(SiteFileBytes("a.com"), "ok##");
    EXPECT_EQ(Status(), U("添加关键词成功！（新增 1 个，跳过重复 1 个）"));
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->Lines(), U("好😀\n\u0E01x"));
    EXPECT_EQ(Dialog()->Note(), Status() + U("\n以下关键词含有无法保存的字符，未添加："));
    EXPECT_TRUE(Dialog()->findChild<QLabel*>(U("标签_提示"))->isVisible());
}

TEST_F(BulkWindowTest, WithoutASiteTheDialogKeepsItsLines) {
    Start();
    Actions().OpenBulkDialog(U("a\nb"));
    SubmitWithCtrlEnter();
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Status(), U("请选择要查询的网站！"));
    EXPECT_EQ(Dialog()->Note(), U("请选择要查询的网站！"));
    EXPECT_EQ(Dialog()->Lines(), U("a\nb"));
}

// ---- import ---------------------------------------------------------------------------

TEST_F(BulkWindowTest, ImportFillsTheDialogFromTheChosenFile) {
    StartWithSite("a.com", "");
    const auto fixture = [](const char* name) {
        return QString::fromStdString(TestDataPath(std::string("keywords/") + name).string());
    };
    Actions().QueueFileName(fixture("quoted-fields.csv"));
    Actions().importAction()->trigger();
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->Lines(),
              U("关键词, 带逗号\n他说\"好\"\n两行\n关键词\n普通\n\n末尾\"引号\n"));
    QTest::keyClick(DialogBox(), Qt::Key_Escape);

    Actions().QueueFileName(fixture("gbk.txt"));
    Actions().importAction()->trigger();
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->Lines(), U("关键词一\n网站排名\u3000查询\n"));
    SubmitWithCtrlEnter();
    EXPECT_EQ(SiteFileBytes("a.com"), Gbk(u8"关键词一##网站排名　查询##").str());
}

TEST_F(BulkWindowTest, AFileThatCannotBeReadIsReportedAndCancelDoesNothing) {
    Start();
    Actions().QueueFileName(QString());  // the file dialog cancelled
    Actions().importAction()->trigger();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(Status(), U("等待"));

    Actions().QueueFileName(QString::fromStdString((m_program.path() / "missing.txt").string()));
    Actions().importAction()->trigger();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(Status(), U("导入关键词失败！"));
}

// ---- copy all and export ----------------------------------------------------------------

// Result pages for the keywords of ResultsOutTest: k1 at 12 on the first day
// and 3 on the second, "a,b" at 1 and 7, the others nowhere.
std::string ResultsPage(const std::string& url, bool secondDay) {
    if (url.find("&pn=0") == std::string::npos && url.find("?pn=0") == std::string::npos) {
        static const std::string none =
            ReadTestFile(TestDataPath("pages/no-results-2026-dom.html"));
        return none;  // past the last result
    }
    if (url.find("wd=k1&") != std::string::npos)
        return ClassicResultPage(
            {{"1", "other.example.org/"}, {secondDay ? "3" : "12", "a.com/x"}});
    if (url.find("wd=a%2Cb&") != std::string::npos || url.find("wd=a,b&") != std::string::npos)
        return ClassicResultPage({{"1", "a.com/"}, {"7", "a.com/b"}});
    return ClassicResultPage({{"1", "other.example.org/"}});
}

constexpr std::int64_t kDay1 = 1'796'875'200;  // 2026-12-10 12:00 in Beijing
constexpr std::int64_t kDay = 24 * 60 * 60;

class ResultsOutTest : public BulkWindowTest {
protected:
    // Five keywords, two of them ranked, queried on two days so that k1 has a
    // change since the last check, and keywords that need quoting.
    void StartWithResults() {
        WriteSiteFile("a.com", Gbk(u8"k1##关键词##say \"hi\"##a,b##tab\there##").str());
        WindowOptions options;
        options.transport = &m_transport;
        options.tuneJob = QuickPauses;
        Start(std::move(options));
        window().SetWallClockForTesting([this] { return m_now; });
        auto* sites = Find<QComboBox>("组合框_网站列表");
        sites->setCurrentIndex(sites->findText(U("a.com")));
        emit sites->activated(sites->currentIndex());
        for (bool secondDay : {false, true}) {
            m_secondDay = secondDay;
            m_now = secondDay ? kDay1 + kDay : kDay1;
            Click("按钮_查询排名");
            ASSERT_TRUE(WaitForRunEnd());
        }
        QCoreApplication::processEvents();
    }

    std::int64_t m_now = kDay1;
    bool m_secondDay = false;
    FakeTransport m_transport{
        [this](const std::string& url) { return ResultsPage(url, m_secondDay); }};
};

// The TZ of the change notes' dates, set before Qt first looks at the zone.
const bool kBeijingTime = [] {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
    return true;
}();

TEST_F(ResultsOutTest, CopyAllPutsEveryRowOnTheClipboardAsTabSeparatedText) {
    ASSERT_NO_FATAL_FAILURE(StartWithResults());
    QGuiApplication::clipboard()->clear();
    List()->setFocus();
    QTest::keyClick(List(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Utf8Of(QGuiApplication::clipboard()->text()),
              "编号\t关键词\t百度排名\t落地页\t变化\n"
              "1\tk1\t3 \t3  a.com/x\t上次 2026-12-10 12 → 3，上升 9\n"
              "2\t关键词\t100名以后 :(\t\t上次 2026-12-10 100名以后 → 100名以后，不变\n"
              "3\t\"say \"\"hi\"\"\"\t100名以后 :(\t\t上次 2026-12-10 100名以后 → 100名以后，不变\n"
              "4\ta,b\t1 7 \t1  a.com/; 7  a.com/b\t上次 2026-12-10 1 → 1，不变\n"
              "5\t\"tab\there\"\t100名以后 :(\t\t上次 2026-12-10 100名以后 → 100名以后，不变\n");
}

TEST_F(ResultsOutTest, WithoutARunOnlyTheShownColumnsAreCopied) {
    StartWithSite("a.com", "k1##k2##");
    // A cell written by hand has no run behind it: no notes.
    window().WriteCell(1, kColumnRank, "5 ");
    window().WriteCellToolTip(1, kColumnRank, "5  https://a.com/");
    Actions().copyAllAction()->trigger();
    EXPECT_EQ(Utf8Of(QGuiApplication::clipboard()->text()),
              "编号\t关键词\t百度排名\n1\tk1\t\n2\tk2\t5 \n");

    // An empty list still gives the titles.
    List()->keywordModel()->RemoveAllRows();
    Actions().copyAllAction()->trigger();
    EXPECT_EQ(Utf8Of(QGuiApplication::clipboard()->text()), "编号\t关键词\t百度排名\n");
}

// Another site picked after the run: its rows are not the run's, so they get
// no notes even where the keywords are the same.
TEST_F(ResultsOutTest, AnotherSitesRowsTakeNoNotesFromTheRun) {
    WriteSiteFile("b.com", "k1##");
    ASSERT_NO_FATAL_FAILURE(StartWithResults());
    auto* sites = Find<QComboBox>("组合框_网站列表");
    sites->setCurrentIndex(sites->findText(U("b.com")));
    emit sites->activated(sites->currentIndex());
    QCoreApplication::processEvents();
    Actions().copyAllAction()->trigger();
    EXPECT_EQ(Utf8Of(QGuiApplication::clipboard()->text()), "编号\t关键词\t百度排名\n1\tk1\t\n");
}

TEST_F(ResultsOutTest, ExportWritesACsvFileInUtf8WithAByteOrderMark) {
    ASSERT_NO_FATAL_FAILURE(StartWithResults());
    const auto file = m_program.path() / "结果.csv";
    Actions().QueueFileName(QString::fromStdString(file.string()));
    Actions().exportAction()->trigger();
    EXPECT_EQ(Status(), U("导出结果成功！"));
    EXPECT_EQ(ReadTestFile(file),
              "\xEF\xBB\xBF"
              "编号,关键词,百度排名,落地页,变化\r\n"
              // A cell ending in a space is quoted, as the history's CSV does.
              "1,k1,\"3 \",3  a.com/x,上次 2026-12-10 12 → 3，上升 9\r\n"
              "2,关键词,100名以后 :(,,上次 2026-12-10 100名以后 → 100名以后，不变\r\n"
              "3,\"say \"\"hi\"\"\",100名以后 :(,,上次 2026-12-10 100名以后 → 100名以后，不变\r\n"
              "4,\"a,b\",\"1 7 \",1  a.com/; 7  a.com/b,上次 2026-12-10 1 → 1，不变\r\n"
              "5,tab\there,100名以后 :(,,上次 2026-12-10 100名以后 → 100名以后，不变\r\n");
}

TEST_F(ResultsOutTest, AnExportThatCannotBeWrittenIsReported) {
    StartWithSite("a.com", "k1##");
    Actions().QueueFileName(
        QString::fromStdString((m_program.path() / "no-dir" / "x.csv").string()));
    Actions().exportAction()->trigger();
    EXPECT_EQ(Status(), U("导出结果失败！"));

    Actions().QueueFileName(QString());  // cancelled
    Actions().exportAction()->trigger();
    EXPECT_EQ(Status(), U("导出结果失败！"));  // unchanged
}

// The table itself over a model with hidden and shown result columns: each
// shown column's notes follow the result columns in view order, named after
// the engine, and a note column no row has text for is left out.
TEST(ResultTable, NoteColumnsFollowTheShownResultColumns) {
    TestApp();
    const Text change = Gbk(u8"上次 2026-12-10 8 → 未收录");
    const ResultNotes notes[][kColumnCount] = {
        // row 0: 移动 has a landing page
        {{}, {}, {}, {"4  https://m.a.com/", ""}, {"2  https://a.com/", ""}},
        // row 1: 百度 has a change only
        {{}, {}, {"", change}, {}, {}},
    };
    const struct Case {
        const char* name;
        bool mobile;
        bool so360;
        const char* table;
    } cases[] = {
        {"BaiduOnly", false, false,
         "编号\t关键词\t百度排名\t变化\n1\tk1\t2 \t\n2\tk2\t\t上次 2026-12-10 8 → 未收录\n"},
        {"MobileFourth", true, false,
         "编号\t关键词\t百度排名\t移动排名\t变化\t移动落地页\n"
         "1\tk1\t2 \t4 \t\t4  https://m.a.com/\n"
         "2\tk2\t\t\t上次 2026-12-10 8 → 未收录\t\n"},
        {"MobileAnd360", true, true,
         "编号\t关键词\t百度排名\t移动排名\t360排名\t变化\t移动落地页\t360落地页\n"
         "1\tk1\t2 \t4 \t2 \t\t4  https://m.a.com/\t2  https://a.com/\n"
         "2\tk2\t\t\t\t上次 2026-12-10 8 → 未收录\t\t\n"},
        {"Only360", false, true,
         "编号\t关键词\t百度排名\t360排名\t变化\t360落地页\n"
         "1\tk1\t2 \t2 \t\t2  https://a.com/\n"
         "2\tk2\t\t\t上次 2026-12-10 8 → 未收录\t\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeywordModel model;
        for (const char* keyword : {"k1", "k2"}) {
            const int row = model.AppendRow();
            model.WriteCell(row, kColumnNumber, NumberToText(row + 1));
            model.WriteCell(row, kColumnKeyword, keyword);
        }
        model.WriteCell(0, kColumnRank, "2 ");
        model.WriteCell(0, kColumnMobileRank, "4 ");
        model.WriteCell(0, ResultColumnOf(EngineId::So360), "2 ");
        model.SetColumnShown(kColumnMobileRank, c.mobile);
        model.SetColumnShown(ResultColumnOf(EngineId::So360), c.so360);
        const Bytes table = ResultTable(
            model, [&](int row, int column) { return notes[row][column]; },
            TableFormat::TabSeparated);
        EXPECT_EQ(std::string(table.view()), c.table);
    }
}

TEST(ResultNotes, LandingPagesAreJoinedAndPositionsWithoutAnAddressLeftOut) {
    const struct Case {
        const char* name;
        std::vector<RankedPosition> positions;
        const char* landing;
    } cases[] = {
        {"None", {}, ""},
        {"One", {{"4", "https://a.com/", ""}}, "4  https://a.com/"},
        {"Two",
         {{"4", "https://a.com/", ""}, {"11", "b.com/x", ""}},
         "4  https://a.com/; 11  b.com/x"},
        {"WithoutAnAddress",
         {{"3", "", "a.com"}, {"9", "https://a.com/", ""}},
         "9  https://a.com/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeywordResult result;
        result.outcome = c.positions.empty() ? Outcome::NotRanked : Outcome::Ranked;
        result.positions = c.positions;
        const ResultNotes notes = NotesOf(result, Gbk(u8"上次 2026-12-10 12 → 7，上升 5"));
        EXPECT_EQ(notes.landing, Text(c.landing));
        EXPECT_EQ(notes.change, Gbk(u8"上次 2026-12-10 12 → 7，上升 5"));
    }
}

// ---- text that cannot be stored, typed into the boxes ----------------------------------

TEST_F(BulkWindowTest, AKeywordWithACharacterOutsideGbkIsRefusedAndATypedQuestionMarkAdded) {
    StartWithSite("a.com", "a?b##");
    Type(KeywordBox(), U("a\u0E01b"));  // a Thai letter: read back it would be "a?b"
    Click("按钮_添加关键词");
    EXPECT_EQ(Status(), U("关键词含有无法保存的字符！"));
    EXPECT_EQ(SiteFileBytes("a.com"), "a?b##");
    EXPECT_EQ(KeywordBox()->text(), U("a\u0E01b"));

    KeywordBox()->setText(U("好😀"));
    Click("按钮_添加关键词");
    EXPECT_EQ(Status(), U("关键词含有无法保存的字符！"));
    EXPECT_EQ(SiteFileBytes("a.com"), "a?b##");

    KeywordBox()->setText(U("c?"));
    Click("按钮_添加关键词");
    EXPECT_EQ(Status(), U("添加关键词成功！"));
    EXPECT_EQ(SiteFileBytes("a.com"), "a?b##c?##");
}

TEST_F(BulkWindowTest, ASiteAddressWithACharacterOutsideGbkIsRefusedAndKeptInTheBox) {
    Start();
    Type(AddressBox(), U("http://例子😀.cn/"));
    Click("按钮_添加网站");
    EXPECT_EQ(Status(), U("网站地址含有无法保存的字符！"));
    EXPECT_EQ(AddressBox()->text(), U("http://例子😀.cn/"));
    EXPECT_TRUE(std::filesystem::is_empty(SiteDir()));

    AddressBox()->setText(U("http://例子\u3000.cn/"));  // the double-byte space is stored
    Click("按钮_添加网站");
    EXPECT_EQ(Status(), U("添加网站成功！"));
    EXPECT_TRUE(SiteFileExists("例子\u3000.cn"));
}

}  // namespace
}  // namespace qinghe::testing

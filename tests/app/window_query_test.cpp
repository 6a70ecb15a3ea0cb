// The query button on the real window with a substituted transport: the run
// goes on from the event loop, the progress image plays only while it does,
// the status counts what is done, and 停止查询 (Esc in the list) and closing
// the window end it at once, leaving what was not asked "未查询".
#include <QAction>
#include <QPushButton>

#include "app/controls.h"
#include "app/keyword_table.h"
#include "fake_transport.h"
#include "window_fixture.h"

namespace qinghe::testing {
namespace {

// A real page that says it found nothing.
std::string NoResultsPage() {
    static const std::string page = ReadTestFile(TestDataPath("pages/no-results-2026-dom.html"));
    return page;
}

class QueryTest : public WindowTest {
protected:
    // The window over the fake transport with quick pauses, the first site picked.
    MainWindow& StartWithSite(const std::string& site, const std::string& keywords) {
        WriteSiteFile(site, keywords);
        WindowOptions options;
        options.transport = &m_transport;
        options.tuneJob = QuickPauses;
        MainWindow& w = Start(std::move(options));
        QTest::keyClick(Find("组合框_网站列表"), Qt::Key_Down);
        return w;
    }
    void PressQuery() { QTest::mouseClick(Find<QPushButton>("按钮_查询排名"), Qt::LeftButton); }
    QString Status() { return Find<StatusBar>("状态条1")->Pane(1)->text(); }
    // The status a run ended with, without the digest the window adds after it
    // ("搜索完毕....  上升 0，…").
    QString RunStatus() { return Status().section(QStringLiteral("  上升 "), 0, 0); }
    std::vector<Text> RankColumn() {
        std::vector<Text> cells;
        for (int row = 0; row < m_keywords.Count(); ++row)
            cells.push_back(window().ReadCell(row, kColumnRank));
        return cells;
    }

    FakeTransport m_transport{[](const std::string&) { return NoResultsPage(); }};
};

const Text kNotChecked = Gbk(u8"未查询");

TEST_F(QueryTest, ProgressImagePlaysOnlyWhileAQueryRuns) {
    bool shownDuringFetch = false;
    bool animatingDuringFetch = false;
    m_transport.onStart = [&](const std::string&) {
        auto* progress = Find<PictureBox>("图片框_进度条");
        shownDuringFetch = progress->isVisible();
        animatingDuringFetch = progress->IsAnimating();
    };
    StartWithSite("a.com", "k##");
    auto* progress = Find<PictureBox>("图片框_进度条");
    EXPECT_FALSE(progress->isVisible());

    PressQuery();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(m_transport.urls.size(), 1u);
    EXPECT_TRUE(shownDuringFetch);
    EXPECT_TRUE(animatingDuringFetch);
    EXPECT_FALSE(progress->isVisible());
    EXPECT_FALSE(progress->IsAnimating());
    EXPECT_EQ(window().ReadCell(0, kColumnRank), Gbk(u8"100名以后 :("));
    EXPECT_EQ(RunStatus(), U("搜索完毕...."));
}

// A page that is no result page at all is a failure with its reason in the
// tooltip, never "not ranked".
TEST_F(QueryTest, AnUnrecognisedPageFailsWithItsReason) {
    FakeTransport garbage(
        [](const std::string&) { return std::string("<html><body>nothing here</body></html>"); });
    WriteSiteFile("a.com", "k##");
    WindowOptions options;
    options.transport = &garbage;
    options.tuneJob = QuickPauses;
    Start(std::move(options));
    QTest::keyClick(Find("组合框_网站列表"), Qt::Key_Down);
    PressQuery();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(window().ReadCell(0, kColumnRank), Gbk(u8"查询失败"));
    auto* list = Find<KeywordTableView>("超级列表框_关键词排名");
    EXPECT_EQ(list->keywordModel()->ReadCellToolTip(0, kColumnRank), Gbk(u8"无法识别的页面"));
    EXPECT_EQ(RunStatus(), U("搜索完毕...."));
}

TEST_F(QueryTest, WithoutASiteTheQueryOnlyAsksForOne) {
    WindowOptions options;
    options.transport = &m_transport;
    Start(std::move(options));
    PressQuery();
    EXPECT_EQ(RunStatus(), U("请选择网站地址!"));
    EXPECT_FALSE(Find("图片框_进度条")->isVisible());
    EXPECT_FALSE(window().runner().IsRunning());
    EXPECT_TRUE(m_transport.urls.empty());
}

// The button returns at once; the status counts the settled keywords while the
// rest wait, and a second press meanwhile starts nothing.
TEST_F(QueryTest, TheRunGoesOnFromTheEventLoopAndTheStatusCountsIt) {
    m_transport.hold = true;
    StartWithSite("a.com", "k1##k2##k3##");
    PressQuery();
    EXPECT_TRUE(window().runner().IsRunning());
    ASSERT_TRUE(ServeEventsUntil([&] { return m_transport.InFlight() == 1; }));
    m_transport.Release();
    ASSERT_TRUE(ServeEventsUntil([&] { return m_transport.InFlight() == 1; }));
    EXPECT_TRUE(Status().startsWith(U("搜索关键词排名中....（已完成 1/3，")))
        << Status().toStdString();
    EXPECT_EQ(RankColumn(), (std::vector<Text>{Gbk(u8"100名以后 :("), Text(), Text()}));

    PressQuery();  // ignored while the run goes on
    EXPECT_EQ(m_transport.urls.size(), 2u);

    m_transport.hold = false;
    m_transport.Release();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(m_transport.urls.size(), 3u);
    EXPECT_EQ(RunStatus(), U("搜索完毕...."));
}

// 停止查询 from the list's menu and Esc in the list both end a run whose page
// has not come: the request is dropped and nothing is shown as a result.
TEST_F(QueryTest, StopQueryEndsARunDuringASlowPage) {
    const struct {
        const char* name;
        bool byKey;
    } cases[] = {{"MenuEntry", false}, {"EscInTheList", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_transport.hold = true;
        MainWindow& w = StartWithSite("a.com", "k1##k2##");
        auto* list = Find<KeywordTableView>("超级列表框_关键词排名");
        ASSERT_TRUE(list->actions().contains(w.stopAction()));
        EXPECT_EQ(w.stopAction()->text(), U("停止查询"));
        PressQuery();
        ASSERT_TRUE(ServeEventsUntil([&] { return m_transport.InFlight() == 1; }));
        const int cancelledBefore = m_transport.cancelled;
        if (c.byKey) {
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Escape);
        } else {
            w.stopAction()->trigger();
        }
        EXPECT_FALSE(w.runner().IsRunning());
        EXPECT_EQ(m_transport.cancelled, cancelledBefore + 1);
        EXPECT_EQ(RankColumn(), (std::vector<Text>{kNotChecked, kNotChecked}));
        EXPECT_EQ(RunStatus(), U("查询已停止"));
        EXPECT_FALSE(Find("图片框_进度条")->isVisible());
        m_transport.Release();  // nothing is waiting for it any more
        QCoreApplication::processEvents();
        EXPECT_EQ(RankColumn(), (std::vector<Text>{kNotChecked, kNotChecked}));
    }
}

TEST_F(QueryTest, ClosingDuringAQueryEndsItAtOnce) {
    m_transport.hold = true;
    MainWindow& w = StartWithSite("a.com", "k1##k2##k3##");
    PressQuery();
    ASSERT_TRUE(ServeEventsUntil([&] { return m_transport.InFlight() == 1; }));
    EXPECT_TRUE(w.close());
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.runner().IsRunning());
    EXPECT_EQ(m_transport.InFlight(), 0);
    EXPECT_EQ(m_transport.urls.size(), 1u);
    EXPECT_EQ(RankColumn(), (std::vector<Text>{kNotChecked, kNotChecked, kNotChecked}));
    QCoreApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(QueryTest, ClosingWhileIdleClosesAtOnce) {
    Start();
    EXPECT_TRUE(window().close());
    EXPECT_FALSE(window().isVisible());
}

}  // namespace
}  // namespace qinghe::testing

// Pressing "查询排名" in the real window with real requests to a loopback search
// server that serves real result pages of each generation; a blocked query that
// waits with its route resting, gives up or goes on with 继续查询; mobile ranks
// beside the desktop ranks; 找到即停; the window while a slow page is on its
// way. Qt's settings go to a temporary directory, never the user's.
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "app/controls.h"
#include "support/search_server.h"
#include "text/charset.h"
#include "window_fixture.h"

namespace qinghe::testing {
namespace {

struct E2eCase {
    const char* name;
    const char* page;  // under tests/data/pages; nullptr: nothing listens
    const char* site;
    const char* cell;    // UTF-8
    const char* status;  // UTF-8
    std::size_t searches;
};

// A page without result blocks costs one request; a page whose results end
// below the slice of 100 is asked once more from its highest position, and the
// same page served again adds nothing. A verification page rests the only
// route; the cases wait no longer than that, so the keyword is left unchecked.
const char kDone[] = "搜索完毕....";
const char kBlocked[] = "搜索中止....（百度要求安全验证，请稍后继续查询）";
const E2eCase kCases[] = {
    {"ClassicMozillaOrg", "classic-2011-mozilla.utf8.html", "www.mozilla.org", "2 6 7 ", kDone, 2},
    {"ClassicMozillaCom", "classic-2011-mozilla.utf8.html", "www.mozilla.com", "4 5 ", kDone, 2},
    {"ClassicAbsentSite", "classic-2011-mozilla.utf8.html", "www.absent.example", "100名以后 :(",
     kDone, 2},
    {"Transitional2015DictCn", "transitional-2015-number.html", "dict.cn", "5 ", kDone, 2},
    {"Modern2020Python", "modern-2020-python.html", "www.python.org", "2 3 ", kDone, 2},
    {"Modern2021Hello", "modern-2021-hello.html", "www.hello.com", "9 ", kDone, 2},
    {"Modern2021DictCn", "modern-2021-hello.html", "dict.cn", "11 ", kDone, 2},
    // Pages of 2019-2026: ids continue across pages, right-column cards, the
    // displayed sources of today's layouts, ads.
    {"Modern2019Page2OwnCard", "modern-2019-sunwukong-pn10.html", "baike.baidu.com", "12 ", kDone,
     2},
    {"Modern2022NewsChina", "modern-2022-chongtu.html", "news.china.com", "4 ", kDone, 2},
    {"Modern2022Sohu", "modern-2022-chongtu.html", "www.sohu.com", "6 ", kDone, 2},
    {"Modern2022Www163", "modern-2022-chongtu.html", "www.163.com", "11 ", kDone, 2},
    {"Modern2025Site", "modern-2025-python-dom.html", "python.p2hp.com", "3 ", kDone, 2},
    {"Modern2025OwnCard", "modern-2025-python-dom.html", "baike.baidu.com", "2 ", kDone, 2},
    {"Modern2025Advertiser", "modern-2025-python-dom.html", "www.itheima.com", "100名以后 :(",
     kDone, 2},
    {"Modern2026ShownSource", "modern-2026-zoo-dom.html", "www.chinatravel.com", "10 ", kDone, 2},
    // A page that says it found nothing was read: no continuation follows it.
    {"NoResults2026", "no-results-2026-dom.html", "www.python.org", "100名以后 :(", kDone, 1},
    {"VerificationPage", "verification-2020.html", "www.python.org", "未查询", kBlocked, 1},
    {"VerificationPage2026", "verification-2026-dom.html", "www.python.org", "未查询", kBlocked, 1},
    {"ServerDown", nullptr, "www.python.org", "查询失败", kDone, 0},
};

// The window with its settings kept in a directory of the test's own.
class QueryWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(m_settings.path().string()));
    }
    // The window's Baidu requests, desktop and mobile, go to host.
    static WindowOptions OptionsFor(const std::string& host,
                                    std::function<void(JobSettings&)> tune = QuickPauses) {
        WindowOptions options;
        options.searchHosts[EngineId::Baidu] = Text(host);
        options.searchHosts[EngineId::BaiduMobile] = Text(host);
        options.tuneJob = std::move(tune);
        return options;
    }
    // A challenged route rests an hour, and the run does not wait for it.
    static void GiveUpWhenBlocked(JobSettings& settings) {
        QuickPauses(settings);
        settings.firstRestSeconds = 60 * 60;
        settings.waitBlockedSeconds = 0;
    }
    // Starts the window against the server with pauses that pass at once, and
    // picks the first site.
    MainWindow& StartAt(const SearchServer& server,
                        std::function<void(JobSettings&)> tune = QuickPauses) {
        MainWindow& w = Start(OptionsFor(server.host(), std::move(tune)));
        QTest::keyClick(Find("组合框_网站列表"), Qt::Key_Down);
        return w;
    }
    void QueryAndWait() {
        PressQuery();
        ASSERT_TRUE(WaitForRunEnd());
    }
    std::vector<Text> Column(int column) {
        std::vector<Text> cells;
        for (int row = 0; row < m_keywords.Count(); ++row)
            cells.push_back(window().ReadCell(row, column));
        return cells;
    }
    QString Status() { return Find<StatusBar>("状态条1")->Pane(1)->text(); }
    // The status a run ended with, without the digest the window adds after it
    // ("搜索完毕....  上升 0，…").
    QString RunStatus() { return Status().section(QStringLiteral("  上升 "), 0, 0); }
    void PressQuery() { QTest::mouseClick(Find<QPushButton>("按钮_查询排名"), Qt::LeftButton); }

    TempDir m_settings;
};

// Each kind's requests in order: "/s?wd=k1 d" for the desktop, " m" for mobile
// (the two kinds go on side by side, so only the order within a kind is fixed).
std::vector<std::string> RequestsOfKind(const std::vector<RecordedRequest>& searches, bool mobile,
                                        const std::function<std::string(const std::string&)>& key) {
    std::vector<std::string> order;
    for (const RecordedRequest& r : searches) {
        if ((r.Header("User-Agent").find("Android") != std::string::npos) == mobile)
            order.push_back(key(r.target));
    }
    return order;
}

class E2eTest : public QueryWindowTest, public ::testing::WithParamInterface<E2eCase> {};

TEST_P(E2eTest, TheButtonFillsTheRankColumn) {
    const E2eCase& c = GetParam();
    const std::string page =
        c.page ? ReadTestFile(TestDataPath(std::string("pages/") + c.page)) : std::string();
    SearchServer server([&](const httplib::Request&) { return PageReply(page); });
    std::string host;
    if (c.page) {
        server.Start();
        host = server.host();
    } else {
        BypassProxyForLoopback();
        host = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
    }
    const auto windowFirst = EndWindowFirst();
    WriteSiteFile(c.site, "firefox##");
    MainWindow& w = Start(OptionsFor(host, GiveUpWhenBlocked));
    QTest::keyClick(Find("组合框_网站列表"), Qt::Key_Down);

    QueryAndWait();

    EXPECT_EQ(w.ReadCell(0, 2), Utf8ToAnsi(Bytes(std::string_view(c.cell))));
    EXPECT_EQ(RunStatus(), U(c.status));
    EXPECT_FALSE(Find("图片框_进度条")->isVisible());
    const auto searches = server.Searches();
    EXPECT_EQ(searches.size(), c.searches);
    for (const RecordedRequest& r : searches)
        EXPECT_NE(r.target.find("wd=firefox"), std::string::npos) << r.target;

    // The cell's tooltip, as the view shows it: a line per position, the
    // position first and then the address of the result found there.
    auto* view = Find<QTableView>("超级列表框_关键词排名");
    const QString tip = view->model()->data(view->model()->index(0, 2), Qt::ToolTipRole).toString();
    QStringList positions;
    for (const QString& line : tip.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        positions << line.section(QLatin1Char(' '), 0, 0);
    QStringList shown = U(c.cell).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!U(c.cell).endsWith(QLatin1Char(' ')))  // no positions: no position lines
        shown.clear();
    if (U(c.cell) == U("查询失败"))
        EXPECT_FALSE(tip.isEmpty()) << "a failure's tooltip says why";
    else if (U(c.status) == U(kBlocked))
        EXPECT_EQ(tip, U("百度要求安全验证")) << "the keyword the challenge sent back says why";
    else
        EXPECT_EQ(positions, shown) << tip.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pages, E2eTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

const Text kFailedCell = Gbk(u8"查询失败");
const Text kNotCheckedCell = Gbk(u8"未查询");
const Text kBeyond100 = Gbk(u8"100名以后 :(");

// An engine that answers with its verification page from a chosen request on.
struct BlockingServer {
    SearchEngine engine;
    std::string verification = ReadTestFile(TestDataPath("pages/verification-2020.html"));
    std::atomic<int> answered{0};
    std::atomic<int> blockFrom{1};  // the first request answered with verification
    SearchServer server{[this](const httplib::Request& req) {
        return ++answered >= blockFrom ? PageReply(verification) : engine(req);
    }};
};

TEST_F(QueryWindowTest, ABlockedQueryGivesUpAndTheMenuEntryFinishesIt) {
    BlockingServer blocking;
    blocking.engine.Place("k1", 3, "www.site.com/");
    blocking.server.Start();
    const auto windowFirst = EndWindowFirst();
    WriteSiteFile("www.site.com", "k1##k2##k3##");
    MainWindow& w = StartAt(blocking.server, GiveUpWhenBlocked);

    QueryAndWait();
    EXPECT_EQ(blocking.server.Searches().size(), 1u);
    EXPECT_EQ(Column(2), (std::vector<Text>{kNotCheckedCell, kNotCheckedCell, kNotCheckedCell}));
    EXPECT_EQ(RunStatus(), U(kBlocked));
    EXPECT_FALSE(Find("图片框_进度条")->isVisible());

    // 继续查询 against a healthy engine fills all three: none had a verdict.
    blocking.blockFrom = 1000;
    QAction* resume = w.resumeAction();
    ASSERT_TRUE(Find<QTableView>("超级列表框_关键词排名")->actions().contains(resume));
    EXPECT_EQ(resume->text(), U("继续查询"));
    resume->trigger();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Column(2), (std::vector<Text>{"3 ", kBeyond100, kBeyond100}));
    EXPECT_EQ(RunStatus(), U(kDone));
    EXPECT_EQ(blocking.server.Searches().size(), 4u);

    // A full query blocked at its second keyword; resuming keeps the ranked row
    // and asks only the two left.
    blocking.answered = 0;
    blocking.blockFrom = 2;
    QueryAndWait();
    EXPECT_EQ(Column(2), (std::vector<Text>{"3 ", kNotCheckedCell, kNotCheckedCell}));
    blocking.blockFrom = 1000;
    resume->trigger();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(Column(2), (std::vector<Text>{"3 ", kBeyond100, kBeyond100}));
    const auto searches = blocking.server.Searches();
    ASSERT_EQ(searches.size(), 8u);
    EXPECT_NE(searches[6].target.find("wd=k2"), std::string::npos);
    EXPECT_NE(searches[7].target.find("wd=k3"), std::string::npos);
}

// Without a limit on the wait the run rests with its route instead of failing:
// it keeps running, asks nothing more, and says when it goes on; the keyword in
// flight is neither failed nor lost.
TEST_F(QueryWindowTest, ABlockedQueryWaitsWithItsRouteResting) {
    BlockingServer blocking;
    blocking.verification = ReadTestFile(TestDataPath("pages/verification-2026-dom.html"));
    blocking.server.Start();
    const auto windowFirst = EndWindowFirst();
    WriteSiteFile("www.site.com", "k1##k2##");
    MainWindow& w = StartAt(blocking.server, [](JobSettings& s) {
        QuickPauses(s);
        s.firstRestSeconds = 60 * 60;
    });

    PressQuery();
    ASSERT_TRUE(ServeEventsUntil([&] { return Status().startsWith(U("所有线路都在冷却，")); }));
    EXPECT_TRUE(Status().endsWith(U(" 继续（还剩 2 个关键词）"))) << Status().toStdString();
    EXPECT_TRUE(w.runner().IsRunning());
    EXPECT_TRUE(Find("图片框_进度条")->isVisible());
    QTest::qWait(50);  // the resting route sends nothing meanwhile
    EXPECT_EQ(blocking.server.Searches().size(), 1u);
    EXPECT_EQ(Column(2), (std::vector<Text>{Text(), Text()}));

    w.stopAction()->trigger();
    EXPECT_FALSE(w.runner().IsRunning());
    EXPECT_EQ(Column(2), (std::vector<Text>{kNotCheckedCell, kNotCheckedCell}));
    EXPECT_EQ(RunStatus(), U("查询已停止"));
}

// Desktop requests get generated classic pages, mobile ones the real mobile
// page of 2026 for k1 (m.nmc.cn at 4 and 8) and a page without results else.
TEST_F(QueryWindowTest, MobileRanksFillAFourthColumnAndAreRemembered) {
    SearchEngine engine;
    engine.Place("k1", 5, "m.nmc.cn/");
    const std::string mobile = ReadTestFile(TestDataPath("pages/mobile-2026-beijing-tianqi.html"));
    const std::string none = ReadTestFile(TestDataPath("pages/no-results-2026-dom.html"));
    SearchServer server([&](const httplib::Request& req) {
        if (req.get_header_value("User-Agent").find("Android") == std::string::npos)
            return engine(req);
        const bool k1First = req.get_param_value("wd") == "k1" && req.get_param_value("pn") == "0";
        return PageReply(k1First ? mobile : none);
    });
    server.Start();
    const auto windowFirst = EndWindowFirst();
    WriteSiteFile("m.nmc.cn", "k1##k2##");
    {
        MainWindow& w = StartAt(server);
        auto* view = Find<QTableView>("超级列表框_关键词排名");
        EXPECT_EQ(view->model()->columnCount(), 3);
        EXPECT_FALSE(w.mobileRanksAction()->isChecked());
        QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(w.mobileRanksAction()->isChecked());
        EXPECT_TRUE(view->actions().contains(w.mobileRanksAction()));
        EXPECT_EQ(w.mobileRanksAction()->text(), U("同时查询移动排名"));
        ASSERT_EQ(view->model()->columnCount(), 4);
        EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal).toString(), U("移动排名"));

        QueryAndWait();
        EXPECT_EQ(Column(2), (std::vector<Text>{"5 ", kBeyond100}));
        EXPECT_EQ(Column(3), (std::vector<Text>{"4 8 ", kBeyond100}));
        const auto path = [](const std::string& target) {
            return target.substr(0, target.find('&'));
        };
        const auto searches = server.Searches();
        EXPECT_EQ(RequestsOfKind(searches, false, path),
                  (std::vector<std::string>{"/s?wd=k1", "/s?wd=k2"}));
        EXPECT_EQ(RequestsOfKind(searches, true, path),
                  (std::vector<std::string>{"/s?wd=k1", "/s?wd=k1", "/s?wd=k2"}));
    }
    // A restart: the option is still on, and the fourth column shown.
    Start();
    EXPECT_TRUE(window().mobileRanksAction()->isChecked());
    EXPECT_EQ(Find<QTableView>("超级列表框_关键词排名")->model()->columnCount(), 4);
    window().mobileRanksAction()->trigger();
    Start();
    EXPECT_FALSE(window().mobileRanksAction()->isChecked());
    EXPECT_EQ(Find<QTableView>("超级列表框_关键词排名")->model()->columnCount(), 3);
}

// 找到即停: a site on the first page of ten costs one request instead of ten,
// an absent site still every page of the range; the choice outlives the window.
TEST_F(QueryWindowTest, FirstOnlyStopsAtThePageNamingTheSiteAndIsRemembered) {
    SearchEngine engine;
    engine.pageCap = 10;
    engine.Place("k1", 3, "www.site.com/");
    SearchServer server(engine);
    server.Start();
    const auto windowFirst = EndWindowFirst();
    WriteSiteFile("www.site.com", "k1##");
    {
        MainWindow& w = StartAt(server);
        EXPECT_FALSE(w.firstOnlyAction()->isChecked());
        QueryAndWait();
        EXPECT_EQ(Column(2), std::vector<Text>{"3 "});
        EXPECT_EQ(server.Searches().size(), 10u);

        EXPECT_TRUE(
            Find<QTableView>("超级列表框_关键词排名")->actions().contains(w.firstOnlyAction()));
        EXPECT_EQ(w.firstOnlyAction()->text(), U("找到即停"));
        w.firstOnlyAction()->trigger();
        QueryAndWait();
        EXPECT_EQ(Column(2), std::vector<Text>{"3 "});
        EXPECT_EQ(server.Searches().size(), 11u);
    }
    StartAt(server);
    EXPECT_TRUE(window().firstOnlyAction()->isChecked());
    window().firstOnlyAction()->trigger();
    StartAt(server);
    EXPECT_FALSE(window().firstOnlyAction()->isChecked());
}

// Both kinds from real pages: the desktop page of 2022 and the mobile page of
// 2026, each served for its first page only (later pages say there is nothing
// more), so the request count shows each kind's continuation.
TEST_F(QueryWindowTest, RealDesktopAndMobilePagesFillBothColumns) {
    const std::string desktop = ReadTestFile(TestDataPath("pages/modern-2022-chongtu.html"));
    const std::string mobile = ReadTestFile(TestDataPath("pages/mobile-2026-beijing-tianqi.html"));
    const std::string none = ReadTestFile(TestDataPath("pages/no-results-2026-dom.html"));
    SearchServer server([&](const httplib::Request& req) {
        const bool android =
            req.get_header_value("User-Agent").find("Android") != std::string::npos;
        const bool first = req.get_param_value("pn") == "0";
        return PageReply(!first ? none : android ? mobile : desktop);
    });
    server.Start();
    const auto windowFirst = EndWindowFirst();
    WriteSiteFile("m.nmc.cn", "k1##");
    WriteSiteFile("www.sohu.com", "k1##");
    MainWindow& w = StartAt(server);  // picks m.nmc.cn, the first site
    QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(w.mobileRanksAction()->isChecked());

    QueryAndWait();
    EXPECT_EQ(Column(2), std::vector<Text>{kBeyond100});
    EXPECT_EQ(Column(3), std::vector<Text>{"4 8 "});
    const auto pn = [](const std::string& target) {
        const std::size_t at = target.find("&pn=");
        return target.substr(at + 1, target.find('&', at + 1) - at - 1);
    };
    // Desktop: the page ends at 13, so 13 is asked for next; mobile: ten a page.
    const auto searches = server.Searches();
    EXPECT_EQ(RequestsOfKind(searches, false, pn), (std::vector<std::string>{"pn=0", "pn=13"}));
    EXPECT_EQ(RequestsOfKind(searches, true, pn), (std::vector<std::string>{"pn=0", "pn=10"}));
    EXPECT_EQ(RunStatus(), U(kDone));
}

// A search server that holds its answer until the test lets it go (or, should
// that never happen, for ten seconds).
struct HeldServer {
    std::atomic<bool> arrived{false};
    std::atomic<bool> released{false};
    std::atomic<bool> answered{false};
    std::atomic<bool> answeredAfterRelease{false};
    SearchServer server{[this](const httplib::Request& req) {
        arrived = true;
        for (int n = 0; n < 1000 && !released; ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        answeredAfterRelease = released.load();
        answered = true;
        return SearchEngine{}(req);
    }};
    ~HeldServer() { released = true; }
};

TEST_F(QueryWindowTest, TheWindowRepaintsAndActsWhileAPageIsOnItsWay) {
    HeldServer held;
    held.server.Start();
    const auto windowFirst = EndWindowFirst();
    WriteSiteFile("www.site.com", "k1##");
    StartAt(held.server);
    auto* progress = Find<PictureBox>("图片框_进度条");
    // The page is answered only once the progress image has moved on twice
    // while the request waited, and the range has been changed meanwhile.
    int framesSeen = 0;
    int lastFrame = -1;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!held.arrived || held.released)
            return;
        if (progress->FrameIndex() != lastFrame) {
            lastFrame = progress->FrameIndex();
            ++framesSeen;
        }
        if (framesSeen > 2) {
            Find<QComboBox>("组合框_搜索范围")->setCurrentIndex(1);
            held.released = true;
        }
    });
    watcher.start(5);
    QueryAndWait();

    EXPECT_TRUE(held.answeredAfterRelease);
    EXPECT_GT(framesSeen, 2);
    // The range is read once, when the run starts.
    EXPECT_EQ(window().ReadCell(0, 2), kBeyond100);
    EXPECT_EQ(RunStatus(), U(kDone));
}

// 停止查询 while the page is on its way: the transfer ends without its answer
// and the keyword is left "未查询", never failed.
TEST_F(QueryWindowTest, StopQueryEndsTheRunDuringASlowPage) {
    HeldServer held;
    held.server.Start();
    const auto windowFirst = EndWindowFirst();
    WriteSiteFile("www.site.com", "k1##k2##");
    MainWindow& w = StartAt(held.server);
    PressQuery();
    ASSERT_TRUE(ServeEventsUntil([&] { return held.arrived.load(); }));
    w.stopAction()->trigger();

    EXPECT_FALSE(w.runner().IsRunning());
    EXPECT_FALSE(held.answered) << "the run did not wait for the page";
    EXPECT_EQ(Column(2), (std::vector<Text>{kNotCheckedCell, kNotCheckedCell}));
    EXPECT_EQ(RunStatus(), U("查询已停止"));
    EXPECT_FALSE(Find("图片框_进度条")->isVisible());
}

TEST_F(QueryWindowTest, ClosingTheWindowDuringARequestEndsItAtOnce) {
    HeldServer held;
    held.server.Start();
    const auto windowFirst = EndWindowFirst();
    WriteSiteFile("www.site.com", "k1##k2##");
    MainWindow& w = StartAt(held.server);
    PressQuery();
    ASSERT_TRUE(ServeEventsUntil([&] { return held.arrived.load(); }));
    EXPECT_TRUE(w.close());

    EXPECT_FALSE(held.answered) << "the window did not wait for the page";
    EXPECT_FALSE(w.runner().IsRunning());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Column(2), (std::vector<Text>{kNotCheckedCell, kNotCheckedCell}));
}

}  // namespace
}  // namespace qinghe::testing

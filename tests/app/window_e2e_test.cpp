// Pressing "查询排名" in the real window with real requests to a loopback search
// server that serves real result pages of each generation; a blocked query and
// 继续查询; mobile ranks beside the desktop ranks; the window while a slow page
// is on its way. Qt's settings go to a temporary directory, never the user's.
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
// same page served again adds nothing.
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
    {"VerificationPage", "verification-2020.html", "www.python.org", "查询失败", kBlocked, 1},
    {"VerificationPage2026", "verification-2026-dom.html", "www.python.org", "查询失败", kBlocked,
     1},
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
    // Starts the window against the server with pauses that pass at once, and
    // picks the first site.
    MainWindow& StartAt(const SearchServer& server) {
        QuerySettings settings;
        settings.searchHost = Text(server.host());
        MainWindow& w = Start(std::move(settings));
        w.SetClockForTesting([this] { return m_now += 50; });
        QTest::keyClick(Find("组合框_网站列表"), Qt::Key_Down);
        return w;
    }
    std::vector<Text> Column(int column) {
        std::vector<Text> cells;
        for (int row = 0; row < m_keywords.Count(); ++row)
            cells.push_back(window().ReadCell(row, column));
        return cells;
    }
    QString Status() { return Find<StatusBar>("状态条1")->Pane(1)->text(); }
    void PressQuery() { QTest::mouseClick(Find<QPushButton>("按钮_查询排名"), Qt::LeftButton); }

    TempDir m_settings;
    std::uint32_t m_now = 0;
};

class E2eTest : public QueryWindowTest, public ::testing::WithParamInterface<E2eCase> {};

TEST_P(E2eTest, TheButtonFillsTheRankColumn) {
    const E2eCase& c = GetParam();
    const std::string page =
        c.page ? ReadTestFile(TestDataPath(std::string("pages/") + c.page)) : std::string();
    SearchServer server([&](const httplib::Request&) { return PageReply(page); });
    QuerySettings settings;
    if (c.page) {
        server.Start();
        settings.searchHost = Text(server.host());
    } else {
        BypassProxyForLoopback();
        settings.searchHost = Text("127.0.0.1:" + std::to_string(UnusedLoopbackPort()));
    }
    WriteSiteFile(c.site, "firefox##");
    MainWindow& w = Start(std::move(settings));
    // Every look at the clock moves it on, so the pauses between pages pass at once.
    w.SetClockForTesting([this] { return m_now += 50; });
    QTest::keyClick(Find("组合框_网站列表"), Qt::Key_Down);

    QTest::mouseClick(Find<QPushButton>("按钮_查询排名"), Qt::LeftButton);

    EXPECT_EQ(w.ReadCell(0, 2), Utf8ToAnsi(Bytes(std::string_view(c.cell))));
    EXPECT_EQ(Find<StatusBar>("状态条1")->Pane(1)->text(), U(c.status));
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
    if (!U(c.cell).endsWith(QLatin1Char(' ')))  // no positions: no tooltip
        shown.clear();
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

TEST_F(QueryWindowTest, ABlockedQueryStopsAndTheMenuEntryFinishesIt) {
    BlockingServer blocking;
    blocking.engine.Place("k1", 3, "www.site.com/");
    blocking.server.Start();
    WriteSiteFile("www.site.com", "k1##k2##k3##");
    MainWindow& w = StartAt(blocking.server);

    PressQuery();
    EXPECT_EQ(blocking.server.Searches().size(), 1u);
    EXPECT_EQ(Column(2), (std::vector<Text>{kFailedCell, kNotCheckedCell, kNotCheckedCell}));
    EXPECT_EQ(Status(), U(kBlocked));
    EXPECT_FALSE(Find("图片框_进度条")->isVisible());

    // 继续查询 against a healthy engine fills all three: the first had failed.
    blocking.blockFrom = 1000;
    QAction* resume = w.resumeAction();
    ASSERT_TRUE(Find<QTableView>("超级列表框_关键词排名")->actions().contains(resume));
    EXPECT_EQ(resume->text(), U("继续查询"));
    resume->trigger();
    EXPECT_EQ(Column(2), (std::vector<Text>{"3 ", kBeyond100, kBeyond100}));
    EXPECT_EQ(Status(), U(kDone));
    EXPECT_EQ(blocking.server.Searches().size(), 4u);

    // A full query blocked at its second keyword; resuming leaves the ranked row.
    blocking.answered = 0;
    blocking.blockFrom = 2;
    PressQuery();
    EXPECT_EQ(Column(2), (std::vector<Text>{"3 ", kFailedCell, kNotCheckedCell}));
    blocking.blockFrom = 1000;
    resume->trigger();
    EXPECT_EQ(Column(2), (std::vector<Text>{"3 ", kBeyond100, kBeyond100}));
    const auto searches = blocking.server.Searches();
    ASSERT_EQ(searches.size(), 8u);
    EXPECT_NE(searches[6].target.find("wd=k2"), std::string::npos);
    EXPECT_NE(searches[7].target.find("wd=k3"), std::string::npos);
}

TEST_F(QueryWindowTest, MobileRanksFillAFourthColumnAndAreRemembered) {
    SearchEngine engine;
    engine.Place("k1", 5, "www.site.com/");
    SearchServer server(engine);
    server.Start();
    WriteSiteFile("www.site.com", "k1##k2##");
    {
        MainWindow& w = StartAt(server);
        auto* view = Find<QTableView>("超级列表框_关键词排名");
        EXPECT_EQ(view->model()->columnCount(), 3);
        EXPECT_FALSE(w.MobileRanksOn());
        QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_TRUE(w.MobileRanksOn());
        EXPECT_TRUE(view->actions().contains(w.mobileRanksAction()));
        EXPECT_EQ(w.mobileRanksAction()->text(), U("同时查询移动排名"));
        ASSERT_EQ(view->model()->columnCount(), 4);
        EXPECT_EQ(view->model()->headerData(3, Qt::Horizontal).toString(), U("移动排名"));

        PressQuery();
        EXPECT_EQ(Column(2), (std::vector<Text>{"5 ", kBeyond100}));
        EXPECT_EQ(Column(3), (std::vector<Text>{kBeyond100, kBeyond100}));
        std::vector<std::string> order;
        for (const RecordedRequest& r : server.Searches()) {
            const bool mobile = r.Header("User-Agent").find("Android") != std::string::npos;
            order.push_back(r.target.substr(0, r.target.find('&')) + (mobile ? " m" : " d"));
        }
        EXPECT_EQ(order, (std::vector<std::string>{"/s?wd=k1 d", "/s?wd=k1 m", "/s?wd=k2 d",
                                                   "/s?wd=k2 m"}));
    }
    // A restart: the option is still on, and the fourth column shown.
    Start();
    EXPECT_TRUE(window().MobileRanksOn());
    EXPECT_TRUE(window().mobileRanksAction()->isChecked());
    EXPECT_EQ(Find<QTableView>("超级列表框_关键词排名")->model()->columnCount(), 4);
    window().mobileRanksAction()->trigger();
    Start();
    EXPECT_FALSE(window().MobileRanksOn());
    EXPECT_EQ(Find<QTableView>("超级列表框_关键词排名")->model()->columnCount(), 3);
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
    WriteSiteFile("m.nmc.cn", "k1##");
    WriteSiteFile("www.sohu.com", "k1##");
    MainWindow& w = StartAt(server);  // picks m.nmc.cn, the first site
    QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(w.MobileRanksOn());

    PressQuery();
    EXPECT_EQ(Column(2), std::vector<Text>{kBeyond100});
    EXPECT_EQ(Column(3), std::vector<Text>{"4 8 "});
    std::vector<std::string> order;
    for (const RecordedRequest& r : server.Searches()) {
        const bool android = r.Header("User-Agent").find("Android") != std::string::npos;
        const std::size_t pn = r.target.find("&pn=");
        order.push_back(r.target.substr(pn + 1, r.target.find('&', pn + 1) - pn - 1) +
                        (android ? " m" : " d"));
    }
    // Desktop: the page ends at 13, so 13 is asked for next; mobile: ten a page.
    EXPECT_EQ(order, (std::vector<std::string>{"pn=0 d", "pn=13 d", "pn=0 m", "pn=10 m"}));
    EXPECT_EQ(Status(), U(kDone));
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
    PressQuery();

    EXPECT_TRUE(held.answeredAfterRelease);
    EXPECT_GT(framesSeen, 2);
    EXPECT_EQ(window().ReadCell(0, 2), Gbk(u8"200名以后 :(")) << "the range read afresh";
    EXPECT_EQ(Status(), U(kDone));
}

TEST_F(QueryWindowTest, ClosingTheWindowDuringARequestEndsItAtOnce) {
    HeldServer held;
    held.server.Start();
    WriteSiteFile("www.site.com", "k1##k2##");
    MainWindow& w = StartAt(held.server);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (held.arrived && !w.IsClosing())
            w.close();
    });
    closer.start(5);
    PressQuery();

    EXPECT_FALSE(held.answered) << "the window did not wait for the page";
    EXPECT_TRUE(w.IsClosing());
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(Column(2), (std::vector<Text>{Text(), Text()}));
}

}  // namespace
}  // namespace qinghe::testing

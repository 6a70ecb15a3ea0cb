// The command-line layer's own parts: the text it writes, the stop request and
// the console form.
#include <gtest/gtest.h>

#include <poll.h>

#include <csignal>

#include "cli/console_form.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/stop_signal.h"
#include "text/charset.h"
#include "tracking/rank_runner.h"

namespace qinghe {
namespace {

TEST(DisplayWidth, WideCharactersTakeTwoColumns) {
    EXPECT_EQ(DisplayWidth("firefox"), 7);
    EXPECT_EQ(DisplayWidth("天气"), 4);
    EXPECT_EQ(DisplayWidth("100名以后 :("), 12);
    EXPECT_EQ(DisplayWidth("ＡＢ，"), 6);  // full-width forms
}

TEST(DurationText, SaysHoursMinutesOrSeconds) {
    EXPECT_EQ(DurationText(45), Gbk(u8"45秒"));
    EXPECT_EQ(DurationText(200), Gbk(u8"3分20秒"));
    EXPECT_EQ(DurationText(3900), Gbk(u8"1小时05分"));
    EXPECT_EQ(DurationText(-3), Gbk(u8"0秒"));
}

bool Readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

// Both signals become a request to stop instead of ending the process, the
// event loop can watch for it, and the handlers before it come back afterwards.
class StopSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(StopSignalTest, TheSignalIsARequestTheLoopCanSeeAndTheOldHandlerReturns) {
    const int signal = GetParam();
    struct sigaction before {};
    ::sigaction(signal, nullptr, &before);
    {
        StopSignal stop;
        ASSERT_GE(stop.ReadFd(), 0);
        EXPECT_FALSE(Readable(stop.ReadFd()));
        EXPECT_FALSE(stop.Requested());
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_TRUE(Readable(stop.ReadFd())) << "a socket notifier on it fires";
        EXPECT_EQ(stop.Received(), signal);
        // The other signal after the first does not change which one counts.
        std::raise(signal == SIGINT ? SIGTERM : SIGINT);
        EXPECT_EQ(stop.Received(), signal);
        EXPECT_FALSE(Readable(stop.ReadFd())) << "reading drains the pipe";
    }
    struct sigaction after {};
    ::sigaction(signal, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

TEST(ConsoleForm, StartsWithTheWindowsRangeListAndPicksSitesAsAUserDoes) {
    ConsoleForm form;
    EXPECT_EQ(form.ComboSelectedIndex(ComboBox::组合框_搜索范围), 0);
    EXPECT_EQ(form.ReadComboText(ComboBox::组合框_搜索范围), Text("100"));
    form.PickRange(7);
    EXPECT_EQ(form.ReadComboText(ComboBox::组合框_搜索范围), Text("800"));

    form.AppendComboEntry(ComboBox::组合框_网站列表, "a.com");
    form.AppendComboEntry(ComboBox::组合框_网站列表, "b.com");
    EXPECT_EQ(form.FindSiteEntry("b.com"), 1);
    EXPECT_EQ(form.FindSiteEntry("c.com"), -1);
    form.PickSite(1);
    EXPECT_EQ(form.ComboSelectedIndex(ComboBox::组合框_网站列表), 1);
    EXPECT_EQ(form.ReadComboText(ComboBox::组合框_网站列表), Text("b.com"));

    const int row = form.AppendRow();
    form.WriteCell(row, kColumnRank, "3 ");
    form.WriteCell(row + 1, kColumnRank, "lost");  // no such row
    EXPECT_EQ(form.ReadCell(row, kColumnRank), Text("3 "));
    EXPECT_EQ(form.ReadCell(row + 1, kColumnRank), Text());
}

}  // namespace
}  // namespace qinghe

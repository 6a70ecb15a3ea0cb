// The digest of two runs: which count each keyword lands in, which moves are
// picked and in what order, and the exact texts and JSON made of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/charset.h"
#include "tracking/notify/digest.h"

namespace qinghe::notify {
namespace {

std::string U8(const Text& t) {
    return AnsiToUtf8(t).str();
}

DigestRow Row(const char8_t* keyword, RankPoint previous, RankPoint current,
              std::string engine = "baidu") {
    return {Gbk(keyword), std::move(engine), current, previous};
}

struct CountCase {
    const char* name;
    RankPoint previous;
    RankPoint current;
    DigestCounts counts;
    std::optional<DigestMove::Kind> move;
    std::optional<int> change;
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

class DigestCountTest : public ::testing::TestWithParam<CountCase> {};

// One keyword at a time, so each row shows the one category it lands in and the
// top-ten counts it adds.
TEST_P(DigestCountTest, OneKeywordLandsInOneCategory) {
    const CountCase& c = GetParam();
    const Digest d =
        MakeDigest({"example.com", 0, {"baidu"}, {Row(u8"词", c.previous, c.current)}});
    EXPECT_EQ(d.counts, c.counts);
    ASSERT_EQ(d.moves.size(), c.move ? 1u : 0u);
    if (c.move) {
        EXPECT_EQ(d.moves[0].kind, *c.move);
        EXPECT_EQ(d.moves[0].change, c.change);
    }
}

using K = DigestMove::Kind;
const RankPoint kOut = RankPoint::Out();
const RankPoint kNone = RankPoint::Nothing();
INSTANTIATE_TEST_SUITE_P(
    Cases, DigestCountTest,
    ::testing::Values(
        CountCase{"RoseIntoTop10",
                  RankPoint::At(12),
                  RankPoint::At(7),
                  {.rose = 1, .enteredTop10 = 1},
                  K::Rose,
                  5},
        CountCase{"RoseWithinTop10", RankPoint::At(9), RankPoint::At(2), {.rose = 1}, K::Rose, 7},
        CountCase{"FellOutOfTop10",
                  RankPoint::At(3),
                  RankPoint::At(15),
                  {.fell = 1, .leftTop10 = 1},
                  K::Fell,
                  -12},
        CountCase{"TenToElevenLeavesTop10",
                  RankPoint::At(10),
                  RankPoint::At(11),
                  {.fell = 1, .leftTop10 = 1},
                  K::Fell,
                  -1},
        CountCase{"ElevenToTenEntersTop10",
                  RankPoint::At(11),
                  RankPoint::At(10),
                  {.rose = 1, .enteredTop10 = 1},
                  K::Rose,
                  1},
        CountCase{"SamePosition", RankPoint::At(5), RankPoint::At(5), {.unchanged = 1}, {}, {}},
        CountCase{"EnteredIntoTop10",
                  kOut,
                  RankPoint::At(4),
                  {.entered = 1, .enteredTop10 = 1},
                  K::Entered,
                  {}},
        CountCase{"EnteredBelowTop10", kOut, RankPoint::At(40), {.entered = 1}, K::Entered, {}},
        CountCase{
            "FirstRunRankedIsEntered", kNone, RankPoint::At(30), {.entered = 1}, K::Entered, {}},
        CountCase{
            "LeftFromTop10", RankPoint::At(8), kOut, {.left = 1, .leftTop10 = 1}, K::Left, {}},
        CountCase{"LeftFromBelowTop10", RankPoint::At(50), kOut, {.left = 1}, K::Left, {}},
        CountCase{"RankedAfterAFailure",
                  RankPoint::Fail(),
                  RankPoint::At(6),
                  {.entered = 1, .enteredTop10 = 1},
                  K::Entered,
                  {}},
        CountCase{"OutBothTimes", kOut, kOut, {.unchanged = 1}, {}, {}},
        CountCase{"FirstRunOut", kNone, kOut, {.unchanged = 1}, {}, {}},
        // A failure is no verdict: it neither leaves the results nor the top ten.
        CountCase{"FailedAfterTop10", RankPoint::At(3), RankPoint::Fail(), {.failed = 1}, {}, {}},
        CountCase{"NotCheckedAfterRanked",
                  RankPoint::At(3),
                  RankPoint::Unchecked(),
                  {.notChecked = 1},
                  {},
                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

// More moves than fit: those that left come first (best old place first), then
// new entries (best new place first), then the largest moves; equal moves keep
// the rows' order and the eleventh is cut.
TEST(DigestMoves, OrderAndCut) {
    DigestInput in{"example.com", 0, {"baidu"}, {}};
    in.rows = {
        Row(u8"小升", RankPoint::At(9), RankPoint::At(8)),   // +1
        Row(u8"大降", RankPoint::At(5), RankPoint::At(45)),  // -40
        Row(u8"新进后", kOut, RankPoint::At(60)),
        Row(u8"跌出后", RankPoint::At(30), kOut),
        Row(u8"中升甲", RankPoint::At(20), RankPoint::At(10)),  // +10
        Row(u8"新进前", kNone, RankPoint::At(2)),
        Row(u8"跌出前", RankPoint::At(1), kOut),
        Row(u8"大升", RankPoint::At(90), RankPoint::At(10)),    // +80
        Row(u8"中降乙", RankPoint::At(10), RankPoint::At(20)),  // -10
        Row(u8"中升丙", RankPoint::At(30), RankPoint::At(20)),  // +10
        Row(u8"不变", RankPoint::At(3), RankPoint::At(3)),
        Row(u8"小降", RankPoint::At(3), RankPoint::At(5)),  // -2
    };
    const Digest d = MakeDigest(in);
    std::vector<std::string> order;
    for (const DigestMove& m : d.moves)
        order.push_back(U8(m.keyword));
    EXPECT_EQ(order, (std::vector<std::string>{"跌出前", "跌出后", "新进前", "新进后", "大升",
                                               "大降", "中升甲", "中降乙", "中升丙", "小降"}));
    EXPECT_EQ(d.counts, (DigestCounts{.rose = 4,
                                      .fell = 3,
                                      .entered = 2,
                                      .left = 2,
                                      .enteredTop10 = 3,
                                      .leftTop10 = 3,
                                      .unchanged = 1}));
}

Digest SmallDigest(std::vector<std::string> engines) {
    DigestInput in{"example.com", 1796000000, std::move(engines), {}};
    in.rows = {
        Row(u8"seo工具", RankPoint::At(12), RankPoint::At(7)),
        Row(u8"排名查询", RankPoint::At(3), kOut, "baidu-mobile"),
        Row(u8"关键词 \"引号\"", kOut, RankPoint::At(15)),
        Row(u8"失败词", RankPoint::At(1), RankPoint::Fail()),
    };
    return MakeDigest(in);
}

TEST(DigestTexts, StatusText) {
    EXPECT_EQ(U8(DigestText(SmallDigest({"baidu"}))),
              "上升 1，下降 0，新进入 1，跌出 1，进入前十 1，跌出前十 1，不变 0，失败 1，未查询 0\n"
              "  排名查询  3 → 无排名 跌出\n"
              "  关键词 \"引号\"  无排名 → 15 新进入\n"
              "  seo工具  12 → 7 ↑5");
    // With more than one engine each move says which.
    EXPECT_EQ(U8(DigestText(SmallDigest({"baidu", "baidu-mobile"}))),
              "上升 1，下降 0，新进入 1，跌出 1，进入前十 1，跌出前十 1，不变 0，失败 1，未查询 0\n"
              "  排名查询（百度移动）  3 → 无排名 跌出\n"
              "  关键词 \"引号\"（百度）  无排名 → 15 新进入\n"
              "  seo工具（百度）  12 → 7 ↑5");
}

TEST(DigestTexts, FallShowsDownArrow) {
    const Digest d =
        MakeDigest({"a.com", 0, {"baidu"}, {Row(u8"词", RankPoint::At(2), RankPoint::At(9))}});
    EXPECT_EQ(U8(DigestText(d)).substr(U8(DigestText(d)).find('\n')), "\n  词  2 → 9 ↓7");
}

TEST(DigestTexts, Markdown) {
    EXPECT_EQ(DigestMarkdown(SmallDigest({"baidu"})),
              "#### 排名变化 example.com\n\n"
              "上升 1，下降 0，新进入 1，跌出 1，进入前十 1，跌出前十 1，不变 0，失败 1，未查询 0\n"
              "\n- 排名查询 3 → 无排名 跌出"
              "\n- 关键词 \"引号\" 无排名 → 15 新进入"
              "\n- seo工具 12 → 7 ↑5");
}

TEST(DigestTexts, JsonExactBytes) {
    EXPECT_EQ(
        DigestJson(SmallDigest({"baidu", "baidu-mobile"})),
        R"({"site":"example.com","start_time":1796000000,"engines":["baidu","baidu-mobile"],)"
        R"("counts":{"rose":1,"fell":0,"entered":1,"left":1,"entered_top10":1,"left_top10":1,)"
        R"("unchanged":0,"failed":1,"not_checked":0},"moves":[)"
        R"({"keyword":"排名查询","engine":"baidu-mobile","old":3,"new":null,"change":null},)"
        R"({"keyword":"关键词 \"引号\"","engine":"baidu","old":null,"new":15,"change":null},)"
        R"({"keyword":"seo工具","engine":"baidu","old":12,"new":7,"change":5}]})");
    EXPECT_EQ(DigestJson(MakeDigest({"", 0, {}, {}})),
              R"({"site":"","start_time":0,"engines":[],"counts":{"rose":0,"fell":0,"entered":0,)"
              R"("left":0,"entered_top10":0,"left_top10":0,"unchanged":0,"failed":0,)"
              R"("not_checked":0},"moves":[]})");
}

TEST(DigestTexts, Subject) {
    EXPECT_EQ(U8(DigestSubject(SmallDigest({"baidu"}))), "排名变化 example.com：上升 1，下降 0");
}

}  // namespace
}  // namespace qinghe::notify

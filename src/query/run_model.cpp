#include "query/run_model.h"

#include <array>

#include "text/charset.h"

namespace qinghe {
namespace {

struct EngineRow {
    EngineId id;
    std::string_view key;
    const char8_t* columnTitle;
    const char8_t* name;
};

constexpr std::array<EngineRow, kEngineCount> kEngines{{
    {EngineId::Baidu, "baidu", u8"百度排名", u8"百度"},
    {EngineId::BaiduMobile, "baidu-mobile", u8"移动排名", u8"百度移动"},
    {EngineId::So360, "360", u8"360排名", u8"360"},
    {EngineId::Sogou, "sogou", u8"搜狗排名", u8"搜狗"},
    {EngineId::Shenma, "shenma", u8"神马排名", u8"神马"},
    {EngineId::Bing, "bing", u8"必应排名", u8"必应"},
}};

constexpr std::array<EngineId, kEngineCount> kAllEngines{
    EngineId::Baidu, EngineId::BaiduMobile, EngineId::So360,
    EngineId::Sogou, EngineId::Shenma,      EngineId::Bing};

const EngineRow& RowOf(EngineId engine) {
    return kEngines[static_cast<std::size_t>(engine)];
}

const KeywordResult kPending{};

}  // namespace

std::span<const EngineId> AllEngines() {
    return kAllEngines;
}

std::string_view EngineKey(EngineId engine) {
    return RowOf(engine).key;
}

std::optional<EngineId> EngineFromKey(std::string_view key) {
    for (const EngineRow& row : kEngines) {
        if (row.key == key)
            return row.id;
    }
    return std::nullopt;
}

Text EngineColumnTitle(EngineId engine) {
    return Gbk(RowOf(engine).columnTitle);
}

Text EngineName(EngineId engine) {
    return Gbk(RowOf(engine).name);
}

RunModel::RunModel(RunPlan plan)
    : m_plan(std::move(plan)), m_results(m_plan.keywords.size() * m_plan.engines.size()) {}

bool RunModel::Asks(EngineId engine) const {
    for (const EngineId e : m_plan.engines) {
        if (e == engine)
            return true;
    }
    return false;
}

const KeywordResult& RunModel::Result(int keyword, EngineId engine) const {
    if (keyword < 0 || keyword >= KeywordCount())
        return kPending;
    for (std::size_t e = 0; e < m_plan.engines.size(); ++e) {
        if (m_plan.engines[e] == engine)
            return m_results[static_cast<std::size_t>(keyword) * m_plan.engines.size() + e];
    }
    return kPending;
}

void RunModel::SetResult(int keyword, EngineId engine, KeywordResult result) {
    if (keyword < 0 || keyword >= KeywordCount())
        return;
    for (std::size_t e = 0; e < m_plan.engines.size(); ++e) {
        if (m_plan.engines[e] == engine) {
            m_results[static_cast<std::size_t>(keyword) * m_plan.engines.size() + e] =
                std::move(result);
            return;
        }
    }
}

int RunModel::Settled() const {
    int settled = 0;
    for (const KeywordResult& r : m_results) {
        if (r.outcome != Outcome::Pending)
            ++settled;
    }
    return settled;
}

std::optional<int> PositionNumber(const Text& position) {
    return DecimalValue(position.view());
}

std::optional<int> BestPositionOf(const std::vector<RankedPosition>& positions) {
    std::optional<int> best;
    for (const RankedPosition& p : positions) {
        const std::optional<int> n = PositionNumber(p.position);
        if (n && (!best || *n < *best))
            best = n;
    }
    return best;
}

Text CellText(const KeywordResult& result, int range) {
    switch (result.outcome) {
        case Outcome::Pending:
            return Text();
        case Outcome::Ranked: {
            Text cell;
            for (const RankedPosition& p : result.positions)
                cell += JoinText(p.position, " ");
            return cell;
        }
        case Outcome::NotRanked:
            return JoinText(NumberToText(range), Gbk(u8"名以后 :("));
        case Outcome::Failed:
            return Gbk(u8"查询失败");
        case Outcome::NotChecked:
        case Outcome::Blocked:
            return Gbk(u8"未查询");
    }
    return Text();
}

Text PositionsToolTip(const std::vector<RankedPosition>& positions) {
    Text tip;
    for (const RankedPosition& p : positions) {
        const Text line =
            p.landingUrl.empty() ? p.position : JoinText(p.position, "  ", p.landingUrl);
        tip = tip.empty() ? line : JoinText(tip, "\n", line);
    }
    return tip;
}

}  // namespace qinghe

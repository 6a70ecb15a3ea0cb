#include "tracking/notify/digest.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "text/charset.h"
#include "tracking/notify/json_writer.h"

namespace qinghe::notify {

namespace {

// The engine's name in a move line; an unknown key is shown as it is.
Text EngineLabel(const std::string& key) {
    struct Name {
        std::string_view key;
        const char8_t* name;
    };
    static constexpr Name kNames[] = {
        {"baidu", u8"百度"}, {"baidu-mobile", u8"百度移动"}, {"360", u8"360"},
        {"sogou", u8"搜狗"}, {"shenma", u8"神马"},           {"bing", u8"必应"},
    };
    for (const Name& n : kNames) {
        if (n.key == key)
            return Gbk(n.name);
    }
    return Text(key);
}

bool IsTop10(int position) {
    return position >= 1 && position <= 10;
}

int KindOrder(DigestMove::Kind kind) {
    switch (kind) {
        case DigestMove::Kind::Left:
            return 0;
        case DigestMove::Kind::Entered:
            return 1;
        default:
            return 2;
    }
}

// Which move comes first in the digest; see Digest::moves.
bool MoveBefore(const DigestMove& a, const DigestMove& b) {
    const int ka = KindOrder(a.kind), kb = KindOrder(b.kind);
    if (ka != kb)
        return ka < kb;
    switch (a.kind) {
        case DigestMove::Kind::Left:
            return *a.oldPosition < *b.oldPosition;
        case DigestMove::Kind::Entered:
            return *a.newPosition < *b.newPosition;
        default:
            return std::abs(*a.change) > std::abs(*b.change);
    }
}

std::string Number(int n) {
    return std::to_string(n);
}

std::string JsonNumberOrNull(const std::optional<int>& n) {
    return n ? std::to_string(*n) : std::string("null");
}

// "上升 5，下降 3，…" in code page 936.
Text CountsLine(const DigestCounts& c) {
    const Text sep = Gbk(u8"，");
    const std::pair<const char8_t*, int> labels[] = {
        {u8"上升 ", c.rose},
        {u8"下降 ", c.fell},
        {u8"新进入 ", c.entered},
        {u8"跌出 ", c.left},
        {u8"进入前十 ", c.enteredTop10},
        {u8"跌出前十 ", c.leftTop10},
        {u8"不变 ", c.unchanged},
        {u8"失败 ", c.failed},
        {u8"未查询 ", c.notChecked},
    };
    Text line;
    for (const auto& [label, count] : labels) {
        if (!line.empty())
            line += sep;
        line += Gbk(label);
        line += NumberToText(count);
    }
    return line;
}

// "12 → 7 ↑5", "无排名 → 7 新进入", "8 → 无排名 跌出" in code page 936.
Text MoveChange(const DigestMove& m) {
    const Text none = Gbk(u8"无排名");
    const Text from = m.oldPosition ? NumberToText(*m.oldPosition) : none;
    const Text to = m.newPosition ? NumberToText(*m.newPosition) : none;
    Text tail;
    switch (m.kind) {
        case DigestMove::Kind::Left:
            tail = Gbk(u8"跌出");
            break;
        case DigestMove::Kind::Entered:
            tail = Gbk(u8"新进入");
            break;
        case DigestMove::Kind::Rose:
            tail = JoinText(Gbk(u8"↑"), NumberToText(*m.change));
            break;
        case DigestMove::Kind::Fell:
            tail = JoinText(Gbk(u8"↓"), NumberToText(-*m.change));
            break;
    }
    return JoinText(from, Gbk(u8" → "), to, " ", tail);
}

Text MoveKeyword(const Digest& d, const DigestMove& m) {
    if (d.engines.size() <= 1)
        return m.keyword;
    return JoinText(m.keyword, Gbk(u8"（"), EngineLabel(m.engine), Gbk(u8"）"));
}

}  // namespace

Digest MakeDigest(const DigestInput& input) {
    Digest d;
    d.site = input.site;
    d.startTime = input.startTime;
    d.engines = input.engines;
    DigestCounts& c = d.counts;
    std::vector<DigestMove> moves;
    for (const DigestRow& row : input.rows) {
        const RankPoint& now = row.current;
        const RankPoint& before = row.previous;
        const bool wasRanked = before.state == RankState::Ranked;
        DigestMove move{DigestMove::Kind::Rose, row.keyword, row.engine, {}, {}, {}};
        switch (now.state) {
            case RankState::Failed:
                ++c.failed;
                continue;
            case RankState::NotChecked:
            case RankState::None:
                ++c.notChecked;
                continue;
            case RankState::NotRanked:
                if (!wasRanked) {
                    ++c.unchanged;
                    continue;
                }
                ++c.left;
                if (IsTop10(before.best))
                    ++c.leftTop10;
                move.kind = DigestMove::Kind::Left;
                move.oldPosition = before.best;
                break;
            case RankState::Ranked:
                move.newPosition = now.best;
                if (!wasRanked) {
                    ++c.entered;
                    if (IsTop10(now.best))
                        ++c.enteredTop10;
                    move.kind = DigestMove::Kind::Entered;
                    break;
                }
                move.oldPosition = before.best;
                if (IsTop10(now.best) && !IsTop10(before.best))
                    ++c.enteredTop10;
                if (!IsTop10(now.best) && IsTop10(before.best))
                    ++c.leftTop10;
                if (now.best == before.best) {
                    ++c.unchanged;
                    continue;
                }
                move.change = before.best - now.best;
                if (*move.change > 0) {
                    ++c.rose;
                    move.kind = DigestMove::Kind::Rose;
                } else {
                    ++c.fell;
                    move.kind = DigestMove::Kind::Fell;
                }
                break;
        }
        moves.push_back(std::move(move));
    }
    const std::size_t keep = std::min<std::size_t>(moves.size(), kMaxDigestMoves);
    // Stable, so equal moves keep the rows' order.
    std::stable_sort(moves.begin(), moves.end(), MoveBefore);
    moves.resize(keep);
    d.moves = std::move(moves);
    return d;
}

Text DigestText(const Digest& digest) {
    Text text = CountsLine(digest.counts);
    for (const DigestMove& m : digest.moves)
        text += JoinText("\n  ", MoveKeyword(digest, m), "  ", MoveChange(m));
    return text;
}

std::string DigestMarkdown(const Digest& digest) {
    Text md = JoinText(Gbk(u8"#### 排名变化 "), digest.site, "\n\n", CountsLine(digest.counts));
    if (!digest.moves.empty())
        md += "\n";
    for (const DigestMove& m : digest.moves)
        md += JoinText("\n- ", MoveKeyword(digest, m), " ", MoveChange(m));
    return AnsiToUtf8(md).str();
}

std::string DigestJson(const Digest& digest) {
    const DigestCounts& c = digest.counts;
    std::string json = "{\"site\":" + JsonString(AnsiToUtf8(digest.site).str());
    json += ",\"start_time\":" + std::to_string(digest.startTime);
    json += ",\"engines\":[";
    for (std::size_t i = 0; i < digest.engines.size(); ++i)
        json += (i ? "," : "") + JsonString(digest.engines[i]);
    json += "],\"counts\":{\"rose\":" + Number(c.rose) + ",\"fell\":" + Number(c.fell) +
            ",\"entered\":" + Number(c.entered) + ",\"left\":" + Number(c.left) +
            ",\"entered_top10\":" + Number(c.enteredTop10) +
            ",\"left_top10\":" + Number(c.leftTop10) + ",\"unchanged\":" + Number(c.unchanged) +
            ",\"failed\":" + Number(c.failed) + ",\"not_checked\":" + Number(c.notChecked) +
            "},\"moves\":[";
    for (std::size_t i = 0; i < digest.moves.size(); ++i) {
        const DigestMove& m = digest.moves[i];
        json += i ? ",{" : "{";
        json += "\"keyword\":" + JsonString(AnsiToUtf8(m.keyword).str());
        json += ",\"engine\":" + JsonString(m.engine);
        json += ",\"old\":" + JsonNumberOrNull(m.oldPosition);
        json += ",\"new\":" + JsonNumberOrNull(m.newPosition);
        json += ",\"change\":" + JsonNumberOrNull(m.change) + "}";
    }
    json += "]}";
    return json;
}

Text DigestSubject(const Digest& digest) {
    return JoinText(Gbk(u8"排名变化 "), digest.site, Gbk(u8"：上升 "),
                    NumberToText(digest.counts.rose), Gbk(u8"，下降 "),
                    NumberToText(digest.counts.fell));
}

}  // namespace qinghe::notify

// What changed after a run: per keyword and engine the state of this run next to
// the one before, counted and the biggest moves picked out, then told as a
// status text, a robot's markdown and one JSON object. The caller turns its run
// model and the history into DigestRows; nothing here reads either.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace qinghe::notify {

// A keyword's state on one engine in one run.
enum class RankState {
    Ranked,      // at `best`, the best position of the site
    NotRanked,   // no position within the search range
    Failed,      // the page could not be had or read
    NotChecked,  // the run stopped before the keyword
    None,        // no such run: the keyword has no previous verdict
};

struct RankPoint {
    RankState state = RankState::None;
    int best = 0;  // for Ranked only, from 1

    static RankPoint At(int position) { return {RankState::Ranked, position}; }
    static RankPoint Out() { return {RankState::NotRanked, 0}; }
    static RankPoint Fail() { return {RankState::Failed, 0}; }
    static RankPoint Unchecked() { return {RankState::NotChecked, 0}; }
    static RankPoint Nothing() { return {RankState::None, 0}; }
};

struct DigestRow {
    Text keyword;
    std::string engine;  // "baidu", "baidu-mobile", "360", "sogou", "shenma", "bing"
    RankPoint current;
    // The last settled verdict before this run (ranked or not ranked). A failed,
    // unchecked or missing one leaves nothing to compare with: ranked now then
    // counts as entered, not ranked now as unchanged. A current state of None
    // counts as not checked.
    RankPoint previous;
};

struct DigestInput {
    Text site;
    std::int64_t startTime = 0;        // the run's start, seconds since 1970 UTC
    std::vector<std::string> engines;  // engine keys of the run, in column order
    std::vector<DigestRow> rows;
};

// Every row counts in exactly one of rose, fell, entered, left, unchanged,
// failed and notChecked; enteredTop10 and leftTop10 count across them.
struct DigestCounts {
    int rose = 0;     // ranked both times, at a better position now
    int fell = 0;     // ranked both times, at a worse position now
    int entered = 0;  // ranked now, not ranked (or never checked) before
    int left = 0;     // ranked before, not ranked now
    int enteredTop10 = 0;
    int leftTop10 = 0;
    int unchanged = 0;  // same position, or not ranked either time
    int failed = 0;
    int notChecked = 0;
    friend bool operator==(const DigestCounts&, const DigestCounts&) = default;
};

struct DigestMove {
    enum class Kind { Left, Entered, Rose, Fell };
    Kind kind = Kind::Rose;
    Text keyword;
    std::string engine;
    std::optional<int> oldPosition;  // none when not ranked before
    std::optional<int> newPosition;  // none when not ranked now
    // old - new: positive when the keyword rose; none unless ranked both times.
    std::optional<int> change;
    friend bool operator==(const DigestMove&, const DigestMove&) = default;
};

constexpr int kMaxDigestMoves = 10;

struct Digest {
    Text site;
    std::int64_t startTime = 0;
    std::vector<std::string> engines;
    DigestCounts counts;
    // At most kMaxDigestMoves: keywords that left the results (best old position
    // first), then new entries (best new position first), then the rest by the
    // size of the move, larger first; ties keep the rows' order.
    std::vector<DigestMove> moves;
};

Digest MakeDigest(const DigestInput& input);

// For the status pane and standard output (code page 936), one line of counts
// then one line a move:
//   上升 5，下降 3，新进入 2，跌出 1，进入前十 1，跌出前十 0，不变 10，失败 1，未查询 0
//     seo工具  12 → 7 ↑5
// A move names its engine ("（百度移动）") when the run asked more than one.
Text DigestText(const Digest& digest);

// Markdown for the robots, in UTF-8: a heading with the site, the counts, the
// moves as a list.
std::string DigestMarkdown(const Digest& digest);

// One JSON object in UTF-8, with no spaces:
//   {"site":"example.com","start_time":1796000000,"engines":["baidu"],
//    "counts":{"rose":1,"fell":0,"entered":0,"left":0,"entered_top10":0,
//              "left_top10":0,"unchanged":0,"failed":0,"not_checked":0},
//    "moves":[{"keyword":"seo工具","engine":"baidu","old":12,"new":7,"change":5}]}
// start_time is seconds since 1970 UTC; old, new and change are null when the
// keyword was not ranked then (change: unless ranked both times).
std::string DigestJson(const Digest& digest);

// The subject of a mail and the title of a robot message (code page 936):
// "排名变化 example.com：上升 5，下降 3".
Text DigestSubject(const Digest& digest);

}  // namespace qinghe::notify

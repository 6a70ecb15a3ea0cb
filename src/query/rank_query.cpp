#include "query/rank_query.h"

#include <memory>
#include <optional>
#include <string_view>

#include "query/engines/baidu/result_page_parser.h"
#include "query/engines/baidu/search_request.h"
#include "text/charset.h"
#include "text/regex.h"
#include "web/cookies.h"
#include "web/web_request.h"

namespace qinghe {
namespace {

constexpr int kResultsPerPage = 100;

// The number of a position text made of decimal digits only.
std::optional<int> PositionNumber(const Text& position) {
    if (position.empty() || position.size() > 9) {
        return std::nullopt;
    }
    int value = 0;
    for (const char c : position.view()) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

int ColumnOf(SearchKind kind) {
    return kind == SearchKind::Mobile ? kColumnMobileRank : kColumnRank;
}

// A cell that a resumed query fills again: never reached, or not checked or
// failed in an earlier run.
bool LeftWithoutVerdict(const Text& cell) {
    return cell.empty() || cell == Gbk(u8"未查询") || cell == Gbk(u8"查询失败");
}

}  // namespace

Text PositionsToolTip(const std::vector<RankedPosition>& positions) {
    Text tip;
    for (const RankedPosition& p : positions) {
        const Text line =
            p.landingUrl.empty() ? p.position : JoinText(p.position, "  ", p.landingUrl);
        tip = tip.empty() ? line : JoinText(tip, "\n", line);
    }
    return tip;
}

struct RankQuery::Pass {
    RegexObject blockMatcher;
    RegexObject spanMatcher;
    int inputT = 0;
    bool resumed = false;
    bool blocked = false;  // the engine asked for verification: nothing more is sent
};

struct RankQuery::Keyword {
    int keyword = 0;  // from 1
    SearchKind kind = SearchKind::Desktop;
    int column = kColumnRank;
    // A resumed query finds "查询失败" or "未查询" in the cell: the first position
    // replaces it.
    bool stale = false;
    bool failed = false;  // a page could not be read
    std::vector<RankedPosition> positions;
};

RankQuery::RankQuery(Form& form, const TextArray& keywords, QuerySettings settings)
    : m_form(form), m_keywords(keywords), m_settings(std::move(settings)) {}

void RankQuery::Run() {
    Query(false);
}

void RankQuery::Resume() {
    Query(true);
}

void RankQuery::Query(bool resumed) {
    // Handlers run inside the pauses of a query; a second press must not start
    // another query over the same rows.
    if (m_running) {
        return;
    }
    m_running = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_running};

    Pass pass;  // the two matchers live for this query, on every path
    pass.resumed = resumed;
    const Text site = m_form.ReadComboText(ComboBox::组合框_网站列表);
    if (site.empty()) {
        m_form.WriteStatus(Gbk(u8"请选择网站地址!"));
        return;
    }
    m_form.WriteStatus(Gbk(u8"搜索关键词排名中...."));
    m_form.ShowControl(Control::图片框_进度条, true);
    pass.inputT = RandomInRange(1221, 6894);
    if (m_settings.report != nullptr) {
        m_settings.report->RunStarted(
            {site, m_form.CurrentTime(),
             (m_form.ComboSelectedIndex(ComboBox::组合框_搜索范围) + 1) * kResultsPerPage,
             resumed});
    }

    if (!resumed) {
        const bool mobile = m_form.MobileRanksOn();
        for (int n = 1; n <= m_keywords.Count(); ++n) {
            for (const int column : {kColumnRank, kColumnMobileRank}) {
                if (column == kColumnMobileRank && !mobile) {
                    continue;
                }
                m_form.WriteCell(n - 1, column, Text());
                m_form.WriteCellToolTip(n - 1, column, Text());
            }
        }
    }

    for (int i = 1; i <= m_keywords.Count() && CanGoOn(i); ++i) {
        bool goOn = true;
        for (const SearchKind kind : {SearchKind::Desktop, SearchKind::Mobile}) {
            if (kind == SearchKind::Mobile && !m_form.MobileRanksOn()) {
                continue;
            }
            if (resumed && !LeftWithoutVerdict(m_form.ReadCell(i - 1, ColumnOf(kind)))) {
                continue;
            }
            goOn = QueryKeyword(pass, i, kind);
            if (!goOn) {
                break;
            }
        }
        if (!goOn) {
            break;
        }
    }

    m_form.WriteStatus(pass.blocked ? Gbk(u8"搜索中止....（百度要求安全验证，请稍后继续查询）")
                                    : Gbk(u8"搜索完毕...."));
    m_form.ShowControl(Control::图片框_进度条, false);
    if (m_settings.report != nullptr) {
        m_settings.report->RunEnded(pass.blocked);
    }
}

// The pages of one keyword of one kind, and its verdict. False when the query
// ends here: the keyword was cut short, or the engine asked for verification.
bool RankQuery::QueryKeyword(Pass& pass, int keyword, SearchKind kind) {
    Keyword state;
    state.keyword = keyword;
    state.kind = kind;
    state.column = ColumnOf(kind);
    state.stale = pass.resumed;
    const int row = keyword - 1;

    const int pages = m_form.ComboSelectedIndex(ComboBox::组合框_搜索范围) + 1;
    bool complete = true;
    for (int p = 1; p <= pages && !pass.blocked; ++p) {
        if (!CanGoOn(keyword)) {
            complete = false;
            break;
        }
        QuerySlice(pass, state, (p - 1) * kResultsPerPage);
    }
    if (pass.blocked) {
        // Any further request would only prolong the block: the keyword in
        // flight keeps what was found, and nothing after it is asked for.
        if (state.positions.empty()) {
            WriteVerdict(keyword, kind, Outcome::Failed, Gbk(u8"查询失败"), {});
        } else {
            WriteVerdict(keyword, kind, Outcome::Ranked, m_form.ReadCell(row, state.column),
                         std::move(state.positions));
        }
        StopBlocked(pass, keyword, kind);
        return false;
    }
    // A keyword whose pages were cut short gets no verdict; the query ends.
    if (!complete || !CanGoOn(keyword)) {
        return false;
    }
    if (m_form.ReadCell(row, state.column).empty() || (state.stale && state.positions.empty())) {
        if (state.failed) {
            WriteVerdict(keyword, kind, Outcome::Failed, Gbk(u8"查询失败"), {});
        } else {
            const int limit =
                (m_form.ComboSelectedIndex(ComboBox::组合框_搜索范围) + 1) * kResultsPerPage;
            WriteVerdict(keyword, kind, Outcome::NotRanked,
                         JoinText(NumberToText(limit), Gbk(u8"名以后 :(")), {});
        }
    } else if (m_settings.report != nullptr) {
        WriteVerdict(keyword, kind, Outcome::Ranked, m_form.ReadCell(row, state.column),
                     std::move(state.positions));
    }
    return true;
}

// Marks every cell the stopped query would still have filled "未查询": the
// other kind of the keyword in flight when its turn was still to come, and
// the cells of the keywords after it.
void RankQuery::StopBlocked(Pass& pass, int keyword, SearchKind kind) {
    const bool mobile = m_form.MobileRanksOn();
    const Text notChecked = Gbk(u8"未查询");
    for (int n = keyword; n <= m_keywords.Count(); ++n) {
        for (const SearchKind k : {SearchKind::Desktop, SearchKind::Mobile}) {
            if ((k == SearchKind::Mobile && !mobile) ||
                (n == keyword && (k == kind || k == SearchKind::Desktop))) {
                continue;
            }
            const Text cell = m_form.ReadCell(n - 1, ColumnOf(k));
            if (pass.resumed ? LeftWithoutVerdict(cell) : cell.empty()) {
                WriteVerdict(n, k, Outcome::NotChecked, notChecked, {});
            }
        }
    }
}

// The user may close the window, rebuild the keyword list or clear the site's
// name while the query waits; the query goes on only with what still exists.
bool RankQuery::CanGoOn(int keyword) {
    return !m_form.IsClosing() && keyword <= m_keywords.Count() &&
           !m_form.ReadComboText(ComboBox::组合框_网站列表).empty();
}

void RankQuery::WriteVerdict(int keyword, SearchKind kind, Outcome outcome, const Text& cell,
                             std::vector<RankedPosition> positions) {
    const int row = keyword - 1;
    if (outcome != Outcome::Ranked) {
        m_form.WriteCell(row, ColumnOf(kind), cell);
    }
    if (m_settings.report == nullptr) {
        return;
    }
    Verdict verdict;
    verdict.row = row;
    verdict.keyword = m_keywords.At(keyword);
    verdict.kind = kind;
    verdict.outcome = outcome;
    verdict.cellText = cell;
    verdict.positions = std::move(positions);
    verdict.time = m_form.CurrentTime();
    m_settings.report->VerdictWritten(verdict);
}

// One slice of 100 results from offset. An engine that serves fewer results per
// page than asked for is followed with continuation pages from the highest
// position seen, until the slice is covered, a page brings nothing beyond what
// was seen, or the request bound is reached. Mobile pages (ten results each)
// are followed the same way.
void RankQuery::QuerySlice(Pass& pass, Keyword& state, int offset) {
    const int keyword = state.keyword;
    const int row = keyword - 1;
    const int sliceEnd = offset + kResultsPerPage;
    int pageOffset = offset;
    int reached = offset;  // positions up to here are covered
    for (int request = 1; request <= kMaxRequestsPerSlice; ++request) {
        if (request > 1 && !CanGoOn(keyword)) {
            return;
        }
        const Text url =
            SearchRequest(m_settings.searchHost, m_keywords.At(keyword), pageOffset, pass.inputT);
        // The window acts before each request; nothing is sent for a query that has to stop.
        m_form.ProcessEvents();
        if (!CanGoOn(keyword)) {
            return;
        }
        const Text headers =
            state.kind == SearchKind::Mobile ? MobileHeaderBlock(url) : DefaultHeaderBlock(url);
        Text finalUrl;
        bool abandoned = false;
        Bytes body = Fetch(url, headers, keyword, finalUrl, abandoned);
        if (!CanGoOn(keyword)) {
            return;
        }
        // The keyword list was rebuilt while the page was on its way: the page
        // is not read, and after the usual pause the one now due is asked for.
        if (abandoned) {
            Pause(m_form, RandomInRange(500, 2000));
            --request;
            continue;
        }
        // The page travels with the UTF-8 it came from: the parser's searches
        // match that instead of converting the page back.
        const bool failed = body.empty();
        const SharedText pageText = SharePage(std::move(body));
        if (IsVerificationUrl(finalUrl) || IsVerificationPage(*pageText)) {
            state.failed = true;
            pass.blocked = true;
            return;
        }

        ParsedPage parsed;
        if (!failed) {
            const Text site = m_form.ReadComboText(ComboBox::组合框_网站列表);
            parsed = state.kind == SearchKind::Mobile
                         ? ParseMobileResultPage(pageText, site, pageOffset, pass.blockMatcher,
                                                 pass.spanMatcher)
                         : ParseResultPage(pageText, site, pass.blockMatcher, pass.spanMatcher);
        }
        const std::vector<Text>& positions = parsed.positions.items();
        for (std::size_t n = 0; n < positions.size(); ++n) {
            const Text& position = positions[n];
            // A continuation page overlaps what was seen and may run into the next
            // slice; only positions new to this slice count there.
            if (request > 1) {
                const std::optional<int> number = PositionNumber(position);
                if (!number || *number <= reached || *number > sliceEnd) {
                    continue;
                }
            }
            const Text landingUrl = n < parsed.landingUrls.size() ? parsed.landingUrls[n] : Text();
            if (state.stale) {
                state.stale = false;
                m_form.WriteCell(row, state.column, JoinText(position, " "));
            } else {
                const Text cell = m_form.ReadCell(row, state.column);
                m_form.WriteCell(row, state.column, JoinText(cell, position, " "));
            }
            state.positions.push_back({position, landingUrl});
            m_form.WriteCellToolTip(row, state.column, PositionsToolTip(state.positions));
        }
        Pause(m_form, RandomInRange(500, 2000));

        if (failed) {
            state.failed = true;
            return;
        }
        if (parsed.noResults || parsed.blockCount == 0 || parsed.highestPosition <= reached) {
            return;
        }
        reached = parsed.highestPosition;
        if (reached >= sliceEnd) {
            return;
        }
        pageOffset = reached;
    }
}

Bytes RankQuery::Fetch(const Text& url, const Text& requestHeaders, int keyword, Text& finalUrl,
                       bool& abandoned) {
    if (m_settings.fetch) {
        return m_settings.fetch(url, requestHeaders, finalUrl);
    }
    // The window keeps processing its events while the page is on its way; the
    // transfer ends at once when the query cannot go on, or when the keyword
    // the page is for is no longer the one in the list. (A page is read for the
    // site named when it arrives, as after a pause.)
    const Text word = m_keywords.At(keyword);
    const TransferWait wait = [&] {
        m_form.ProcessEvents();
        if (!CanGoOn(keyword))
            return false;
        abandoned = m_keywords.At(keyword) != word;
        return !abandoned;
    };
    Text headers = requestHeaders;
    return WebRequest(url, nullptr, Text(), nullptr, nullptr, &headers, nullptr, false, 0, nullptr,
                      Bytes(), &finalUrl, wait);
}

}  // namespace qinghe

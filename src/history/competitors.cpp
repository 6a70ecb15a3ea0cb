// The competitors on a site's keywords, read from the organic results kept
// with each verdict: the result list of one keyword, per host figures of a
// run against the run before, and visibility per run for the chart.
#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "history/history_internal.h"
#include "history/history_store.h"
#include "history/serp_pack.h"
#include "text/csv.h"

namespace qinghe {

using history_detail::AppendJsonString;
using history_detail::Converter;

double ClickShare(int position) {
    // Organic click-through by position, rounded from the averages that
    // published desktop click-through studies report (position 1 about 28%,
    // falling to 2.5% at 10); the second page gets about 1% a result.
    static constexpr double kTopTen[] = {28, 15, 11, 8, 7, 5, 4, 3, 3, 2.5};
    if (position >= 1 && position <= 10)
        return kTopTen[position - 1];
    if (position >= 11 && position <= 20)
        return 1;
    return 0;
}

namespace {

using history_detail::kHosts;
using history_detail::kNameTables;
using history_detail::kSources;
using history_detail::kUrls;

// Names of host, URL and source ids, each read once.
class Names {
public:
    explicit Names(sql::Database& db) : m_db(db) {}
    Text operator()(int table, std::int64_t id) {
        if (id == 0)
            return {};
        auto& seen = m_seen[table];
        const auto it = seen.find(id);
        if (it != seen.end())
            return it->second;
        auto find =
            m_db.Cached(std::string("SELECT name FROM ") + kNameTables[table] + " WHERE id = ?1");
        find->Bind(1, id);
        Text name = find->Next() == sql::Step::Row ? m_convert(find->TextAt(0)) : Text();
        seen.emplace(id, name);
        return name;
    }

private:
    sql::Database& m_db;
    Converter m_convert;
    std::unordered_map<std::int64_t, Text> m_seen[3];
};

// The host and source ids of every origin, and the group each origin counts
// for: its host (id above 0) or, when it has none, its source (id below 0).
// The table is small (a few thousand pairs in a year) and read whole.
struct Origins {
    std::vector<std::int64_t> host;
    std::vector<std::int64_t> source;
    std::vector<std::int64_t> group;

    explicit Origins(sql::Database& db) {
        sql::Statement all = db.Prepare("SELECT id, host, source FROM origins");
        while (all.Next() == sql::Step::Row) {
            const auto id = static_cast<std::size_t>(all.Integer(0));
            if (id >= host.size()) {
                host.resize(id + 1, 0);
                source.resize(id + 1, 0);
                group.resize(id + 1, 0);
            }
            host[id] = all.Integer(1);
            source[id] = all.Integer(2);
            group[id] = host[id] != 0 ? host[id] : -source[id];
        }
    }
    bool Knows(std::int64_t origin) const {
        return origin > 0 && static_cast<std::size_t>(origin) < group.size();
    }
    std::int64_t GroupOf(std::int64_t origin) const { return Knows(origin) ? group[origin] : 0; }
};

bool PageWasRead(std::int64_t outcome) {
    return outcome == static_cast<int>(HistoryOutcome::Ranked) ||
           outcome == static_cast<int>(HistoryOutcome::NotRanked);
}

constexpr const char* kRunPages =
    "SELECT v.outcome, s.data FROM verdicts v LEFT JOIN serps s ON s.verdict = v.id"
    " WHERE v.run = ?1 AND v.engine = ?2";

struct Tally {
    int keywords = 0, top3 = 0, top10 = 0, best = 0;
    std::int64_t positionSum = 0;
    double clicks = 0;
};

// Every group's tally over the run's pages of the engine; pages: how many
// pages were read (failed and unchecked keywords have none). A group counts
// once per page, at its best position there.
std::unordered_map<std::int64_t, Tally> TallyRun(sql::Database& db, const Origins& origins,
                                                 RunId run, std::int64_t engine, int& pages) {
    std::unordered_map<std::int64_t, Tally> tallies;
    pages = 0;
    auto find = db.Cached(kRunPages);
    find->Bind(1, run).Bind(2, engine);
    std::vector<std::pair<std::int64_t, int>> best;
    while (find->Next() == sql::Step::Row) {
        if (!PageWasRead(find->Integer(0)))
            continue;
        ++pages;
        best.clear();
        serp_pack::Unpack(find->BlobAt(1), [&](const serp_pack::PackedEntry& e) {
            const std::int64_t group = origins.GroupOf(e.origin);
            if (group == 0 || e.position <= 0)
                return;
            const int position = static_cast<int>(e.position);
            for (auto& [g, p] : best) {
                if (g == group) {
                    p = std::min(p, position);
                    return;
                }
            }
            best.emplace_back(group, position);
        });
        for (const auto& [group, position] : best) {
            Tally& t = tallies[group];
            ++t.keywords;
            t.top3 += position <= 3 ? 1 : 0;
            t.top10 += position <= 10 ? 1 : 0;
            t.best = t.best == 0 ? position : std::min(t.best, position);
            t.positionSum += position;
            t.clicks += ClickShare(position);
        }
    }
    return tallies;
}

CompetitorFigures FiguresOf(const Tally& t, int pages) {
    CompetitorFigures f;
    f.keywords = t.keywords;
    f.top3 = t.top3;
    f.top10 = t.top10;
    f.best = t.best;
    f.average = t.keywords > 0 ? static_cast<double>(t.positionSum) / t.keywords : 0;
    f.visibility = pages > 0 ? t.clicks / pages : 0;
    return f;
}

std::string LowerAscii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// The site's address as hosts spell it: no scheme, no path, lower case.
std::string AddressForHosts(const Text& site) {
    std::string address = Utf8Of(site);
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (address.starts_with(scheme))
            address.erase(0, scheme.size());
    }
    return LowerAscii(address.substr(0, address.find('/')));
}

// The rows of one run against another, and the group of each row.
std::vector<std::int64_t> FillRows(sql::Database& db, const Origins& origins, const Text& site,
                                   std::int64_t engine, CompetitorsView& view) {
    int pages = 0;
    const auto now = TallyRun(db, origins, view.run->id, engine, pages);
    int previousPages = 0;
    std::unordered_map<std::int64_t, Tally> before;
    if (view.previous)
        before = TallyRun(db, origins, view.previous->id, engine, previousPages);

    Names names(db);
    const std::string address = AddressForHosts(site);
    std::vector<std::int64_t> groups;
    std::unordered_map<std::int64_t, std::size_t> rowOf;
    auto rowFor = [&](std::int64_t group) -> CompetitorRow& {
        const auto [it, added] = rowOf.emplace(group, view.rows.size());
        if (added) {
            CompetitorRow& row = view.rows.emplace_back();
            groups.push_back(group);
            row.bySource = group < 0;
            row.host = group > 0 ? names(kHosts, group) : names(kSources, -group);
            row.own = !row.bySource && !address.empty() &&
                      LowerAscii(Utf8Of(row.host)).find(address) != std::string::npos;
        }
        return view.rows[it->second];
    };
    for (const auto& [group, tally] : now)
        rowFor(group).current = FiguresOf(tally, pages);
    for (const auto& [group, tally] : before)
        rowFor(group).previous = FiguresOf(tally, previousPages);

    // Most visible first; rows gone since the previous run last.
    auto key = [&view](std::size_t i) {
        const CompetitorRow& r = view.rows[i];
        const std::optional<CompetitorFigures>& f = r.current ? r.current : r.previous;
        return std::make_tuple(!r.current.has_value(), -f->visibility, -f->keywords, f->best,
                               r.host.str());
    };
    std::vector<std::size_t> order(view.rows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [&key](std::size_t a, std::size_t b) { return key(a) < key(b); });
    std::vector<CompetitorRow> rows;
    std::vector<std::int64_t> sortedGroups;
    for (const std::size_t i : order) {
        rows.push_back(std::move(view.rows[i]));
        sortedGroups.push_back(groups[i]);
    }
    view.rows = std::move(rows);
    return sortedGroups;
}

}  // namespace

std::vector<HistoryRun> HistoryStore::RunsWithEngine(std::int64_t siteId, const Text& site,
                                                     std::int64_t engineId) {
    std::vector<HistoryRun> runs;
    auto has = m_db.Cached("SELECT 1 FROM verdicts WHERE run = ?1 AND engine = ?2 LIMIT 1");
    for (const HistoryRun& r : RunsOf(siteId, site)) {
        has->Reset();
        has->Bind(1, r.id).Bind(2, engineId);
        if (has->Next() == sql::Step::Row)
            runs.push_back(r);
    }
    return runs;
}

std::optional<SerpPage> HistoryStore::Serp(const Text& site, const Text& keyword,
                                           std::string_view engine, std::optional<RunId> run) {
    const std::optional<std::int64_t> keywordId = KnownKeyword(site, keyword);
    const std::optional<std::int64_t> engineId = keywordId ? EngineId(engine, false) : std::nullopt;
    if (!engineId)
        return std::nullopt;
    auto find = m_db.Cached(
        "SELECT v.outcome, v.first_only, r.id, r.started, r.range, r.resumed, s.data"
        " FROM verdicts v JOIN runs r ON r.id = v.run LEFT JOIN serps s ON s.verdict = v.id"
        " WHERE v.keyword = ?1 AND v.engine = ?2"
        "   AND (v.run = ?3 OR (?3 IS NULL AND s.verdict IS NOT NULL))"
        " ORDER BY r.started DESC, r.id DESC, v.id DESC LIMIT 1");
    find->Bind(1, *keywordId).Bind(2, *engineId).Bind(3, run);
    const sql::Step step = find->Next();
    if (step != sql::Step::Row) {
        if (step == sql::Step::Error)
            Fail();
        return std::nullopt;
    }
    SerpPage page;
    page.outcome = static_cast<HistoryOutcome>(find->Integer(0));
    page.firstOnly = find->Integer(1) != 0;
    page.run = {find->Integer(2), site, find->Integer(3), static_cast<int>(find->Integer(4)),
                find->Integer(5) != 0};
    const std::string data(find->BlobAt(6));
    Names names(m_db);
    const Origins origins(m_db);
    serp_pack::Unpack(data, [&](const serp_pack::PackedEntry& e) {
        const bool known = origins.Knows(e.origin);
        page.results.push_back(
            {static_cast<int>(e.position), known ? names(kHosts, origins.host[e.origin]) : Text(),
             names(kUrls, e.url), known ? names(kSources, origins.source[e.origin]) : Text()});
    });
    return page;
}

CompetitorsView HistoryStore::Competitors(const Text& site, std::string_view engine,
                                          std::optional<RunId> run, std::optional<RunId> previous) {
    CompetitorsView view;
    const std::optional<std::int64_t> siteId = KnownSite(site);
    const std::optional<std::int64_t> engineId = siteId ? EngineId(engine, false) : std::nullopt;
    if (!engineId)
        return view;
    const std::vector<HistoryRun> runs = RunsWithEngine(*siteId, site, *engineId);
    auto at = [&runs](RunId id) {
        return std::find_if(runs.begin(), runs.end(),
                            [id](const HistoryRun& r) { return r.id == id; });
    };
    const auto current = run ? at(*run) : (runs.empty() ? runs.end() : runs.end() - 1);
    if (current == runs.end())
        return view;
    view.run = *current;
    if (previous) {
        const auto before = at(*previous);
        if (before != runs.end())
            view.previous = *before;
    } else if (current != runs.begin()) {
        view.previous = *(current - 1);
    }
    FillRows(m_db, Origins(m_db), site, *engineId, view);
    return view;
}

VisibilitySeries HistoryStore::Visibility(const Text& site, std::string_view engine, int hosts) {
    VisibilitySeries series;
    const std::optional<std::int64_t> siteId = KnownSite(site);
    const std::optional<std::int64_t> engineId = siteId ? EngineId(engine, false) : std::nullopt;
    if (!engineId)
        return series;
    const std::vector<HistoryRun> runs = RunsWithEngine(*siteId, site, *engineId);
    if (runs.empty())
        return series;

    // The groups drawn: the latest run's most visible, and the site's own.
    const Origins origins(m_db);
    CompetitorsView latest;
    latest.run = runs.back();
    const std::vector<std::int64_t> groups = FillRows(m_db, origins, site, *engineId, latest);
    std::unordered_map<std::int64_t, int> slotOfGroup;
    int shown = 0;
    for (std::size_t i = 0; i < latest.rows.size(); ++i) {
        const CompetitorRow& row = latest.rows[i];
        if (shown >= hosts && !row.own)
            continue;
        slotOfGroup.emplace(groups[i], static_cast<int>(series.hosts.size()));
        series.hosts.push_back(row.host);
        series.own.push_back(row.own);
        shown += row.own ? 0 : 1;
    }
    // Each origin's slot in a plain array: this runs for every result of every run.
    std::vector<int> slotOfOrigin(origins.group.size(), -1);
    for (std::size_t o = 1; o < slotOfOrigin.size(); ++o) {
        const auto slot = slotOfGroup.find(origins.group[o]);
        if (slot != slotOfGroup.end())
            slotOfOrigin[o] = slot->second;
    }

    const std::size_t slots = series.hosts.size();
    series.visibility.assign(slots, {});
    std::vector<int> best(slots, 0);
    std::vector<double> clicks(slots);
    auto find = m_db.Cached(kRunPages);
    for (const HistoryRun& run : runs) {
        std::fill(clicks.begin(), clicks.end(), 0.0);
        int pages = 0;
        find->Reset();
        find->Bind(1, run.id).Bind(2, *engineId);
        while (find->Next() == sql::Step::Row) {
            if (!PageWasRead(find->Integer(0)))
                continue;
            ++pages;
            std::fill(best.begin(), best.end(), 0);
            serp_pack::Unpack(find->BlobAt(1), [&](const serp_pack::PackedEntry& e) {
                if (e.origin <= 0 || static_cast<std::size_t>(e.origin) >= slotOfOrigin.size() ||
                    e.position <= 0)
                    return;
                const int slot = slotOfOrigin[e.origin];
                if (slot >= 0 && (best[slot] == 0 || e.position < best[slot]))
                    best[slot] = static_cast<int>(e.position);
            });
            for (std::size_t s = 0; s < slots; ++s)
                clicks[s] += best[s] > 0 ? ClickShare(best[s]) : 0;
        }
        series.runs.push_back(run);
        for (std::size_t s = 0; s < slots; ++s)
            series.visibility[s].push_back(pages > 0 ? clicks[s] / pages : 0);
    }
    return series;
}

// ---- presenting ---------------------------------------------------------------------

namespace {

std::string Decimal(double value, const char* format) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The six figures of one run, or six empty cells.
void AppendCsvFigures(std::string& out, const std::optional<CompetitorFigures>& f) {
    if (!f) {
        out += ",,,,,,";
        return;
    }
    out += ',' + std::to_string(f->keywords) + ',' + std::to_string(f->top3) + ',' +
           std::to_string(f->top10) + ',' + std::to_string(f->best) + ',' +
           Decimal(f->average, "%.1f") + ',' + Decimal(f->visibility, "%.2f");
}

void AppendJsonFigures(std::string& out, const std::optional<CompetitorFigures>& f,
                       const char* prefix) {
    auto field = [&](const char* name, const std::string& value) {
        out += ",\"";
        out += prefix;
        out += name;
        out += "\":";
        out += f ? value : "null";
    };
    field("keywords", f ? std::to_string(f->keywords) : "");
    field("top3", f ? std::to_string(f->top3) : "");
    field("top10", f ? std::to_string(f->top10) : "");
    field("best", f ? std::to_string(f->best) : "");
    field("average", f ? Decimal(f->average, "%.1f") : "");
    field("visibility", f ? Decimal(f->visibility, "%.2f") : "");
}

}  // namespace

Bytes CompetitorsCsv(const CompetitorsView& view) {
    std::string out = "\xEF\xBB\xBF";
    out +=
        "网站,本站,关键词数,前三,前十,最好排名,平均排名,可见度,"
        "上次关键词数,上次前三,上次前十,上次最好排名,上次平均排名,上次可见度\r\n";
    for (const CompetitorRow& row : view.rows) {
        AppendCsvField(out, Utf8Of(row.host));
        out += row.own ? ",是" : ",";
        AppendCsvFigures(out, row.current);
        AppendCsvFigures(out, row.previous);
        out += "\r\n";
    }
    return Bytes(std::string_view(out));
}

Bytes CompetitorsJsonLines(const CompetitorsView& view) {
    std::string out;
    for (const CompetitorRow& row : view.rows) {
        out += "{\"host\":";
        AppendJsonString(out, Utf8Of(row.host));
        out += row.bySource ? ",\"by_source\":true" : ",\"by_source\":false";
        out += row.own ? ",\"own\":true" : ",\"own\":false";
        AppendJsonFigures(out, row.current, "");
        AppendJsonFigures(out, row.previous, "previous_");
        out += "}\n";
    }
    return Bytes(std::string_view(out));
}

}  // namespace qinghe

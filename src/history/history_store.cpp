#include "history/history_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <unordered_map>
#include <utility>

#include "history/history_internal.h"
#include "history/serp_pack.h"
#include "text/charset.h"
#include "text/csv.h"

namespace qinghe {

const char kHistoryFileNameUtf8[] = "排名历史.db";

namespace {

using history_detail::Converter;

// Landing URLs are kept one a line; a line break inside one would split it.
std::string OneLine(std::string url) {
    std::replace(url.begin(), url.end(), '\n', ' ');
    std::replace(url.begin(), url.end(), '\r', ' ');
    return url;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    if (text.empty())
        return parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

bool IsDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::vector<HistoryPosition> ReadPositions(std::string_view positions, std::string_view landings,
                                           Converter& convert) {
    std::vector<HistoryPosition> result;
    const auto numbers = Split(positions, ' ');
    const auto urls = Split(landings, '\n');
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        result.push_back({Text(numbers[i]), i < urls.size() ? convert(urls[i]) : Text()});
    }
    return result;
}

constexpr std::string_view kSchema = R"sql(
CREATE TABLE sites(
  id INTEGER PRIMARY KEY,
  address TEXT NOT NULL UNIQUE
);
CREATE TABLE keywords(
  id INTEGER PRIMARY KEY,
  site INTEGER NOT NULL REFERENCES sites(id),
  keyword TEXT NOT NULL,
  UNIQUE(site, keyword)
);
CREATE TABLE runs(
  id INTEGER PRIMARY KEY,
  site INTEGER NOT NULL REFERENCES sites(id),
  started INTEGER NOT NULL,
  range INTEGER NOT NULL,
  resumed INTEGER NOT NULL DEFAULT 0,
  ended INTEGER,
  blocked INTEGER
);
CREATE TABLE verdicts(
  id INTEGER PRIMARY KEY,
  run INTEGER NOT NULL REFERENCES runs(id),
  keyword INTEGER NOT NULL REFERENCES keywords(id),
  engine INTEGER NOT NULL REFERENCES engines(id),
  outcome INTEGER NOT NULL,
  cell TEXT NOT NULL,
  best INTEGER,
  positions TEXT NOT NULL DEFAULT '',
  landings TEXT NOT NULL DEFAULT '',
  time INTEGER NOT NULL,
  error TEXT NOT NULL DEFAULT '',
  route TEXT NOT NULL DEFAULT '',
  first_only INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX verdicts_by_keyword ON verdicts(keyword, engine, run);
CREATE INDEX verdicts_by_run ON verdicts(run);
)sql";

// What version 2 adds to version 1's tables. Engine ids 0 and 1 are version
// 1's kinds (desktop, mobile), so its verdicts keep their numbers.
constexpr std::string_view kSchema2 = R"sql(
CREATE TABLE engines(
  id INTEGER PRIMARY KEY,
  key TEXT NOT NULL UNIQUE
);
INSERT INTO engines(id, key) VALUES
  (0, 'baidu'), (1, 'baidu-mobile'), (2, '360'), (3, 'sogou'), (4, 'shenma'), (5, 'bing');
-- Names kept once each. They are found by a 64-bit hash of the name
-- (history_internal.h NameHash) rather than a unique index on the name,
-- which would keep every URL twice.
CREATE TABLE hosts(id INTEGER PRIMARY KEY, hash INTEGER NOT NULL, name TEXT NOT NULL);
CREATE INDEX hosts_by_hash ON hosts(hash);
CREATE TABLE urls(id INTEGER PRIMARY KEY, hash INTEGER NOT NULL, name TEXT NOT NULL);
CREATE INDEX urls_by_hash ON urls(hash);
CREATE TABLE sources(id INTEGER PRIMARY KEY, hash INTEGER NOT NULL, name TEXT NOT NULL);
CREATE INDEX sources_by_hash ON sources(hash);
-- A host with the source name shown for it: one id for the two in each result.
CREATE TABLE origins(
  id INTEGER PRIMARY KEY,
  host INTEGER NOT NULL,
  source INTEGER NOT NULL,
  UNIQUE(host, source)
);
-- A verdict's organic results, packed (history/serp_pack.h).
CREATE TABLE serps(
  verdict INTEGER PRIMARY KEY REFERENCES verdicts(id),
  data BLOB NOT NULL
);
)sql";

constexpr std::string_view kUpgrade1To2 = R"sql(
ALTER TABLE verdicts RENAME COLUMN kind TO engine;
ALTER TABLE verdicts ADD COLUMN error TEXT NOT NULL DEFAULT '';
ALTER TABLE verdicts ADD COLUMN route TEXT NOT NULL DEFAULT '';
ALTER TABLE verdicts ADD COLUMN first_only INTEGER NOT NULL DEFAULT 0;
)sql";

using history_detail::kHosts;
using history_detail::kNameTables;
using history_detail::kSources;
using history_detail::kUrls;

}  // namespace

std::optional<int> BestOf(const std::vector<HistoryPosition>& positions) {
    std::optional<int> best;
    for (const HistoryPosition& p : positions) {
        const std::optional<int> n = DecimalValue(p.position.view());
        if (n && *n > 0 && (!best || *n < *best))
            best = n;
    }
    return best;
}

// ---- opening ------------------------------------------------------------------------

HistoryStore::HistoryStore(Text path, HistoryEnvironment environment)
    : m_path(std::move(path)), m_utf8Path(Utf8Of(m_path)), m_environment(std::move(environment)) {}

bool HistoryStore::Open(std::int64_t now) {
    m_openedAt = now;
    m_fault = HistoryFault::None;
    if (OpenFile(true))
        return true;
    if (IsDamage(m_db.ErrorCode()))
        return MoveAsideAndRecreate(now);
    m_db.Close();
    m_fault = HistoryFault::Unavailable;
    return false;
}

bool HistoryStore::OpenFile(bool create) {
    if (!m_db.Open(m_utf8Path, create, m_environment.vfs))
        return false;
    m_db.SetBusyTimeout(m_environment.busyTimeoutMs);
    return PrepareSchema();
}

bool HistoryStore::PrepareSchema() {
    const std::optional<std::int64_t> version = m_db.QueryInteger("PRAGMA user_version");
    if (!version)
        return false;
    if (*version > kHistorySchemaVersion)
        return false;  // a newer program's file: left alone
    if (*version == 0) {
        const std::optional<std::int64_t> tables =
            m_db.QueryInteger("SELECT count(*) FROM sqlite_master");
        if (!tables || *tables != 0)
            return false;  // someone else's database: left alone
        // WAL keeps every committed transaction through a crash of the
        // program, and readers never wait for the writer.
        m_db.Execute("PRAGMA journal_mode=WAL");
        sql::Transaction transaction(m_db);
        if (!transaction.IsActive() || !m_db.Execute(kSchema) || !m_db.Execute(kSchema2) ||
            !m_db.Execute("PRAGMA user_version=" + std::to_string(kHistorySchemaVersion)) ||
            !transaction.Commit())
            return false;
    } else {
        m_db.Execute("PRAGMA journal_mode=WAL");
        if (*version == 1 && !UpgradeFrom1())
            return false;
    }
    // In WAL mode NORMAL keeps every commit through a crash of the program (the
    // log is written before the commit returns) without a flush to disk per
    // verdict; a power cut may lose the last commits, never the file's order.
    m_db.Execute("PRAGMA synchronous=NORMAL");
    // A year of a large site is tens of megabytes, read whole by the history
    // window and the export: mapped, not copied page by page.
    m_db.Execute("PRAGMA mmap_size=1073741824");
    m_db.Execute("PRAGMA cache_size=-16384");
    return true;
}

bool HistoryStore::UpgradeFrom1() {
    // One transaction: a program stopped half way leaves a version-1 file.
    sql::Transaction transaction(m_db);
    return transaction.IsActive() && m_db.Execute(kUpgrade1To2) && m_db.Execute(kSchema2) &&
           m_db.Execute("PRAGMA user_version=2") && transaction.Commit();
}

bool HistoryStore::MoveAsideAndRecreate(std::int64_t now) {
    m_db.Close();
    namespace fs = std::filesystem;
    // Names on disk are UTF-8 bytes; the path is taken apart as bytes.
    const std::size_t slash = m_utf8Path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = m_utf8Path.rfind('.');
    if (dot == std::string::npos || dot < nameStart)
        dot = m_utf8Path.size();
    const std::string stem = m_utf8Path.substr(0, dot);
    const std::string extension = m_utf8Path.substr(dot);
    const std::string date = LocalDateText(now).str();  // ASCII digits only
    std::string target;
    std::error_code ec;
    for (int n = 1; n < 1000; ++n) {
        target = stem + "-损坏-" + date + (n > 1 ? "-" + std::to_string(n) : "") + extension;
        if (!fs::exists(fs::path(target), ec))
            break;
    }
    auto move = [this](const std::string& from, const std::string& to) {
        return m_environment.moveFile ? m_environment.moveFile(from, to)
                                      : std::rename(from.c_str(), to.c_str()) == 0;
    };
    if (!move(m_utf8Path, target)) {
        m_fault = HistoryFault::Unavailable;
        return false;
    }
    // The log belongs to the damaged file; a new file must not replay it.
    for (const char* suffix : {"-wal", "-journal"}) {
        if (fs::exists(fs::path(m_utf8Path + suffix), ec))
            move(m_utf8Path + suffix, target + suffix);
    }
    fs::remove(fs::path(m_utf8Path + "-shm"), ec);
    m_movedAside = Gbk(target);
    if (!OpenFile(true)) {
        m_db.Close();
        m_fault = HistoryFault::Unavailable;
        return false;
    }
    m_fault = HistoryFault::Recreated;
    return true;
}

void HistoryStore::Fail() {
    if (IsDamage(m_db.ErrorCode())) {
        MoveAsideAndRecreate(m_openedAt);
        if (m_fault == HistoryFault::Recreated)
            return;
    }
    m_fault = HistoryFault::Unavailable;
}

// ---- recording ----------------------------------------------------------------------

std::optional<std::int64_t> HistoryStore::SiteId(const Text& site, bool create) {
    const std::string address = Utf8Of(site);
    auto find = m_db.Cached("SELECT id FROM sites WHERE address = ?1");
    find->Bind(1, address);
    const sql::Step step = find->Next();
    if (step == sql::Step::Row)
        return find->Integer(0);
    if (step == sql::Step::Error || !create)
        return std::nullopt;
    auto add = m_db.Cached("INSERT INTO sites(address) VALUES (?1)");
    add->Bind(1, address);
    if (!add->Run())
        return std::nullopt;
    return m_db.LastInsertId();
}

std::optional<std::int64_t> HistoryStore::KeywordId(std::int64_t site, const Text& keyword,
                                                    bool create) {
    const std::string text = Utf8Of(keyword);
    auto find = m_db.Cached("SELECT id FROM keywords WHERE site = ?1 AND keyword = ?2");
    find->Bind(1, site).Bind(2, text);
    const sql::Step step = find->Next();
    if (step == sql::Step::Row)
        return find->Integer(0);
    if (step == sql::Step::Error || !create)
        return std::nullopt;
    auto add = m_db.Cached("INSERT INTO keywords(site, keyword) VALUES (?1, ?2)");
    add->Bind(1, site).Bind(2, text);
    if (!add->Run())
        return std::nullopt;
    return m_db.LastInsertId();
}

std::optional<std::int64_t> HistoryStore::EngineId(std::string_view engine, bool create) {
    auto find = m_db.Cached("SELECT id FROM engines WHERE key = ?1");
    find->Bind(1, engine);
    const sql::Step step = find->Next();
    if (step == sql::Step::Row)
        return find->Integer(0);
    if (step == sql::Step::Error || !create || engine.empty())
        return std::nullopt;
    auto add = m_db.Cached("INSERT INTO engines(key) VALUES (?1)");
    add->Bind(1, engine);
    if (!add->Run())
        return std::nullopt;
    return m_db.LastInsertId();
}

std::optional<std::int64_t> HistoryStore::NameId(int table, const Text& text) {
    if (text.empty())
        return 0;
    std::string scratch;
    std::string_view utf8 = text.view();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.byte(i) >= 0x80) {
            scratch = OneLine(Utf8Of(text));
            utf8 = scratch;
            break;
        }
    }
    const std::string name = kNameTables[table];
    const std::int64_t hash = history_detail::NameHash(utf8);
    auto find = m_db.Cached("SELECT id, name FROM " + name + " WHERE hash = ?1");
    find->Bind(1, hash);
    sql::Step step;
    while ((step = find->Next()) == sql::Step::Row) {
        if (find->TextAt(1) == utf8)
            return find->Integer(0);
    }
    if (step == sql::Step::Error)
        return std::nullopt;
    auto add = m_db.Cached("INSERT INTO " + name + "(hash, name) VALUES (?1, ?2)");
    add->Bind(1, hash).Bind(2, utf8);
    if (!add->Run())
        return std::nullopt;
    return m_db.LastInsertId();
}

std::optional<std::int64_t> HistoryStore::OriginId(std::int64_t host, std::int64_t source) {
    auto find = m_db.Cached("SELECT id FROM origins WHERE host = ?1 AND source = ?2");
    find->Bind(1, host).Bind(2, source);
    const sql::Step step = find->Next();
    if (step == sql::Step::Row)
        return find->Integer(0);
    if (step == sql::Step::Error)
        return std::nullopt;
    auto add = m_db.Cached("INSERT INTO origins(host, source) VALUES (?1, ?2)");
    add->Bind(1, host).Bind(2, source);
    if (!add->Run())
        return std::nullopt;
    return m_db.LastInsertId();
}

bool HistoryStore::StoreResults(std::int64_t verdict, const std::vector<SerpEntry>& results) {
    if (results.empty())
        return true;
    std::vector<serp_pack::PackedEntry> packed;
    packed.reserve(results.size());
    for (const SerpEntry& r : results) {
        const auto host = NameId(kHosts, r.host);
        const auto source = host ? NameId(kSources, r.source) : std::nullopt;
        const auto origin = source ? OriginId(*host, *source) : std::nullopt;
        const auto url = origin ? NameId(kUrls, r.url) : std::nullopt;
        if (!url)
            return false;
        packed.push_back({r.position > 0 ? r.position : 0, *origin, *url});
    }
    auto add = m_db.Cached("INSERT INTO serps(verdict, data) VALUES (?1, ?2)");
    add->Bind(1, verdict).BindBlob(2, serp_pack::Pack(packed));
    return add->Run();
}

std::optional<RunId> HistoryStore::BeginRun(const HistoryRun& run) {
    m_fault = HistoryFault::None;
    if (!IsOpen()) {
        m_fault = HistoryFault::Unavailable;
        return std::nullopt;
    }
    sql::Transaction transaction(m_db);
    std::optional<std::int64_t> site;
    std::optional<RunId> id;
    if (transaction.IsActive() && (site = SiteId(run.site, true))) {
        auto add =
            m_db.Cached("INSERT INTO runs(site, started, range, resumed) VALUES (?1, ?2, ?3, ?4)");
        add->Bind(1, *site).Bind(2, run.startTime).Bind(3, run.range).Bind(4, run.resumed ? 1 : 0);
        if (add->Run())
            id = m_db.LastInsertId();
    }
    if (!id || !transaction.Commit()) {
        Fail();
        return std::nullopt;
    }
    return id;
}

bool HistoryStore::EndRun(RunId run, std::int64_t endTime, bool blocked) {
    m_fault = HistoryFault::None;
    if (!IsOpen()) {
        m_fault = HistoryFault::Unavailable;
        return false;
    }
    auto end = m_db.Cached("UPDATE runs SET ended = ?2, blocked = ?3 WHERE id = ?1");
    end->Bind(1, run).Bind(2, endTime).Bind(3, blocked ? 1 : 0);
    if (!end->Run()) {
        Fail();
        return false;
    }
    return true;
}

bool HistoryStore::RecordVerdict(RunId run, const HistoryVerdict& verdict) {
    m_fault = HistoryFault::None;
    if (!IsOpen()) {
        m_fault = HistoryFault::Unavailable;
        return false;
    }
    std::string positions;
    std::string landings;
    for (std::size_t i = 0; i < verdict.positions.size(); ++i) {
        if (i > 0) {
            positions += ' ';
            landings += '\n';
        }
        positions += verdict.positions[i].position.str();
        landings += OneLine(Utf8Of(verdict.positions[i].landingUrl));
    }
    const std::optional<int> best =
        verdict.outcome == HistoryOutcome::Ranked ? BestOf(verdict.positions) : std::nullopt;

    sql::Transaction transaction(m_db);
    bool done = false;
    if (transaction.IsActive()) {
        auto runSite = m_db.Cached("SELECT site FROM runs WHERE id = ?1");
        runSite->Bind(1, run);
        std::optional<std::int64_t> keyword;
        std::optional<std::int64_t> engine;
        if (runSite->Next() == sql::Step::Row &&
            (keyword = KeywordId(runSite->Integer(0), verdict.keyword, true)) &&
            (engine = EngineId(verdict.engine, true))) {
            // The key (run, keyword, engine) holds one verdict: the last one recorded.
            auto earlier = m_db.Cached(
                "SELECT id FROM verdicts WHERE keyword = ?1 AND engine = ?2 AND run = ?3");
            earlier->Bind(1, *keyword).Bind(2, *engine).Bind(3, run);
            std::vector<std::int64_t> replaced;
            while (earlier->Next() == sql::Step::Row)
                replaced.push_back(earlier->Integer(0));
            done = true;
            for (const std::int64_t id : replaced) {
                auto drop = m_db.Cached("DELETE FROM serps WHERE verdict = ?1");
                drop->Bind(1, id);
                auto dropVerdict = m_db.Cached("DELETE FROM verdicts WHERE id = ?1");
                dropVerdict->Bind(1, id);
                done = done && drop->Run() && dropVerdict->Run();
            }
            auto add = m_db.Cached(
                "INSERT INTO verdicts(run, keyword, engine, outcome, cell, best, positions, "
                "landings, time, error, route, first_only)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)");
            add->Bind(1, run)
                .Bind(2, *keyword)
                .Bind(3, *engine)
                .Bind(4, static_cast<int>(verdict.outcome))
                .Bind(5, Utf8Of(verdict.cellText))
                .Bind(6, best ? std::optional<std::int64_t>(*best) : std::nullopt)
                .Bind(7, positions)
                .Bind(8, landings)
                .Bind(9, verdict.time)
                .Bind(10, Utf8Of(verdict.error))
                .Bind(11, Utf8Of(verdict.route))
                .Bind(12, verdict.firstOnly ? 1 : 0);
            done = done && add->Run() && StoreResults(m_db.LastInsertId(), verdict.results);
        }
    }
    if (!done || !transaction.Commit()) {
        Fail();
        return false;
    }
    return true;
}

// ---- reading ------------------------------------------------------------------------

std::optional<HistoryVerdict> HistoryStore::PreviousVerdict(const Text& site, const Text& keyword,
                                                            std::string_view engine,
                                                            std::optional<RunId> before) {
    const std::optional<std::int64_t> keywordId = KnownKeyword(site, keyword);
    if (!keywordId)
        return std::nullopt;
    const std::optional<std::int64_t> engineId = EngineId(engine, false);
    if (!engineId)
        return std::nullopt;
    std::optional<std::int64_t> beforeStart;
    if (before) {
        auto start = m_db.Cached("SELECT started FROM runs WHERE id = ?1");
        start->Bind(1, *before);
        if (start->Next() == sql::Step::Row)
            beforeStart = start->Integer(0);
    }
    auto find = m_db.Cached(
        "SELECT v.outcome, v.cell, v.best, v.positions, v.landings, v.time,"
        "       r.id, r.started, r.range, r.resumed, v.error, v.route, v.first_only"
        " FROM verdicts v JOIN runs r ON r.id = v.run"
        " WHERE v.keyword = ?1 AND v.engine = ?2 AND v.outcome IN (0, 1)"
        "   AND (?3 IS NULL OR r.started < ?4 OR (r.started = ?4 AND r.id < ?3))"
        " ORDER BY r.started DESC, r.id DESC LIMIT 1");
    find->Bind(1, *keywordId).Bind(2, *engineId).Bind(3, before).Bind(4, beforeStart);
    const sql::Step step = find->Next();
    if (step != sql::Step::Row) {
        if (step == sql::Step::Error)
            Fail();
        return std::nullopt;
    }
    Converter convert;
    HistoryVerdict verdict;
    verdict.keyword = keyword;
    verdict.engine = std::string(engine);
    verdict.outcome = static_cast<HistoryOutcome>(find->Integer(0));
    verdict.cellText = convert(find->TextAt(1));
    if (!find->IsNull(2))
        verdict.best = static_cast<int>(find->Integer(2));
    verdict.positions = ReadPositions(find->TextAt(3), find->TextAt(4), convert);
    verdict.time = find->Integer(5);
    verdict.run = {find->Integer(6), site, find->Integer(7), static_cast<int>(find->Integer(8)),
                   find->Integer(9) != 0};
    verdict.error = convert(find->TextAt(10));
    verdict.route = convert(find->TextAt(11));
    verdict.firstOnly = find->Integer(12) != 0;
    return verdict;
}

std::optional<BestPosition> HistoryStore::BestPositionEver(const Text& site, const Text& keyword,
                                                           std::string_view engine) {
    const std::optional<std::int64_t> keywordId = KnownKeyword(site, keyword);
    const std::optional<std::int64_t> engineId = keywordId ? EngineId(engine, false) : std::nullopt;
    if (!engineId)
        return std::nullopt;
    sql::Statement find = m_db.Prepare(
        "SELECT best, time FROM verdicts WHERE keyword = ?1 AND engine = ?2 AND best IS NOT NULL"
        " ORDER BY best, time LIMIT 1");
    find.Bind(1, *keywordId).Bind(2, *engineId);
    if (find.Next() != sql::Step::Row)
        return std::nullopt;
    return BestPosition{static_cast<int>(find.Integer(0)), find.Integer(1)};
}

RunCounts CountRun(const HistoryTable& table, int run) {
    RunCounts c;
    c.run = table.runs[run];
    for (const std::vector<int>& row : table.cells) {
        const int value = row[run];
        if (value == HistoryTable::kNone)
            continue;
        ++c.verdicts;
        c.failed += value == HistoryTable::kFailed ? 1 : 0;
        if (value > 0) {
            c.top3 += value <= 3 ? 1 : 0;
            c.top10 += value <= 10 ? 1 : 0;
            c.top50 += value <= 50 ? 1 : 0;
            c.top100 += value <= 100 ? 1 : 0;
        }
    }
    return c;
}

std::vector<RunCounts> HistoryStore::CountsPerRun(const Text& site, std::string_view engine) {
    const HistoryTable table = Table(site, engine);
    std::vector<RunCounts> counts;
    for (int run = 0; run < static_cast<int>(table.runs.size()); ++run)
        counts.push_back(CountRun(table, run));
    return counts;
}

std::optional<std::int64_t> HistoryStore::KnownSite(const Text& site) {
    m_fault = HistoryFault::None;
    if (!IsOpen())
        return std::nullopt;
    return SiteId(site, false);
}

std::optional<std::int64_t> HistoryStore::KnownKeyword(const Text& site, const Text& keyword) {
    const std::optional<std::int64_t> siteId = KnownSite(site);
    return siteId ? KeywordId(*siteId, keyword, false) : std::nullopt;
}

std::vector<HistoryRun> HistoryStore::RunsOf(std::int64_t siteId, const Text& site) {
    std::vector<HistoryRun> runs;
    auto list = m_db.Cached(
        "SELECT id, started, range, resumed FROM runs WHERE site = ?1 ORDER BY started, id");
    list->Bind(1, siteId);
    while (list->Next() == sql::Step::Row) {
        runs.push_back({list->Integer(0), site, list->Integer(1),
                        static_cast<int>(list->Integer(2)), list->Integer(3) != 0});
    }
    return runs;
}

Text VerdictNote(const Text& route, const Text& error, bool firstOnly) {
    Text note;
    const auto add = [&note](const Text& piece) {
        note = note.empty() ? piece : JoinText(note, Gbk(u8"；"), piece);
    };
    if (!route.empty())
        add(JoinText(Gbk(u8"线路："), route));
    if (!error.empty())
        add(JoinText(Gbk(u8"原因："), error));
    if (firstOnly)
        add(Gbk(u8"找到即停"));
    return note;
}

HistoryTable HistoryStore::Table(const Text& site, std::string_view engine) {
    HistoryTable table;
    const std::optional<std::int64_t> siteId = KnownSite(site);
    const std::optional<std::int64_t> engineId = siteId ? EngineId(engine, false) : std::nullopt;
    if (!engineId)
        return table;

    Converter convert;
    std::unordered_map<std::int64_t, int> keywordRow;
    auto keywords = m_db.Cached("SELECT id, keyword FROM keywords WHERE site = ?1 ORDER BY id");
    keywords->Bind(1, *siteId);
    while (keywords->Next() == sql::Step::Row) {
        keywordRow.emplace(keywords->Integer(0), static_cast<int>(table.keywords.size()));
        table.keywords.push_back(convert(keywords->TextAt(1)));
    }
    const int keywordCount = static_cast<int>(table.keywords.size());

    // Run by run, newest first: a run's verdicts lie together in the file.
    std::vector<HistoryRun> runs = RunsOf(*siteId, site);
    std::reverse(runs.begin(), runs.end());
    std::vector<std::vector<int>> columns;
    std::vector<std::vector<int>> columnNotes;
    std::vector<std::vector<std::int64_t>> times;
    std::unordered_map<std::string, int> noteIndex{{std::string("\n\n0"), 0}};
    auto verdicts = m_db.Cached(
        "SELECT keyword, best, outcome, time, route, error, first_only FROM verdicts "
        "WHERE run = ?1 AND engine = ?2");
    for (const HistoryRun& run : runs) {
        verdicts->Reset();
        verdicts->Bind(1, run.id).Bind(2, *engineId);
        std::vector<int> column;
        std::vector<int> note;
        std::vector<std::int64_t> time;
        while (verdicts->Next() == sql::Step::Row) {
            const auto row = keywordRow.find(verdicts->Integer(0));
            if (row == keywordRow.end())
                continue;
            if (column.empty()) {
                column.assign(keywordCount, HistoryTable::kNone);
                note.assign(keywordCount, 0);
                time.assign(keywordCount, 0);
            }
            // "线路：直连；原因：HTTP 503；找到即停": the same few notes again and
            // again, each kept once.
            const std::string key = std::string(verdicts->TextAt(4)) + '\n' +
                                    std::string(verdicts->TextAt(5)) + '\n' +
                                    (verdicts->Integer(6) != 0 ? "1" : "0");
            const auto [found, added] =
                noteIndex.emplace(key, static_cast<int>(table.noteTexts.size()));
            if (added)
                table.noteTexts.push_back(VerdictNote(convert(verdicts->TextAt(4)),
                                                      convert(verdicts->TextAt(5)),
                                                      verdicts->Integer(6) != 0));
            note[row->second] = found->second;
            const auto outcome = static_cast<HistoryOutcome>(verdicts->Integer(2));
            int value = HistoryTable::kFailed;
            if (outcome == HistoryOutcome::Ranked && !verdicts->IsNull(1))
                value = static_cast<int>(verdicts->Integer(1));
            else if (outcome == HistoryOutcome::NotRanked)
                value = HistoryTable::kNotRanked;
            else if (outcome == HistoryOutcome::NotChecked)
                value = HistoryTable::kNotChecked;
            column[row->second] = value;
            time[row->second] = verdicts->Integer(3);
        }
        if (column.empty())
            continue;  // no verdict of this engine: no column
        table.runs.push_back(run);
        columns.push_back(std::move(column));
        columnNotes.push_back(std::move(note));
        times.push_back(std::move(time));
    }

    const int runCount = static_cast<int>(table.runs.size());
    table.cells.assign(keywordCount, std::vector<int>(runCount, HistoryTable::kNone));
    table.notes.assign(keywordCount, std::vector<int>(runCount, 0));
    table.bestEver.assign(keywordCount, std::nullopt);
    // Oldest run first, so that the first time a best position was reached wins.
    for (int r = runCount - 1; r >= 0; --r) {
        for (int k = 0; k < keywordCount; ++k) {
            const int value = columns[r][k];
            table.cells[k][r] = value;
            table.notes[k][r] = columnNotes[r][k];
            std::optional<BestPosition>& best = table.bestEver[k];
            if (value > 0 && (!best || value < best->position))
                best = BestPosition{value, times[r][k]};
        }
    }
    return table;
}

std::vector<HistoryVerdict> HistoryStore::SiteHistory(const Text& site,
                                                      std::optional<std::int64_t> since) {
    std::vector<HistoryVerdict> rows;
    const std::optional<std::int64_t> siteId = KnownSite(site);
    if (!siteId)
        return rows;

    Converter convert;
    std::unordered_map<std::int64_t, Text> keywords;
    auto keywordList = m_db.Cached("SELECT id, keyword FROM keywords WHERE site = ?1");
    keywordList->Bind(1, *siteId);
    while (keywordList->Next() == sql::Step::Row)
        keywords.emplace(keywordList->Integer(0), convert(keywordList->TextAt(1)));
    std::unordered_map<std::int64_t, std::string> engines;
    auto engineList = m_db.Cached("SELECT id, key FROM engines");
    while (engineList->Next() == sql::Step::Row)
        engines.emplace(engineList->Integer(0), std::string(engineList->TextAt(1)));

    const std::vector<HistoryRun> runs = RunsOf(*siteId, site);
    rows.reserve(runs.size() * keywords.size());
    // Oldest run first; within a run, the order the verdicts were written.
    auto find = m_db.Cached(
        "SELECT keyword, engine, outcome, cell, best, positions, landings, time, error, route,"
        " first_only FROM verdicts WHERE run = ?1 ORDER BY id");
    for (const HistoryRun& run : runs) {
        if (since && run.startTime < *since)
            continue;
        find->Reset();
        find->Bind(1, run.id);
        while (find->Next() == sql::Step::Row) {
            const auto keyword = keywords.find(find->Integer(0));
            if (keyword == keywords.end())
                continue;
            HistoryVerdict& verdict = rows.emplace_back();
            verdict.keyword = keyword->second;
            verdict.engine = engines[find->Integer(1)];
            verdict.outcome = static_cast<HistoryOutcome>(find->Integer(2));
            verdict.cellText = convert(find->TextAt(3));
            if (!find->IsNull(4))
                verdict.best = static_cast<int>(find->Integer(4));
            verdict.positions = ReadPositions(find->TextAt(5), find->TextAt(6), convert);
            verdict.time = find->Integer(7);
            verdict.error = convert(find->TextAt(8));
            verdict.route = convert(find->TextAt(9));
            verdict.firstOnly = find->Integer(10) != 0;
            verdict.run = run;
        }
    }
    return rows;
}

std::vector<Text> HistoryStore::Sites() {
    m_fault = HistoryFault::None;
    std::vector<Text> sites;
    sql::Statement find = m_db.Prepare("SELECT address FROM sites ORDER BY id");
    while (find.Next() == sql::Step::Row)
        sites.push_back(Gbk(find.TextAt(0)));
    return sites;
}

// ---- presenting ---------------------------------------------------------------------

RankChange CompareVerdicts(const std::optional<HistoryVerdict>& previous,
                           const HistoryVerdict& current) {
    if (!previous ||
        (current.outcome != HistoryOutcome::Ranked && current.outcome != HistoryOutcome::NotRanked))
        return RankChange::NoComparison;
    const std::optional<int> now =
        current.outcome == HistoryOutcome::Ranked ? BestOf(current.positions) : std::nullopt;
    const std::optional<int> before =
        previous->outcome == HistoryOutcome::Ranked ? previous->best : std::nullopt;
    if (now && before)
        return *now < *before   ? RankChange::Better
               : *now > *before ? RankChange::Worse
                                : RankChange::Unchanged;
    if (now)
        return RankChange::Entered;
    if (before)
        return RankChange::DroppedOut;
    return RankChange::Unchanged;
}

namespace {

std::tm LocalTm(std::int64_t utcSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

Text Format(std::int64_t utcSeconds, const char* format) {
    const std::tm tm = LocalTm(utcSeconds);
    char buffer[64];
    const std::size_t n = std::strftime(buffer, sizeof buffer, format, &tm);
    return Text(std::string_view(buffer, n));
}

}  // namespace

Text LocalDateText(std::int64_t utcSeconds) {
    return Format(utcSeconds, "%Y-%m-%d");
}

Text LocalTimeText(std::int64_t utcSeconds) {
    return Format(utcSeconds, "%Y-%m-%d %H:%M:%S");
}

Text LocalIsoTime(std::int64_t utcSeconds) {
    const std::tm tm = LocalTm(utcSeconds);
    const long offset = tm.tm_gmtoff;
    const int minutes = static_cast<int>((offset < 0 ? -offset : offset) / 60) % (24 * 60);
    char zone[32];
    std::snprintf(zone, sizeof zone, "%c%02d:%02d", offset < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return Format(utcSeconds, "%Y-%m-%dT%H:%M:%S") + Text(zone);
}

std::optional<std::int64_t> ParseLocalDate(std::string_view date) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return std::nullopt;
    const auto year = DecimalValue(date.substr(0, 4));
    const auto month = DecimalValue(date.substr(5, 2));
    const auto day = DecimalValue(date.substr(8, 2));
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    // mktime moves 2026-02-30 on to March; such a date is not one.
    if (t == static_cast<std::time_t>(-1) || tm.tm_mday != *day || tm.tm_mon != *month - 1)
        return std::nullopt;
    return static_cast<std::int64_t>(t);
}

Text ShortVerdictText(const HistoryVerdict& verdict) {
    switch (verdict.outcome) {
        case HistoryOutcome::Ranked: {
            const std::optional<int> best = verdict.best ? verdict.best : BestOf(verdict.positions);
            return best ? NumberToText(*best) : verdict.cellText;
        }
        case HistoryOutcome::NotRanked:
            return JoinText(NumberToText(verdict.run.range), Gbk(u8"名以后"));
        case HistoryOutcome::Failed:
            return Gbk(u8"失败");
        case HistoryOutcome::NotChecked:
            return Gbk(u8"未查询");
    }
    return {};
}

namespace {

struct EngineName {
    std::string_view key;
    const char8_t* label;  // UTF-8
};
constexpr EngineName kEngineNames[] = {
    {"baidu", u8"百度"}, {"baidu-mobile", u8"百度移动"}, {"360", u8"360"},
    {"sogou", u8"搜狗"}, {"shenma", u8"神马"},           {"bing", u8"必应"},
};

std::string_view EngineLabelUtf8(std::string_view engine) {
    for (const EngineName& name : kEngineNames) {
        if (name.key == engine)
            return reinterpret_cast<const char*>(name.label);
    }
    return engine;
}

}  // namespace

Text EngineLabel(std::string_view engine) {
    return Gbk(EngineLabelUtf8(engine));
}

Text OutcomeName(HistoryOutcome outcome) {
    switch (outcome) {
        case HistoryOutcome::Ranked:
            return Gbk(u8"有排名");
        case HistoryOutcome::NotRanked:
            return Gbk(u8"范围外");
        case HistoryOutcome::Failed:
            return Gbk(u8"查询失败");
        case HistoryOutcome::NotChecked:
            return Gbk(u8"未查询");
    }
    return {};
}

namespace history_detail {

void AppendJsonString(std::string& out, std::string_view utf8) {
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    out += '"';
}

}  // namespace history_detail

namespace {

using history_detail::AppendJsonString;

// UTF-8 spellings of texts that repeat in every row, converted once per export.
class Utf8Cache {
public:
    const std::string& operator()(const Text& text) {
        auto it = m_seen.find(text.str());
        if (it == m_seen.end())
            it = m_seen.emplace(text.str(), Utf8Of(text)).first;
        return it->second;
    }

private:
    std::unordered_map<std::string, std::string> m_seen;
};

const std::string& AsciiOrUtf8(const Text& text, Utf8Cache& cache, std::string& scratch) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.byte(i) >= 0x80)
            return cache(text);
    }
    scratch = text.str();
    return scratch;
}

}  // namespace

namespace {

// Local times of many rows: the zone's offset is asked once per hour, the
// date is worked out by arithmetic (localtime_r costs microseconds a call).
class LocalTimes {
public:
    std::string operator()(std::int64_t utcSeconds) {
        const std::int64_t hour = utcSeconds >= 0 ? utcSeconds / 3600 : (utcSeconds - 3599) / 3600;
        auto it = m_offsets.find(hour);
        if (it == m_offsets.end())
            it = m_offsets.emplace(hour, LocalTm(hour * 3600).tm_gmtoff).first;
        const std::int64_t local = utcSeconds + it->second;
        std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
        const std::int64_t seconds = local - days * 86400;
        // Civil date from days since 1970-01-01 (H. Hinnant's algorithm).
        days += 719468;
        const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
        const std::int64_t doe = days - era * 146097;
        const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const std::int64_t mp = (5 * doy + 2) / 153;
        const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
        const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
        // "YYYY-MM-DD HH:MM:SS", written digit by digit: this runs for every row.
        char text[19] = {'0', '0', '0', '0', '-', '0', '0', '-', '0', '0',
                         ' ', '0', '0', ':', '0', '0', ':', '0', '0'};
        auto put = [&text](int at, int width, std::int64_t value) {
            for (int i = at + width - 1; i >= at; --i, value /= 10)
                text[i] = static_cast<char>('0' + value % 10);
        };
        put(0, 4, year);
        put(5, 2, month);
        put(8, 2, day);
        put(11, 2, seconds / 3600);
        put(14, 2, seconds / 60 % 60);
        put(17, 2, seconds % 60);
        return std::string(text, sizeof text);
    }

private:
    std::unordered_map<std::int64_t, long> m_offsets;
};

}  // namespace

namespace {

// OutcomeName's texts, in UTF-8 already.
const char* const kOutcomeNamesUtf8[] = {"有排名", "范围外", "查询失败", "未查询"};

struct CsvRowWriter {
    Utf8Cache cache;
    std::string scratch;
    LocalTimes localTime;

    void Append(std::string& out, const HistoryVerdict& row) {
        AppendCsvField(out, cache(row.run.site));
        out += ',';
        out += localTime(row.time);
        out += ',';
        AppendCsvField(out, cache(row.keyword));
        out += ',';
        AppendCsvField(out, EngineLabelUtf8(row.engine));
        out += ',';
        AppendCsvField(out, AsciiOrUtf8(row.cellText, cache, scratch));
        out += ',';
        if (row.best)
            out += std::to_string(*row.best);
        out += ',';
        std::string urls;
        for (const HistoryPosition& p : row.positions) {
            if (p.landingUrl.empty())
                continue;
            if (!urls.empty())
                urls += ' ';
            urls += AsciiOrUtf8(p.landingUrl, cache, scratch);
        }
        AppendCsvField(out, urls);
        out += ',';
        out += kOutcomeNamesUtf8[static_cast<int>(row.outcome)];
        out += ',';
        AppendCsvField(out, AsciiOrUtf8(row.error, cache, scratch));
        out += ',';
        AppendCsvField(out, AsciiOrUtf8(row.route, cache, scratch));
        out += "\r\n";
    }
};

}  // namespace

Bytes HistoryCsvHeader() {
    return Bytes(std::string_view(
        "\xEF\xBB\xBF网站,时间,关键词,搜索引擎,排名,最好排名,落地页,结果,失败原因,线路\r\n"));
}

Bytes HistoryCsvRow(const HistoryVerdict& row) {
    std::string out;
    CsvRowWriter().Append(out, row);
    return Bytes(std::string_view(out));
}

Bytes HistoryCsv(const std::vector<HistoryVerdict>& rows) {
    std::string out(HistoryCsvHeader().view());
    out.reserve(rows.size() * 112);
    CsvRowWriter writer;
    for (const HistoryVerdict& row : rows)
        writer.Append(out, row);
    return Bytes(std::string_view(out));
}

Bytes HistoryJsonLines(const std::vector<HistoryVerdict>& rows) {
    static const char* const kOutcomeKeys[] = {"ranked", "not_ranked", "failed", "not_checked"};
    std::string out;
    Utf8Cache cache;
    std::string scratch;
    for (const HistoryVerdict& row : rows) {
        out += "{\"site\":";
        AppendJsonString(out, cache(row.run.site));
        out += ",\"keyword\":";
        AppendJsonString(out, cache(row.keyword));
        out += ",\"engine\":";
        AppendJsonString(out, row.engine);
        out += ",\"outcome\":\"";
        out += kOutcomeKeys[static_cast<int>(row.outcome)];
        out += "\",\"cell\":";
        AppendJsonString(out, AsciiOrUtf8(row.cellText, cache, scratch));
        out += ",\"best\":";
        out += row.best ? std::to_string(*row.best) : "null";
        out += ",\"positions\":[";
        for (std::size_t i = 0; i < row.positions.size(); ++i) {
            out += i > 0 ? ",{\"position\":" : "{\"position\":";
            AppendJsonString(out, row.positions[i].position.str());
            out += ",\"url\":";
            AppendJsonString(out, AsciiOrUtf8(row.positions[i].landingUrl, cache, scratch));
            out += '}';
        }
        out += "],\"time\":";
        AppendJsonString(out, LocalIsoTime(row.time).str());
        out += ",\"range\":";
        out += std::to_string(row.run.range);
        out += ",\"error\":";
        AppendJsonString(out, AsciiOrUtf8(row.error, cache, scratch));
        out += ",\"route\":";
        AppendJsonString(out, AsciiOrUtf8(row.route, cache, scratch));
        out += "}\n";
    }
    return Bytes(std::string_view(out));
}

}  // namespace qinghe

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <memory>
#include <utility>

#include "cli/cli.h"
#include "cli/console_form.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/stop_signal.h"
#include "store/site_store.h"
#include "text/charset.h"
#include "text/csv.h"
#include "text/files.h"
#include "tracking/history_recorder.h"
#include "tracking/rank_runner.h"
#include "report/report_history.h"
#include "report/report_pdf.h"
#include "tracking/data_files.h"
#include "tracking/notifications.h"
#include "tracking/notify/json_writer.h"
#include "tracking/run_digest.h"
#include "tracking/settings.h"
#include "tracking/routes.h"

namespace qinghe {
namespace {

// The check's own listener: each result to standard output at once, after the
// recorder has committed it; the progress on the terminal; the tally the exit
// status is made of.
class CheckOutput : public RunListener {
public:
    CheckOutput(ResultWriter& writer, CheckProgress& progress, const HistoryRecorder& recorder)
        : m_writer(writer), m_progress(progress), m_recorder(recorder) {}

    void ResultSettled(const RunModel& run, int keyword, EngineId engine,
                       const KeywordResult& result) override {
        m_progress.Hide();
        Text change;
        HistoryVerdict row = ToHistoryVerdict(run, keyword, engine, result);
        if (const auto comparison = m_recorder.Comparison(keyword, engine)) {
            change = ChangeArrow(comparison->first, comparison->second);
            row.run = comparison->second.run;
        }
        m_writer.Write(row, change);
        if (result.outcome == Outcome::Ranked || result.outcome == Outcome::NotRanked)
            ++m_settled;
        m_progress.Show();
    }
    void ProgressChanged(const JobProgress& progress) override { m_progress.Update(progress); }
    void Said(const Text& message) override {
        m_progress.Hide();
        m_said.push_back(message);
    }
    void RunEnded(const RunModel& run, JobEnd end, bool blocked) override {
        (void)run;
        m_progress.Hide();
        m_gaveUp = m_gaveUp || end == JobEnd::GaveUp;
        m_blocked = m_blocked || blocked;
        if (onEnded)
            onEnded();
    }

    // Results that settled where a keyword stands (ranked or not within the range).
    int Settled() const { return m_settled; }
    bool GaveUp() const { return m_gaveUp; }
    std::vector<Text> TakeSaid() { return std::exchange(m_said, {}); }
    std::function<void()> onEnded;

private:
    ResultWriter& m_writer;
    CheckProgress& m_progress;
    const HistoryRecorder& m_recorder;
    int m_settled = 0;
    bool m_gaveUp = false;
    bool m_blocked = false;
    std::vector<Text> m_said;
};

// A QCoreApplication for the commands that run an event loop; none is made
// when the program already has one.
class EventLoopApplication {
public:
    EventLoopApplication() {
        if (QCoreApplication::instance() == nullptr)
            m_app = std::make_unique<QCoreApplication>(m_argc, m_argv);
    }

private:
    int m_argc = 1;
    char m_name[12] = "qinghe-rank";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QCoreApplication> m_app;
};

constexpr std::int64_t kDaySeconds = 24 * 60 * 60;
// A report without --since covers this many days before its end.
constexpr std::int64_t kReportDays = 30;

// The report's PDF bytes for a site on one engine over [since, until]; false
// with the reason in error when it cannot be made.
bool MakeReport(HistoryStore& history, const Text& site, EngineId engine, std::int64_t since,
                std::int64_t until, const Text& pdfPath, Text& error) {
    const ReportData data =
        BuildReportData(history, site, std::string(EngineKey(engine)), since, until);
    return WriteReportPdf(data, pdfPath, error);
}

// A site as the user may type it, the way 添加网站 stores it: without http://,
// https:// and every "/".
Text SiteAddress(const Text& typed) {
    return ReplaceText(ReplaceText(ReplaceText(typed, "http://", true), "https://", true), "/",
                       true);
}

// The site directory of the command: <DIR>/排名网站 for --data-dir DIR, else the
// window's. False (with the message written) when it cannot be named.
bool FindSiteDirectory(const CommandLine& arguments, const CliEnvironment& environment,
                       Text& siteDirectory, int& status) {
    if (arguments.dataDirectory.empty()) {
        siteDirectory = environment.siteDirectory ? environment.siteDirectory() : Text();
        if (siteDirectory.empty()) {
            PrintMessage(environment.err,
                         Gbk(u8"找不到数据目录；请用 --data-dir 指定存放“排名网站”目录的位置"));
            status = kExitFailed;
            return false;
        }
        return true;
    }
    std::error_code error;
    const std::filesystem::path given(arguments.dataDirectory);
    const std::filesystem::path absolute = std::filesystem::absolute(given, error);
    const Text typed = Gbk(arguments.dataDirectory);
    if (error || !std::filesystem::is_directory(absolute, error)) {
        PrintMessage(environment.err, JoinText(Gbk(u8"数据目录 "), typed,
                                               Gbk(u8" 不存在；请检查 --data-dir 的路径")));
        status = kExitUsage;
        return false;
    }
    // The file layer names files in code page 936: a path it cannot spell would
    // name some other file.
    std::filesystem::path normal = absolute.lexically_normal();
    if (!normal.has_filename() && normal != normal.root_path())
        normal = normal.parent_path();  // "dir/" names dir
    const std::string utf8 = normal.string();
    const Text directory = Gbk(utf8);
    if (directory.empty() || AnsiToUtf8(directory).str() != utf8) {
        PrintMessage(environment.err,
                     JoinText(Gbk(u8"数据目录 "), typed,
                              Gbk(u8" 的路径含有无法使用的字符；请换用只含中英文的路径")));
        status = kExitUsage;
        return false;
    }
    siteDirectory = JoinText(directory, kPathSeparator, kSiteDirectoryName);
    return true;
}

int RunSites(const CommandLine& arguments, const CliEnvironment& environment) {
    Text siteDirectory;
    int status = kExitOk;
    if (!FindSiteDirectory(arguments, environment, siteDirectory, status))
        return status;
    ConsoleForm form;
    TextArray keywords;
    SiteStore store(form, keywords, siteDirectory);
    store.RefreshSiteList();
    std::vector<std::string> sites;
    for (int i = 0; i < form.SiteEntryCount(); ++i)
        sites.push_back(Utf8Of(form.ComboEntryText(ComboBox::组合框_网站列表, i)));
    std::sort(sites.begin(), sites.end());
    for (const std::string& site : sites)
        std::fprintf(environment.out, "%s\n", site.c_str());
    std::fflush(environment.out);
    if (sites.empty())
        PrintMessage(environment.err, Gbk(u8"还没有保存任何网站；请在窗口中用“添加网站”添加"));
    return kExitOk;
}

// One message with the digest to every target of the file; with --report the
// e-mail targets get the site's report of the last 30 days attached. Failures
// are said on standard error and change nothing else.
void Notify(const CommandLine& arguments, const CliEnvironment& environment,
            HistoryRecorder& recorder, const Text& site, const notify::Digest& digest,
            const Text& targetsFile) {
    notify::DigestMessage message = notify::MakeDigestMessage(digest);
    if (arguments.report) {
        HistoryStore* history = recorder.Store();
        const std::int64_t until = digest.startTime + kDaySeconds;
        const std::string name = "report-" + std::to_string(digest.startTime) + ".pdf";
        const std::filesystem::path temporary = std::filesystem::temp_directory_path() / name;
        Text error = Gbk(u8"排名历史无法使用");
        if (history != nullptr &&
            MakeReport(*history, site, arguments.engines.front(), until - kReportDays * kDaySeconds,
                       until, Gbk(temporary.string()), error)) {
            notify::Attachment attachment;
            attachment.fileName = Utf8Of(JoinText(Gbk(u8"排名报告-"), site, ".pdf"));
            attachment.bytes = std::string(ReadWholeFile(Gbk(temporary.string())).view());
            message.attachment = std::move(attachment);
        } else {
            PrintMessage(environment.err, JoinText(Gbk(u8"排名报告无法生成："), error));
        }
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
    }
    const NotifyOutcome outcome = SendNotifications(targetsFile, message);
    for (const Text& line : outcome.messages)
        PrintMessage(environment.err, line);
}

int RunCheck(const CommandLine& arguments, const CliEnvironment& environment) {
    if (arguments.report && QCoreApplication::instance() == nullptr) {
        // The report is painted: the run goes on inside a (windowless) GUI application.
        char name[] = "qinghe-rank";
        char* argv[] = {name, nullptr};
        return RunWithGuiApplication(1, argv, [&] { return RunCheck(arguments, environment); });
    }
    Text siteDirectory;
    int status = kExitOk;
    if (!FindSiteDirectory(arguments, environment, siteDirectory, status))
        return status;

    ConsoleForm form;
    TextArray keywords;
    SiteStore store(form, keywords, siteDirectory);
    store.RefreshSiteList();

    // Every named site must be stored before anything is queried.
    std::vector<int> picks;
    if (arguments.allSites) {
        for (int i = 0; i < form.SiteEntryCount(); ++i)
            picks.push_back(i);
    }
    for (const Text& typed : arguments.sites) {
        const int entry = form.FindSiteEntry(SiteAddress(typed));
        if (entry < 0) {
            PrintMessage(environment.err,
                         JoinText(Gbk(u8"网站 "), typed,
                                  Gbk(u8" 不存在；用 qinghe-rank sites 列出已保存的网站，"
                                      u8"或先在窗口中添加")));
            return kExitUsage;
        }
        if (std::find(picks.begin(), picks.end(), entry) == picks.end())
            picks.push_back(entry);
    }
    if (picks.empty()) {
        PrintMessage(environment.err, Gbk(u8"还没有保存任何网站；请在窗口中用“添加网站”添加"));
        return kExitOk;
    }

    // The routes: the data directory's proxies (or --proxies) and, unless
    // --no-direct, the machine's own connection.
    RouteList routes = LoadRoutes(arguments.proxiesFile.empty()
                                      ? DataFileFor(siteDirectory, kProxyFileNameUtf8)
                                      : Gbk(arguments.proxiesFile),
                                  !arguments.proxiesFile.empty(), !arguments.noDirect);
    for (const Text& problem : routes.problems)
        PrintMessage(environment.err, problem);
    if (routes.routes.empty()) {
        PrintMessage(environment.err, Gbk(u8"没有可用的线路；请检查代理文件，或去掉 --no-direct"));
        return kExitUsage;
    }

    EventLoopApplication app;
    SeedRandom();
    StopSignal stop;
    HttpTransport transport;
    RunOptions options;
    options.engines = arguments.engines;
    options.range = arguments.range;
    options.job.routes = routes.routes;
    options.job.hosts = arguments.searchHosts;
    options.job.firstRestSeconds = arguments.cooldownSeconds;
    options.job.waitBlockedSeconds = arguments.waitBlockedSeconds;
    options.job.firstOnly = arguments.firstOnly;

    ResultWriter writer(environment.out, arguments.format,
                        static_cast<int>(arguments.engines.size()));
    CheckProgress progress(environment.err, environment.progress);
    // Each result is committed to the history before its row is written, so a
    // row on the output is a row in the history. A history that cannot be used
    // is said once and costs nothing else.
    const auto warn = [&](HistoryFault fault) {
        progress.Hide();
        PrintMessage(environment.err, HistoryFaultMessage(fault));
        progress.Show();
    };
    HistoryRecorder recorder(
        form, environment.historyFile ? environment.historyFile(siteDirectory) : Text(), warn);
    // The organic results kept per keyword: the window's setting (20 unless changed).
    recorder.keptResults = LoadSettings().keptResults;
    CheckOutput output(writer, progress, recorder);
    DigestListener digest(recorder);
    RankRunner runner(form, keywords, transport, [&] { return options; });
    runner.AddListener(&recorder);
    runner.AddListener(&output);
    runner.AddListener(&digest);
    const Text notifyFile = arguments.noNotify ? Text()
                            : arguments.notifyFile.empty()
                                ? DataFileFor(siteDirectory, kNotifyFileNameUtf8)
                                : Gbk(arguments.notifyFile);

    QEventLoop loop;
    output.onEnded = [&] { loop.quit(); };
    std::unique_ptr<QSocketNotifier> stopNotifier;
    if (stop.ReadFd() >= 0) {
        stopNotifier = std::make_unique<QSocketNotifier>(stop.ReadFd(), QSocketNotifier::Read);
        QObject::connect(stopNotifier.get(), &QSocketNotifier::activated, [&] {
            if (stop.Requested())
                runner.Stop();
        });
    }

    int expected = 0;
    for (const int entry : picks) {
        if (stop.Requested() || output.GaveUp())
            break;
        // Picking the site in the list loads its keywords, as in the window.
        form.PickSite(entry);
        store.LoadKeywords();
        const Text site = form.ReadComboText(ComboBox::组合框_网站列表);
        expected += keywords.Count() * static_cast<int>(arguments.engines.size());
        if (keywords.Count() == 0)
            PrintMessage(
                environment.err,
                JoinText(Gbk(u8"网站 "), site, Gbk(u8" 没有关键词；请先在窗口中为它添加关键词")));
        writer.SiteStarted(site, arguments.range, keywords.items());
        progress.SiteStarted(site);
        runner.Run();
        if (runner.IsRunning())
            loop.exec();
        for (const Text& message : output.TakeSaid())
            PrintMessage(environment.err, message);
        progress.Hide();
        if (digest.Last() && keywords.Count() > 0 && !stop.Requested()) {
            // The digest after the rows: lines in the text format, one final
            // object in the JSON format (the CSV stays rows only).
            if (arguments.format == OutputFormat::Text)
                Put(environment.out, "\n" + Utf8Of(notify::DigestText(*digest.Last())) + "\n");
            else if (arguments.format == OutputFormat::Json)
                Put(environment.out, "{\"digest\":" + notify::DigestJson(*digest.Last()) + "}\n");
            if (!notifyFile.empty())
                Notify(arguments, environment, recorder, site, *digest.Last(), notifyFile);
        }
    }

    if (const int signal = stop.Received(); signal != 0) {
        PrintMessage(environment.err,
                     Gbk(u8"查询已中断；已查完的关键词已记入排名历史，可再次运行以查询其余关键词"));
        return 128 + signal;
    }
    if (output.GaveUp()) {
        PrintMessage(environment.err,
                     Gbk(u8"搜索引擎要求安全验证，所有线路等待超时，查询已停止；请过一段时间再查询，"
                         u8"或在“代理.txt”中添加代理"));
        return kExitBlocked;
    }
    if (output.Settled() < expected) {
        PrintMessage(environment.err, Gbk(u8"部分关键词查询失败；请检查网络连接后再次运行"));
        return kExitFailed;
    }
    return kExitOk;
}

int RunHistory(const CommandLine& arguments, const CliEnvironment& environment) {
    Text siteDirectory;
    int status = kExitOk;
    if (!FindSiteDirectory(arguments, environment, siteDirectory, status))
        return status;
    const Text site = SiteAddress(arguments.sites.front());

    // A site is known when it is stored or has history: deleting a site keeps
    // its history.
    ConsoleForm form;
    TextArray keywords;
    SiteStore store(form, keywords, siteDirectory);
    store.RefreshSiteList();
    const Text file = environment.historyFile ? environment.historyFile(siteDirectory) : Text();
    HistoryStore history(file);
    std::vector<HistoryVerdict> rows;
    bool known = form.FindSiteEntry(site) >= 0;
    // Reading never creates a history file.
    std::error_code error;
    if (!file.empty() && std::filesystem::is_regular_file(Utf8Of(file), error)) {
        if (!history.Open(form.CurrentTime())) {
            PrintMessage(environment.err, Gbk(u8"排名历史无法读取；请检查数据目录中“排名历史.db”"
                                              u8"能否读取，或是否被其他程序占用"));
            return kExitFailed;
        }
        if (const Text fault = HistoryFaultMessage(history.LastFault()); !fault.empty())
            PrintMessage(environment.err, fault);
        const std::vector<Text> sites = history.Sites();
        known = known || std::find(sites.begin(), sites.end(), site) != sites.end();
        rows = history.SiteHistory(site, arguments.since);
    }
    if (!known) {
        PrintMessage(environment.err,
                     JoinText(Gbk(u8"网站 "), arguments.sites.front(),
                              Gbk(u8" 不存在，也没有排名历史；用 qinghe-rank sites "
                                  u8"列出已保存的网站")));
        return kExitUsage;
    }
    const Bytes text =
        arguments.format == OutputFormat::Json ? HistoryJsonLines(rows) : HistoryCsv(rows);
    Put(environment.out, text.view());
    return kExitOk;
}

int RunReport(const CommandLine& arguments, const CliEnvironment& environment) {
    Text siteDirectory;
    int status = kExitOk;
    if (!FindSiteDirectory(arguments, environment, siteDirectory, status))
        return status;
    const Text site = SiteAddress(arguments.sites.front());
    const Text file = environment.historyFile ? environment.historyFile(siteDirectory) : Text();
    std::error_code missing;
    if (file.empty() || !std::filesystem::is_regular_file(Utf8Of(file), missing)) {
        PrintMessage(environment.err, JoinText(Gbk(u8"网站 "), site,
                                               Gbk(u8" 还没有排名历史；请先查询排名再生成报告")));
        return kExitUsage;
    }
    HistoryStore history(file);
    ConsoleForm form;
    if (!history.Open(form.CurrentTime())) {
        PrintMessage(environment.err, Gbk(u8"排名历史无法读取；请检查数据目录中“排名历史.db”"));
        return kExitFailed;
    }
    // --until names a day: the report runs to its end.
    const std::int64_t until =
        arguments.until ? *arguments.until + kDaySeconds - 1 : form.CurrentTime();
    const std::int64_t since = arguments.since ? *arguments.since : until - kReportDays * kDaySeconds;
    if (since > until) {
        PrintMessage(environment.err, Gbk(u8"--since 的日期晚于 --until；请调换两个日期"));
        return kExitUsage;
    }
    char name[] = "qinghe-rank";
    char* argv[] = {name, nullptr};
    return RunWithGuiApplication(1, argv, [&] {
        Text error;
        if (!MakeReport(history, site, arguments.engine, since, until, Gbk(arguments.outFile),
                        error)) {
            PrintMessage(environment.err, error);
            return kExitFailed;
        }
        PrintMessage(environment.err, JoinText(Gbk(u8"排名报告已写入 "), Gbk(arguments.outFile)));
        return kExitOk;
    });
}

// ---- competitors and serp ----------------------------------------------------------

// A UTF-8 literal as the bytes the output is written in.
std::string U8(std::u8string_view text) {
    return std::string(text.begin(), text.end());
}

// The site's history for a reading command; null (the message written, the
// status set) when there is no history of the site. Reading never creates the file.
std::unique_ptr<HistoryStore> OpenSiteHistory(const CommandLine& arguments,
                                              const CliEnvironment& environment, const Text& site,
                                              int& status) {
    Text siteDirectory;
    if (!FindSiteDirectory(arguments, environment, siteDirectory, status))
        return nullptr;
    const Text unknown =
        JoinText(Gbk(u8"网站 "), arguments.sites.front(),
                 Gbk(u8" 没有排名历史；请先查询排名，或用 qinghe-rank sites 列出已保存的网站"));
    const Text file = environment.historyFile ? environment.historyFile(siteDirectory) : Text();
    std::error_code missing;
    if (file.empty() || !std::filesystem::is_regular_file(Utf8Of(file), missing)) {
        PrintMessage(environment.err, unknown);
        status = kExitUsage;
        return nullptr;
    }
    auto history = std::make_unique<HistoryStore>(file);
    ConsoleForm form;
    if (!history->Open(form.CurrentTime())) {
        PrintMessage(environment.err, Gbk(u8"排名历史无法读取；请检查数据目录中“排名历史.db”"
                                          u8"能否读取，或是否被其他程序占用"));
        status = kExitFailed;
        return nullptr;
    }
    if (const Text fault = HistoryFaultMessage(history->LastFault()); !fault.empty())
        PrintMessage(environment.err, fault);
    const std::vector<Text> sites = history->Sites();
    if (std::find(sites.begin(), sites.end(), site) == sites.end()) {
        PrintMessage(environment.err, unknown);
        status = kExitUsage;
        return nullptr;
    }
    return history;
}

// Text columns for a terminal: each column as wide as its widest cell, wide
// characters counted twice; the columns in `right` are aligned to the right.
std::string AlignedColumns(const std::vector<std::vector<std::string>>& rows,
                           const std::vector<bool>& right) {
    std::vector<int> widths;
    for (const auto& row : rows) {
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string pad(static_cast<std::size_t>(widths[c] - DisplayWidth(row[c])), ' ');
            if (c > 0)
                line += "  ";
            line += c < right.size() && right[c] ? pad + row[c] : row[c] + pad;
        }
        // No trailing blanks after the last column.
        line.erase(line.find_last_not_of(' ') + 1);
        out += line + '\n';
    }
    return out;
}

std::string Fixed(double value, int decimals) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return buffer;
}

// The rows that stay under --top N: the N strongest hosts, and the site's own
// row wherever it stands.
void KeepStrongest(CompetitorsView& view, int top) {
    if (top <= 0)
        return;
    int kept = 0;
    std::erase_if(view.rows, [&](const CompetitorRow& row) {
        if (row.own)
            return false;
        return ++kept > top;
    });
}

std::string CompetitorsText(const CompetitorsView& view) {
    std::vector<std::vector<std::string>> rows{{U8(u8"网站"), U8(u8"关键词数"), U8(u8"前三"),
                                                U8(u8"前十"), U8(u8"最好"), U8(u8"平均"),
                                                U8(u8"可见度"), U8(u8"变化")}};
    for (const CompetitorRow& row : view.rows) {
        std::vector<std::string> cells{Utf8Of(row.host) +
                                       (row.own ? U8(u8"（本站）") : std::string())};
        if (const auto& f = row.current) {
            cells.insert(cells.end(), {std::to_string(f->keywords), std::to_string(f->top3),
                                       std::to_string(f->top10), std::to_string(f->best),
                                       Fixed(f->average, 1), Fixed(f->visibility, 2) + "%"});
        } else {
            // Gone since the previous run.
            cells.insert(cells.end(), 6, "-");
        }
        // The change in keywords since the previous run: "5→7".
        std::string change;
        if (view.previous) {
            const int before = row.previous ? row.previous->keywords : 0;
            const int now = row.current ? row.current->keywords : 0;
            change = std::to_string(before) + U8(u8"→") + std::to_string(now);
        }
        cells.push_back(change);
        rows.push_back(std::move(cells));
    }
    return AlignedColumns(rows, {false, true, true, true, true, true, true, false});
}

int RunCompetitors(const CommandLine& arguments, const CliEnvironment& environment) {
    const Text site = SiteAddress(arguments.sites.front());
    int status = kExitOk;
    const std::unique_ptr<HistoryStore> history =
        OpenSiteHistory(arguments, environment, site, status);
    if (!history)
        return status;
    const std::string engine(EngineKey(arguments.engine));
    CompetitorsView view = history->Competitors(site, engine);
    if (!view.run) {
        PrintMessage(environment.err,
                     JoinText(Gbk(u8"网站 "), site, Gbk(u8" 在"), EngineName(arguments.engine),
                              Gbk(u8"上还没有排名历史；请先查询该搜索引擎的排名")));
        return kExitUsage;
    }
    if (arguments.since) {
        // The previous figures come from the latest run before that day; none
        // when nothing was checked before it.
        const HistoryTable table = history->Table(site, engine);  // newest first
        std::optional<RunId> before;
        for (const HistoryRun& run : table.runs) {
            if (run.startTime < *arguments.since && run.id != view.run->id) {
                before = run.id;
                break;
            }
        }
        if (before) {
            view = history->Competitors(site, engine, view.run->id, before);
        } else {
            view.previous.reset();
            std::erase_if(view.rows, [](const CompetitorRow& row) { return !row.current; });
            for (CompetitorRow& row : view.rows)
                row.previous.reset();
        }
    }
    KeepStrongest(view, arguments.top);
    switch (arguments.format) {
        case OutputFormat::Csv:
            Put(environment.out, CompetitorsCsv(view).view());
            break;
        case OutputFormat::Json:
            Put(environment.out, CompetitorsJsonLines(view).view());
            break;
        case OutputFormat::Text:
            Put(environment.out, CompetitorsText(view));
            break;
    }
    return kExitOk;
}

std::string SerpOutput(const SerpPage& page, OutputFormat format) {
    std::string out;
    switch (format) {
        case OutputFormat::Csv:
            out = "\xEF\xBB\xBF" + U8(u8"排名,网站,网址,显示来源") + "\r\n";
            for (const SerpEntry& e : page.results) {
                out += std::to_string(e.position);
                for (const Text* field : {&e.host, &e.url, &e.source}) {
                    out += ',';
                    AppendCsvField(out, Utf8Of(*field));
                }
                out += "\r\n";
            }
            return out;
        case OutputFormat::Json:
            for (const SerpEntry& e : page.results) {
                out += "{\"position\":" + std::to_string(e.position) + ",\"host\":";
                out += notify::JsonString(Utf8Of(e.host));
                out += ",\"url\":";
                out += notify::JsonString(Utf8Of(e.url));
                out += ",\"source\":";
                out += notify::JsonString(Utf8Of(e.source));
                out += "}\n";
            }
            return out;
        case OutputFormat::Text:
            break;
    }
    std::vector<std::vector<std::string>> rows{
        {U8(u8"排名"), U8(u8"网站"), U8(u8"网址"), U8(u8"显示来源")}};
    for (const SerpEntry& e : page.results)
        rows.push_back(
            {std::to_string(e.position), Utf8Of(e.host), Utf8Of(e.url), Utf8Of(e.source)});
    return AlignedColumns(rows, {true, false, false, false});
}

int RunSerp(const CommandLine& arguments, const CliEnvironment& environment) {
    const Text site = SiteAddress(arguments.sites.front());
    int status = kExitOk;
    const std::unique_ptr<HistoryStore> history =
        OpenSiteHistory(arguments, environment, site, status);
    if (!history)
        return status;
    const std::optional<SerpPage> page =
        history->Serp(site, arguments.keyword, EngineKey(arguments.engine));
    if (!page || page->results.empty()) {
        PrintMessage(environment.err, JoinText(Gbk(u8"关键词 "), arguments.keyword, Gbk(u8" 在"),
                                               EngineName(arguments.engine),
                                               Gbk(u8"上没有保存的结果；请先查询该关键词的排名")));
        return kExitUsage;
    }
    if (arguments.format == OutputFormat::Text)
        PrintMessage(
            environment.err,
            JoinText(Gbk(u8"结果来自 "), LocalTimeText(page->run.startTime), Gbk(u8" 开始的查询")));
    Put(environment.out, SerpOutput(*page, arguments.format));
    return kExitOk;
}

}  // namespace

int RunCliCommand(const CommandLine& arguments, const CliEnvironment& environment) {
    if (!arguments.error.empty()) {
        PrintMessage(environment.err, arguments.error);
        return kExitUsage;
    }
    switch (arguments.command) {
        case Command::Help:
            std::fputs(Utf8Of(UsageText()).c_str(), environment.out);
            return kExitOk;
        case Command::Sites:
            return RunSites(arguments, environment);
        case Command::Check:
            return RunCheck(arguments, environment);
        case Command::History:
            return RunHistory(arguments, environment);
        case Command::Report:
            return RunReport(arguments, environment);
        case Command::Competitors:
            return RunCompetitors(arguments, environment);
        case Command::Serp:
            return RunSerp(arguments, environment);
        default:
            break;
    }
    PrintMessage(environment.err, Gbk(u8"该命令需要窗口；请不带命令运行 qinghe-rank"));
    return kExitUsage;
}

}  // namespace qinghe

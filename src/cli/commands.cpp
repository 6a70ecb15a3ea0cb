#include <algorithm>
#include <filesystem>
#include <system_error>

#include "cli/arguments.h"
#include "cli/cli.h"
#include "cli/console_form.h"
#include "cli/history_recorder.h"
#include "cli/output.h"
#include "cli/progress.h"
#include "cli/stop_signal.h"
#include "query/rank_query.h"
#include "store/site_store.h"
#include "text/charset.h"
#include "text/files.h"

namespace qinghe {
namespace {

constexpr int kResultsPerPage = 100;

// Several reports told of the same run, in order.
class ReportChain : public QueryReport {
public:
    explicit ReportChain(std::vector<QueryReport*> reports) : m_reports(std::move(reports)) {}
    void RunStarted(const RunStart& run) override {
        for (QueryReport* r : m_reports)
            r->RunStarted(run);
    }
    void VerdictWritten(const Verdict& verdict) override {
        for (QueryReport* r : m_reports)
            r->VerdictWritten(verdict);
    }
    void RunEnded(bool blocked) override {
        for (QueryReport* r : m_reports)
            r->RunEnded(blocked);
    }

private:
    std::vector<QueryReport*> m_reports;
};

// The check's own report: each verdict to standard output at once, the progress
// on the terminal, and the tally the exit status is made of.
class CheckOutput : public QueryReport {
public:
    CheckOutput(ResultWriter& writer, CheckProgress& progress)
        : m_writer(writer), m_progress(progress) {}

    void RunStarted(const RunStart& run) override { m_run = run; }
    void VerdictWritten(const Verdict& verdict) override {
        m_progress.Hide();
        m_writer.Write(ToHistoryVerdict(m_run, verdict));
        if (verdict.outcome == Outcome::Ranked || verdict.outcome == Outcome::NotRanked)
            ++m_settled;
        m_progress.KeywordDone();
    }
    void RunEnded(bool blocked) override { m_blocked = m_blocked || blocked; }

    // Verdicts that settled where a keyword stands (ranked or not within the range).
    int Settled() const { return m_settled; }
    bool Blocked() const { return m_blocked; }

private:
    ResultWriter& m_writer;
    CheckProgress& m_progress;
    RunStart m_run{};
    int m_settled = 0;
    bool m_blocked = false;
};

// A site as the user may type it, the way 添加网站 stores it: without http://,
// https:// and every "/".
Text SiteAddress(const Text& typed) {
    return ReplaceText(ReplaceText(ReplaceText(typed, "http://", true), "https://", true), "/",
                       true);
}

// The site directory of the command: <DIR>/排名网站 for --data-dir DIR, else the
// window's. False (with the message written) when it cannot be named.
bool FindSiteDirectory(const CliArguments& arguments, const CliEnvironment& environment,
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

int RunSites(const CliArguments& arguments, const CliEnvironment& environment) {
    Text siteDirectory;
    int status = kExitOk;
    if (!FindSiteDirectory(arguments, environment, siteDirectory, status))
        return status;
    ConsoleForm form(nullptr);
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

int RunCheck(const CliArguments& arguments, const CliEnvironment& environment) {
    Text siteDirectory;
    int status = kExitOk;
    if (!FindSiteDirectory(arguments, environment, siteDirectory, status))
        return status;

    StopSignal stop;
    ConsoleForm form(&stop, arguments.mobile);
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

    SeedRandom();
    form.PickRange(arguments.range / kResultsPerPage - 1);
    ResultWriter writer(environment.out, arguments.format, arguments.mobile);
    CheckProgress progress(environment.err, environment.progress);
    CheckOutput output(writer, progress);
    // Each verdict is committed to the history before its row is written, so a
    // row on the output is a row in the history. A history that cannot be used
    // is said once and costs nothing else.
    const auto warn = [&](HistoryFault fault) {
        progress.Hide();
        PrintMessage(environment.err, HistoryFaultMessage(fault));
        progress.Show();
    };
    HistoryRecorder recorder(
        form, environment.historyFile ? environment.historyFile(siteDirectory) : Text(), warn);
    ReportChain chain({&recorder, &output});
    QuerySettings settings;
    settings.searchHost = arguments.searchHost;
    settings.report = &chain;
    RankQuery query(form, keywords, settings);

    const int kinds = arguments.mobile ? 2 : 1;
    int expected = 0;
    for (const int entry : picks) {
        if (stop.Requested() || output.Blocked())
            break;
        // Picking the site in the list loads its keywords, as in the window.
        form.PickSite(entry);
        store.LoadKeywords();
        const Text site = form.ReadComboText(ComboBox::组合框_网站列表);
        expected += keywords.Count() * kinds;
        if (keywords.Count() == 0)
            PrintMessage(
                environment.err,
                JoinText(Gbk(u8"网站 "), site, Gbk(u8" 没有关键词；请先在窗口中为它添加关键词")));
        writer.SiteStarted(site, arguments.range, keywords);
        progress.SiteStarted(site, keywords.Count() * kinds, arguments.range / kResultsPerPage);
        query.Run();
        progress.Hide();
    }

    if (const int signal = stop.Received(); signal != 0) {
        PrintMessage(environment.err,
                     Gbk(u8"查询已中断；已查完的关键词已记入排名历史，可再次运行以查询其余关键词"));
        return 128 + signal;
    }
    if (output.Blocked()) {
        PrintMessage(environment.err, Gbk(u8"百度要求安全验证，查询已停止；请过一段时间再查询，"
                                          u8"或减少关键词和搜索范围"));
        return kExitBlocked;
    }
    if (output.Settled() < expected) {
        PrintMessage(environment.err, Gbk(u8"部分关键词查询失败；请检查网络连接后再次运行"));
        return kExitFailed;
    }
    return kExitOk;
}

int RunHistory(const CliArguments& arguments, const CliEnvironment& environment) {
    Text siteDirectory;
    int status = kExitOk;
    if (!FindSiteDirectory(arguments, environment, siteDirectory, status))
        return status;
    const Text site = SiteAddress(arguments.sites.front());

    // A site is known when it is stored or has history: deleting a site keeps
    // its history.
    ConsoleForm form(nullptr);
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

}  // namespace

int RunCliCommand(const std::vector<std::string>& args, const CliEnvironment& environment) {
    const CliArguments arguments = ParseCliArguments(args);
    if (!arguments.error.empty()) {
        PrintMessage(environment.err, arguments.error);
        return kExitUsage;
    }
    switch (arguments.command) {
        case CliCommand::Help:
            std::fputs(Utf8Of(CliUsageText()).c_str(), environment.out);
            return kExitOk;
        case CliCommand::Sites:
            return RunSites(arguments, environment);
        case CliCommand::Check:
            return RunCheck(arguments, environment);
        case CliCommand::History:
            break;
    }
    return RunHistory(arguments, environment);
}

}  // namespace qinghe

#include "tracking/command_line.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "history/history_store.h"
#include "text/charset.h"

namespace qinghe {
namespace {

struct CommandName {
    std::string_view name;
    Command command;
};
constexpr std::array<CommandName, 6> kCommands{{
    {"check", Command::Check},
    {"history", Command::History},
    {"sites", Command::Sites},
    {"competitors", Command::Competitors},
    {"serp", Command::Serp},
    {"report", Command::Report},
}};

// Which commands take an option, and whether it takes a value.
struct OptionRow {
    std::string_view name;
    bool value;
    std::initializer_list<Command> commands;
};
const OptionRow kOptions[] = {
    {"--data-dir", true,
     {Command::Check, Command::History, Command::Sites, Command::Competitors, Command::Serp,
      Command::Report}},
    {"--range", true, {Command::Check}},
    {"--format", true, {Command::Check, Command::History, Command::Competitors, Command::Serp}},
    {"--mobile", false, {Command::Check}},
    {"--engines", true, {Command::Check}},
    {"--all", false, {Command::Check}},
    {"--search-host", true, {Command::Window, Command::Check}},
    {"--proxies", true, {Command::Check}},
    {"--no-direct", false, {Command::Check}},
    {"--cooldown", true, {Command::Check}},
    {"--wait-blocked", true, {Command::Check}},
    {"--first-only", false, {Command::Check}},
    {"--notify", true, {Command::Check}},
    {"--no-notify", false, {Command::Check}},
    {"--report", false, {Command::Check}},
    {"--since", true, {Command::History, Command::Competitors, Command::Report}},
    {"--until", true, {Command::Report}},
    {"--kind", true, {Command::History, Command::Competitors, Command::Serp, Command::Report}},
    {"--top", true, {Command::Competitors}},
    {"--out", true, {Command::Report}},
    {"--write-icons", true, {Command::Window}},
};

const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : kOptions) {
        if (row.name == name)
            return &row;
    }
    return nullptr;
}

std::optional<int> WholeNumber(std::string_view text, int low, int high) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<int> RangeValue(std::string_view text) {
    if (text.size() != 3 || text[1] != '0' || text[2] != '0' || text[0] < '1' || text[0] > '8')
        return std::nullopt;
    return (text[0] - '0') * 100;
}

// --kind: desktop and mobile name Baidu's two; any engine id is taken too.
std::optional<EngineId> KindValue(std::string_view text) {
    if (text == "desktop")
        return EngineId::Baidu;
    if (text == "mobile")
        return EngineId::BaiduMobile;
    return EngineFromKey(text);
}

Text CommandText(Command command) {
    for (const CommandName& c : kCommands) {
        if (c.command == command)
            return Text(c.name);
    }
    return Gbk(u8"窗口");
}

}  // namespace

bool IsSearchHostText(std::string_view host) {
    if (host.empty() || host.size() > 255)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

bool NeedsNoWindow(const CommandLine& line) {
    return line.command != Command::Window || !line.error.empty();
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine result;
    auto fail = [&result](const Text& message) {
        result.error = message;
        return result;
    };
    std::size_t first = 0;
    if (!args.empty() && !args[0].empty() && args[0][0] != '-') {
        const auto found = std::find_if(kCommands.begin(), kCommands.end(),
                                        [&](const CommandName& c) { return c.name == args[0]; });
        if (found == kCommands.end())
            return fail(JoinText(Gbk(u8"未知命令 "), Gbk(args[0]),
                                 Gbk(u8"；用 qinghe-rank --help 查看可用的命令")));
        result.command = found->command;
        first = 1;
    }
    const Command command = result.command;
    result.format = command == Command::History ? OutputFormat::Csv : OutputFormat::Text;

    bool optionsEnded = false;
    std::vector<Text> operands;
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            operands.push_back(Gbk(arg));
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            result.command = Command::Help;
            result.error = Text();
            return result;
        }
        // --option=value or --option value
        const std::size_t equals = arg.find('=');
        const std::string_view option = arg.substr(0, equals);
        std::optional<std::string_view> value;
        if (equals != std::string_view::npos)
            value = arg.substr(equals + 1);
        const OptionRow* row = FindOption(option);
        if (row == nullptr)
            return fail(JoinText(Gbk(u8"未知选项 "), Gbk(arg),
                                 Gbk(u8"；用 qinghe-rank --help 查看可用的选项")));
        if (std::find(row->commands.begin(), row->commands.end(), command) ==
            row->commands.end())
            return fail(JoinText(Gbk(u8"选项 "), Gbk(option), Gbk(u8" 不能用于 "),
                                 CommandText(command),
                                 Gbk(u8" 命令；用 qinghe-rank --help 查看各命令的选项")));
        if (!row->value) {
            if (value)
                return fail(JoinText(Gbk(u8"选项 "), Gbk(option),
                                     Gbk(u8" 不带值；请去掉等号及其后的内容")));
            if (option == "--mobile") {
                if (std::find(result.engines.begin(), result.engines.end(),
                              EngineId::BaiduMobile) == result.engines.end())
                    result.engines.push_back(EngineId::BaiduMobile);
            } else if (option == "--all") {
                result.allSites = true;
            } else if (option == "--no-direct") {
                result.noDirect = true;
            } else if (option == "--first-only") {
                result.firstOnly = true;
            } else if (option == "--no-notify") {
                result.noNotify = true;
            } else if (option == "--report") {
                result.report = true;
            }
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size())
                return fail(JoinText(Gbk(u8"选项 "), Gbk(option),
                                     Gbk(u8" 缺少值；用 qinghe-rank --help 查看用法")));
            value = args[++i];
        }
        const Text shown = Gbk(*value);
        if (option == "--range") {
            const std::optional<int> range = RangeValue(*value);
            if (!range)
                return fail(
                    JoinText(Gbk(u8"搜索范围 "), shown,
                             Gbk(u8" 无效；请用 100、200、300、400、500、600、700 或 800")));
            result.range = *range;
        } else if (option == "--format") {
            const bool text = *value == "text" && command != Command::History;
            if (!text && *value != "csv" && *value != "json")
                return fail(JoinText(Gbk(u8"输出格式 "), shown,
                                     command != Command::History
                                         ? Gbk(u8" 无效；请用 text、csv 或 json")
                                         : Gbk(u8" 无效；请用 csv 或 json")));
            result.format = text              ? OutputFormat::Text
                            : *value == "csv" ? OutputFormat::Csv
                                              : OutputFormat::Json;
        } else if (option == "--engines") {
            std::vector<EngineId> engines;
            std::string_view rest = *value;
            while (!rest.empty()) {
                const std::size_t comma = rest.find(',');
                const std::string_view key = rest.substr(0, comma);
                const std::optional<EngineId> engine = EngineFromKey(key);
                if (!engine)
                    return fail(JoinText(Gbk(u8"搜索引擎 "), Gbk(key),
                                         Gbk(u8" 无效；请用 baidu、baidu-mobile、360、sogou、"
                                             u8"shenma 或 bing，以逗号分隔")));
                if (std::find(engines.begin(), engines.end(), *engine) == engines.end())
                    engines.push_back(*engine);
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
            if (engines.empty())
                return fail(Gbk(u8"--engines 没有给出搜索引擎；例如 --engines baidu,360"));
            const bool mobile = std::find(result.engines.begin(), result.engines.end(),
                                          EngineId::BaiduMobile) != result.engines.end();
            result.engines = engines;
            if (mobile && std::find(engines.begin(), engines.end(), EngineId::BaiduMobile) ==
                              engines.end())
                result.engines.push_back(EngineId::BaiduMobile);
        } else if (option == "--kind") {
            const std::optional<EngineId> engine = KindValue(*value);
            if (!engine)
                return fail(JoinText(Gbk(u8"类型 "), shown,
                                     Gbk(u8" 无效；请用 desktop、mobile 或搜索引擎名"
                                         u8"（360、sogou、shenma、bing）")));
            result.engine = *engine;
        } else if (option == "--data-dir") {
            if (value->empty())
                return fail(Gbk(u8"--data-dir 的目录为空；请给出数据目录的路径"));
            result.dataDirectory = std::string(*value);
        } else if (option == "--since" || option == "--until") {
            const std::optional<std::int64_t> day = ParseLocalDate(*value);
            if (!day)
                return fail(JoinText(Gbk(u8"日期 "), shown,
                                     Gbk(u8" 无效；请用 YYYY-MM-DD 格式，例如 2026-12-01")));
            (option == "--since" ? result.since : result.until) = day;
        } else if (option == "--search-host") {
            // HOST for Baidu (desktop and mobile), or ENGINE=HOST.
            std::string_view host = *value;
            std::vector<EngineId> engines{EngineId::Baidu, EngineId::BaiduMobile};
            if (const std::size_t eq = host.find('='); eq != std::string_view::npos) {
                const std::optional<EngineId> engine = EngineFromKey(host.substr(0, eq));
                if (!engine)
                    return fail(JoinText(Gbk(u8"--search-host 的搜索引擎 "),
                                         Gbk(host.substr(0, eq)), Gbk(u8" 无效")));
                engines = {*engine};
                host = host.substr(eq + 1);
            }
            if (!IsSearchHostText(host))
                return fail(JoinText(Gbk(u8"--search-host 的主机 "), Gbk(host),
                                     Gbk(u8" 无效；请只写主机名和端口")));
            for (const EngineId engine : engines)
                result.searchHosts[engine] = Text(host);
        } else if (option == "--cooldown" || option == "--wait-blocked") {
            const std::optional<int> seconds = WholeNumber(*value, 0, 7 * 24 * 3600);
            if (!seconds)
                return fail(JoinText(Gbk(u8"选项 "), Gbk(option), Gbk(u8" 的秒数 "), shown,
                                     Gbk(u8" 无效；请写一个不小于 0 的整数")));
            if (option == "--cooldown")
                result.cooldownSeconds = seconds;
            else
                result.waitBlockedSeconds = *seconds;
        } else if (option == "--top") {
            const std::optional<int> top = WholeNumber(*value, 1, 100000);
            if (!top)
                return fail(JoinText(Gbk(u8"--top 的数目 "), shown, Gbk(u8" 无效；请写一个正整数")));
            result.top = *top;
        } else if (option == "--proxies" || option == "--notify" || option == "--out" ||
                   option == "--write-icons") {
            if (value->empty())
                return fail(JoinText(Gbk(u8"选项 "), Gbk(option),
                                     Gbk(u8" 的文件名为空；请给出文件的路径")));
            (option == "--proxies"  ? result.proxiesFile
             : option == "--notify" ? result.notifyFile
             : option == "--out"    ? result.outFile
                                    : result.iconDirectory) = std::string(*value);
            if (option == "--write-icons")
                result.command = Command::WriteIcons;
        }
    }

    switch (command) {
        case Command::Check:
            if (result.allSites && !operands.empty())
                return fail(Gbk(u8"--all 与网站地址不能同时使用；请只用其中一种"));
            if (!result.allSites && operands.empty())
                return fail(
                    Gbk(u8"请指定要查询的网站，例如 qinghe-rank check www.example.com；"
                        u8"用 qinghe-rank sites 列出已保存的网站"));
            break;
        case Command::History:
        case Command::Competitors:
        case Command::Report:
            if (operands.size() != 1)
                return fail(JoinText(CommandText(command),
                                     Gbk(u8" 命令需要一个网站；例如 qinghe-rank "),
                                     CommandText(command), Gbk(u8" www.example.com")));
            if (command == Command::Report && result.outFile.empty())
                return fail(Gbk(u8"report 命令需要 --out 文件名；例如 --out 报告.pdf"));
            break;
        case Command::Serp:
            if (operands.size() != 2)
                return fail(Gbk(u8"serp 命令需要网站和关键词；例如 qinghe-rank serp "
                                u8"www.example.com 关键词"));
            result.keyword = operands[1];
            operands.pop_back();
            break;
        case Command::Sites:
            if (!operands.empty())
                return fail(Gbk(u8"sites 命令不带参数；请去掉 sites 之后的内容"));
            break;
        case Command::Window:
        case Command::WriteIcons:
            if (!operands.empty())
                return fail(JoinText(Gbk(u8"未知命令 "), operands.front(),
                                     Gbk(u8"；用 qinghe-rank --help 查看可用的命令")));
            break;
        case Command::Help:
            break;
    }
    result.sites = std::move(operands);
    return result;
}

Text UsageText() {
    return Gbk(
        u8"用法：qinghe-rank [命令] [选项]\n"
        u8"\n"
        u8"青禾关键词排名查询工具：保存网站和它们的关键词，查询每个网站在百度等搜索引擎\n"
        u8"结果中的排名。不带命令时打开窗口。\n"
        u8"\n"
        u8"不开窗口的命令（可在没有显示器的机器上、经 SSH 或由定时任务运行）：\n"
        u8"  qinghe-rank check 网站... [选项]     查询网站的关键词排名，与窗口的“查询排名”相同；\n"
        u8"  qinghe-rank check --all [选项]       每个关键词查完即输出一行，结果同时记入排名历史\n"
        u8"  qinghe-rank history 网站 [--format csv|json] [--since 日期] [--kind 类型]\n"
        u8"                                       输出网站的排名历史（默认 CSV）\n"
        u8"  qinghe-rank competitors 网站 [--kind 类型] [--top N] [--since 日期]\n"
        u8"                          [--format text|csv|json]\n"
        u8"                                       最近一次查询中与网站同时出现的其他网站\n"
        u8"  qinghe-rank serp 网站 关键词 [--kind 类型] [--format text|csv|json]\n"
        u8"                                       最近一次查询保存的搜索结果列表\n"
        u8"  qinghe-rank report 网站 --out 文件.pdf [--kind 类型] [--since 日期] [--until 日期]\n"
        u8"                                       生成 PDF 排名报告\n"
        u8"  qinghe-rank sites                    列出已保存的网站\n"
        u8"\n"
        u8"check 的选项：\n"
        u8"  --range N          搜索范围：前 N 名，100、200……800（默认 100）\n"
        u8"  --format F         输出格式：text 对齐的列（默认），csv 带标题行，json 每行一个对象\n"
        u8"  --mobile           同时查询百度移动排名\n"
        u8"  --engines 列表     要查询的搜索引擎，以逗号分隔：baidu、baidu-mobile、360、sogou、\n"
        u8"                     shenma、bing（默认 baidu）\n"
        u8"  --proxies 文件     使用该文件中的代理，而不是数据目录中的“代理.txt”\n"
        u8"  --no-direct        不使用本机直连，只用代理\n"
        u8"  --cooldown 秒      线路被要求安全验证后第一次休息的秒数（默认 10～20 分钟）\n"
        u8"  --wait-blocked 秒  所有线路都在休息时最多等待的秒数（默认 10800，即 3 小时）\n"
        u8"  --first-only       找到即停：网站出现后不再查询后面的页\n"
        u8"  --notify 文件      使用该文件中的通知目标，而不是数据目录中的“通知.txt”\n"
        u8"  --no-notify        本次不发送通知\n"
        u8"  --report           给邮件通知目标附上 PDF 排名报告\n"
        u8"  --all              查询所有已保存的网站\n"
        u8"\n"
        u8"共同的选项：\n"
        u8"  --data-dir 目录    数据目录：其中的“排名网站”目录和“排名历史.db”（默认与窗口相同）\n"
        u8"  --kind 类型        desktop（百度，默认）、mobile（百度移动）或搜索引擎名\n"
        u8"  --since 日期       只看该日（YYYY-MM-DD）及以后的查询\n"
        u8"  -h, --help         显示本说明\n"
        u8"\n"
        u8"测试和打包用的选项：\n"
        u8"  --search-host 主机[:端口]          把百度的查询发往该主机（测试用本机服务器）\n"
        u8"  --search-host 引擎=主机[:端口]     把该搜索引擎的查询发往该主机\n"
        u8"  --write-icons 目录                 把图标写入该目录后退出\n"
        u8"\n"
        u8"退出状态：0 每个关键词都查到了结果；1 有关键词查询失败或其他错误；2 用法错误；\n"
        u8"3 搜索引擎要求安全验证，等待超时后停止；130/143 被 SIGINT/SIGTERM 中断。\n");
}

}  // namespace qinghe

#include "cli/arguments.h"

#include <algorithm>
#include <array>
#include <optional>

#include "history/history_store.h"
#include "text/charset.h"

namespace qinghe {
namespace {

constexpr std::array<std::string_view, 3> kCommands = {"check", "history", "sites"};

Text FromUtf8(std::string_view utf8) {
    return Utf8ToAnsi(Bytes(utf8));
}

std::optional<int> RangeValue(std::string_view text) {
    if (text.size() != 3 || text[1] != '0' || text[2] != '0' || text[0] < '1' || text[0] > '8')
        return std::nullopt;
    return (text[0] - '0') * 100;
}

// Which options a command takes.
bool Takes(CliCommand command, std::string_view option) {
    if (option == "--data-dir" || option == "--help")
        return true;
    switch (command) {
        case CliCommand::Check:
            return option == "--range" || option == "--format" || option == "--mobile" ||
                   option == "--all" || option == "--search-host";
        case CliCommand::History:
            return option == "--format" || option == "--since";
        default:
            return false;
    }
}

bool TakesValue(std::string_view option) {
    return option == "--range" || option == "--format" || option == "--data-dir" ||
           option == "--since" || option == "--search-host";
}

}  // namespace

bool IsCliCommand(std::string_view firstArgument) {
    return std::find(kCommands.begin(), kCommands.end(), firstArgument) != kCommands.end();
}

bool IsSearchHostText(std::string_view host) {
    if (host.empty() || host.size() > 255)
        return false;
    return std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
    });
}

CliArguments ParseCliArguments(const std::vector<std::string>& args) {
    CliArguments result;
    auto fail = [&result](const Text& message) {
        result.error = message;
        return result;
    };
    if (args.empty() || !IsCliCommand(args[0]))
        return fail(Gbk(u8"未知命令；用 qinghe-rank --help 查看可用的命令"));
    const std::string_view name = args[0];
    result.command = name == "check"     ? CliCommand::Check
                     : name == "history" ? CliCommand::History
                                         : CliCommand::Sites;
    result.format = result.command == CliCommand::History ? OutputFormat::Csv : OutputFormat::Text;

    bool optionsEnded = false;
    std::vector<Text> operands;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            operands.push_back(FromUtf8(arg));
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            result.command = CliCommand::Help;
            result.error = Text();
            return result;
        }
        // --option=value or --option value
        const std::size_t equals = arg.find('=');
        const std::string_view option = arg.substr(0, equals);
        std::optional<std::string_view> value;
        if (equals != std::string_view::npos)
            value = arg.substr(equals + 1);
        if (!TakesValue(option) && option != "--mobile" && option != "--all")
            return fail(JoinText(Gbk(u8"未知选项 "), FromUtf8(arg),
                                 Gbk(u8"；用 qinghe-rank --help 查看可用的选项")));
        if (!Takes(result.command, option))
            return fail(JoinText(Gbk(u8"选项 "), FromUtf8(option), Gbk(u8" 不能用于 "),
                                 FromUtf8(name),
                                 Gbk(u8" 命令；用 qinghe-rank --help 查看各命令的选项")));
        if (!TakesValue(option)) {
            if (value)
                return fail(JoinText(Gbk(u8"选项 "), FromUtf8(option),
                                     Gbk(u8" 不带值；请去掉等号及其后的内容")));
            (option == "--mobile" ? result.mobile : result.allSites) = true;
            continue;
        }
        if (!value) {
            if (i + 1 >= args.size())
                return fail(JoinText(Gbk(u8"选项 "), FromUtf8(option),
                                     Gbk(u8" 缺少值；用 qinghe-rank --help 查看用法")));
            value = args[++i];
        }
        if (option == "--range") {
            const std::optional<int> range = RangeValue(*value);
            if (!range)
                return fail(
                    JoinText(Gbk(u8"搜索范围 "), FromUtf8(*value),
                             Gbk(u8" 无效；请用 100、200、300、400、500、600、700 或 800")));
            result.range = *range;
        } else if (option == "--format") {
            const bool text = *value == "text" && result.command == CliCommand::Check;
            if (!text && *value != "csv" && *value != "json")
                return fail(JoinText(Gbk(u8"输出格式 "), FromUtf8(*value),
                                     result.command == CliCommand::Check
                                         ? Gbk(u8" 无效；请用 text、csv 或 json")
                                         : Gbk(u8" 无效；请用 csv 或 json")));
            result.format = text              ? OutputFormat::Text
                            : *value == "csv" ? OutputFormat::Csv
                                              : OutputFormat::Json;
        } else if (option == "--data-dir") {
            if (value->empty())
                return fail(Gbk(u8"--data-dir 的目录为空；请给出数据目录的路径"));
            result.dataDirectory = std::string(*value);
        } else if (option == "--since") {
            result.since = ParseLocalDate(*value);
            if (!result.since)
                return fail(JoinText(Gbk(u8"日期 "), FromUtf8(*value),
                                     Gbk(u8" 无效；请用 YYYY-MM-DD 格式，例如 2026-12-01")));
        } else if (option == "--search-host") {
            if (!IsSearchHostText(*value))
                return fail(JoinText(Gbk(u8"--search-host 的主机 "), FromUtf8(*value),
                                     Gbk(u8" 无效；请只写主机名和端口")));
            result.searchHost = Text(*value);
        }
    }

    switch (result.command) {
        case CliCommand::Check:
            if (result.allSites && !operands.empty())
                return fail(Gbk(u8"--all 与网站地址不能同时使用；请只用其中一种"));
            if (!result.allSites && operands.empty())
                return fail(
                    Gbk(u8"请指定要查询的网站，例如 qinghe-rank check www.example.com；"
                        u8"用 qinghe-rank sites 列出已保存的网站"));
            break;
        case CliCommand::History:
            if (operands.size() != 1)
                return fail(
                    Gbk(u8"history 命令需要一个网站；例如 qinghe-rank history www.example.com"));
            break;
        default:
            if (!operands.empty())
                return fail(Gbk(u8"sites 命令不带参数；请去掉 sites 之后的内容"));
            break;
    }
    result.sites = std::move(operands);
    return result;
}

Text CliUsageText() {
    return Gbk(
        u8"不开窗口的命令（可在没有显示器的机器上、经 SSH 或由 cron 运行）：\n"
        u8"  qinghe-rank check 网站... [--range 100|200|…|800] [--format text|csv|json]\n"
        u8"                   [--mobile] [--data-dir 目录]\n"
        u8"  qinghe-rank check --all [选项]\n"
        u8"      查询网站的关键词排名，与窗口的查询排名相同；每个关键词查完即输出一行，\n"
        u8"      结果同时记入排名历史。--all 查询所有已保存的网站。\n"
        u8"  qinghe-rank history 网站 [--format csv|json] [--since YYYY-MM-DD] [--data-dir 目录]\n"
        u8"      输出网站的排名历史（默认 CSV）。\n"
        u8"  qinghe-rank sites [--data-dir 目录]\n"
        u8"      列出已保存的网站。\n"
        u8"\n"
        u8"  --range N      搜索范围：前 N 名（默认 100）\n"
        u8"  --format F     输出格式：text 对齐的列（默认），csv 带标题行，json 每个关键词一行\n"
        u8"  --mobile       同时查询移动排名\n"
        u8"  --data-dir D   数据目录：其中的“排名网站”目录和“排名历史.db”（默认与窗口相同）\n"
        u8"\n"
        u8"退出状态：0 每个关键词都查到了结果；1 有关键词查询失败或其他错误；\n"
        u8"2 用法错误；3 百度要求安全验证，查询停止；130/143 被 SIGINT/SIGTERM 中断。\n");
}

}  // namespace qinghe

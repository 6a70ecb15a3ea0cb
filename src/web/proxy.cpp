#include "web/proxy.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "text/charset.h"

namespace qinghe {

namespace {

constexpr std::array<std::string_view, 4> kSchemes = {"http", "https", "socks5", "socks5h"};
// A scheme longer than this is no scheme but a typo; it is not echoed.
constexpr std::size_t kMaxEchoedScheme = 16;

std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool IsSchemeText(std::string_view s) {
    return !s.empty() && s.size() <= kMaxEchoedScheme &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) {
               return std::isalnum(c) || c == '+' || c == '-' || c == '.';
           });
}

bool IsHostName(std::string_view host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
        return std::all_of(host.begin() + 1, host.end() - 1, [](unsigned char c) {
            return std::isxdigit(c) || c == ':' || c == '.';
        });
    }
    return !host.empty() && std::all_of(host.begin(), host.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_';
    });
}

struct ParsedLine {
    std::optional<ProxyRoute> route;
    std::u8string reason;  // when route is empty
    std::string echo;      // appended to the reason after a space
};

ParsedLine ParseLine(std::string_view line) {
    ParsedLine out;
    if (!std::all_of(line.begin(), line.end(),
                     [](unsigned char c) { return c >= 0x21 && c < 0x7f; })) {
        out.reason = u8"代理地址只能由 ASCII 字符组成，不能含空格（用户名和密码请用百分号编码）";
        return out;
    }
    const auto schemeEnd = line.find("://");
    if (schemeEnd == std::string_view::npos) {
        out.reason = u8"缺少代理类型（应以 http://、https://、socks5:// 或 socks5h:// 开头）";
        return out;
    }
    const std::string scheme = Lower(line.substr(0, schemeEnd));
    if (std::find(kSchemes.begin(), kSchemes.end(), scheme) == kSchemes.end()) {
        out.reason = u8"不支持的代理类型";
        if (IsSchemeText(scheme))
            out.echo = scheme;
        return out;
    }
    std::string_view rest = line.substr(schemeEnd + 3);
    // The last "@" ends the user part, so a password may hold "@" and "/" too.
    const auto at = rest.rfind('@');
    if (at != std::string_view::npos) {
        const std::string_view user = rest.substr(0, at);
        if (user.empty() || user.front() == ':') {
            out.reason = u8"用户名为空";
            return out;
        }
        rest.remove_prefix(at + 1);
    }
    if (!rest.empty() && rest.back() == '/')
        rest.remove_suffix(1);
    if (rest.find('/') != std::string_view::npos || rest.find('?') != std::string_view::npos ||
        rest.find('#') != std::string_view::npos) {
        out.reason = u8"代理地址不能带路径";
        return out;
    }
    const auto colon = rest.rfind(':');
    const bool bracketed = !rest.empty() && rest.front() == '[';
    if (colon == std::string_view::npos || (bracketed && colon < rest.find(']'))) {
        out.reason = u8"缺少端口";
        return out;
    }
    const std::string_view host = rest.substr(0, colon);
    const std::string_view port = rest.substr(colon + 1);
    if (!IsHostName(host)) {
        out.reason = host.empty() ? u8"缺少主机名" : u8"主机名无效";
        return out;
    }
    const bool digits =
        !port.empty() && port.size() <= 5 &&
        std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); });
    if (!digits || std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535) {
        out.reason = u8"端口无效";
        out.echo = std::string(port.substr(0, 8));
        return out;
    }
    out.route = ProxyRoute{Text(line), Text(scheme + "://" + std::string(rest))};
    return out;
}

}  // namespace

ProxyList ParseProxyList(const Bytes& utf8File) {
    std::string_view file = utf8File.view();
    if (file.starts_with("\xEF\xBB\xBF"))
        file.remove_prefix(3);
    ProxyList list;
    int number = 0;
    while (!file.empty() || number == 0) {
        ++number;
        const auto end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        ParsedLine parsed = ParseLine(line);
        if (parsed.route) {
            list.routes.push_back(std::move(*parsed.route));
            continue;
        }
        Text message = JoinText(Gbk(u8"第 "), Text(std::to_string(number)), Gbk(u8" 行："),
                                Gbk(parsed.reason));
        if (!parsed.echo.empty())
            message = JoinText(message, " ", Text(parsed.echo));
        list.errors.push_back({number, std::move(message)});
    }
    return list;
}

Text RedactProxy(const Text& url) {
    const std::string_view s = url.view();
    const auto schemeEnd = s.find("://");
    const std::size_t hostStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    const auto at = s.rfind('@');
    if (at == std::string_view::npos || at < hostStart)
        return url;
    return Text(std::string(s.substr(0, hostStart)) + std::string(s.substr(at + 1)));
}

}  // namespace qinghe

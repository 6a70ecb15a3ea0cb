#include "tracking/notify/targets.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "text/charset.h"
#include "text/files.h"

namespace qinghe::notify {

namespace {

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(),
                      [](char a, char b) { return AsciiLower(a) == AsciiLower(b); });
}

std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t end = i;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        if (end > i)
            words.emplace_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

bool IsHttpUrl(const std::string& url) {
    return (StartsWith(url, "http://") || StartsWith(url, "https://")) && !TargetHost(url).empty();
}

// The query or path holds the named parameter with a value ("access_token=…").
bool HasParameter(const std::string& url, std::string_view name) {
    const std::size_t query = url.find('?');
    if (query == std::string::npos)
        return false;
    std::string_view rest(url);
    rest.remove_prefix(query + 1);
    while (!rest.empty()) {
        const std::size_t amp = rest.find('&');
        const std::string_view pair = rest.substr(0, amp);
        if (pair.size() > name.size() + 1 && pair.substr(0, name.size()) == name &&
            pair[name.size()] == '=')
            return true;
        if (amp == std::string_view::npos)
            break;
        rest.remove_prefix(amp + 1);
    }
    return false;
}

bool IsMailAddress(const std::string& a) {
    const std::size_t at = a.find('@');
    return at != std::string::npos && at > 0 && at + 1 < a.size() &&
           a.find('@', at + 1) == std::string::npos &&
           a.find_first_of("<>\"\r\n") == std::string::npos;
}

std::vector<std::string> SplitComma(const std::string& s) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = s.find(',', start);
        pieces.push_back(
            s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return pieces;
}

// The reason a line is bad, or empty when the target is good.
Text CheckLine(const std::vector<std::string>& w, NotifyTarget& t) {
    std::string kind = w[0];
    std::transform(kind.begin(), kind.end(), kind.begin(), AsciiLower);
    const std::size_t n = w.size();
    if (kind == "dingtalk" || kind == "feishu") {
        const bool ding = kind == "dingtalk";
        t.kind = ding ? TargetKind::DingTalk : TargetKind::Feishu;
        const Text name = Gbk(ding ? u8"钉钉机器人" : u8"飞书机器人");
        if (n < 2 || n > 3)
            return JoinText(name, Gbk(u8"应写作：地址 [密钥]"));
        if (!IsHttpUrl(w[1]))
            return JoinText(name, Gbk(u8"的地址应以 http:// 或 https:// 开头"));
        if (ding && !HasParameter(w[1], "access_token"))
            return Gbk(u8"钉钉机器人的地址缺少 access_token");
        t.url = w[1];
        t.secret = n == 3 ? w[2] : std::string();
        t.display = JoinText(name, " ", Text(TargetHost(t.url)));
        return {};
    }
    if (kind == "wecom") {
        t.kind = TargetKind::WeCom;
        if (n != 2)
            return Gbk(u8"企业微信机器人应写作：地址");
        if (!IsHttpUrl(w[1]))
            return Gbk(u8"企业微信机器人的地址应以 http:// 或 https:// 开头");
        if (!HasParameter(w[1], "key"))
            return Gbk(u8"企业微信机器人的地址缺少 key");
        t.url = w[1];
        t.display = JoinText(Gbk(u8"企业微信机器人 "), Text(TargetHost(t.url)));
        return {};
    }
    if (kind == "webhook") {
        t.kind = TargetKind::Webhook;
        if (n != 2)
            return Gbk(u8"webhook 应写作：地址");
        if (!IsHttpUrl(w[1]))
            return Gbk(u8"webhook 的地址应以 http:// 或 https:// 开头");
        t.url = w[1];
        t.display = JoinText(Gbk(u8"webhook "), Text(TargetHost(t.url)));
        return {};
    }
    if (kind == "email") {
        t.kind = TargetKind::Email;
        if (n != 4)
            return Gbk(u8"邮件应写作：smtp 地址 发件人 收件人[,收件人…]");
        if (!(StartsWith(w[1], "smtp://") || StartsWith(w[1], "smtps://")) || TargetHost(w[1]).empty())
            return Gbk(u8"邮件服务器的地址应以 smtp:// 或 smtps:// 开头");
        if (!IsMailAddress(w[2]))
            return Gbk(u8"发件人不是邮件地址");
        for (const std::string& to : SplitComma(w[3])) {
            if (!IsMailAddress(to))
                return Gbk(u8"收件人不是邮件地址");
            t.to.push_back(to);
        }
        t.url = w[1];
        t.from = w[2];
        t.display = JoinText(Gbk(u8"邮件 "), Text(TargetHost(t.url)), Gbk(u8" → "), Gbk(w[3]));
        return {};
    }
    // The word is shown only when it cannot be a pasted address or secret.
    const bool plain = kind.size() <= 16 && std::all_of(kind.begin(), kind.end(), [](char c) {
                           return c >= 'a' && c <= 'z';
                       });
    return plain ? JoinText(Gbk(u8"未知的通知方式 "), Text(kind),
                            Gbk(u8"（可用 dingtalk、wecom、feishu、webhook、email）"))
                 : Gbk(u8"未知的通知方式（可用 dingtalk、wecom、feishu、webhook、email）");
}

}  // namespace

std::string TargetHost(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos)
        return {};
    const std::size_t start = scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? end : end - start);
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

TargetsFile ParseTargets(const Bytes& fileBytes) {
    TargetsFile file;
    std::string_view rest = fileBytes.view();
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        rest.remove_prefix(3);
    int lineNumber = 0;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::vector<std::string> words = Words(line);
        if (words.empty() || words[0][0] == '#')
            continue;
        NotifyTarget target;
        target.line = lineNumber;
        const Text reason = CheckLine(words, target);
        if (reason.empty()) {
            file.targets.push_back(std::move(target));
        } else {
            file.errors.push_back(
                JoinText(Gbk(u8"通知.txt 第 "), NumberToText(lineNumber), Gbk(u8" 行："), reason));
        }
    }
    return file;
}

TargetsFile LoadTargets(const Text& path) {
    Bytes bytes;
    switch (ReadFile(path, bytes)) {
        case FileRead::Read:
            return ParseTargets(bytes);
        case FileRead::Missing:
            return {};
        default:
            break;
    }
    TargetsFile file;
    file.errors.push_back(Gbk(u8"无法读取通知.txt，这次不发送通知"));
    return file;
}

}  // namespace qinghe::notify

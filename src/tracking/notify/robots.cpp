#include "tracking/notify/robots.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <ctime>

#include "text/charset.h"
#include "tracking/notify/json_writer.h"

namespace qinghe::notify {

namespace {

QByteArray Raw(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}
std::string Std(const QByteArray& b) {
    return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}


std::string Base64(const std::string& bytes) {
    return Std(Raw(bytes).toBase64());
}

// Base64 cut into lines of 76 characters, each ended by CRLF.
std::string Base64Lines(const std::string& bytes) {
    const std::string encoded = Base64(bytes);
    std::string out;
    out.reserve(encoded.size() + encoded.size() / 76 * 2 + 2);
    for (std::size_t i = 0; i < encoded.size(); i += 76) {
        out.append(encoded, i, 76);
        out += "\r\n";
    }
    return out;
}

bool IsAscii(const std::string& s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\r' || c == '\n')
            return false;
    }
    return true;
}

// RFC 2047 encoded words of at most 39 bytes of UTF-8 each, so a header line
// with its name stays under 78 characters; never cutting a character; folded
// with CRLF and a space.
std::string EncodedWords(const std::string& utf8) {
    std::string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        std::size_t end = std::min(utf8.size(), i + 39);
        while (end < utf8.size() && end > i &&
               (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + Base64(utf8.substr(i, end - i)) + "?=";
        i = end;
    }
    return out.empty() ? std::string("=?UTF-8?B?") + "?=" : out;
}

std::string HeaderWord(const std::string& utf8) {
    return IsAscii(utf8) ? utf8 : EncodedWords(utf8);
}

std::string MailDate(std::int64_t nowMs) {
    const std::time_t seconds = static_cast<std::time_t>(nowMs / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %d %s %04d %02d:%02d:%02d +0000", kDays[tm.tm_wday],
                  tm.tm_mday, kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buffer;
}

std::string AppendQuery(const std::string& url, const std::string& query) {
    return url + (url.find('?') == std::string::npos ? "?" : "&") + query;
}

// Feishu's rich text: one paragraph a line of the plain text.
std::string FeishuPost(const DigestMessage& message) {
    const std::string text = Utf8Of(message.text);
    std::string paragraphs;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
        if (!paragraphs.empty())
            paragraphs += ",";
        paragraphs += "[{\"tag\":\"text\",\"text\":" + JsonString(line) + "}]";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return "\"msg_type\":\"post\",\"content\":{\"post\":{\"zh_cn\":{\"title\":" +
           JsonString(Utf8Of(message.subject)) + ",\"content\":[" + paragraphs + "]}}}";
}

}  // namespace

std::string HmacSha256Base64(const std::string& key, const std::string& message) {
    return Std(QMessageAuthenticationCode::hash(Raw(message), Raw(key), QCryptographicHash::Sha256)
                   .toBase64());
}

std::string UrlEncode(const std::string& s) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
            u == '-' || u == '_' || u == '.' || u == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string DingTalkSign(const std::string& secret, std::int64_t timestampMs) {
    return HmacSha256Base64(secret, std::to_string(timestampMs) + "\n" + secret);
}

std::string FeishuSign(const std::string& secret, std::int64_t timestampSeconds) {
    return HmacSha256Base64(std::to_string(timestampSeconds) + "\n" + secret, std::string());
}

RobotRequest BuildRobotRequest(const NotifyTarget& target, const DigestMessage& message,
                               std::int64_t nowMs) {
    RobotRequest r{target.url, {}};
    switch (target.kind) {
        case TargetKind::DingTalk:
            if (!target.secret.empty()) {
                r.url = AppendQuery(target.url, "timestamp=" + std::to_string(nowMs) + "&sign=" +
                                                    UrlEncode(DingTalkSign(target.secret, nowMs)));
            }
            r.body = "{\"msgtype\":\"markdown\",\"markdown\":{\"title\":" +
                     JsonString(Utf8Of(message.subject)) +
                     ",\"text\":" + JsonString(message.markdown) + "}}";
            break;
        case TargetKind::WeCom:
            r.body = "{\"msgtype\":\"markdown\",\"markdown\":{\"content\":" +
                     JsonString(message.markdown) + "}}";
            break;
        case TargetKind::Feishu:
            if (target.secret.empty()) {
                r.body = "{" + FeishuPost(message) + "}";
            } else {
                const std::int64_t seconds = nowMs / 1000;
                r.body = "{\"timestamp\":\"" + std::to_string(seconds) +
                         "\",\"sign\":" + JsonString(FeishuSign(target.secret, seconds)) + "," +
                         FeishuPost(message) + "}";
            }
            break;
        case TargetKind::Webhook:
        case TargetKind::Email:
            r.body = message.json;
            break;
    }
    return r;
}

std::optional<Text> RobotReplyError(TargetKind kind, const std::string& body) {
    if (kind == TargetKind::Webhook || kind == TargetKind::Email)
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(Raw(body));
    if (!doc.isObject())
        return Gbk(u8"机器人的回答无法识别");
    const QJsonObject o = doc.object();
    const char* codeField = kind == TargetKind::Feishu ? "code" : "errcode";
    const char* messageField = kind == TargetKind::Feishu ? "msg" : "errmsg";
    QJsonValue code = o.value(QLatin1String(codeField));
    if (code.isUndefined() && kind == TargetKind::Feishu)
        code = o.value(QLatin1String("StatusCode"));  // the older form of the answer
    if (!code.isDouble())
        return Gbk(u8"机器人的回答无法识别");
    const auto number = static_cast<long long>(code.toDouble());
    if (number == 0)
        return std::nullopt;
    const std::string words = Std(o.value(QLatin1String(messageField)).toString().toUtf8());
    Text error = JoinText(Gbk(u8"机器人拒收，错误码 "), Text(std::to_string(number)));
    if (!words.empty())
        error += JoinText(Gbk(u8"："), Utf8ToAnsi(Bytes(std::string_view(words))));
    return error;
}

std::string BuildMailMessage(const NotifyTarget& target, const DigestMessage& message,
                             std::int64_t nowMs, const std::string& boundary) {
    std::string to;
    for (const std::string& address : target.to)
        to += (to.empty() ? "" : ", ") + address;
    std::string m = "From: " + target.from + "\r\nTo: " + to +
                    "\r\nSubject: " + HeaderWord(Utf8Of(message.subject)) +
                    "\r\nDate: " + MailDate(nowMs) + "\r\nMIME-Version: 1.0\r\n";
    const std::string textSection =
        "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        Base64Lines(Utf8Of(message.text));
    if (!message.attachment) {
        return m + textSection;
    }
    const Attachment& a = *message.attachment;
    const std::string name = HeaderWord(a.fileName);
    m += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    m += "--" + boundary + "\r\n" + textSection;
    m += "--" + boundary + "\r\nContent-Type: " + a.contentType + ";\r\n name=\"" + name +
         "\"\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment;\r\n "
         "filename=\"" +
         name + "\"\r\n\r\n" + Base64Lines(a.bytes);
    m += "--" + boundary + "--\r\n";
    return m;
}

}  // namespace qinghe::notify

#include "tracking/notify/sender.h"

#include <curl/curl.h>

#include <memory>
#include <string>
#include <thread>

#include "text/charset.h"

namespace qinghe::notify {

namespace {

struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

struct Upload {
    const std::string* bytes;
    std::size_t offset = 0;
};

std::size_t Feed(char* buffer, std::size_t size, std::size_t count, void* in) {
    auto* upload = static_cast<Upload*>(in);
    const std::size_t n = std::min(size * count, upload->bytes->size() - upload->offset);
    std::copy_n(upload->bytes->data() + upload->offset, n, buffer);
    upload->offset += n;
    return n;
}

std::int64_t SystemMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A transfer's failure in words a user can act on.
Text CurlReason(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return Gbk(u8"找不到服务器");
        case CURLE_COULDNT_RESOLVE_PROXY:
            return Gbk(u8"找不到代理服务器");
        case CURLE_COULDNT_CONNECT:
            return Gbk(u8"无法连接服务器");
        case CURLE_OPERATION_TIMEDOUT:
            return Gbk(u8"连接超时");
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE:
            return Gbk(u8"安全连接失败");
        case CURLE_USE_SSL_FAILED:
            return Gbk(u8"服务器不支持安全连接");
        case CURLE_LOGIN_DENIED:
            return Gbk(u8"邮件服务器拒绝登录，请检查用户名和密码");
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return Gbk(u8"连接中断");
        case CURLE_UNSUPPORTED_PROTOCOL:
            return Gbk(u8"不支持的地址");
        default:
            return JoinText(Gbk(u8"发送出错（curl "), NumberToText(static_cast<int>(code)),
                            Gbk(u8"）"));
    }
}

// Every piece of the target a message must not show: the secret, the URL's
// password, its query values (DingTalk's token, WeCom's key) and, for Feishu and
// webhooks, the last step of the path (Feishu's token lives there).
std::vector<std::string> Secrets(const NotifyTarget& t) {
    std::vector<std::string> s{t.secret};
    const std::size_t scheme = t.url.find("://");
    if (scheme == std::string::npos)
        return s;
    const std::size_t start = scheme + 3;
    const std::size_t pathStart = t.url.find_first_of("/?#", start);
    const std::string authority =
        t.url.substr(start, pathStart == std::string::npos ? pathStart : pathStart - start);
    const std::size_t at = authority.rfind('@');
    const std::size_t colon = authority.find(':');
    if (at != std::string::npos && colon < at)
        s.push_back(authority.substr(colon + 1, at - colon - 1));
    if (pathStart == std::string::npos)
        return s;
    const std::size_t query = t.url.find('?', pathStart);
    const std::string path =
        t.url.substr(pathStart, query == std::string::npos ? query : query - pathStart);
    if (t.kind == TargetKind::Feishu || t.kind == TargetKind::Webhook)
        s.push_back(path.substr(path.rfind('/') + 1));
    if (query != std::string::npos) {
        std::size_t i = query + 1;
        while (i < t.url.size()) {
            const std::size_t end = t.url.find_first_of("&#", i);
            const std::string pair = t.url.substr(i, end == std::string::npos ? end : end - i);
            if (const std::size_t eq = pair.find('='); eq != std::string::npos)
                s.push_back(pair.substr(eq + 1));
            if (end == std::string::npos || t.url[end] == '#')
                break;
            i = end + 1;
        }
    }
    return s;
}

// The words of a server with any secret of the target blotted out.
Text Scrub(Text text, const NotifyTarget& target) {
    for (const std::string& secret : Secrets(target)) {
        if (secret.size() >= 4)
            text = ReplaceText(text, Text(secret), Text("***"), true);
    }
    return text;
}

// One try: empty on success, else why not.
Text TryPost(const NotifyTarget& target, const DigestMessage& message, const SendOptions& options,
             std::int64_t nowMs) {
    const RobotRequest request = BuildRobotRequest(target, message, nowMs);
    Easy curl(curl_easy_init());
    if (!curl)
        return Gbk(u8"无法开始发送");
    std::string reply;
    List headers(curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8"));
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count() * 1000));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = curl_easy_perform(c);
    if (code != CURLE_OK)
        return CurlReason(code);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status >= 300)
        return JoinText("HTTP ", NumberToText(static_cast<int>(status)));
    if (const std::optional<Text> refused = RobotReplyError(target.kind, reply))
        return *refused;
    return {};
}

Text TryMail(const NotifyTarget& target, const DigestMessage& message, const SendOptions& options,
             std::int64_t nowMs) {
    const std::string mail =
        BuildMailMessage(target, message, nowMs, "=_qinghe_" + std::to_string(nowMs));
    Easy curl(curl_easy_init());
    if (!curl)
        return Gbk(u8"无法开始发送");
    CURL* c = curl.get();
    List recipients;
    for (const std::string& to : target.to)
        recipients.reset(curl_slist_append(recipients.release(), ("<" + to + ">").c_str()));
    const std::string from = "<" + target.from + ">";
    Upload upload{&mail};
    curl_easy_setopt(c, CURLOPT_URL, target.url.c_str());
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, Feed);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mail.size()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count() * 1000));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    const CURLcode code = curl_easy_perform(c);
    if (code == CURLE_OK)
        return {};
    long reply = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply);
    if (code != CURLE_LOGIN_DENIED && reply >= 400)
        return JoinText(Gbk(u8"邮件服务器拒绝（"), NumberToText(static_cast<int>(reply)),
                        Gbk(u8"）"));
    return CurlReason(code);
}

}  // namespace

SendResult Send(const NotifyTarget& target, const DigestMessage& message,
                const SendOptions& options) {
    SendResult result;
    result.target = target.display;
    Text reason;
    for (int attempt = 1; attempt <= 1 + std::max(0, options.retries); ++attempt) {
        if (attempt > 1) {
            if (options.pause)
                options.pause(attempt);
            else
                std::this_thread::sleep_for(options.retryWait);
        }
        result.attempts = attempt;
        const std::int64_t now = options.nowMs ? options.nowMs() : SystemMs();
        reason = target.kind == TargetKind::Email ? TryMail(target, message, options, now)
                                                  : TryPost(target, message, options, now);
        if (reason.empty()) {
            result.ok = true;
            result.message = JoinText(Gbk(u8"已发送到 "), target.display);
            return result;
        }
    }
    result.message =
        JoinText(Gbk(u8"发送到 "), target.display, Gbk(u8" 失败（试了 "),
                 NumberToText(result.attempts), Gbk(u8" 次）："), Scrub(reason, target));
    return result;
}

std::vector<SendResult> SendAll(const std::vector<NotifyTarget>& targets,
                                const DigestMessage& message, const SendOptions& options) {
    std::vector<SendResult> results;
    results.reserve(targets.size());
    for (const NotifyTarget& target : targets)
        results.push_back(Send(target, message, options));
    return results;
}

DigestMessage MakeDigestMessage(const Digest& digest) {
    DigestMessage m;
    m.subject = DigestSubject(digest);
    m.text = DigestText(digest);
    m.markdown = DigestMarkdown(digest);
    m.json = DigestJson(digest);
    return m;
}

}  // namespace qinghe::notify

// Requests as results, not bytes: an HttpRequest goes in, an HttpResult
// (status, final URL, headers, body, and the reason it failed) comes out. The
// transfers run through libcurl's multi interface, driven by the Qt event loop
// of the calling thread (socket notifiers and a timer): nothing blocks, no
// thread is started, and the callback runs from the event loop. Cookies live in
// a CookieJar the caller owns and passes with each request.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "text/text.h"

namespace qinghe {

class CookieJar;  // web/cookie_jar.h

struct HttpRequest {
    Text url;
    Text headers;  // header lines separated by CR LF; none added besides cookies
    // The proxy URL (http://, https://, socks5://, socks5h://, with an optional
    // user:password@); empty: a direct connection, which honours the usual
    // proxy environment variables (http_proxy, https_proxy, no_proxy).
    Text proxy;
    // Sent before the other headers and updated from every response, redirects
    // included (redirects, up to 10, are followed with the jar's cookies of
    // each hop); none when null.
    CookieJar* cookies = nullptr;
    int timeoutSeconds = 15;  // connecting and each stall; the whole request 4×
};

struct HttpResult {
    long status = 0;  // the final response's status; 0 when none came
    Text finalUrl;    // after redirects; empty when no response came
    Text headers;     // the final response's header lines, CR LF separated
    Bytes body;
    // Why the request failed, in Chinese (TransferErrorText in transfer_error.h):
    // "HTTP 503", "返回空白页面", "连接超时", "连接被拒绝", "连接被重置",
    // "无法解析主机", "代理要求认证", "代理连接失败", "响应过大" or
    // "网络错误（…）"; empty when it did not. A status other than 2xx and an
    // empty body are failures whatever else came; status, headers and body are
    // still kept for them. Never holds a proxy's user name or password.
    Text error;
    bool Failed() const { return !error.empty(); }
};

class HttpClient {
public:
    using TransferId = std::uint64_t;
    using Done = std::function<void(HttpResult result)>;

    HttpClient();
    ~HttpClient();  // ends every transfer; no callback runs
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Starts the request; done is called once, from the event loop, never
    // from inside Start. The request's cookie jar must outlive the transfer.
    TransferId Start(HttpRequest request, Done done);
    // Ends the transfer at once; its callback is not called. Unknown ids are ignored.
    void Cancel(TransferId id);
    void CancelAll();
    int ActiveTransfers() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace qinghe

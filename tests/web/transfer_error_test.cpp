#include "web/transfer_error.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "text/charset.h"

namespace qinghe {
namespace {

struct ErrorCase {
    const char* name;
    TransferFacts facts;
    const char8_t* error;  // empty: success
    friend void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }
};

TEST(TransferErrorText, EveryOutcomeHasOneReason) {
    const ErrorCase cases[] = {
        {"page", {.status = 200}, u8""},
        {"no content status with a body", {.status = 204}, u8""},
        {"empty page", {.status = 200, .emptyBody = true}, u8"返回空白页面"},
        {"blocked, body or not", {.status = 403}, u8"HTTP 403"},
        {"rate limited with an empty body", {.status = 429, .emptyBody = true}, u8"HTTP 429"},
        {"unavailable", {.status = 503}, u8"HTTP 503"},
        {"redirect not followed", {.status = 302}, u8"HTTP 302"},
        {"informational only", {.status = 101}, u8"HTTP 101"},
        {"forward proxy wants a login", {.status = 407, .viaProxy = true}, u8"代理要求认证"},
        {"tunnel wants a login",
         {.code = CURLE_COULDNT_CONNECT, .proxyStatus = 407, .viaProxy = true},
         u8"代理要求认证"},
        {"socks login refused",
         {.code = CURLE_PROXY, .proxyError = CURLPX_USER_REJECTED, .viaProxy = true},
         u8"代理要求认证"},
        {"socks target refused",
         {.code = CURLE_PROXY, .proxyError = CURLPX_REPLY_CONNECTION_REFUSED, .viaProxy = true},
         u8"代理连接失败"},
        {"proxy port closed", {.code = CURLE_COULDNT_CONNECT, .viaProxy = true}, u8"代理连接失败"},
        {"proxy name unknown",
         {.code = CURLE_COULDNT_RESOLVE_PROXY, .viaProxy = true},
         u8"代理连接失败"},
        {"time-out", {.code = CURLE_OPERATION_TIMEDOUT}, u8"连接超时"},
        {"time-out after part of the page",
         {.code = CURLE_OPERATION_TIMEDOUT, .status = 200},
         u8"连接超时"},
        {"refused", {.code = CURLE_COULDNT_CONNECT}, u8"连接被拒绝"},
        {"reset while reading", {.code = CURLE_RECV_ERROR}, u8"连接被重置"},
        {"reset while sending", {.code = CURLE_SEND_ERROR}, u8"连接被重置"},
        {"closed without an answer", {.code = CURLE_GOT_NOTHING}, u8"连接被重置"},
        {"host unknown", {.code = CURLE_COULDNT_RESOLVE_HOST}, u8"无法解析主机"},
        {"body over the limit",
         {.code = CURLE_WRITE_ERROR, .status = 200, .tooLarge = true},
         u8"响应过大"},
        {"announced length over the limit",
         {.code = CURLE_FILESIZE_EXCEEDED, .status = 200},
         u8"响应过大"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TransferErrorText(c.facts), Gbk(std::u8string_view(c.error)));
    }
}

TEST(TransferErrorText, OtherErrorsCarryLibcurlsGenericText) {
    for (const CURLcode code : {CURLE_SSL_CONNECT_ERROR, CURLE_TOO_MANY_REDIRECTS,
                                CURLE_UNSUPPORTED_PROTOCOL, CURLE_PARTIAL_FILE}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(TransferErrorText({.code = code}),
                  JoinText(Gbk(u8"网络错误（"), Text(curl_easy_strerror(code)), Gbk(u8"）")));
    }
}

}  // namespace
}  // namespace qinghe

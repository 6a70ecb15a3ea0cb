#include "web/transfer_error.h"

#include <string>

#include "text/charset.h"

namespace qinghe {

namespace {

bool IsProxyAuthentication(CURLproxycode code) {
    return code == CURLPX_USER_REJECTED || code == CURLPX_NO_AUTH || code == CURLPX_LONG_USER ||
           code == CURLPX_LONG_PASSWD;
}

}  // namespace

Text TransferErrorText(const TransferFacts& facts) {
    // A proxy that wants credentials answers 407, to CONNECT or to the request
    // itself; a SOCKS proxy refuses the user name and password instead.
    if (facts.proxyStatus == 407 || (facts.code == CURLE_OK && facts.status == 407) ||
        (facts.viaProxy && IsProxyAuthentication(facts.proxyError))) {
        return Gbk(u8"代理要求认证");
    }
    if (facts.tooLarge || facts.code == CURLE_FILESIZE_EXCEEDED)
        return Gbk(u8"响应过大");
    switch (facts.code) {
        case CURLE_OK:
            if (facts.status < 200 || facts.status > 299)
                return Text("HTTP " + std::to_string(facts.status));
            if (facts.emptyBody)
                return Gbk(u8"返回空白页面");
            return Text();
        case CURLE_OPERATION_TIMEDOUT:
            return Gbk(u8"连接超时");
        case CURLE_COULDNT_RESOLVE_HOST:
            return Gbk(u8"无法解析主机");
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY:
            return Gbk(u8"代理连接失败");
        case CURLE_COULDNT_CONNECT:
            // Through a proxy only the proxy is connected to directly.
            return facts.viaProxy ? Gbk(u8"代理连接失败") : Gbk(u8"连接被拒绝");
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
            return Gbk(u8"连接被重置");
        default:
            break;
    }
    return JoinText(Gbk(u8"网络错误（"), Text(curl_easy_strerror(facts.code)), Gbk(u8"）"));
}

}  // namespace qinghe

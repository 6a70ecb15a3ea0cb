// The one place where a finished transfer becomes the Chinese reason the user
// sees: what libcurl reported plus what came back decides whether it failed.
#pragma once

#include <curl/curl.h>

#include "text/text.h"

namespace qinghe {

struct TransferFacts {
    CURLcode code = CURLE_OK;
    long status = 0;                       // the final response's status; 0 when none came
    long proxyStatus = 0;                  // an HTTP proxy's answer to CONNECT; 0 when none
    CURLproxycode proxyError = CURLPX_OK;  // a SOCKS proxy's refusal
    bool viaProxy = false;                 // the request named a proxy
    bool emptyBody = false;
    bool tooLarge = false;  // a size limit ended the transfer
};

// Empty when the transfer succeeded: no libcurl error, a 2xx status and a body.
// Otherwise "HTTP 503", "返回空白页面", "连接超时", "连接被拒绝", "连接被重置",
// "无法解析主机", "代理要求认证", "代理连接失败", "响应过大" or
// "网络错误（<libcurl's text>）". libcurl's generic text for the code is used,
// never its detailed message, which could name the proxy's user.
Text TransferErrorText(const TransferFacts& facts);

}  // namespace qinghe

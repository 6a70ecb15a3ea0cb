// Proxy routes: the proxies a run may go through, read from a file of one
// proxy URL a line. A route's password stays in its url; everything shown to
// the user or written to a log uses display (or RedactProxy), which has none.
#pragma once

#include <vector>

#include "text/text.h"

namespace qinghe {

struct ProxyRoute {
    Text url;      // as written, user name and password included; for HttpRequest::proxy
    Text display;  // scheme://host:port, never the user name or password
    friend bool operator==(const ProxyRoute&, const ProxyRoute&) = default;
};

struct ProxyLineError {
    int line = 0;  // counted from 1, comment and blank lines included
    Text message;  // "第 3 行：不支持的代理类型 ftp"; never holds the password
};

struct ProxyList {
    std::vector<ProxyRoute> routes;  // in file order
    std::vector<ProxyLineError> errors;
};

// Reads a UTF-8 file (a BOM allowed) of lines "scheme://[user:password@]host:port"
// with scheme http, https, socks5 or socks5h; blank lines and lines starting with
// "#" are skipped. Each line either gives a route or an error; none is dropped
// silently. The URL must be ASCII: a user name or password with other characters
// is written percent-encoded.
ProxyList ParseProxyList(const Bytes& utf8File);

// The URL with its user name and password left out ("http://u:p@h:1" gives
// "http://h:1"); a URL without them comes back as it is.
Text RedactProxy(const Text& url);

}  // namespace qinghe

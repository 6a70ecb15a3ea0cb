// The routes a run goes out by: the proxies of 代理.txt (or of the file named
// with --proxies) and, when the setting allows it, the machine's own
// connection ("直连"), which keeps honouring http_proxy, https_proxy and
// no_proxy. Passwords stay inside Route::proxy; every message names a route by
// its display text.
#pragma once

#include <vector>

#include "query/rank_job.h"
#include "text/text.h"

namespace qinghe {

struct RouteList {
    std::vector<Route> routes;   // the direct route first, then the proxies in file order
    std::vector<Text> problems;  // one Chinese line per bad line or unreadable file
};

// file: the proxy file (code page 936 path). required: a missing file is a
// problem (it was named on the command line); otherwise it means "no proxies".
RouteList LoadRoutes(const Text& file, bool required, bool direct);

// The file's lines as ProxyRoutes would read them, for the settings dialog:
// how many routes it gives and what is wrong with it.
RouteList ReadRoutesText(const Bytes& utf8File, bool direct);

}  // namespace qinghe

// Cookies of one route (one proxy, one browser identity), kept per site like
// the process-wide store in cookies.h: the site is CookieDomain(url), the last
// two labels of the host, and a cookie is a name=value pair. The caller owns
// the jar and hands it to each HttpClient request; it is not thread-safe.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "text/text.h"

namespace qinghe {

class CookieJar {
public:
    // The same bounds as the process-wide store: a server cannot grow a jar
    // without limit, the oldest cookie or site giving way.
    static constexpr std::size_t kMaxCookieBytes = 4096;  // name and value
    static constexpr std::size_t kMaxCookiesPerSite = 50;
    static constexpr std::size_t kMaxSites = 1000;
    static constexpr std::size_t kMaxHeaderBytes = 16 * 1024;  // of one Cookie header

    // "a=1; b=2" for the URL's site, oldest first; empty when none. Cookies that
    // would take it past kMaxHeaderBytes are left out.
    Text CookiesFor(const Text& url) const;
    // Keeps the name=value pair of each Set-Cookie line of a response that came
    // from url. An empty value or "deleted" removes the cookie.
    void StoreFromResponse(const Text& url, const TextArray& headerLines);
    // Sets every name=value piece of "a=1; b=2" for the URL's site.
    void Set(const Text& url, const Text& cookieText);
    void Clear();
    bool Empty() const { return m_sites.empty(); }

private:
    struct Cookie {
        std::string name;
        std::string value;
    };
    void SetOne(const std::string& site, std::string name, std::string value);

    std::map<std::string, std::vector<Cookie>> m_sites;
    std::vector<std::string> m_siteOrder;  // oldest first
};

}  // namespace qinghe

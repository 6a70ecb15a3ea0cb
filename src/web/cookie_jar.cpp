#include "web/cookie_jar.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "web/cookies.h"

namespace qinghe {

namespace {

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool StartsWithIgnoringCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), s.begin(),
                      [](char a, char b) { return (a | 0x20) == (b | 0x20); });
}

}  // namespace

Text CookieJar::CookiesFor(const Text& url) const {
    const auto it = m_sites.find(CookieDomain(url).str());
    if (it == m_sites.end())
        return Text();
    std::string text;
    for (const Cookie& c : it->second) {
        const std::size_t piece = c.name.size() + 1 + c.value.size() + (text.empty() ? 0 : 2);
        if (text.size() + piece > kMaxHeaderBytes)
            continue;
        if (!text.empty())
            text += "; ";
        text += c.name;
        text += '=';
        text += c.value;
    }
    return Text(std::move(text));
}

void CookieJar::StoreFromResponse(const Text& url, const TextArray& headerLines) {
    const std::string site = CookieDomain(url).str();
    if (site.empty())
        return;
    for (const Text& line : headerLines) {
        std::string_view rest = line.view();
        if (!StartsWithIgnoringCase(rest, "Set-Cookie:"))
            continue;
        rest.remove_prefix(11);
        const std::string_view pair = rest.substr(0, rest.find(';'));
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos)
            continue;
        SetOne(site, std::string(Trim(pair.substr(0, eq))), std::string(Trim(pair.substr(eq + 1))));
    }
}

void CookieJar::Set(const Text& url, const Text& cookieText) {
    const std::string site = CookieDomain(url).str();
    if (site.empty())
        return;
    for (const Text& piece : SplitText(cookieText, ";")) {
        const std::string_view pair = piece.view();
        const auto eq = pair.find('=');
        if (eq == std::string_view::npos)
            continue;
        SetOne(site, std::string(Trim(pair.substr(0, eq))), std::string(Trim(pair.substr(eq + 1))));
    }
}

void CookieJar::Clear() {
    m_sites.clear();
    m_siteOrder.clear();
}

void CookieJar::SetOne(const std::string& site, std::string name, std::string value) {
    // A cookie that could break the request's header lines, or that no server
    // would set, is not kept.
    if (name.empty() || name.find_first_of("\r\n;=") != std::string::npos ||
        value.find_first_of("\r\n;") != std::string::npos ||
        name.size() + value.size() > kMaxCookieBytes) {
        return;
    }
    const bool removal = value.empty() || value == "deleted";
    auto it = m_sites.find(site);
    if (it == m_sites.end()) {
        if (removal)
            return;
        if (m_siteOrder.size() >= kMaxSites) {
            m_sites.erase(m_siteOrder.front());
            m_siteOrder.erase(m_siteOrder.begin());
        }
        it = m_sites.emplace(site, std::vector<Cookie>()).first;
        m_siteOrder.push_back(site);
    }
    auto& cookies = it->second;
    const auto same = std::find_if(cookies.begin(), cookies.end(),
                                   [&](const Cookie& c) { return c.name == name; });
    if (removal) {
        if (same != cookies.end())
            cookies.erase(same);
        return;
    }
    if (same != cookies.end()) {
        same->value = std::move(value);
        return;
    }
    if (cookies.size() >= kMaxCookiesPerSite)
        cookies.erase(cookies.begin());
    cookies.push_back({std::move(name), std::move(value)});
}

}  // namespace qinghe

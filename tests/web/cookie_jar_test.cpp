#include "web/cookie_jar.h"

#include <gtest/gtest.h>

#include <string>

namespace qinghe {
namespace {

TextArray Lines(std::initializer_list<std::string> lines) {
    TextArray out;
    for (const std::string& line : lines)
        out.Append(line);
    return out;
}

TEST(CookieJar, KeepsTheSetCookiePairsOfASiteAndItsSubdomains) {
    CookieJar jar;
    jar.StoreFromResponse("https://www.baidu.com/s?wd=x",
                          Lines({"Content-Type: text/html", "Set-Cookie: BAIDUID=abc:FG=1; path=/",
                                 "set-cookie: H_PS=1", "Set-Cookie:  spaced = v ; HttpOnly",
                                 "X-Set-Cookie: no=1", "Set-Cookie: novalue"}));
    const Text expected = "BAIDUID=abc:FG=1; H_PS=1; spaced=v";
    EXPECT_EQ(jar.CookiesFor("https://www.baidu.com/"), expected);
    EXPECT_EQ(jar.CookiesFor("http://m.baidu.com:8080/x"), expected);
    EXPECT_EQ(jar.CookiesFor("https://www.so.com/"), "");
}

TEST(CookieJar, ALaterValueReplacesAndAnEmptyOrDeletedOneRemoves) {
    CookieJar jar;
    jar.Set("http://a.com/", "a=1; b=2; c=3");
    jar.StoreFromResponse("http://a.com/", Lines({"Set-Cookie: a=9", "Set-Cookie: b=; Max-Age=0",
                                                  "Set-Cookie: c=deleted"}));
    EXPECT_EQ(jar.CookiesFor("http://a.com/"), "a=9");
}

TEST(CookieJar, RefusesCookiesThatCouldBreakTheHeader) {
    CookieJar jar;
    jar.Set("http://a.com/", "=nameless; ok=1");
    jar.StoreFromResponse("http://a.com/", Lines({"Set-Cookie: huge=" +
                                                  std::string(CookieJar::kMaxCookieBytes, 'x')}));
    EXPECT_EQ(jar.CookiesFor("http://a.com/"), "ok=1");
}

TEST(CookieJar, StaysBoundedDroppingTheOldest) {
    CookieJar jar;
    for (std::size_t i = 0; i <= CookieJar::kMaxCookiesPerSite; ++i)
        jar.Set("http://a.com/", "c" + std::to_string(i) + "=v");
    const std::string cookies = jar.CookiesFor("http://a.com/").str();
    EXPECT_EQ(cookies.find("c0=v"), std::string::npos);
    EXPECT_TRUE(cookies.starts_with("c1=v; ")) << cookies;
    EXPECT_TRUE(cookies.ends_with("c50=v")) << cookies;

    for (std::size_t i = 0; i < CookieJar::kMaxSites; ++i)
        jar.Set("http://site" + std::to_string(i) + ".com/", "x=1");
    EXPECT_EQ(jar.CookiesFor("http://a.com/"), "") << "the oldest site gave way";
    EXPECT_EQ(jar.CookiesFor("http://site999.com/"), "x=1");
}

TEST(CookieJar, TheCookieHeaderStaysWithinItsLimit) {
    CookieJar jar;
    const std::string big(4000, 'v');
    for (int i = 0; i < 6; ++i)
        jar.Set("http://a.com/", "k" + std::to_string(i) + "=" + big);
    const Text header = jar.CookiesFor("http://a.com/");
    EXPECT_LE(header.size(), CookieJar::kMaxHeaderBytes);
    EXPECT_TRUE(header.str().starts_with("k0=")) << "the oldest are sent first";
}

}  // namespace
}  // namespace qinghe

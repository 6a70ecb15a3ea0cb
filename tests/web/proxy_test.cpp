#include "web/proxy.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "text/charset.h"

namespace qinghe {
namespace {

struct LineCase {
    const char* name;
    const char* line;
    const char* display;   // of the route; null when the line is refused
    const char8_t* error;  // the reason after "第 1 行："
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

TEST(ParseProxyList, EachLineGivesARouteOrAReason) {
    const LineCase cases[] = {
        {"http", "http://10.0.0.1:8080", "http://10.0.0.1:8080", nullptr},
        {"https with login", "https://u:p@proxy.example:443", "https://proxy.example:443", nullptr},
        {"socks5", "socks5://user:pw@127.0.0.1:1080", "socks5://127.0.0.1:1080", nullptr},
        {"socks5h", "socks5h://h.example:1080", "socks5h://h.example:1080", nullptr},
        {"upper-case scheme", "HTTP://h:1", "http://h:1", nullptr},
        {"trailing slash", "http://h:3128/", "http://h:3128", nullptr},
        {"user name only", "http://u@h:1", "http://h:1", nullptr},
        {"password with @ and /", "socks5://u:a@b/c@h:1", "socks5://h:1", nullptr},
        {"IPv6 address", "http://[::1]:8080", "http://[::1]:8080", nullptr},
        {"blanks around", " \thttp://h:1\t ", "http://h:1", nullptr},
        {"ftp", "ftp://h:21", nullptr, u8"不支持的代理类型 ftp"},
        {"socks4", "socks4://h:1080", nullptr, u8"不支持的代理类型 socks4"},
        {"no scheme", "u:secret@h:8080", nullptr,
         u8"缺少代理类型（应以 http://、https://、socks5:// 或 socks5h:// 开头）"},
        {"no port", "http://u:secret@h", nullptr, u8"缺少端口"},
        {"IPv6 without port", "http://[::1]", nullptr, u8"缺少端口"},
        {"port zero", "http://h:0", nullptr, u8"端口无效 0"},
        {"port too large", "http://h:65536", nullptr, u8"端口无效 65536"},
        {"port not a number", "http://u:secret@h:80a", nullptr, u8"端口无效 80a"},
        {"empty port", "http://h:", nullptr, u8"端口无效"},
        {"no host", "http://u:secret@:80", nullptr, u8"缺少主机名"},
        {"bad host", "http://h%2f:80", nullptr, u8"主机名无效"},
        {"empty user", "http://:secret@h:80", nullptr, u8"用户名为空"},
        {"path", "http://h:80/proxy.pac", nullptr, u8"代理地址不能带路径"},
        {"space inside", "http://u:se cret@h:80", nullptr,
         u8"代理地址只能由 ASCII 字符组成，不能含空格（用户名和密码请用百分号编码）"},
        {"non-ASCII password", "http://u:密码@h:80", nullptr,
         u8"代理地址只能由 ASCII 字符组成，不能含空格（用户名和密码请用百分号编码）"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ProxyList list = ParseProxyList(Bytes(std::string_view(c.line)));
        if (c.display != nullptr) {
            ASSERT_EQ(list.routes.size(), 1u);
            EXPECT_TRUE(list.errors.empty());
            EXPECT_EQ(list.routes[0].display, c.display);
            // The URL is kept as written (blanks aside) for the request.
            EXPECT_NE(std::string(c.line).find(list.routes[0].url.str()), std::string::npos);
        } else {
            EXPECT_TRUE(list.routes.empty());
            ASSERT_EQ(list.errors.size(), 1u);
            EXPECT_EQ(list.errors[0].line, 1);
            EXPECT_EQ(list.errors[0].message,
                      JoinText(Gbk(u8"第 1 行："), Gbk(std::u8string_view(c.error))));
            EXPECT_EQ(list.errors[0].message.str().find("secret"), std::string::npos);
        }
    }
}

TEST(ParseProxyList, LinesAreCountedInTheWholeFile) {
    const std::string file =
        "\xEF\xBB\xBF# routes for the night run\r\n"
        "http://a:1\r\n"
        "\r\n"
        "   \n"
        "ftp://b:2\n"
        "  # indented comment\n"
        "socks5://u:pw@c:3\n"
        "http://d";  // no line end at the end
    const ProxyList list = ParseProxyList(Bytes(std::string_view(file)));
    ASSERT_EQ(list.routes.size(), 2u);
    EXPECT_EQ(list.routes[0], (ProxyRoute{"http://a:1", "http://a:1"}));
    EXPECT_EQ(list.routes[1], (ProxyRoute{"socks5://u:pw@c:3", "socks5://c:3"}));
    ASSERT_EQ(list.errors.size(), 2u);
    EXPECT_EQ(list.errors[0].line, 5);
    EXPECT_EQ(list.errors[0].message, Gbk(u8"第 5 行：不支持的代理类型 ftp"));
    EXPECT_EQ(list.errors[1].line, 8);
}

TEST(ParseProxyList, EmptyFilesGiveNothing) {
    for (const char* file : {"", "\xEF\xBB\xBF", "\n\n", "# only a comment\n"}) {
        const ProxyList list = ParseProxyList(Bytes(std::string_view(file)));
        EXPECT_TRUE(list.routes.empty()) << file;
        EXPECT_TRUE(list.errors.empty()) << file;
    }
}

TEST(RedactProxy, LeavesOutTheLoginOnly) {
    const struct {
        const char* url;
        const char* redacted;
    } cases[] = {
        {"http://u:p@h:1", "http://h:1"},
        {"socks5h://user@h:1080", "socks5h://h:1080"},
        {"http://u:a@b/c@h:1", "http://h:1"},
        {"http://h:1", "http://h:1"},
        {"u:p@h:1", "h:1"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RedactProxy(c.url), c.redacted) << c.url;
}

}  // namespace
}  // namespace qinghe

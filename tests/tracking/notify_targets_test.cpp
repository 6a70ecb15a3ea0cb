// 通知.txt: each line to a target or to a message with its line number, and no
// secret ever in a message or a display text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/charset.h"
#include "tracking/notify/targets.h"

namespace qinghe::notify {
namespace {

std::string U8(const Text& t) {
    return AnsiToUtf8(t).str();
}

struct LineCase {
    const char* name;
    std::string line;
    // A good line: its kind, URL, secret, recipients and display; a bad one: the error.
    TargetKind kind = TargetKind::Webhook;
    std::string url;
    std::string secret;
    std::vector<std::string> to;
    std::string display;
    std::string error;
};
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class TargetLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(TargetLineTest, ParsesOrTellsWhy) {
    const LineCase& c = GetParam();
    const TargetsFile f = ParseTargets(Bytes("# 通知\n\n" + c.line + "\n"));
    if (!c.error.empty()) {
        EXPECT_TRUE(f.targets.empty());
        ASSERT_EQ(f.errors.size(), 1u);
        EXPECT_EQ(U8(f.errors[0]), "通知.txt 第 3 行：" + c.error);
        return;
    }
    ASSERT_EQ(f.errors.size(), 0u) << U8(f.errors[0]);
    ASSERT_EQ(f.targets.size(), 1u);
    const NotifyTarget& t = f.targets[0];
    EXPECT_EQ(t.kind, c.kind);
    EXPECT_EQ(t.url, c.url);
    EXPECT_EQ(t.secret, c.secret);
    EXPECT_EQ(t.to, c.to);
    EXPECT_EQ(U8(t.display), c.display);
    EXPECT_EQ(t.line, 3);
}

const std::string kDing = "https://oapi.dingtalk.com/robot/send?access_token=tok123456";
const std::string kWeCom = "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k-99887766";
const std::string kFeishu = "https://open.feishu.cn/open-apis/bot/v2/hook/hook-5e3d587e";

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetLineTest,
    ::testing::Values(
        LineCase{"DingTalk",
                 "dingtalk " + kDing,
                 TargetKind::DingTalk,
                 kDing,
                 "",
                 {},
                 "钉钉机器人 oapi.dingtalk.com"},
        LineCase{"DingTalkSignedTabsUpperCase",
                 "\tDingTalk\t" + kDing + "   SECabcdef  ",
                 TargetKind::DingTalk,
                 kDing,
                 "SECabcdef",
                 {},
                 "钉钉机器人 oapi.dingtalk.com"},
        LineCase{"WeCom",
                 "wecom " + kWeCom,
                 TargetKind::WeCom,
                 kWeCom,
                 "",
                 {},
                 "企业微信机器人 qyapi.weixin.qq.com"},
        LineCase{"FeishuSigned",
                 "feishu " + kFeishu + " fs-secret",
                 TargetKind::Feishu,
                 kFeishu,
                 "fs-secret",
                 {},
                 "飞书机器人 open.feishu.cn"},
        LineCase{"WebhookWithPort",
                 "webhook http://hooks.example.com:8080/rank?x=1",
                 TargetKind::Webhook,
                 "http://hooks.example.com:8080/rank?x=1",
                 "",
                 {},
                 "webhook hooks.example.com"},
        LineCase{"EmailTwoRecipients",
                 "email smtps://bot%40example.com:pa55word@smtp.example.com:465 bot@example.com "
                 "a@b.c,张三@例子.cn",
                 TargetKind::Email,
                 "smtps://bot%40example.com:pa55word@smtp.example.com:465",
                 "",
                 {"a@b.c", "张三@例子.cn"},
                 "邮件 smtp.example.com → a@b.c,张三@例子.cn"},
        LineCase{
            .name = "UnknownKind",
            .line = "telegram https://t.me/x",
            .error = "未知的通知方式 telegram（可用 dingtalk、wecom、feishu、webhook、email）"},
        // A pasted address is not echoed: it may hold a token.
        LineCase{.name = "UrlWithoutKind",
                 .line = kDing,
                 .error = "未知的通知方式（可用 dingtalk、wecom、feishu、webhook、email）"},
        LineCase{.name = "DingTalkWithoutToken",
                 .line = "dingtalk https://oapi.dingtalk.com/robot/send",
                 .error = "钉钉机器人的地址缺少 access_token"},
        LineCase{.name = "DingTalkEmptyToken",
                 .line = "dingtalk https://oapi.dingtalk.com/robot/send?access_token=",
                 .error = "钉钉机器人的地址缺少 access_token"},
        LineCase{.name = "DingTalkTooManyWords",
                 .line = "dingtalk " + kDing + " SECx extra",
                 .error = "钉钉机器人应写作：地址 [密钥]"},
        LineCase{.name = "FeishuNotHttp",
                 .line = "feishu ftp://open.feishu.cn/x secret1",
                 .error = "飞书机器人的地址应以 http:// 或 https:// 开头"},
        LineCase{.name = "WeComWithoutKey",
                 .line = "wecom https://qyapi.weixin.qq.com/cgi-bin/webhook/send",
                 .error = "企业微信机器人的地址缺少 key"},
        LineCase{.name = "WeComWithSecret",
                 .line = "wecom " + kWeCom + " extra",
                 .error = "企业微信机器人应写作：地址"},
        LineCase{.name = "WebhookWithoutHost",
                 .line = "webhook https:///path",
                 .error = "webhook 的地址应以 http:// 或 https:// 开头"},
        LineCase{.name = "EmailHttpUrl",
                 .line = "email https://smtp.example.com a@b.c d@e.f",
                 .error = "邮件服务器的地址应以 smtp:// 或 smtps:// 开头"},
        LineCase{.name = "EmailBadFrom",
                 .line = "email smtp://u:secretpw@h.example bot d@e.f",
                 .error = "发件人不是邮件地址"},
        LineCase{.name = "EmailEmptyRecipient",
                 .line = "email smtp://h.example a@b.c d@e.f,",
                 .error = "收件人不是邮件地址"},
        LineCase{.name = "EmailNoRecipients",
                 .line = "email smtp://h.example a@b.c",
                 .error = "邮件应写作：smtp 地址 发件人 收件人[,收件人…]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TargetsFile, BomCrLfCommentsAndLineNumbers) {
    const std::string file =
        "\xEF\xBB\xBF# 团队的通知\r\n"
        "webhook https://a.example/hook\r\n"
        "\r\n"
        "   # 暂停：dingtalk https://oapi.dingtalk.com/robot/send?access_token=x\r\n"
        "bogus line\r\n"
        "wecom https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=abc\r\n"
        "dingtalk https://oapi.dingtalk.com/robot/send";  // no line end at the end
    const TargetsFile f = ParseTargets(Bytes(file));
    ASSERT_EQ(f.targets.size(), 2u);
    EXPECT_EQ(f.targets[0].line, 2);
    EXPECT_EQ(f.targets[0].url, "https://a.example/hook");
    EXPECT_EQ(f.targets[1].line, 6);
    ASSERT_EQ(f.errors.size(), 2u);
    EXPECT_EQ(U8(f.errors[0]).rfind("通知.txt 第 5 行：", 0), 0u) << U8(f.errors[0]);
    EXPECT_EQ(U8(f.errors[1]).rfind("通知.txt 第 7 行：", 0), 0u) << U8(f.errors[1]);
}

// Every secret a file can hold (robot secrets, tokens and keys in the address, a
// mail password) stays out of every display text and message, good line or bad.
TEST(TargetsFile, NoSecretInAnyMessageOrDisplay) {
    const std::vector<std::string> secrets = {"SECtopsecret1", "TOKENaaaa1", "KEYbbbb2",
                                              "HOOKcccc3",     "FSsecret4",  "MAILpass5"};
    const std::string file =
        "dingtalk https://oapi.dingtalk.com/robot/send?access_token=TOKENaaaa1 SECtopsecret1\n"
        "dingtalk https://oapi.dingtalk.com/robot/send?access_token=TOKENaaaa1 SECtopsecret1 x\n"
        "wecom https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=KEYbbbb2\n"
        "wecom https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=KEYbbbb2 FSsecret4\n"
        "feishu https://open.feishu.cn/open-apis/bot/v2/hook/HOOKcccc3 FSsecret4\n"
        "feishu ftp://open.feishu.cn/open-apis/bot/v2/hook/HOOKcccc3 FSsecret4\n"
        "email smtps://me:MAILpass5@smtp.example.com a@b.c d@e.f\n"
        "email smtps://me:MAILpass5@smtp.example.com abc d@e.f\n"
        "email smtps://me:MAILpass5@smtp.example.com a@b.c MAILpass5\n"
        "https://oapi.dingtalk.com/robot/send?access_token=TOKENaaaa1 SECtopsecret1\n"
        "SECtopsecret1\n";
    const TargetsFile f = ParseTargets(Bytes(file));
    EXPECT_EQ(f.targets.size(), 4u);
    EXPECT_EQ(f.errors.size(), 7u);
    std::vector<std::string> shown;
    for (const NotifyTarget& t : f.targets)
        shown.push_back(U8(t.display));
    for (const Text& e : f.errors)
        shown.push_back(U8(e));
    for (const std::string& s : shown) {
        for (const std::string& secret : secrets)
            EXPECT_EQ(s.find(secret), std::string::npos) << s;
    }
}

TEST(TargetsFile, MissingFileIsNoTargetsAndNoError) {
    const TargetsFile f = LoadTargets(Gbk(u8"/nonexistent-qinghe-dir/通知.txt"));
    EXPECT_TRUE(f.targets.empty());
    EXPECT_TRUE(f.errors.empty());
}

}  // namespace
}  // namespace qinghe::notify

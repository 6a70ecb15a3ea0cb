// What goes over the wire: signatures against values worked out independently,
// the robots' bodies, how their answers are read, and the mail message.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>

#include "text/charset.h"
#include "tracking/notify/robots.h"

namespace qinghe::notify {
namespace {

std::string U8(const Text& t) {
    return AnsiToUtf8(t).str();
}
QJsonObject Json(const std::string& s) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(s)).object();
}
std::string Unbase64(const std::string& s) {
    return QByteArray::fromBase64(QByteArray::fromStdString(s)).toStdString();
}

DigestMessage Message() {
    DigestMessage m;
    m.subject = Gbk(u8"排名变化 example.com：上升 1，下降 0");
    m.text = Gbk(u8"上升 1\n  seo工具  12 → 7 ↑5");
    m.markdown = "#### 排名变化\n\n- seo工具 \"12\" → 7";
    m.json = R"({"site":"example.com"})";
    return m;
}

NotifyTarget Target(TargetKind kind, std::string url, std::string secret = {}) {
    NotifyTarget t;
    t.kind = kind;
    t.url = std::move(url);
    t.secret = std::move(secret);
    return t;
}

// Reference values from an independent HMAC-SHA256 and Base64: the secret keys
// DingTalk's hash, while Feishu's key is the timestamp and secret over nothing.
TEST(RobotSignatures, KnownValues) {
    EXPECT_EQ(DingTalkSign("SECf00dbabe1234567890", 1796000000123),
              "kaooskyKVJF7IDluf0XzkSaVm1V/duxnT8JQAnfPsv0=");
    EXPECT_EQ(FeishuSign("feishu-secret-XYZ", 1796000000),
              "HQsQqyPQhRH2yKFscQG8CHVWtXiQvAcZHCQYipUqO0I=");
    EXPECT_EQ(UrlEncode("a+b/c=d e~_.-"), "a%2Bb%2Fc%3Dd%20e~_.-");
}

TEST(RobotRequests, DingTalkSignedUrlAndBody) {
    const RobotRequest r = BuildRobotRequest(
        Target(TargetKind::DingTalk, "https://oapi.dingtalk.com/robot/send?access_token=t1",
               "SECf00dbabe1234567890"),
        Message(), 1796000000123);
    EXPECT_EQ(r.url,
              "https://oapi.dingtalk.com/robot/send?access_token=t1&timestamp=1796000000123"
              "&sign=kaooskyKVJF7IDluf0XzkSaVm1V%2FduxnT8JQAnfPsv0%3D");
    EXPECT_EQ(r.body,
              "{\"msgtype\":\"markdown\",\"markdown\":{\"title\":\"排名变化 example.com：上升 "
              "1，下降 0\","
              "\"text\":\"#### 排名变化\\n\\n- seo工具 \\\"12\\\" → 7\"}}");
    // Without a secret the address is used as written.
    EXPECT_EQ(
        BuildRobotRequest(Target(TargetKind::DingTalk, "https://d/robot/send?access_token=t1"),
                          Message(), 1)
            .url,
        "https://d/robot/send?access_token=t1");
}

TEST(RobotRequests, WeComAndWebhookBodies) {
    EXPECT_EQ(
        BuildRobotRequest(Target(TargetKind::WeCom, "https://w/send?key=k"), Message(), 1).body,
        "{\"msgtype\":\"markdown\",\"markdown\":{\"content\":"
        "\"#### 排名变化\\n\\n- seo工具 \\\"12\\\" → 7\"}}");
    EXPECT_EQ(BuildRobotRequest(Target(TargetKind::Webhook, "https://h/x"), Message(), 1).body,
              R"({"site":"example.com"})");
}

TEST(RobotRequests, FeishuSignedPost) {
    const RobotRequest r = BuildRobotRequest(
        Target(TargetKind::Feishu, "https://f/hook/abc", "feishu-secret-XYZ"), Message(),
        1796000000999);  // milliseconds: the signature uses whole seconds
    const QJsonObject o = Json(r.body);
    EXPECT_EQ(o.value("timestamp").toString().toStdString(), "1796000000");
    EXPECT_EQ(o.value("sign").toString().toStdString(),
              "HQsQqyPQhRH2yKFscQG8CHVWtXiQvAcZHCQYipUqO0I=");
    EXPECT_EQ(o.value("msg_type").toString().toStdString(), "post");
    const QJsonObject zh =
        o.value("content").toObject().value("post").toObject().value("zh_cn").toObject();
    EXPECT_EQ(zh.value("title").toString().toStdString(), "排名变化 example.com：上升 1，下降 0");
    const QJsonArray paragraphs = zh.value("content").toArray();
    ASSERT_EQ(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs[1].toArray()[0].toObject().value("text").toString().toStdString(),
              "  seo工具  12 → 7 ↑5");
    // Unsigned: no timestamp or sign at all.
    const QJsonObject plain = Json(
        BuildRobotRequest(Target(TargetKind::Feishu, "https://f/hook/abc"), Message(), 1).body);
    EXPECT_FALSE(plain.contains("timestamp"));
    EXPECT_FALSE(plain.contains("sign"));
}

struct ReplyCase {
    const char* name;
    TargetKind kind;
    std::string body;
    std::string error;  // empty: taken
};
void PrintTo(const ReplyCase& c, std::ostream* os) {
    *os << c.name;
}
class RobotReplyTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(RobotReplyTest, ReadsTheAnswer) {
    const ReplyCase& c = GetParam();
    const std::optional<Text> error = RobotReplyError(c.kind, c.body);
    EXPECT_EQ(error ? U8(*error) : std::string(), c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RobotReplyTest,
    ::testing::Values(
        ReplyCase{"DingTalkOk", TargetKind::DingTalk, R"({"errcode":0,"errmsg":"ok"})", ""},
        ReplyCase{"DingTalkSignRefused", TargetKind::DingTalk,
                  R"({"errcode":310000,"errmsg":"sign not match"})",
                  "机器人拒收，错误码 310000：sign not match"},
        ReplyCase{"WeComChineseWords", TargetKind::WeCom,
                  R"({"errcode":93000,"errmsg":"无效的地址"})",
                  "机器人拒收，错误码 93000：无效的地址"},
        ReplyCase{
            "FeishuOk", TargetKind::Feishu,
            R"({"StatusCode":0,"StatusMessage":"success","code":0,"data":{},"msg":"success"})", ""},
        ReplyCase{"FeishuRefused", TargetKind::Feishu,
                  R"({"code":19021,"data":{},"msg":"sign match fail"})",
                  "机器人拒收，错误码 19021：sign match fail"},
        // errcode is DingTalk's word, not Feishu's: a Feishu answer without code is unknown.
        ReplyCase{"FeishuWithoutCode", TargetKind::Feishu, R"({"errcode":0})",
                  "机器人的回答无法识别"},
        ReplyCase{"HtmlPage", TargetKind::WeCom, "<html>502</html>", "机器人的回答无法识别"},
        ReplyCase{"WebhookBodyNotRead", TargetKind::Webhook, "whatever", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Headers and body as a mail reader takes them: a long Chinese subject in
// encoded words that each decode to whole characters, lines under 78, the body
// and attachment back to their bytes.
TEST(MailMessage, HeadersSectionsAndEncoding) {
    NotifyTarget t = Target(TargetKind::Email, "smtp://h");
    t.from = "bot@example.com";
    t.to = {"a@b.c", "d@e.f"};
    DigestMessage m = Message();
    m.subject = Gbk(u8"排名变化 一个很长很长的网站名字.example.com：上升 12，下降 3，新进入 4");
    constexpr char kPdfBytes[] = "%PDF-1.4\0\x01\xff binary";  // a zero byte inside
    std::string pdf(kPdfBytes, sizeof kPdfBytes - 1);
    m.attachment = Attachment{"排名报告.pdf", "application/pdf", pdf};
    const std::string mail = BuildMailMessage(t, m, 1796000000123, "BOUNDARY");

    std::size_t start = 0;
    while (start < mail.size()) {
        const std::size_t end = mail.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends with CRLF";
        EXPECT_LE(end - start, 78u) << mail.substr(start, end - start);
        start = end + 2;
    }
    EXPECT_NE(mail.find("From: bot@example.com\r\nTo: a@b.c, d@e.f\r\n"), std::string::npos);
    EXPECT_NE(mail.find("\r\nDate: Mon, 30 Nov 2026 00:53:20 +0000\r\n"), std::string::npos);
    EXPECT_NE(mail.find("Content-Type: multipart/mixed; boundary=\"BOUNDARY\"\r\n"),
              std::string::npos);

    // The subject: every encoded word decodes on its own to whole UTF-8 characters.
    const std::size_t s = mail.find("Subject: ") + 9;
    const std::string folded = mail.substr(s, mail.find("\r\nDate:") - s);
    std::string subject;
    std::size_t w = 0;
    while ((w = folded.find("=?UTF-8?B?", w)) != std::string::npos) {
        const std::size_t e = folded.find("?=", w + 10);
        const std::string piece = Unbase64(folded.substr(w + 10, e - w - 10));
        EXPECT_TRUE(Utf8ToAnsiWhole(Bytes(piece)).has_value()) << "a character cut in two";
        subject += piece;
        w = e + 2;
    }
    EXPECT_EQ(subject, U8(m.subject));

    // The sections, split at the boundary: text, attachment, and the closing line.
    auto sectionBody = [&](int index) {
        std::size_t p = 0;
        for (int i = 0; i <= index; ++i)
            p = mail.find("--BOUNDARY\r\n", p) + 12;
        const std::size_t head = mail.find("\r\n\r\n", p);
        const std::string encoded = mail.substr(head + 4, mail.find("--BOUNDARY", head) - head - 4);
        return std::make_pair(mail.substr(p, head - p), Unbase64(encoded));
    };
    const auto [textHead, text] = sectionBody(0);
    EXPECT_NE(textHead.find("text/plain; charset=UTF-8"), std::string::npos);
    EXPECT_EQ(text, U8(m.text));
    const auto [fileHead, file] = sectionBody(1);
    EXPECT_NE(fileHead.find("Content-Disposition: attachment;\r\n filename=\"=?UTF-8?B?"),
              std::string::npos);
    EXPECT_EQ(file, pdf);
    EXPECT_EQ(mail.substr(mail.size() - 14), "--BOUNDARY--\r\n");
}

}  // namespace
}  // namespace qinghe::notify

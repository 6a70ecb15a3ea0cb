// Sending for real over loopback: the robot stand-ins check signatures as the
// platforms do, the SMTP stand-in records the envelope and the message.
#include <gtest/gtest.h>

#include <QByteArray>
#include <atomic>
#include <string>
#include <vector>

#include "support/robot_servers.h"
#include "support/smtp_server.h"
#include "text/charset.h"
#include "tracking/notify/sender.h"

namespace qinghe::notify {
namespace {

using qinghe::testing::DingTalkStandIn;
using qinghe::testing::FeishuStandIn;
using qinghe::testing::HttpServer;
using qinghe::testing::SmtpServer;
using qinghe::testing::WeComStandIn;

std::string U8(const Text& t) {
    return AnsiToUtf8(t).str();
}

constexpr std::int64_t kNowMs = 1796000000123;
const std::string kDingSecret = "SECding-secret-123";
const std::string kFeishuSecret = "feishu-secret-456";
const std::string kMailPassword = "mail-pass-789";

DigestMessage Message() {
    DigestInput in{Gbk(u8"example.com"), 1796000000, {"baidu"}, {}};
    in.rows.push_back({Gbk(u8"seo工具"), "baidu", RankPoint::At(7), RankPoint::At(12)});
    return MakeDigestMessage(MakeDigest(in));
}

NotifyTarget Target(TargetKind kind, std::string url, std::string secret = {}) {
    NotifyTarget t;
    t.kind = kind;
    t.url = std::move(url);
    t.secret = std::move(secret);
    t.display = Text(t.url.substr(0, 8));
    return t;
}

// Records the pauses instead of waiting them.
struct Pauses {
    std::vector<int> attempts;
    SendOptions Options() {
        SendOptions o;
        o.nowMs = [] { return kNowMs; };
        o.pause = [this](int attempt) { attempts.push_back(attempt); };
        o.timeout = std::chrono::seconds(10);
        return o;
    }
};

class NotifySend : public ::testing::Test {
protected:
    NotifySend() { qinghe::testing::BypassProxyForLoopback(); }
};

TEST_F(NotifySend, EveryKindOfTargetGetsOneMessage) {
    DingTalkStandIn ding("tok1", kDingSecret, kNowMs);
    WeComStandIn wecom("key1");
    FeishuStandIn feishu("hook1", kFeishuSecret, kNowMs / 1000);
    HttpServer webhook;
    webhook.routes().Post("/hook", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("accepted", "text/plain");
    });
    webhook.Start();
    SmtpServer smtp("bot@example.com", kMailPassword);

    NotifyTarget mail = Target(TargetKind::Email, smtp.Url("bot%40example.com:" + kMailPassword));
    mail.from = "bot@example.com";
    mail.to = {"a@example.com", "b@example.com"};
    const std::vector<NotifyTarget> targets = {
        Target(TargetKind::DingTalk, ding.Url("/robot/send?access_token=tok1"), kDingSecret),
        Target(TargetKind::WeCom, wecom.Url("/cgi-bin/webhook/send?key=key1")),
        Target(TargetKind::Feishu, feishu.Url("/open-apis/bot/v2/hook/hook1"), kFeishuSecret),
        Target(TargetKind::Webhook, webhook.Url("/hook")),
        mail,
    };
    Pauses pauses;
    const DigestMessage message = Message();
    const std::vector<SendResult> results = SendAll(targets, message, pauses.Options());

    ASSERT_EQ(results.size(), targets.size());
    for (const SendResult& r : results) {
        EXPECT_TRUE(r.ok) << U8(r.message);
        EXPECT_EQ(r.attempts, 1);
    }
    EXPECT_TRUE(pauses.attempts.empty());
    EXPECT_EQ(ding.Accepted().size(), 1u);
    EXPECT_EQ(wecom.Accepted().size(), 1u);
    EXPECT_EQ(feishu.Accepted().size(), 1u);
    ASSERT_EQ(webhook.Requests().size(), 1u);
    EXPECT_EQ(webhook.Requests()[0].body, message.json);
    EXPECT_EQ(webhook.Requests()[0].Header("Content-Type"), "application/json; charset=utf-8");

    const std::vector<qinghe::testing::SmtpMessage> mails = smtp.Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].authUser, "bot@example.com");
    EXPECT_EQ(mails[0].mailFrom, "bot@example.com");
    EXPECT_EQ(mails[0].rcptTo, (std::vector<std::string>{"a@example.com", "b@example.com"}));
    EXPECT_NE(mails[0].data.find("To: a@example.com, b@example.com\r\n"), std::string::npos);
    EXPECT_EQ(mails[0].data.find(kMailPassword), std::string::npos);
    const std::size_t body = mails[0].data.find("\r\n\r\n") + 4;
    EXPECT_EQ(
        QByteArray::fromBase64(QByteArray::fromStdString(mails[0].data.substr(body))).toStdString(),
        U8(message.text));
}

// A wrong secret is refused by the stand-in exactly as by the platform; the
// target is tried three times with two pauses, the others are still sent, and
// the report names the platform's error but neither secret nor token.
TEST_F(NotifySend, RefusedTargetIsRetriedThenReportedWithoutSecrets) {
    DingTalkStandIn ding("token-abcdef", "SECthe-right-one", kNowMs);
    FeishuStandIn feishu("hook-abcdef", "the-right-one", kNowMs / 1000);
    WeComStandIn wecom("key-right");
    const std::string wrong = "SECwrong-secret";
    const std::vector<std::pair<NotifyTarget, std::string>> cases = {
        {Target(TargetKind::DingTalk, ding.Url("/robot/send?access_token=token-abcdef"), wrong),
         "机器人拒收，错误码 310000：sign not match"},
        {Target(TargetKind::Feishu, feishu.Url("/open-apis/bot/v2/hook/hook-abcdef"), wrong),
         "机器人拒收，错误码 19021："},
        {Target(TargetKind::WeCom, wecom.Url("/cgi-bin/webhook/send?key=key-wrongone")),
         "机器人拒收，错误码 93000：invalid webhook url"},
    };
    for (const auto& [bad, error] : cases) {
        SCOPED_TRACE(error);
        const int before = ding.RequestCount() + feishu.RequestCount() + wecom.RequestCount();
        HttpServer good;
        good.routes().Post("/hook", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/plain");
        });
        good.Start();
        Pauses pauses;
        const std::vector<SendResult> results = SendAll(
            {bad, Target(TargetKind::Webhook, good.Url("/hook"))}, Message(), pauses.Options());
        ASSERT_EQ(results.size(), 2u);
        EXPECT_FALSE(results[0].ok);
        EXPECT_EQ(results[0].attempts, 3);
        EXPECT_EQ(ding.RequestCount() + feishu.RequestCount() + wecom.RequestCount() - before, 3);
        EXPECT_EQ(pauses.attempts, (std::vector<int>{2, 3}));
        const std::string report = U8(results[0].message);
        EXPECT_NE(report.find("失败（试了 3 次）：" + error), std::string::npos) << report;
        for (const std::string& secret : {wrong, std::string("token-abcdef"),
                                          std::string("hook-abcdef"), std::string("key-wrongone")})
            EXPECT_EQ(report.find(secret), std::string::npos) << report;
        EXPECT_TRUE(results[1].ok);
        EXPECT_EQ(good.Requests().size(), 1u);
    }
}

TEST_F(NotifySend, SucceedsOnTheThirdTry) {
    std::atomic<int> calls{0};
    HttpServer flaky;
    flaky.routes().Post("/hook", [&](const httplib::Request&, httplib::Response& res) {
        res.status = ++calls < 3 ? 503 : 200;
    });
    flaky.Start();
    Pauses pauses;
    const SendResult r =
        Send(Target(TargetKind::Webhook, flaky.Url("/hook")), Message(), pauses.Options());
    EXPECT_TRUE(r.ok) << U8(r.message);
    EXPECT_EQ(r.attempts, 3);
    EXPECT_EQ(pauses.attempts, (std::vector<int>{2, 3}));
}

TEST_F(NotifySend, TransportFailuresAreToldInChinese) {
    HttpServer failing;
    failing.routes().Post(
        "/hook", [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
    failing.Start();
    SmtpServer smtp("bot@example.com", kMailPassword);
    smtp.RejectRecipient("nobody@example.com");

    NotifyTarget badLogin = Target(TargetKind::Email, smtp.Url("bot%40example.com:wrong-password"));
    badLogin.from = "bot@example.com";
    badLogin.to = {"a@example.com"};
    NotifyTarget badRecipient =
        Target(TargetKind::Email, smtp.Url("bot%40example.com:" + kMailPassword));
    badRecipient.from = "bot@example.com";
    badRecipient.to = {"nobody@example.com"};
    const std::vector<std::pair<NotifyTarget, std::string>> cases = {
        {Target(TargetKind::Webhook, failing.Url("/hook")), "HTTP 503"},
        {Target(TargetKind::Webhook,
                qinghe::testing::LoopbackUrl(qinghe::testing::UnusedLoopbackPort(), "/")),
         "无法连接服务器"},
        {badLogin, "邮件服务器拒绝登录，请检查用户名和密码"},
        {badRecipient, "邮件服务器拒绝（550）"},
    };
    for (const auto& [target, reason] : cases) {
        Pauses pauses;
        const SendResult r = Send(target, Message(), pauses.Options());
        EXPECT_FALSE(r.ok);
        const std::string report = U8(r.message);
        EXPECT_NE(report.find(reason), std::string::npos) << report;
        EXPECT_EQ(report.find("wrong-password"), std::string::npos) << report;
        EXPECT_EQ(report.find(kMailPassword), std::string::npos) << report;
    }
    EXPECT_TRUE(smtp.Messages().empty());
}

// A robot may quote the address or secret back in its error; the report must not.
TEST_F(NotifySend, RobotWordsQuotingSecretsAreBlotted) {
    HttpServer echo;
    const auto quote = [](const httplib::Request& req, httplib::Response& res) {
        res.set_content("{\"errcode\":300001,\"code\":300001,\"errmsg\":\"bad " + req.target +
                            "\",\"msg\":\"bad " + req.target + " SECquoted-secret\"}",
                        "application/json");
    };
    echo.routes().Post("/robot/send", quote);
    echo.routes().Post(R"(/open-apis/bot/v2/hook/(.+))", quote);
    echo.Start();
    const std::vector<NotifyTarget> targets = {
        Target(TargetKind::DingTalk, echo.Url("/robot/send?access_token=TOKEN-quoted"),
               "SECquoted-secret"),
        Target(TargetKind::Feishu, echo.Url("/open-apis/bot/v2/hook/HOOK-quoted"),
               "SECquoted-secret"),
    };
    Pauses pauses;
    for (const SendResult& r : SendAll(targets, Message(), pauses.Options())) {
        const std::string report = U8(r.message);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(report.find("错误码 300001"), std::string::npos) << report;
        for (const char* secret : {"TOKEN-quoted", "HOOK-quoted", "SECquoted-secret"})
            EXPECT_EQ(report.find(secret), std::string::npos) << report;
    }
}

}  // namespace
}  // namespace qinghe::notify

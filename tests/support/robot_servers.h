// Loopback stand-ins for the chat robots a digest is sent to. Each checks a
// request the way its platform does: the token in the address, the signature
// recomputed from the received timestamp and the known secret, the timestamp
// within an hour of `now`, the message's shape; and answers with the platform's
// JSON, an error JSON (HTTP 200) when something is wrong. Accepted bodies are
// kept. Link Qt6::Core, Threads::Threads and PkgConfig::CPP_HTTPLIB.
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace qinghe::testing {

inline std::string HmacBase64(const std::string& key, const std::string& message) {
    const QByteArray mac = QMessageAuthenticationCode::hash(
        QByteArray(message.data(), static_cast<qsizetype>(message.size())),
        QByteArray(key.data(), static_cast<qsizetype>(key.size())), QCryptographicHash::Sha256);
    return mac.toBase64().toStdString();
}

inline QJsonObject JsonObjectOf(const std::string& body) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(body)).object();
}

inline bool WithinAnHour(std::int64_t a, std::int64_t b, std::int64_t unitsPerSecond) {
    const std::int64_t d = a > b ? a - b : b - a;
    return d <= 3600 * unitsPerSecond;
}

// What every stand-in has: a server, the accepted bodies, the time the checks use.
class RobotStandIn {
public:
    std::string Url(const std::string& path) const { return m_server.Url(path); }
    std::vector<std::string> Accepted() const {
        std::lock_guard lock(m_mutex);
        return m_accepted;
    }
    int RequestCount() const { return static_cast<int>(m_server.Requests().size()); }

protected:
    void Accept(const std::string& body) {
        std::lock_guard lock(m_mutex);
        m_accepted.push_back(body);
    }
    HttpServer m_server;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_accepted;
};

// POST /robot/send?access_token=…[&timestamp=<ms>&sign=<url-encoded base64>]
class DingTalkStandIn : public RobotStandIn {
public:
    DingTalkStandIn(std::string token, std::string secret, std::int64_t nowMs) {
        m_server.routes().Post(
            "/robot/send", [=, this](const httplib::Request& req, httplib::Response& res) {
                auto answer = [&](int code, const std::string& message) {
                    res.set_content(
                        "{\"errcode\":" + std::to_string(code) + ",\"errmsg\":\"" + message + "\"}",
                        "application/json");
                };
                if (req.get_param_value("access_token") != token)
                    return answer(300001, "token is not exist");
                if (!secret.empty()) {
                    const std::string ts = req.get_param_value("timestamp");
                    const std::string sign = req.get_param_value("sign");  // decoded by httplib
                    if (ts.empty() || sign.empty() || !WithinAnHour(std::stoll(ts), nowMs, 1000) ||
                        HmacBase64(secret, ts + "\n" + secret) != sign)
                        return answer(310000, "sign not match");
                }
                const QJsonObject o = JsonObjectOf(req.body);
                const QJsonObject md = o.value("markdown").toObject();
                if (o.value("msgtype").toString() != "markdown" || !md.value("title").isString() ||
                    !md.value("text").isString())
                    return answer(40035, "missing parameter");
                Accept(req.body);
                answer(0, "ok");
            });
        m_server.Start();
    }
};

// POST /cgi-bin/webhook/send?key=…
class WeComStandIn : public RobotStandIn {
public:
    explicit WeComStandIn(std::string key) {
        m_server.routes().Post("/cgi-bin/webhook/send",
                               [=, this](const httplib::Request& req, httplib::Response& res) {
                                   auto answer = [&](int code, const std::string& message) {
                                       res.set_content("{\"errcode\":" + std::to_string(code) +
                                                           ",\"errmsg\":\"" + message + "\"}",
                                                       "application/json");
                                   };
                                   if (req.get_param_value("key") != key)
                                       return answer(93000, "invalid webhook url");
                                   const QJsonObject o = JsonObjectOf(req.body);
                                   if (o.value("msgtype").toString() != "markdown" ||
                                       !o.value("markdown").toObject().value("content").isString())
                                       return answer(40008, "invalid message type");
                                   Accept(req.body);
                                   answer(0, "ok");
                               });
        m_server.Start();
    }
};

// POST /open-apis/bot/v2/hook/<token>, the body carrying timestamp (seconds, a
// string) and sign when the robot has a secret.
class FeishuStandIn : public RobotStandIn {
public:
    FeishuStandIn(std::string token, std::string secret, std::int64_t nowSeconds) {
        m_server.routes().Post("/open-apis/bot/v2/hook/" + token, [=, this](
                                                                      const httplib::Request& req,
                                                                      httplib::Response& res) {
            auto refuse = [&](int code, const std::string& message) {
                res.set_content("{\"code\":" + std::to_string(code) + ",\"data\":{},\"msg\":\"" +
                                    message + "\"}",
                                "application/json");
            };
            const QJsonObject o = JsonObjectOf(req.body);
            if (!secret.empty()) {
                const QJsonValue ts = o.value("timestamp");
                const std::string t = ts.toString().toStdString();
                if (!ts.isString() || t.empty() || !WithinAnHour(std::stoll(t), nowSeconds, 1) ||
                    HmacBase64(t + "\n" + secret, std::string()) !=
                        o.value("sign").toString().toStdString())
                    return refuse(19021,
                                  "sign match fail or timestamp is not within one hour from "
                                  "current time");
            }
            const QString type = o.value("msg_type").toString();
            if ((type != "text" && type != "post") || !o.value("content").isObject())
                return refuse(9499, "Bad Request");
            Accept(req.body);
            res.set_content(
                "{\"StatusCode\":0,\"StatusMessage\":\"success\",\"code\":0,\"data\":{},"
                "\"msg\":\"success\"}",
                "application/json");
        });
        m_server.Start();
    }
};

}  // namespace qinghe::testing

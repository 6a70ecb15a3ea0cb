// A forward HTTP proxy standing in for one route to the search engine. It
// passes searches on through an HttpProxy, notes when each one arrived, and
// can answer as Baidu does when it wants verification: after a number of
// searches passed on, every search for a while (or for good) gets either a
// redirect to the verification host or the verification page itself. The
// redirect is followed through the same proxy, which answers it too.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/http_proxy.h"
#include "support/loopback_server.h"

namespace qinghe::testing {

// How a route answers searches; the default passes every one on.
enum class RouteChallenge { Redirect, Page };
struct RouteBehaviour {
    int passedBeforeChallenge = -1;  // searches passed on before the challenges; -1: none
    std::chrono::milliseconds challengeFor{0};  // from the first challenge; 0: for good
    RouteChallenge style = RouteChallenge::Redirect;
    std::string verificationPage;  // the body for RouteChallenge::Page
};

// A route that passes `passed` searches on, then challenges every search for
// challengeFor (0: for good) in the given way.
inline RouteBehaviour ChallengeAfter(int passed, RouteChallenge style,
                                     std::chrono::milliseconds challengeFor = {},
                                     std::string verificationPage = {}) {
    RouteBehaviour behaviour;
    behaviour.passedBeforeChallenge = passed;
    behaviour.challengeFor = challengeFor;
    behaviour.style = style;
    behaviour.verificationPage = std::move(verificationPage);
    return behaviour;
}

class RouteProxy {
public:
    using Challenge = RouteChallenge;
    using Behaviour = RouteBehaviour;
    struct Search {
        std::chrono::steady_clock::time_point at;
        bool challenged = false;
        std::string target;  // the absolute URL asked for
    };

    RouteProxy() : RouteProxy(Behaviour()) {}
    explicit RouteProxy(Behaviour behaviour)
        : m_behaviour(std::move(behaviour)),
          m_server([this](RawServer::Connection& c) { Serve(c); }) {}

    int port() const { return m_server.port(); }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port()); }
    // Searches in order of arrival; the verification host's requests are not among them.
    std::vector<Search> Searches() const {
        std::lock_guard lock(m_mutex);
        return m_searches;
    }
    int Challenges() const {
        int n = 0;
        for (const Search& s : Searches())
            n += s.challenged ? 1 : 0;
        return n;
    }

private:
    static constexpr const char* kVerificationHost = "wappass.baidu.com";

    void Serve(RawServer::Connection& c) {
        const std::vector<std::string> lines = RawServer::HeadLines(c.request());
        if (lines.empty())
            return;
        const std::string& line = lines[0];
        if (line.find(std::string("://") + kVerificationHost) != std::string::npos) {
            Reply(c, "200 OK", "<html><head><title>verify</title></head><body></body></html>");
            return;
        }
        if (line.find("/s?") == std::string::npos) {
            PassOn(c);
            return;
        }
        const bool challenged = Record(line);
        if (!challenged) {
            PassOn(c);
        } else if (m_behaviour.style == RouteChallenge::Redirect) {
            c.Send(std::string("HTTP/1.1 302 Found\r\nLocation: http://") + kVerificationHost +
                   "/static/captcha/tuxing.html?ak=test&backurl=x\r\nContent-Length: 0\r\n"
                   "Connection: close\r\n\r\n");
        } else {
            Reply(c, "200 OK", m_behaviour.verificationPage);
        }
    }

    // Notes the search; true when it is to be challenged.
    bool Record(const std::string& requestLine) {
        std::lock_guard lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        const int passed = static_cast<int>(m_searches.size());
        bool challenged = false;
        if (m_behaviour.passedBeforeChallenge >= 0 && passed >= m_behaviour.passedBeforeChallenge) {
            if (!m_firstChallenge)
                m_firstChallenge = now;
            challenged = m_behaviour.challengeFor.count() == 0 ||
                         now < *m_firstChallenge + m_behaviour.challengeFor;
        }
        const std::size_t start = requestLine.find(' ') + 1;
        m_searches.push_back(
            {now, challenged, requestLine.substr(start, requestLine.rfind(' ') - start)});
        return challenged;
    }

    void PassOn(RawServer::Connection& c) {
        const int upstream = ConnectTo("127.0.0.1", m_forward.port());
        if (upstream < 0)
            return;
        ::send(upstream, c.request().data(), c.request().size(), MSG_NOSIGNAL);
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
            if (n <= 0 || !c.Send(std::string_view(buffer, static_cast<std::size_t>(n))))
                break;
        }
        ::close(upstream);
    }

    static void Reply(RawServer::Connection& c, const char* status, const std::string& body) {
        c.Send(std::string("HTTP/1.1 ") + status +
               "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }

    Behaviour m_behaviour;
    HttpProxy m_forward;
    mutable std::mutex m_mutex;
    std::vector<Search> m_searches;
    std::optional<std::chrono::steady_clock::time_point> m_firstChallenge;
    RawServer m_server;  // last: its threads stop before the rest goes
};

}  // namespace qinghe::testing

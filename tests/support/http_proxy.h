// A forward HTTP proxy on an ephemeral 127.0.0.1 port for tests of proxy
// routes: takes absolute-form requests ("GET http://host:port/path"), passes
// them on to the origin with Connection: close and relays the answer. With
// credentials set it answers 407 to any request without the matching
// "Proxy-Authorization: Basic" header. Records every request head received.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.h"

namespace qinghe::testing {

inline std::string Base64(const std::string& in) {
    static const char* const kDigits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8) |
                           static_cast<unsigned char>(in[i + 2]);
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
    }
    if (i + 1 == in.size()) {
        const unsigned v = static_cast<unsigned char>(in[i]) << 16;
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == in.size()) {
        const unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                           (static_cast<unsigned char>(in[i + 1]) << 8);
        out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
    }
    return out;
}

// Opens a TCP connection to host:port (a dotted IPv4 address); -1 on failure.
inline int ConnectTo(const std::string& host, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &addr.sin_addr) !=
            1 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

class HttpProxy {
public:
    // Empty user: no credentials are asked for.
    explicit HttpProxy(std::string user = {}, std::string password = {})
        : m_expected(user.empty() ? std::string() : "Basic " + Base64(user + ":" + password)),
          m_server([this](RawServer::Connection& c) { Serve(c); }) {}

    int port() const { return m_server.port(); }
    std::string Url(const std::string& credentials = {}) const {
        return "http://" + (credentials.empty() ? "" : credentials + "@") +
               "127.0.0.1:" + std::to_string(port());
    }
    std::vector<std::string> Requests() const { return m_server.Requests(); }

private:
    void Serve(RawServer::Connection& c) {
        std::vector<std::string> lines = RawServer::HeadLines(c.request());
        if (lines.empty())
            return;
        std::string authorization;
        std::string forwarded;
        for (std::size_t i = 1; i < lines.size(); ++i) {
            const std::string lower = Lower(lines[i]);
            if (lower.rfind("proxy-authorization:", 0) == 0) {
                authorization = Trim(lines[i].substr(20));
            } else if (lower.rfind("proxy-connection:", 0) != 0 &&
                       lower.rfind("connection:", 0) != 0) {
                forwarded += lines[i] + "\r\n";
            }
        }
        if (!m_expected.empty() && authorization != m_expected) {
            c.Send(
                "HTTP/1.1 407 Proxy Authentication Required\r\n"
                "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 6\r\n"
                "Connection: close\r\n\r\ndenied");
            return;
        }
        // "GET http://127.0.0.1:port/path HTTP/1.1"
        const std::string& line = lines[0];
        const std::size_t space = line.find(' ');
        const std::size_t hostStart = line.find("://", space);
        if (space == std::string::npos || hostStart == std::string::npos) {
            c.Send("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        const std::size_t pathStart = line.find('/', hostStart + 3);
        const std::size_t versionStart = line.rfind(' ');
        const std::string authority = line.substr(hostStart + 3, pathStart - hostStart - 3);
        const std::string path = line.substr(pathStart, versionStart - pathStart);
        const std::size_t colon = authority.rfind(':');
        const int upstream =
            ConnectTo(authority.substr(0, colon),
                      colon == std::string::npos ? 80 : std::stoi(authority.substr(colon + 1)));
        if (upstream < 0) {
            c.Send("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        const std::string head = line.substr(0, space) + " " + path + " HTTP/1.1\r\n" + forwarded +
                                 "Connection: close\r\n\r\n" + RawServer::Body(c.request());
        ::send(upstream, head.data(), head.size(), MSG_NOSIGNAL);
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::recv(upstream, buffer, sizeof buffer, 0);
            if (n <= 0 || !c.Send(std::string_view(buffer, static_cast<std::size_t>(n))))
                break;
        }
        ::close(upstream);
    }

    static std::string Lower(std::string s) {
        for (char& ch : s)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return s;
    }
    static std::string Trim(const std::string& s) {
        const std::size_t first = s.find_first_not_of(' ');
        return first == std::string::npos ? std::string()
                                          : s.substr(first, s.find_last_not_of(' ') - first + 1);
    }

    std::string m_expected;
    RawServer m_server;
};

}  // namespace qinghe::testing

// A SOCKS5 proxy on an ephemeral 127.0.0.1 port for tests of proxy routes:
// RFC 1928 with the user name and password method of RFC 1929 only, the CONNECT
// command only, targets given as IPv4 addresses or as the name "localhost".
// After a successful CONNECT it relays bytes both ways until either side
// closes. Records each target asked for ("127.0.0.1:8080" or "localhost:8080")
// and how many logins were refused. Stops and joins its threads on destruction.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/http_proxy.h"

namespace qinghe::testing {

class Socks5Server {
public:
    Socks5Server(std::string user, std::string password)
        : m_user(std::move(user)), m_password(std::move(password)) {
        BypassProxyForLoopback();
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 16);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_accept = std::thread([this] { AcceptLoop(); });
    }
    ~Socks5Server() {
        m_stopping = true;
        m_accept.join();
        for (auto& t : m_connections)
            t.join();
        ::close(m_listen);
    }
    Socks5Server(const Socks5Server&) = delete;
    Socks5Server& operator=(const Socks5Server&) = delete;

    int port() const { return m_port; }
    std::vector<std::string> Targets() const {
        std::lock_guard lock(m_mutex);
        return m_targets;
    }
    int RefusedLogins() const { return m_refused; }

private:
    void AcceptLoop() {
        while (!m_stopping) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd >= 0)
                m_connections.emplace_back([this, fd] {
                    Serve(fd);
                    ::close(fd);
                });
        }
    }

    // Reads exactly n bytes; false when the peer went or the server stops.
    bool Read(int fd, void* into, std::size_t n) {
        auto* p = static_cast<unsigned char*>(into);
        while (n > 0) {
            if (m_stopping)
                return false;
            pollfd pf{fd, POLLIN, 0};
            if (::poll(&pf, 1, 20) <= 0)
                continue;
            const ssize_t got = ::recv(fd, p, n, 0);
            if (got <= 0)
                return false;
            p += got;
            n -= static_cast<std::size_t>(got);
        }
        return true;
    }
    static void Write(int fd, const std::string& bytes) {
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    void Serve(int fd) {
        unsigned char head[2];
        if (!Read(fd, head, 2) || head[0] != 5)
            return;
        std::string methods(head[1], '\0');
        if (!Read(fd, methods.data(), methods.size()))
            return;
        if (methods.find('\x02') == std::string::npos) {
            Write(fd, std::string("\x05\xFF", 2));  // no acceptable method
            return;
        }
        Write(fd, std::string("\x05\x02", 2));
        // RFC 1929: VER ULEN UNAME PLEN PASSWD
        unsigned char version = 0;
        unsigned char length = 0;
        if (!Read(fd, &version, 1) || version != 1 || !Read(fd, &length, 1))
            return;
        std::string user(length, '\0');
        if (!Read(fd, user.data(), user.size()) || !Read(fd, &length, 1))
            return;
        std::string password(length, '\0');
        if (!Read(fd, password.data(), password.size()))
            return;
        if (user != m_user || password != m_password) {
            ++m_refused;
            Write(fd, std::string("\x01\x01", 2));
            return;
        }
        Write(fd, std::string("\x01\x00", 2));
        // VER CMD RSV ATYP DST.ADDR DST.PORT
        unsigned char request[4];
        if (!Read(fd, request, 4) || request[1] != 1) {
            Write(fd, std::string("\x05\x07\x00\x01\0\0\0\0\0\0", 10));
            return;
        }
        std::string host;
        if (request[3] == 1) {
            unsigned char ip[4];
            if (!Read(fd, ip, 4))
                return;
            host = std::to_string(ip[0]) + "." + std::to_string(ip[1]) + "." +
                   std::to_string(ip[2]) + "." + std::to_string(ip[3]);
        } else if (request[3] == 3) {
            if (!Read(fd, &length, 1))
                return;
            host.assign(length, '\0');
            if (!Read(fd, host.data(), host.size()))
                return;
        } else {
            Write(fd, std::string("\x05\x08\x00\x01\0\0\0\0\0\0", 10));
            return;
        }
        unsigned char portBytes[2];
        if (!Read(fd, portBytes, 2))
            return;
        const int port = (portBytes[0] << 8) | portBytes[1];
        {
            std::lock_guard lock(m_mutex);
            m_targets.push_back(host + ":" + std::to_string(port));
        }
        const int upstream = ConnectTo(host, port);
        if (upstream < 0) {
            Write(fd, std::string("\x05\x05\x00\x01\0\0\0\0\0\0", 10));  // refused
            return;
        }
        Write(fd, std::string("\x05\x00\x00\x01\0\0\0\0\0\0", 10));
        Relay(fd, upstream);
        ::close(upstream);
    }

    void Relay(int a, int b) {
        char buffer[4096];
        while (!m_stopping) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0)
                continue;
            for (int i = 0; i < 2; ++i) {
                if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                    continue;
                const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0)
                    return;
                ::send(p[1 - i].fd, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL);
            }
        }
    }

    std::string m_user;
    std::string m_password;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_refused{0};
    std::thread m_accept;
    std::vector<std::thread> m_connections;  // touched by the accept thread only
    mutable std::mutex m_mutex;
    std::vector<std::string> m_targets;
};

}  // namespace qinghe::testing

// A small plain-text SMTP server on an ephemeral 127.0.0.1 port for mail tests:
// EHLO/HELO, AUTH PLAIN and AUTH LOGIN (offered and required when a user is
// set), MAIL FROM, RCPT TO, DATA, RSET, NOOP, QUIT. It offers no STARTTLS. Each
// message taken is recorded with its envelope and the data with the dot
// stuffing undone. One connection at a time; stops in its destructor.
// Link Qt6::Core (base64) and Threads::Threads.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace qinghe::testing {

struct SmtpMessage {
    std::string authUser;  // empty when the client did not log in
    std::string mailFrom;  // the address inside MAIL FROM:<…>
    std::vector<std::string> rcptTo;
    std::string data;  // the message as sent, CRLF line ends, without the final dot
};

class SmtpServer {
public:
    // user empty: no AUTH offered or needed.
    explicit SmtpServer(std::string user = {}, std::string password = {})
        : m_user(std::move(user)), m_password(std::move(password)) {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int on = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_listen, 8);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~SmtpServer() {
        m_stopping = true;
        m_thread.join();
        ::close(m_listen);
    }
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    int port() const { return m_port; }
    // "smtp://[user:password@]127.0.0.1:<port>"
    std::string Url(const std::string& credentials = {}) const {
        return "smtp://" + (credentials.empty() ? "" : credentials + "@") +
               "127.0.0.1:" + std::to_string(m_port);
    }
    // RCPT TO for this address is refused with 550.
    void RejectRecipient(const std::string& address) {
        std::lock_guard lock(m_mutex);
        m_rejected.insert(address);
    }
    std::vector<SmtpMessage> Messages() const {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    int Connections() const { return m_connections; }

private:
    // One line without its CRLF; false when the client went away or we stop.
    bool ReadLine(int fd, std::string& buffer, std::string& line) {
        while (true) {
            const std::size_t end = buffer.find("\r\n");
            if (end != std::string::npos) {
                line = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return true;
            }
            pollfd p{fd, POLLIN, 0};
            if (m_stopping)
                return false;
            if (::poll(&p, 1, 20) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0)
                return false;
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }
    static void Say(int fd, const std::string& reply) {
        const std::string out = reply + "\r\n";
        ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }
    static std::string Upper(std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }
    static std::string Decode64(const std::string& s) {
        return QByteArray::fromBase64(QByteArray::fromStdString(s)).toStdString();
    }
    static std::string Address(const std::string& arg) {
        const std::size_t open = arg.find('<'), close = arg.find('>');
        return open == std::string::npos || close == std::string::npos
                   ? arg
                   : arg.substr(open + 1, close - open - 1);
    }

    void Run() {
        while (!m_stopping) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            ++m_connections;
            Serve(fd);
            ::close(fd);
        }
    }

    void Serve(int fd) {
        std::string buffer, line;
        std::string authed;
        SmtpMessage current;
        Say(fd, "220 127.0.0.1 ESMTP stand-in");
        while (ReadLine(fd, buffer, line)) {
            const std::string verb = Upper(line.substr(0, line.find(' ')));
            const std::string arg =
                line.find(' ') == std::string::npos ? "" : line.substr(line.find(' ') + 1);
            if (verb == "EHLO") {
                if (m_user.empty()) {
                    Say(fd, "250-127.0.0.1\r\n250 8BITMIME");
                } else {
                    Say(fd, "250-127.0.0.1\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME");
                }
            } else if (verb == "HELO" || verb == "NOOP" || verb == "RSET") {
                if (verb == "RSET")
                    current = {};
                Say(fd, "250 OK");
            } else if (verb == "AUTH" && !m_user.empty()) {
                std::string user, password;
                const std::string mechanism = Upper(arg.substr(0, arg.find(' ')));
                const std::string initial =
                    arg.find(' ') == std::string::npos ? "" : arg.substr(arg.find(' ') + 1);
                if (mechanism == "PLAIN") {
                    std::string response = initial;
                    if (response.empty()) {
                        Say(fd, "334 ");
                        if (!ReadLine(fd, buffer, response))
                            return;
                    }
                    const std::string plain = Decode64(response);  // authzid \0 user \0 password
                    const std::size_t a = plain.find('\0');
                    const std::size_t b = a == std::string::npos ? a : plain.find('\0', a + 1);
                    if (b != std::string::npos) {
                        user = plain.substr(a + 1, b - a - 1);
                        password = plain.substr(b + 1);
                    }
                } else if (mechanism == "LOGIN") {
                    std::string u = initial, pw;
                    if (u.empty()) {
                        Say(fd, "334 VXNlcm5hbWU6");
                        if (!ReadLine(fd, buffer, u))
                            return;
                    }
                    Say(fd, "334 UGFzc3dvcmQ6");
                    if (!ReadLine(fd, buffer, pw))
                        return;
                    user = Decode64(u);
                    password = Decode64(pw);
                } else {
                    Say(fd, "504 5.5.4 Unrecognized authentication type");
                    continue;
                }
                if (user == m_user && password == m_password) {
                    authed = user;
                    Say(fd, "235 2.7.0 Authentication successful");
                } else {
                    Say(fd, "535 5.7.8 Authentication credentials invalid");
                }
            } else if (verb == "MAIL") {
                if (!m_user.empty() && authed.empty()) {
                    Say(fd, "530 5.7.0 Authentication required");
                    continue;
                }
                current = {};
                current.authUser = authed;
                current.mailFrom = Address(arg);
                Say(fd, "250 OK");
            } else if (verb == "RCPT") {
                const std::string to = Address(arg);
                bool rejected;
                {
                    std::lock_guard lock(m_mutex);
                    rejected = m_rejected.count(to) > 0;
                }
                if (rejected) {
                    Say(fd, "550 5.1.1 No such user");
                } else {
                    current.rcptTo.push_back(to);
                    Say(fd, "250 OK");
                }
            } else if (verb == "DATA") {
                if (current.rcptTo.empty()) {
                    Say(fd, "554 No valid recipients");
                    continue;
                }
                Say(fd, "354 End data with <CR><LF>.<CR><LF>");
                std::string data;
                while (true) {
                    if (!ReadLine(fd, buffer, line))
                        return;
                    if (line == ".")
                        break;
                    if (!line.empty() && line[0] == '.')
                        line.erase(0, 1);
                    data += line + "\r\n";
                }
                current.data = data;
                {
                    std::lock_guard lock(m_mutex);
                    m_messages.push_back(current);
                }
                current = {};
                Say(fd, "250 OK queued");
            } else if (verb == "QUIT") {
                Say(fd, "221 Bye");
                return;
            } else {
                Say(fd, "502 5.5.2 Command not recognized");
            }
        }
    }

    std::string m_user, m_password;
    int m_listen = -1;
    int m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::set<std::string> m_rejected;
    std::vector<SmtpMessage> m_messages;
};

}  // namespace qinghe::testing

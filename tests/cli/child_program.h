// Runs the real program as a child process with no display: DISPLAY and
// WAYLAND_DISPLAY removed and QT_QPA_PLATFORM naming no plugin, so a child that
// made a GUI application would fail at once. Standard output and standard error
// are collected separately.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace qinghe::testing {

struct ChildResult {
    int exitStatus = -1;  // -1 when the child ended by a signal
    int signal = 0;       // the signal that ended it, 0 when it exited
    std::string out;
    std::string err;
};

class ChildProgram {
public:
    // args: the arguments after the program name. program: the program file, the
    // build's own by default.
    explicit ChildProgram(const std::vector<std::string>& args,
                          const std::string& program = QINGHE_PROGRAM) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("no_proxy=", 0) == 0 ||
                entry.rfind("NO_PROXY=", 0) == 0) {
                continue;
            }
            env.push_back(entry);
        }
        env.push_back("QT_QPA_PLATFORM=no-such-platform");
        env.push_back("no_proxy=127.0.0.1,localhost");
        env.push_back("NO_PROXY=127.0.0.1,localhost");

        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> argp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        int outPipe[2];
        int errPipe[2];
        ::pipe2(outPipe, O_CLOEXEC);
        ::pipe2(errPipe, O_CLOEXEC);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (::posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, argp.data(), envp.data()) !=
            0) {
            m_pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(outPipe[1]);
        ::close(errPipe[1]);
        m_outFd = outPipe[0];
        m_errFd = errPipe[0];
    }
    ~ChildProgram() {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (const int fd : {m_outFd, m_errFd}) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool Started() const { return m_pid > 0; }
    void Signal(int signal) { ::kill(m_pid, signal); }
    // What the child wrote to standard output so far.
    const std::string& OutSoFar() {
        Drain(0);
        return m_result.out;
    }

    // Reads both streams to their end and reaps the child. A child still running
    // after a generous bound is killed, so a hang fails the test instead of
    // stopping the suite.
    ChildResult Finish() {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(3);
        while (m_outFd >= 0 || m_errFd >= 0) {
            if (std::chrono::steady_clock::now() > bound) {
                ::kill(m_pid, SIGKILL);
                m_result.err += "\n[killed: still running after three minutes]";
                break;
            }
            Drain(200);
        }
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_reaped = true;
        if (WIFEXITED(status)) {
            m_result.exitStatus = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            m_result.signal = WTERMSIG(status);
        }
        return m_result;
    }

private:
    void Drain(int waitMs) {
        pollfd fds[2] = {{m_outFd, POLLIN, 0}, {m_errFd, POLLIN, 0}};
        if (::poll(fds, 2, waitMs) <= 0)
            return;
        char buffer[4096];
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? m_result.out : m_result.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                int& fd = i == 0 ? m_outFd : m_errFd;
                ::close(fd);
                fd = -1;
            }
        }
    }

    pid_t m_pid = -1;
    int m_outFd = -1;
    int m_errFd = -1;
    bool m_reaped = false;
    ChildResult m_result;
};

// The lines of a text, without their line ends ("\n" or "\r\n").
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        const std::size_t length = end > pos && text[end - 1] == '\r' ? end - pos - 1 : end - pos;
        lines.push_back(text.substr(pos, length));
        pos = end + 1;
    }
    return lines;
}

// A site file in a data directory's 排名网站: the name in UTF-8 as on disk, the
// keywords as the bytes given (code page 936), each followed by ##.
inline void WriteSiteFile(const std::filesystem::path& dataDirectory, const std::string& site,
                          const std::vector<std::string>& keywords) {
    const std::filesystem::path dir = dataDirectory / "排名网站";
    std::filesystem::create_directories(dir);
    std::ofstream file(dir / (site + ".txt"), std::ios::binary);
    for (const std::string& keyword : keywords)
        file << keyword << "##";
}

// Runs the program to its end.
inline ChildResult RunProgram(const std::vector<std::string>& args,
                              const std::string& program = QINGHE_PROGRAM) {
    ChildProgram child(args, program);
    return child.Finish();
}

}  // namespace qinghe::testing

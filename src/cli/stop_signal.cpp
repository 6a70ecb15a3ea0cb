#include "cli/stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace qinghe {
namespace {

// The handler can reach nothing but a process-wide value: the pipe's writing end.
std::atomic<int> g_wakeFd{-1};

extern "C" void OnStopSignal(int signal) {
    const int saved = errno;
    const int fd = g_wakeFd.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(fd, &number, 1);
    }
    errno = saved;
}

}  // namespace

StopSignal::StopSignal() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        m_readFd = fds[0];
        m_writeFd = fds[1];
    }
    g_wakeFd.store(m_writeFd);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // A signal during a blocking call restarts it; the pipe wakes whoever waits.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &m_oldInt);
    ::sigaction(SIGTERM, &action, &m_oldTerm);
}

StopSignal::~StopSignal() {
    ::sigaction(SIGINT, &m_oldInt, nullptr);
    ::sigaction(SIGTERM, &m_oldTerm, nullptr);
    g_wakeFd.store(-1);
    if (m_readFd >= 0)
        ::close(m_readFd);
    if (m_writeFd >= 0)
        ::close(m_writeFd);
}

int StopSignal::Received() {
    unsigned char number = 0;
    // The first signal decides the exit status; later ones only drain the pipe.
    while (m_readFd >= 0 && ::read(m_readFd, &number, 1) == 1) {
        int none = 0;
        m_received.compare_exchange_strong(none, number);
    }
    return m_received.load();
}

void StopSignal::Wait(int ms) {
    if (Requested())
        return;
    if (m_readFd < 0) {
        ::usleep(static_cast<useconds_t>(ms) * 1000);
        return;
    }
    pollfd p{m_readFd, POLLIN, 0};
    ::poll(&p, 1, ms);
}

}  // namespace qinghe

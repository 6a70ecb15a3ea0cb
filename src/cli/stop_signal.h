// SIGINT and SIGTERM as a request to stop: while a StopSignal lives, either
// signal is caught instead of ending the process, and the request can be read
// and waited for. The handler only writes the signal's number into a pipe (the
// one thing it may safely do); the number is read back on the reading side.
#pragma once

#include <atomic>
#include <csignal>

namespace qinghe {

class StopSignal {
public:
    // Installs the handlers; the previous ones come back on destruction. One
    // StopSignal at a time per process.
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // The signal that asked to stop (SIGINT or SIGTERM), 0 while none has.
    int Received();
    bool Requested() { return Received() != 0; }
    // Waits until a signal arrives or ms milliseconds have passed.
    void Wait(int ms);
    // The pipe's reading end: readable once a signal has arrived (for an event
    // loop's socket notifier); -1 when the pipe could not be made.
    int ReadFd() const { return m_readFd; }

private:
    int m_readFd = -1;
    int m_writeFd = -1;
    std::atomic<int> m_received{0};
    struct sigaction m_oldInt {};
    struct sigaction m_oldTerm {};
};

}  // namespace qinghe

// A helper process for the crash tests: it writes one byte to its report pipe
// for each step it has finished, and the test kills it at a random moment.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace qinghe::testing {

struct ReportingChild {
    pid_t pid = -1;
    int report = -1;  // read end of the report pipe
};

// Starts `program` with `args`, the report pipe's write end as descriptor 3 in
// the child; the child dies with this process. pid stays -1 when that fails.
inline ReportingChild StartReportingChild(const char* program,
                                          const std::vector<std::string>& args) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(fds[1], 3);  // the copy is inherited: dup2 clears close-on-exec
        ::execv(program, argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    return {pid, fds[0]};
}

// Reads up to n report bytes (all until the child ends when n < 0); fewer when
// the child ended.
inline int ReadReports(int fd, int n) {
    int got = 0;
    char buffer[256];
    while (n < 0 || got < n) {
        const std::size_t want =
            n < 0 ? sizeof buffer : std::min<std::size_t>(sizeof buffer, n - got);
        const ssize_t r = ::read(fd, buffer, want);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        got += static_cast<int>(r);
    }
    return got;
}

struct KillOutcome {
    int reported = 0;  // steps the child reported finished
    int status = 0;    // as waitpid gives it
};

// Lets the child finish `stepsFirst` steps, waits `pause` and kills it, then
// counts every report it wrote and closes the pipe.
inline KillOutcome KillAfter(const ReportingChild& child, int stepsFirst,
                             std::chrono::microseconds pause) {
    KillOutcome outcome;
    outcome.reported = ReadReports(child.report, stepsFirst);
    std::this_thread::sleep_for(pause);
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, &outcome.status, 0);
    outcome.reported += ReadReports(child.report, -1);
    ::close(child.report);
    return outcome;
}

}  // namespace qinghe::testing

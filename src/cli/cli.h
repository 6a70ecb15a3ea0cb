// The command-line layer: the windowless commands check, history and sites, for
// scripts, SSH sessions and a daily timer. A check drives the same store and
// query handlers as the window, through a ConsoleForm whose controls are plain
// data, and writes each keyword's result to standard output and to the rank
// history as it comes. Nothing here needs a display or links a GUI toolkit.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "text/text.h"
#include "tracking/command_line.h"

namespace qinghe {

// Exit statuses; a stop by a signal exits with 128 + the signal's number.
constexpr int kExitOk = 0;       // every keyword got a verdict
constexpr int kExitFailed = 1;   // anything else went wrong
constexpr int kExitUsage = 2;    // unknown option, site not stored, range not one of the eight
constexpr int kExitBlocked = 3;  // every route rested past --wait-blocked: the run stopped

struct CliEnvironment {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    // Progress lines on err; the program turns them on when err is a terminal.
    bool progress = false;
    // The site directory the window would use (code page 936); asked for only
    // when --data-dir is not given.
    std::function<Text()> siteDirectory;
    // The history file for a site directory (code page 936): the program gives
    // HistoryFileFor (tracking/history_recorder.h); none: nothing is recorded and
    // there is no history to print.
    std::function<Text(const Text& siteDirectory)> historyFile;
};

// Runs one windowless command of a parsed command line (a usage error is said
// and gives kExitUsage). Returns the exit status.
int RunCliCommand(const CommandLine& command, const CliEnvironment& environment);

}  // namespace qinghe

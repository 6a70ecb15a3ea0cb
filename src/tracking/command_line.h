// The program's one command line: the window's few options and the windowless
// commands (check, history, sites, competitors, serp, report), parsed into
// typed values, or the one Chinese line that says what is wrong with them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "query/run_model.h"
#include "text/text.h"

namespace qinghe {

enum class Command { Window, Check, History, Sites, Competitors, Serp, Report, Help, WriteIcons };
enum class OutputFormat { Text, Csv, Json };

struct CommandLine {
    Command command = Command::Window;
    std::vector<Text> sites;  // code page 936, as typed
    Text keyword;             // serp: the keyword
    bool allSites = false;    // --all: every stored site
    int range = 100;          // 100 .. 800
    OutputFormat format = OutputFormat::Text;
    // --engines LIST (and --mobile, which adds baidu-mobile); baidu by default.
    std::vector<EngineId> engines{EngineId::Baidu};
    // --kind desktop|mobile or an engine id, for history, competitors, serp and report.
    EngineId engine = EngineId::Baidu;
    std::string dataDirectory;  // UTF-8 as given; empty: where the window keeps its data
    // --since / --until YYYY-MM-DD: local midnight of that day.
    std::optional<std::int64_t> since;
    std::optional<std::int64_t> until;
    // --search-host HOST (Baidu) or ENGINE=HOST: a loopback stand-in over plain http.
    std::map<EngineId, Text> searchHosts;
    std::string proxiesFile;  // --proxies FILE instead of the data directory's 代理.txt
    bool noDirect = false;    // --no-direct
    std::optional<int> cooldownSeconds;  // --cooldown: the first rest of a challenged route
    int waitBlockedSeconds = 3 * 60 * 60;  // --wait-blocked
    bool firstOnly = false;              // --first-only
    std::string notifyFile;              // --notify FILE instead of 通知.txt
    bool noNotify = false;               // --no-notify
    bool report = false;                 // check --report: e-mail targets get the PDF
    int top = 0;                         // competitors --top N (0: all)
    std::string outFile;                 // report --out FILE.pdf
    std::string iconDirectory;           // --write-icons DIR
    Text error;  // a usage error in one line (code page 936); empty when none
};

// args: the arguments after the program name, UTF-8.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
// True when the arguments ask for something that needs no window.
bool NeedsNoWindow(const CommandLine& line);

// A host name or address with an optional port: nothing that could change the
// shape of the URL built around it.
bool IsSearchHostText(std::string_view host);

// The usage text (code page 936), Chinese throughout.
Text UsageText();

}  // namespace qinghe

// The command line of the windowless commands: what was asked for, or the one
// line that says what is wrong with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace qinghe {

enum class CliCommand { Check, History, Sites, Help };
enum class OutputFormat { Text, Csv, Json };

struct CliArguments {
    CliCommand command = CliCommand::Help;
    std::vector<Text> sites;  // code page 936, as typed
    bool allSites = false;    // --all: every stored site
    int range = 100;          // 100 .. 800
    OutputFormat format = OutputFormat::Text;
    bool mobile = false;
    std::string dataDirectory;  // UTF-8 as given; empty: where the window keeps its data
    // --since YYYY-MM-DD: local midnight of that day; none: the whole history.
    std::optional<std::int64_t> since;
    Text searchHost = "www.baidu.com";
    Text error;  // a usage error in one line (code page 936); empty when none
};

// True when the first argument names a windowless command.
bool IsCliCommand(std::string_view firstArgument);

// args: the arguments after the program name, UTF-8; args[0] is the command.
CliArguments ParseCliArguments(const std::vector<std::string>& args);

// A host name or address with an optional port: nothing that could change the
// shape of the URL built around it.
bool IsSearchHostText(std::string_view host);

// The usage of the windowless commands (code page 936).
Text CliUsageText();

}  // namespace qinghe

// The program's command line: two optional directory paths, plus help and version requests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::host {

// One argument of the command line: its value when given, and how often it was given.
struct ArgumentMatch {
    std::optional<std::string> value;
    unsigned occurrences = 0;
    friend bool operator==(const ArgumentMatch&, const ArgumentMatch&) = default;
};

// The parsed command line. A normal parse fills `left` and `right`; a request for help sets only
// `helpText`, and a request for the version only `versionRequested`, the other fields then keeping
// their empty defaults. Values are the arguments' bytes as the system passed them.
struct CommandLineMatches {
    ArgumentMatch left;
    ArgumentMatch right;
    std::optional<std::string> helpText;
    bool versionRequested = false;

    friend bool operator==(const CommandLineMatches&, const CommandLineMatches&) = default;

    // Returns the record as a JSON text: {"args":{"left":…,"right":…},"subcommand":null}, with one
    // member `help` (value: the help text) or `version` (value: null) in `args` instead after a
    // request for help or for the version.
    std::string toJson() const;
};

// The matches, or the error text (ending in a line break) when the command line is not valid.
struct CommandLineResult {
    std::optional<CommandLineMatches> matches;
    std::string error;
};

// Parses `argv` (argv[0] is the program's path, whose file name the usage line shows).
// "-h"/"--help" anywhere before "--" asks for help, which wins over everything else;
// "-V"/"--version" asks for the version; "--" makes every later argument a value; "-" and "" are
// values. Any other argument starting with "-" before "--", or a third value, is an "unexpected
// argument" error. Prints nothing.
CommandLineResult parseCommandLine(const std::vector<std::string>& argv);

// Returns the help text for the program called `programName` (ends with a line break).
std::string commandLineHelp(std::string_view programName);

} // namespace duoscope::host

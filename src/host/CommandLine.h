// The program's command line: two optional directory paths, the view to show, plus help and
// version requests.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::host {

// The values `--view` takes, in the order the window's View choice lists them.
inline constexpr std::array<std::string_view, 3> viewNames = {"folders", "tree", "differences"};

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
    ArgumentMatch view; // one of `viewNames` when given
    std::optional<std::string> helpText;
    bool versionRequested = false;

    friend bool operator==(const CommandLineMatches&, const CommandLineMatches&) = default;

    // Returns the record as a JSON text: {"args":{"left":…,"right":…,"view":…},"subcommand":null},
    // with one member `help` (value: the help text) or `version` (value: null) in `args` instead
    // after a request for help or for the version.
    std::string toJson() const;
};

// The matches, or the error text (ending in a line break) when the command line is not valid.
struct CommandLineResult {
    std::optional<CommandLineMatches> matches;
    std::string error;
};

// Parses `argv` (argv[0] is the program's path, whose file name the usage line shows).
// "-h"/"--help" anywhere before "--" asks for help, which wins over everything else;
// "-V"/"--version" asks for the version; "--view=<name>" or "--view <name>" (once) picks one of
// `viewNames`; "--" makes every later argument a value; "-" and "" are values. Any other argument
// starting with "-" before "--", or a third value, is an "unexpected argument" error; a missing,
// unknown or repeated view is an error naming the possible values. Prints nothing.
CommandLineResult parseCommandLine(const std::vector<std::string>& argv);

// Returns the help text for the program called `programName` (ends with a line break).
std::string commandLineHelp(std::string_view programName);

} // namespace duoscope::host

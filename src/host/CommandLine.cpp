/*
 * Turns the argument vector into matches or an error text, and renders the help text and the JSON
 * form of the matches. Parsing makes two passes: the first looks only for help and version
 * requests and returns at once when it finds one, so the second, which sorts the rest into paths
 * and the view, can report errors without hiding a plea for help. The usage line is shared by the
 * help and by each error text. Nothing is printed here; the texts go back to the caller.
 */
#include "host/CommandLine.h"

#include "host/AppIdentity.h"
#include "host/FalseRestrictWarning.h"
#include "host/JsonText.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace duoscope::host {

namespace {

// The result may point into `argv`, so it must not outlive it. "/usr/bin/tool" gives "tool", and a
// name without a slash is used whole.
std::string_view programName(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty())
        return identity::productName;
    const std::string_view path = argv.front();
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// One line of a help section: a name and the help line that goes with it.
struct HelpRow {
    std::string_view name;
    std::string_view help;
};

// The schema: two optional positional paths, the view, and the parser's own two options.
constexpr std::string_view viewOption = "--view";
constexpr std::string_view viewPlaceholder = "--view <VIEW>";
constexpr HelpRow argumentRows[] = {{"[left]", ""}, {"[right]", ""}};
constexpr HelpRow optionRows[] = {
    {viewPlaceholder,
     "Show the comparison as folders, a tree or a list of differences (remembered)\n"
     "[possible values: folders, tree, differences]"},
    {"-h, --help", "Print help"},
    {"-V, --version", "Print version"},
};

DUOSCOPE_FALSE_RESTRICT_WARNING_OFF
std::string usageLine(std::string_view program) {
    std::string line = "Usage: " + std::string(program);
    for (const HelpRow& argument : argumentRows)
        line += " " + std::string(argument.name);
    return line + "\n";
}
DUOSCOPE_FALSE_RESTRICT_WARNING_ON

// Lists `rows` under `title`, the help lines in one column two places after the longest name.
std::string helpSection(std::string_view title, std::span<const HelpRow> rows) {
    std::size_t width = 0;
    for (const HelpRow& row : rows)
        width = std::max(width, row.name.size());
    std::string section = std::string(title) + ":\n";
    // Two places before the name and two after it. Among the options the longest name has 13
    // characters, so help starts after 17 places, and "-h, --help" (10 characters) is followed by
    // 13 + 2 - 10 = 5 spaces.
    const std::string indent(width + 4, ' ');
    for (const HelpRow& row : rows) {
        section += "  " + std::string(row.name) + std::string(width + 2 - row.name.size(), ' ');
        // A help of several lines keeps its column.
        std::string_view help = row.help;
        // Each pass writes one line and indents the next; what is left after the last line break
        // is written below the loop.
        for (std::size_t end; (end = help.find('\n')) != std::string_view::npos;) {
            section += std::string(help.substr(0, end)) + "\n" + indent;
            help.remove_prefix(end + 1);
        }
        section += std::string(help) + "\n";
    }
    return section;
}

std::string possibleViews() {
    std::string list;
    for (const std::string_view name : viewNames)
        list += (list.empty() ? "" : ", ") + std::string(name);
    return "  [possible values: " + list + "]";
}

std::string errorText(std::string_view what, std::string_view program) {
    return "error: " + std::string(what) + "\n\n" + usageLine(program) +
           "\nFor more information, try '--help'.\n";
}

std::string unexpectedArgument(std::string_view argument, std::string_view program) {
    return errorText("unexpected argument '" + std::string(argument) + "' found", program);
}

// A lone "-" and an empty argument are too short to be options, so both count as paths.
bool isOption(std::string_view argument) {
    return argument.size() > 1 && argument[0] == '-';
}

} // namespace

std::string commandLineHelp(std::string_view program) {
    return "My First CLI\n\n" + usageLine(program) + "\n" + helpSection("Arguments", argumentRows) +
           "\n" + helpSection("Options", optionRows);
}

CommandLineResult parseCommandLine(const std::vector<std::string>& argv) {
    const std::string_view program = programName(argv);
    const std::size_t count = argv.size();

    // A request for help wins over every other argument, wherever it stands among the options;
    // after it, a request for the version.
    bool wantsVersion = false;
    // This pass does not know that `--view` takes a value, so "--view --help" asks for help as
    // well. It stops at "--", after which "-h" is an ordinary path.
    for (std::size_t i = 1; i < count && argv[i] != "--"; ++i) {
        if (argv[i] == "-h" || argv[i] == "--help") {
            CommandLineMatches matches;
            matches.helpText = commandLineHelp(program);
            return {std::move(matches), {}};
        }
        wantsVersion = wantsVersion || argv[i] == "-V" || argv[i] == "--version";
    }
    if (wantsVersion) {
        CommandLineMatches matches;
        matches.versionRequested = true;
        return {std::move(matches), {}};
    }

    // Views into `argv`, which outlives this call; they are copied into strings only when the
    // matches are built.
    std::vector<std::string_view> values;
    std::optional<std::string_view> view;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < count; ++i) {
        const std::string_view argument = argv[i];
        // Only the first "--" is a separator: a second one finds `optionsEnded` set and is kept as
        // a path.
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
        // The next character must be '=' or absent, so "--viewer" is not taken for this option and
        // ends as an unexpected argument.
        if (!optionsEnded && argument.starts_with(viewOption) &&
            (argument.size() == viewOption.size() || argument[viewOption.size()] == '=')) {
            // Checked before the value is read, so a second `--view` gets this error even when its
            // own value is missing or wrong.
            if (view)
                return {std::nullopt, errorText("the argument '" + std::string(viewPlaceholder) +
                                                    "' cannot be used multiple times",
                                                program)};
            std::optional<std::string_view> value;
            // "--view=tree" is longer than the 6 characters of the option, so the value starts at
            // index 7. In the separate form `++i` consumes the next argument whatever it looks
            // like: "--view -x" is an invalid value '-x', not an unexpected argument.
            if (argument.size() > viewOption.size())
                value = argument.substr(viewOption.size() + 1);
            else if (i + 1 < count)
                value = argv[++i];
            // Covers both `--view` as the last argument and an empty value, as in "--view=".
            if (!value || value->empty())
                return {std::nullopt,
                        errorText("a value is required for '" + std::string(viewPlaceholder) +
                                      "' but none was supplied\n" + possibleViews(),
                                  program)};
            if (std::find(viewNames.begin(), viewNames.end(), *value) == viewNames.end())
                return {std::nullopt,
                        errorText("invalid value '" + std::string(*value) + "' for '" +
                                      std::string(viewPlaceholder) + "'\n" + possibleViews(),
                                  program)};
            view = value;
            continue;
        }
        // After "--" the first test is off, so "-x" is a path there, but the limit of two paths
        // still holds.
        if ((!optionsEnded && isOption(argument)) || values.size() == 2)
            return {std::nullopt, unexpectedArgument(argument, program)};
        values.push_back(argument);
    }

    CommandLineMatches matches;
    const auto matchAt = [&](std::size_t index) {
        return index < values.size() ? ArgumentMatch{std::string(values[index]), 1}
                                     : ArgumentMatch{std::nullopt, 0};
    };
    matches.left = matchAt(0);
    matches.right = matchAt(1);
    if (view)
        matches.view = ArgumentMatch{std::string(*view), 1};
    return {std::move(matches), {}};
}

// Help is tested before the version, and either one replaces the three ordinary members. A path
// "a" becomes "left":{"value":"a","occurrences":1}; one not given has the value null and a count
// of 0.
std::string CommandLineMatches::toJson() const {
    std::string out = R"({"args":{)";
    const auto append = [&out](std::string_view name, const ArgumentMatch& match) {
        appendJsonString(out, name);
        out += R"(:{"value":)";
        if (match.value)
            appendJsonString(out, *match.value);
        else
            out += "null";
        out += R"(,"occurrences":)";
        out += std::to_string(match.occurrences);
        out += '}';
    };
    if (helpText) {
        // The count stays 0 although there is a value, so a reader must look for the member itself
        // and not at its count.
        append("help", {helpText, 0});
    } else if (versionRequested) {
        append("version", {});
    } else {
        append("left", left);
        out += ',';
        append("right", right);
        out += ',';
        append("view", view);
    }
    out += R"(},"subcommand":null})";
    return out;
}

} // namespace duoscope::host

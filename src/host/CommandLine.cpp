#include "host/CommandLine.h"

#include "host/AppIdentity.h"
#include "host/JsonText.h"

#include <algorithm>
#include <span>
#include <string_view>

namespace duoscope::host {

namespace {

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

// The schema: two optional positional paths, and the parser's own two options.
constexpr HelpRow argumentRows[] = {{"[left]", ""}, {"[right]", ""}};
constexpr HelpRow optionRows[] = {{"-h, --help", "Print help"}, {"-V, --version", "Print version"}};

std::string usageLine(std::string_view program) {
    std::string line = "Usage: " + std::string(program);
    for (const HelpRow& argument : argumentRows)
        line += " " + std::string(argument.name);
    return line + "\n";
}

// Lists `rows` under `title`, the help lines in one column two places after the longest name.
std::string helpSection(std::string_view title, std::span<const HelpRow> rows) {
    std::size_t width = 0;
    for (const HelpRow& row : rows)
        width = std::max(width, row.name.size());
    std::string section = std::string(title) + ":\n";
    for (const HelpRow& row : rows) {
        section += "  " + std::string(row.name) + std::string(width + 2 - row.name.size(), ' ');
        section += std::string(row.help) + "\n";
    }
    return section;
}

std::string unexpectedArgument(std::string_view argument, std::string_view program) {
    return "error: unexpected argument '" + std::string(argument) + "' found\n\n" +
           usageLine(program) + "\nFor more information, try '--help'.\n";
}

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

    std::vector<std::string_view> values;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < count; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
            continue;
        }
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
    return {std::move(matches), {}};
}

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
        append("help", {helpText, 0});
    } else if (versionRequested) {
        append("version", {});
    } else {
        append("left", left);
        out += ',';
        append("right", right);
    }
    out += R"(},"subcommand":null})";
    return out;
}

} // namespace duoscope::host

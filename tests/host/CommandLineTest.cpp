// The command line: positional paths, help and version requests, and the exact texts.
#include "host/CommandLine.h"

#include "host/CommandLineEcho.h"

#include <gtest/gtest.h>

namespace duoscope::host {
namespace {

// Compared byte for byte, including the trailing spaces after [left] and [right]. The usage line
// holds the program's file name, so this text fits only runs whose first argument ends in
// "duoscope".
const std::string helpText = "My First CLI\n"
                             "\n"
                             "Usage: duoscope [left] [right]\n"
                             "\n"
                             "Arguments:\n"
                             "  [left]   \n"
                             "  [right]  \n"
                             "\n"
                             "Options:\n"
                             "  --view <VIEW>  Show the comparison as folders, a tree or a list of "
                             "differences (remembered)\n"
                             "                 [possible values: folders, tree, differences]\n"
                             "  -h, --help     Print help\n"
                             "  -V, --version  Print version\n";

// The usage line is fixed to "duoscope"; tests that run under another file name have to spell out
// their text.
std::string unexpected(std::string_view argument) {
    return "error: unexpected argument '" + std::string(argument) +
           "' found\n\nUsage: duoscope [left] [right]\n\nFor more information, try '--help'.\n";
}

// How the JSON shows an argument that was not given. An empty string that was given differs in
// both fields: its value is "" and its occurrences are 1.
const std::string none = R"({"value":null,"occurrences":0})";

// The parameters are finished JSON values and go in without quotes or escapes, so pass `none` or a
// whole object, not a bare path.
std::string bothJson(std::string_view left, std::string_view right, std::string_view view = none) {
    return R"({"args":{"left":)" + std::string(left) + R"(,"right":)" + std::string(right) +
           R"(,"view":)" + std::string(view) + R"(},"subcommand":null})";
}

// `what` is the first line without its "error: " prefix. Bad and missing values share the rest,
// which lists the possible values ahead of the usage line.
std::string badView(std::string_view what) {
    return "error: " + std::string(what) +
           "\n  [possible values: folders, tree, differences]\n\nUsage: duoscope [left] "
           "[right]\n\nFor more information, try '--help'.\n";
}

TEST(HostCommandLine, ParsesTheSchema) {
    std::string helpJson;
    // Line breaks are the only characters of the help text that JSON has to escape; a quote or
    // backslash added to the text would need handling here as well.
    for (const char c : helpText)
        helpJson += c == '\n' ? std::string(R"(\n)") : std::string(1, c);
    // A help request replaces the other arguments in the JSON: the text is its value, and
    // occurrences stays 0 although the option was given.
    const std::string help =
        R"({"args":{"help":{"value":")" + helpJson + R"(","occurrences":0}},"subcommand":null})";
    const std::string version = R"({"args":{"version":{"value":null,"occurrences":0}},)"
                                R"("subcommand":null})";
    // Inserts the value unescaped, so it suits only values without quotes, backslashes or control
    // characters. ValuesKeepTheirBytes covers those.
    const auto given = [](std::string_view value) {
        return R"({"value":")" + std::string(value) + R"(","occurrences":1})";
    };
    struct Case {
        std::vector<std::string> args;
        std::string json; // empty when the parse fails
        // Compared only when `json` is empty; the rows that parse leave it empty.
        std::string error;
    };
    // The rows fix who wins when arguments conflict. Help beats a version request and any error,
    // even one that comes earlier, as in "--foo --help". Among errors the first one counts: "a b c
    // --foo" complains about c. After "--" everything is a path, so "-- --help -V" gives two
    // paths, and a second "--" is a path itself. A lone "-" and an empty string are paths too.
    const Case cases[] = {
        {{}, bothJson(none, none), ""},
        {{"/a"}, bothJson(given("/a"), none), ""},
        {{"rel/a", "../b"}, bothJson(given("rel/a"), given("../b")), ""},
        {{"a", "b", "c"}, "", unexpected("c")},
        {{"--help"}, help, ""},
        {{"a", "b", "--help"}, help, ""},
        {{"-h", "a"}, help, ""},
        {{"a", "b", "c", "-h"}, help, ""},
        {{"--foo", "--help"}, help, ""},
        {{"-V", "--help"}, help, ""},
        {{"--version"}, version, ""},
        {{"a", "-V"}, version, ""},
        {{"--", "-x"}, bothJson(given("-x"), none), ""},
        {{"--", "--help", "-V"}, bothJson(given("--help"), given("-V")), ""},
        {{"a", "--", "--"}, bothJson(given("a"), given("--")), ""},
        {{"--", "a", "b", "c"}, "", unexpected("c")},
        {{""}, bothJson(given(""), none), ""},
        {{"", ""}, bothJson(given(""), given("")), ""},
        {{"-"}, bothJson(given("-"), none), ""},
        {{"-style"}, "", unexpected("-style")},
        {{"--foo"}, "", unexpected("--foo")},
        {{"a", "-x", "b"}, "", unexpected("-x")},
        {{"--help=1"}, "", unexpected("--help=1")},
        {{"-hV"}, "", unexpected("-hV")},
        {{"-1"}, "", unexpected("-1")},
        {{"a", "b", "c", "--foo"}, "", unexpected("c")},
        // The view, in either form, anywhere among the options.
        {{"--view=tree", "a"}, bothJson(given("a"), none, given("tree")), ""},
        {{"a", "--view", "differences", "b"},
         bothJson(given("a"), given("b"), given("differences")),
         ""},
        {{"--view=folders"}, bothJson(none, none, given("folders")), ""},
        {{"--", "--view=tree"}, bothJson(given("--view=tree"), none), ""},
        {{"--view=Tree"}, "", badView("invalid value 'Tree' for '--view <VIEW>'")},
        {{"--view", "a", "b"}, "", badView("invalid value 'a' for '--view <VIEW>'")},
        {{"--view=", "a"},
         "",
         badView("a value is required for '--view <VIEW>' but none was "
                 "supplied")},
        {{"a", "--view"},
         "",
         badView("a value is required for '--view <VIEW>' but none was "
                 "supplied")},
        {{"--view=tree", "--view=tree"},
         "",
         "error: the argument '--view <VIEW>' cannot be used multiple times\n\nUsage: duoscope "
         "[left] [right]\n\nFor more information, try '--help'.\n"},
        {{"--views=tree"}, "", unexpected("--views=tree")},
        {{"--view=bogus", "--help"}, help, ""},
    };
    for (const Case& c : cases) {
        // The parser expects the program path first. Its directories must not show up in the
        // expected errors, which say only "duoscope".
        std::vector<std::string> argv = {"/usr/bin/duoscope"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const CommandLineResult result = parseCommandLine(argv);
        // Names the row in a failure message, since all rows share the same checks.
        const std::string label = testing::PrintToString(c.args);
        if (c.json.empty()) {
            EXPECT_FALSE(result.matches) << label;
            EXPECT_EQ(result.error, c.error) << label;
        } else {
            // A fatal check, because the next line dereferences the result. It ends the test, so
            // later rows are not tried once a row fails to parse.
            ASSERT_TRUE(result.matches) << label << ": " << result.error;
            EXPECT_EQ(result.matches->toJson(), c.json) << label;
        }
    }
}

// The file name alone goes into the usage line: "./build/duoscope" gives the same help text as a
// plain "duoscope", and "/opt/My Tools/duo" gives "duo", with the space in the directory doing no
// harm.
TEST(HostCommandLine, HelpAndErrorTextsNameTheProgramFile) {
    CommandLineResult result = parseCommandLine({"./build/duoscope", "--help"});
    ASSERT_TRUE(result.matches);
    // The help text alone: no path and no version request beside it.
    CommandLineMatches helpOnly;
    helpOnly.helpText = helpText;
    EXPECT_EQ(*result.matches, helpOnly);

    result = parseCommandLine({"duoscope", "-x"});
    EXPECT_EQ(result.error, unexpected("-x"));

    result = parseCommandLine({"/opt/My Tools/duo", "a", "b", "c"});
    EXPECT_EQ(result.error, "error: unexpected argument 'c' found\n\nUsage: duo [left] [right]\n\n"
                            "For more information, try '--help'.\n");
    // Without a program path the product name stands in.
    EXPECT_EQ(parseCommandLine({}).matches->toJson(),
              bothJson(R"({"value":null,"occurrences":0})", R"({"value":null,"occurrences":0})"));
    // An empty program path gets the product name as well, with its capital letter, unlike the
    // file name in the other texts.
    EXPECT_TRUE(
        parseCommandLine({"", "-h"}).matches->helpText->find("Usage: Duoscope [left] [right]") !=
        std::string::npos);
}

// Takes parse results through terminalEcho, which sorts the texts onto the two streams. A command
// line with nothing but paths must leave both empty.
TEST(HostCommandLine, ATerminalGetsHelpAndVersionOnOutputAndErrorsOnError) {
    struct Case {
        std::vector<std::string> argv;
        std::string out;
        std::string err;
    };
    const Case cases[] = {
        {{"duoscope", "--help"}, helpText, ""},
        {{"duoscope", "a", "-V"}, "Duoscope 0.7.0\n", ""},
        {{"duoscope", "a", "b", "c"}, "", unexpected("c")},
        {{"duoscope", "a", "b"}, "", ""},
        {{"duoscope"}, "", ""},
    };
    for (const Case& c : cases) {
        const TerminalEcho echo = terminalEcho(parseCommandLine(c.argv));
        EXPECT_EQ(echo.out, c.out) << testing::PrintToString(c.argv);
        EXPECT_EQ(echo.err, c.err) << testing::PrintToString(c.argv);
    }
}

// The first path mixes a two-byte UTF-8 character, a line break and quotes; the second is a single
// byte that is not valid UTF-8. The parsed values must hold exactly these bytes, so that such file
// names still work, while the JSON form puts U+FFFD (EF BF BD) in place of the stray byte.
TEST(HostCommandLine, ValuesKeepTheirBytes) {
    const CommandLineResult result = parseCommandLine({"duoscope", "caf\xC3\xA9\n\"x\"", "\xFF"});
    ASSERT_TRUE(result.matches);
    EXPECT_EQ(result.matches->left.value, "caf\xC3\xA9\n\"x\"");
    EXPECT_EQ(result.matches->right.value, "\xFF");
    // The JSON form is valid UTF-8 with the usual escapes.
    EXPECT_EQ(result.matches->toJson(), bothJson(R"({"value":"caf)"
                                                 "\xC3\xA9"
                                                 R"(\n\"x\"","occurrences":1})",
                                                 R"({"value":")"
                                                 "\xEF\xBF\xBD"
                                                 R"(","occurrences":1})"));
}

} // namespace
} // namespace duoscope::host

// duoscope-invoke as scripts use it: output streams and exit codes.
#include "support/Program.h"
#include "support/TempTree.h"

#include <gtest/gtest.h>

namespace duoscope::testing {
namespace {

// Runs the built duoscope-invoke with a command name and a JSON text, and holds its exit code and
// streams against expected text: 0 with the result on standard output, 1 for a refused command or
// argument, 2 for a wrong argument count.
ProgramRun runInvoke(const std::vector<std::string>& args) {
    return runProgram(DUOSCOPE_INVOKE, args);
}

TEST(HostInvoke, PrintsResultsAndErrorsWithExitCodes) {
    TempTree tree;
    const std::string dir = tree.directory("dir");
    tree.file("dir/f", 3, 10);

    // The path is spliced in unescaped, so it must hold no quote or backslash.
    ProgramRun run = runInvoke({"read_directory", R"({"path":")" + dir + R"("})"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, R"([{"name":"f","is_directory":false,"size":3,"time_modified":10}])"
                       "\n");
    EXPECT_EQ(run.err, "");

    // A failed listing is still a result: a JSON string on standard output, with exit code 0.
    run = runInvoke({"read_directory", R"({"path":")" + dir + R"(/f"})"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "\"Failed to read directory: Not a directory (os error 20)\"\n");

    run = runInvoke({"greet", R"({"name":"Ann"})"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Hello, Ann! This greeting comes from the host side.\n");

    run = runInvoke({"nope", "{}"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "unknown command 'nope'\n");

    run = runInvoke({"read_directory", R"({"path":false})"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "command read_directory: argument 'path' must be a text\n");

    // Zero, one and three arguments surround the required two. The first element names its type
    // because bare braces give the loop nothing to deduce.
    for (const std::vector<std::string>& usage :
         {std::vector<std::string>{}, {"greet"}, {"greet", "{}", "extra"}}) {
        run = runInvoke(usage);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Usage: duoscope-invoke COMMAND JSON-ARGS"), std::string::npos);
    }
}

} // namespace
} // namespace duoscope::testing

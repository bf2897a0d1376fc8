// duoscope-invoke as scripts use it: output streams and exit codes.
#include "FixtureTree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace duoscope::host {
namespace {

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    ssize_t count;
    while (fd >= 0 && (count = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(count));
    if (fd >= 0)
        ::close(fd);
    return text;
}

ToolRun runInvoke(const test::FixtureTree& tree, std::vector<std::string> args) {
    const std::string outPath = tree.path("stdout");
    const std::string errPath = tree.path("stderr");
    args.insert(args.begin(), DUOSCOPE_INVOKE_PATH);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ToolRun run;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

TEST(HostInvoke, PrintsResultsAndErrorsWithExitCodes) {
    test::FixtureTree tree;
    const std::string dir = tree.makeDirectory("dir");
    test::setModifiedTime(tree.makeFile("dir/f", 3), 10);

    ToolRun run = runInvoke(tree, {"read_directory", R"({"path":")" + dir + R"("})"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, R"([{"name":"f","is_directory":false,"size":3,"time_modified":10}])"
                       "\n");
    EXPECT_EQ(run.err, "");

    run = runInvoke(tree, {"read_directory", R"({"path":")" + dir + R"(/f"})"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "\"Failed to read directory: Not a directory (os error 20)\"\n");

    run = runInvoke(tree, {"greet", R"({"name":"Ann"})"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "Hello, Ann! This greeting comes from the host side.\n");

    run = runInvoke(tree, {"nope", "{}"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "unknown command 'nope'\n");

    run = runInvoke(tree, {"read_directory", R"({"path":false})"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "command read_directory: argument 'path' must be a text\n");

    for (const std::vector<std::string>& usage :
         {std::vector<std::string>{}, {"greet"}, {"greet", "{}", "extra"}}) {
        run = runInvoke(tree, usage);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Usage: duoscope-invoke COMMAND JSON-ARGS"), std::string::npos);
    }
}

} // namespace
} // namespace duoscope::host

// duoscope-compare as a user runs it: the built program on a small real fixture.
#include "TempTree.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <simdjson.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace duoscope::trees::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What one run of the tool leaves behind, filled in by runCompare. The exit code stays -1 when the
// pipes could not be made or the process was ended by a signal, so it can match none of the codes
// 0, 1 and 2 that the tests expect.
struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;

    // Splits standard output at newlines and drops them. The newline that ends the last line adds
    // no empty element, and empty output gives an empty vector.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream stream(out);
        for (std::string line; std::getline(stream, line);) {
            result.push_back(line);
        }
        return result;
    }
};

// Runs duoscope-compare with `args`; as an unprivileged user when `unprivileged` and root.
Outcome runCompare(const std::vector<std::string>& args, bool unprivileged = false) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        // The group goes first, because a process that has given up root may no longer change it.
        // A failed drop ends with 126, which cannot be taken for one of the tool's own codes.
        if (unprivileged && ::getuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(126);
        }
        // The pointers lead into the strings of `args`, which stay alive until execv replaces the
        // process. The casts are there because execv takes pointers to non-const char.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(DUOSCOPE_COMPARE));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(DUOSCOPE_COMPARE, argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Outcome run;
    // Both pipes are drained together. Reading one to its end first could leave the child blocked
    // on the other once that pipe is full, and then neither side would go on. The parent has
    // closed its own write ends, or the end of output would never be seen.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* targets[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            // A hang-up alone also leads to a read: it returns what is still buffered, and then 0,
            // which is what closes the stream below.
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) != 0) {
                char buffer[4096];
                const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
                if (got <= 0) {
                    ::close(fds[i].fd);
                    // poll passes over negative descriptors, so the loop can go on waiting for the
                    // other stream alone.
                    fds[i].fd = -1;
                    --open;
                } else {
                    targets[i]->append(buffer, static_cast<std::size_t>(got));
                }
            }
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // The status holds an exit code only if the process ended by itself; after a signal the result
    // is -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Both sides start out equal with three entries each: same, sub and sub/a. Tests add to this, so
// their expected rows and counts include these three.
class CompareTool : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* side : {"left", "right"}) {
            temp.directory(side);
            temp.file(std::string(side) + "/same", 5, 100);
            temp.directory(std::string(side) + "/sub");
            temp.file(std::string(side) + "/sub/a", 1, 100);
        }
    }

    std::string left() const { return temp / "left"; }
    std::string right() const { return temp / "right"; }

    TempTree temp;
};

TEST_F(CompareTool, IdenticalTreesExitZero) {
    const Outcome run = runCompare({left(), right()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.lines(), ElementsAre("unchanged\tLR\tfile\tsame", "unchanged\tLR\tdir\tsub",
                                         "unchanged\tLR\tfile\tsub/a"));
    EXPECT_EQ(run.err, "");
}

// Rows follow the left tree first, files before folders at each level, and then come the paths
// only the right tree has. ElementsAre checks that order too. The folder sub is changed only
// because sub/new was added inside it.
TEST_F(CompareTool, PrintsEveryPathWithStateSidesAndKind) {
    temp.file("left/changed", 1, 100);
    temp.file("right/changed", 2, 100);
    temp.file("left/old", 1, 100);
    temp.file("right/sub/new", 1, 100);
    temp.file("left/kind", 1, 100);
    temp.directory("right/kind");
    temp.file("right/kind/inner", 1, 100);
    temp.directory("right/added");
    temp.file("right/added/x", 1, 100);
    // Same size, other time: unchanged by default, and changed once --time is given.
    temp.file("left/when", 1, 100);
    temp.file("right/when", 1, 200);

    const Outcome run = runCompare({left(), right()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_THAT(run.lines(), ElementsAre("changed\tLR\tfile\tchanged", "extra\tLR\tfile/dir\tkind",
                                         "extra\tL\tfile\told", "unchanged\tLR\tfile\tsame",
                                         "unchanged\tLR\tfile\twhen", "changed\tLR\tdir\tsub",
                                         "unchanged\tLR\tfile\tsub/a", "extra\tR\tdir\tadded",
                                         "extra\tR\tfile\tadded/x", "extra\tR\tfile\tkind/inner",
                                         "extra\tR\tfile\tsub/new"));

    // With the rules swapped, the two files trade states: "when" differs in time only, "changed"
    // in size only.
    const Outcome timed = runCompare({"--time", "--no-size", left(), right()});
    EXPECT_THAT(timed.lines(), ::testing::Contains("changed\tLR\tfile\twhen"));
    EXPECT_THAT(timed.lines(), ::testing::Contains("unchanged\tLR\tfile\tchanged"));
}

TEST_F(CompareTool, NamesCannotForgeLines) {
    // A raw tab would look like a field separator and a raw newline like a further row. The
    // backslash is doubled so that an escape can be told from the same characters in a name, while
    // the UTF-8 bytes of the last name pass through as they are.
    for (const char* name :
         {"tab\there", "new\nline", "back\\slash", "cr\rx", "bell\x07", "del\x7f", "caf\xc3\xa9"}) {
        temp.file(std::string("left/") + name, 1, 100);
    }
    const Outcome run = runCompare({left(), right()});
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> lines = run.lines();
    for (const char* expected :
         {"extra\tL\tfile\ttab\\there", "extra\tL\tfile\tnew\\nline",
          "extra\tL\tfile\tback\\\\slash", "extra\tL\tfile\tcr\\rx", "extra\tL\tfile\tbell\\x07",
          "extra\tL\tfile\tdel\\x7F", "extra\tL\tfile\tcaf\xc3\xa9"}) {
        EXPECT_THAT(lines, ::testing::Contains(expected));
    }
    // Seven names and the three entries from SetUp. A name that broke its line would raise the
    // count.
    EXPECT_EQ(lines.size(), 10u);
}

TEST_F(CompareTool, JsonAndStats) {
    temp.file("right/more", 3, 100);
    const Outcome run = runCompare({"--json", "--stats", left(), right()});
    EXPECT_EQ(run.exitCode, 1);
    simdjson::dom::parser parser;
    simdjson::dom::array array;
    ASSERT_EQ(parser.parse(run.out).get_array().get(array), simdjson::SUCCESS) << run.out;
    ASSERT_EQ(array.size(), 4u);
    // Paths only the right tree has come last, so the added file is at index 3, after the three
    // shared entries.
    const simdjson::dom::element last = array.at(3);
    EXPECT_EQ(std::string_view(last["state"]), "extra");
    EXPECT_EQ(std::string_view(last["sides"]), "R");
    EXPECT_EQ(std::string_view(last["kind"]), "file");
    EXPECT_EQ(std::string_view(last["path"]), "more");
    // Statistics go to standard error, which keeps standard output valid JSON. Each count is one
    // above the paths listed for that side: 3 gives 4 and 4 gives 5. Time and memory vary from run
    // to run, so only their labels are checked.
    EXPECT_THAT(run.err, HasSubstr("left entries: 4\n"));
    EXPECT_THAT(run.err, HasSubstr("right entries: 5\n"));
    EXPECT_THAT(run.err, HasSubstr("comparison milliseconds: "));
    EXPECT_THAT(run.err, HasSubstr("peak memory bytes: "));
}

TEST_F(CompareTool, ErrorsExitTwo) {
    const Outcome missing = runCompare({left(), temp / "missing"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_THAT(missing.err, HasSubstr("cannot load " + temp / "missing" +
                                       ": Failed to read directory: No such file or directory"));
    // Too few paths, an unknown option and too many paths all end with the same code as a tree
    // that cannot be loaded.
    EXPECT_EQ(runCompare({left()}).exitCode, 2);
    EXPECT_EQ(runCompare({"--bogus", left(), right()}).exitCode, 2);
    EXPECT_EQ(runCompare({left(), right(), right()}).exitCode, 2);
}

TEST_F(CompareTool, UnreadDirectoriesAreReportedAfterTheComparison) {
    temp.directory("right/closed");
    temp.file("right/closed/secret", 1, 100);
    // Mode 0 does not stop root from reading the folder, which is why the run below asks for an
    // unprivileged user.
    ASSERT_EQ(::chmod((temp / "right/closed").c_str(), 0), 0);
    const Outcome run = runCompare({left(), right()}, true);
    // The code is 2 although every printed row is unchanged: the unread folder has no row of its
    // own and shows up only on standard error.
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_THAT(run.lines(), ElementsAre("unchanged\tLR\tfile\tsame", "unchanged\tLR\tdir\tsub",
                                         "unchanged\tLR\tfile\tsub/a"));
    EXPECT_EQ(run.err, "duoscope-compare: right: unread directory " + temp / "right/closed" +
                           ": Error: Failed to read directory: Permission denied (os error 13)\n");
}

} // namespace
} // namespace duoscope::trees::testing

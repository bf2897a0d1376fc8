// duoscope-compare as a user runs it: the built program on a small real fixture.
#include "support/Program.h"
#include "support/TempTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <simdjson.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duoscope::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Runs duoscope-compare with `args`; as an unprivileged user when `unprivileged` and root.
ProgramRun runCompare(const std::vector<std::string>& args, bool unprivileged = false) {
    return runProgram(DUOSCOPE_COMPARE, args, unprivileged);
}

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
    const ProgramRun run = runCompare({left(), right()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_THAT(run.lines(), ElementsAre("unchanged\tLR\tfile\tsame", "unchanged\tLR\tdir\tsub",
                                         "unchanged\tLR\tfile\tsub/a"));
    EXPECT_EQ(run.err, "");
}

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
    temp.file("left/when", 1, 100);
    temp.file("right/when", 1, 200);

    const ProgramRun run = runCompare({left(), right()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_THAT(run.lines(), ElementsAre("changed\tLR\tfile\tchanged", "extra\tLR\tfile/dir\tkind",
                                         "extra\tL\tfile\told", "unchanged\tLR\tfile\tsame",
                                         "unchanged\tLR\tfile\twhen", "changed\tLR\tdir\tsub",
                                         "unchanged\tLR\tfile\tsub/a", "extra\tR\tdir\tadded",
                                         "extra\tR\tfile\tadded/x", "extra\tR\tfile\tkind/inner",
                                         "extra\tR\tfile\tsub/new"));

    const ProgramRun timed = runCompare({"--time", "--no-size", left(), right()});
    EXPECT_THAT(timed.lines(), ::testing::Contains("changed\tLR\tfile\twhen"));
    EXPECT_THAT(timed.lines(), ::testing::Contains("unchanged\tLR\tfile\tchanged"));
}

TEST_F(CompareTool, NamesCannotForgeLines) {
    for (const char* name :
         {"tab\there", "new\nline", "back\\slash", "cr\rx", "bell\x07", "del\x7f", "caf\xc3\xa9"}) {
        temp.file(std::string("left/") + name, 1, 100);
    }
    const ProgramRun run = runCompare({left(), right()});
    EXPECT_EQ(run.exitCode, 1);
    const std::vector<std::string> lines = run.lines();
    for (const char* expected :
         {"extra\tL\tfile\ttab\\there", "extra\tL\tfile\tnew\\nline",
          "extra\tL\tfile\tback\\\\slash", "extra\tL\tfile\tcr\\rx", "extra\tL\tfile\tbell\\x07",
          "extra\tL\tfile\tdel\\x7F", "extra\tL\tfile\tcaf\xc3\xa9"}) {
        EXPECT_THAT(lines, ::testing::Contains(expected));
    }
    EXPECT_EQ(lines.size(), 10u);
}

TEST_F(CompareTool, JsonAndStats) {
    temp.file("right/more", 3, 100);
    const ProgramRun run = runCompare({"--json", "--stats", left(), right()});
    EXPECT_EQ(run.exitCode, 1);
    simdjson::dom::parser parser;
    simdjson::dom::array array;
    ASSERT_EQ(parser.parse(run.out).get_array().get(array), simdjson::SUCCESS) << run.out;
    ASSERT_EQ(array.size(), 4u);
    const simdjson::dom::element last = array.at(3);
    EXPECT_EQ(std::string_view(last["state"]), "extra");
    EXPECT_EQ(std::string_view(last["sides"]), "R");
    EXPECT_EQ(std::string_view(last["kind"]), "file");
    EXPECT_EQ(std::string_view(last["path"]), "more");
    EXPECT_THAT(run.err, HasSubstr("left entries: 4\n"));
    EXPECT_THAT(run.err, HasSubstr("right entries: 5\n"));
    EXPECT_THAT(run.err, HasSubstr("comparison milliseconds: "));
    EXPECT_THAT(run.err, HasSubstr("peak memory bytes: "));
}

TEST_F(CompareTool, ErrorsExitTwo) {
    const ProgramRun missing = runCompare({left(), temp / "missing"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_THAT(missing.err, HasSubstr("cannot load " + temp / "missing" +
                                       ": Failed to read directory: No such file or directory"));
    EXPECT_EQ(runCompare({left()}).exitCode, 2);
    EXPECT_EQ(runCompare({"--bogus", left(), right()}).exitCode, 2);
    EXPECT_EQ(runCompare({left(), right(), right()}).exitCode, 2);
}

TEST_F(CompareTool, UnreadDirectoriesAreReportedAfterTheComparison) {
    temp.directory("right/closed");
    temp.file("right/closed/secret", 1, 100);
    ASSERT_EQ(::chmod((temp / "right/closed").c_str(), 0), 0);
    const ProgramRun run = runCompare({left(), right()}, true);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_THAT(run.lines(), ElementsAre("unchanged\tLR\tfile\tsame", "unchanged\tLR\tdir\tsub",
                                         "unchanged\tLR\tfile\tsub/a"));
    EXPECT_EQ(run.err, "duoscope-compare: right: unread directory " + temp / "right/closed" +
                           ": Error: Failed to read directory: Permission denied (os error 13)\n");
}

TEST_F(CompareTool, ContentsDecideForFilesBothTreesHave) {
    temp.write("left/bytes", "abc", 100);
    temp.write("right/bytes", "abd", 100);
    temp.write("left/sub/times", "same", 100);
    temp.write("right/sub/times", "same", 300);
    temp.write("left/big", std::string(1 << 20, 'q'), 100);
    ASSERT_EQ(::link((temp / "left/big").c_str(), (temp / "right/big").c_str()), 0);
    for (const char* fifo : {"left/fifo", "right/fifo"}) {
        ASSERT_EQ(::mkfifo((temp / fifo).c_str(), 0644), 0);
        temp.touch(fifo, 100);
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (temp / "right/fifo").c_str(), IN_OPEN), 0);

    const ProgramRun plain = runCompare({"--time", left(), right()});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_THAT(plain.lines(),
                ::testing::IsSupersetOf({"unchanged\tLR\tfile\tbytes", "changed\tLR\tdir\tsub",
                                         "changed\tLR\tfile\tsub/times"}));

    const ProgramRun content = runCompare({"--time", "--content", left(), right()});
    EXPECT_EQ(content.exitCode, 1) << content.err;
    EXPECT_EQ(content.err, "");
    EXPECT_THAT(content.lines(),
                ElementsAre("unchanged\tLR\tfile\tbig", "changed\tLR\tfile\tbytes",
                            "unchanged\tLR\tfile\tfifo", "unchanged\tLR\tfile\tsame",
                            "unchanged\tLR\tdir\tsub", "unchanged\tLR\tfile\tsub/a",
                            "unchanged\tLR\tfile\tsub/times"));
    char events[4096];
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the FIFO was opened";
    ::close(watch);

    temp.write("right/bytes", "abc", 100);
    EXPECT_EQ(runCompare({"--time", "--content", left(), right()}).exitCode, 0);
}

TEST_F(CompareTool, UnreadableContentsAreChangedAndAnError) {
    temp.write("left/secret", "abc", 100);
    temp.write("right/secret", "abc", 100);
    ASSERT_EQ(::chmod((temp / "right/secret").c_str(), 0), 0);
    const ProgramRun run = runCompare({"--content", left(), right()}, true);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_THAT(run.lines(), ::testing::Contains("changed\tLR\tfile\tsecret"));
    EXPECT_EQ(run.err, "duoscope-compare: right: cannot read the contents of " +
                           temp / "right/secret" + ": Permission denied (os error 13)\n");
}

TEST_F(CompareTool, TimeToleranceAndHourShifts) {
    temp.touch("right/same", 101);
    temp.touch("right/sub/a", 100 + 3600);
    struct Case {
        std::vector<std::string> options;
        const char* second;
        const char* hour;
    };
    const Case cases[] = {
        {{"--time"}, "changed", "changed"},
        {{"--time", "--time-tolerance", "0"}, "changed", "changed"},
        {{"--time", "--time-tolerance", "2"}, "unchanged", "changed"},
        {{"--time", "--time-tolerance=1"}, "unchanged", "changed"},
        {{"--time", "--ignore-hour-shifts"}, "changed", "unchanged"},
        {{"--time", "--ignore-hour-shifts", "--time-tolerance", "1"}, "unchanged", "unchanged"},
        {{}, "unchanged", "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> args = c.options;
        args.push_back(left());
        args.push_back(right());
        const ProgramRun run = runCompare(args);
        EXPECT_THAT(run.lines(), ::testing::Contains(std::string(c.second) + "\tLR\tfile\tsame"));
        EXPECT_THAT(run.lines(), ::testing::Contains(std::string(c.hour) + "\tLR\tfile\tsub/a"));
    }
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--time-tolerance", "2"},
                                                  {"--ignore-hour-shifts"},
                                                  {"--time", "--time-tolerance", "-1"},
                                                  {"--time", "--time-tolerance", "2s"},
                                                  {"--time", "--time-tolerance"}}) {
        SCOPED_TRACE(::testing::PrintToString(wrong));
        std::vector<std::string> args = wrong;
        if (wrong.back() != "--time-tolerance") {
            args.push_back(left());
            args.push_back(right());
        }
        const ProgramRun run = runCompare(args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_THAT(run.err, HasSubstr("duoscope-compare: "));
    }
    EXPECT_THAT(runCompare({"--ignore-hour-shifts", left(), right()}).err,
                ::testing::StartsWith("duoscope-compare: --ignore-hour-shifts needs --time\n"));
}

TEST_F(CompareTool, IgnorePatternsLeavePathsOutOnBothSides) {
    for (const char* side : {"left", "right"}) {
        const std::string at(side);
        temp.directory(at + "/sub/.git");
        temp.file(at + "/sub/.git/HEAD", std::string(side) == "left" ? 1 : 2, 100);
        temp.file(at + "/sub/x.o", std::string(side) == "left" ? 1 : 2, 100);
    }
    temp.file("left/only.o", 1, 100);
    temp.file("right/sub/a.tmp", 1, 100);
    temp.file("right/a.tmp", 1, 100);
    temp.write("patterns", "# generated files\n*.o\n\n/a.tmp\n", 100);

    const ProgramRun run = runCompare(
        {"--ignore", ".git/", "--ignore-from", temp / "patterns", "--stats", left(), right()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_THAT(run.lines(),
                ElementsAre("unchanged\tLR\tfile\tsame", "changed\tLR\tdir\tsub",
                            "unchanged\tLR\tfile\tsub/a", "extra\tR\tfile\tsub/a.tmp"));
    EXPECT_THAT(run.err, HasSubstr("left ignored: 3\n"));
    EXPECT_THAT(run.err, HasSubstr("right ignored: 3\n"));

    const ProgramRun refused = runCompare({"--ignore", "!keep", left(), right()});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_THAT(refused.err, HasSubstr("The ignore pattern '!keep' starts with '!'"));
    const ProgramRun missing = runCompare({"--ignore-from", temp / "none", left(), right()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "duoscope-compare: cannot read the patterns in " + temp / "none" +
                               ": No such file or directory (os error 2)\n");
}

} // namespace
} // namespace duoscope::testing

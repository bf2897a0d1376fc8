// duoscope-compare as a user runs it: the built program on a small real fixture.
#include "support/Program.h"
#include "support/TempTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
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

// Baseline for the tests below: two equal trees, each with a 5-byte "same", a folder "sub" and a
// 1-byte "sub/a", the files all stamped 100. Left alone they give three unchanged lines and exit
// code 0, so a test only adds what it wants to differ. Changing this baseline shifts the exact
// line lists and counts asserted further down.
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

    // GoogleTest builds a new fixture object for each test, so files, modes and times set by one
    // test do not reach the next.
    TempTree temp;
};

TEST_F(CompareTool, IdenticalTreesExitZero) {
    const ProgramRun run = runCompare({left(), right()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // ElementsAre checks the order as well as the text: the files of a folder come first, then
    // each subfolder followed by what it holds.
    EXPECT_THAT(run.lines(), ElementsAre("unchanged\tLR\tfile\tsame", "unchanged\tLR\tdir\tsub",
                                         "unchanged\tLR\tfile\tsub/a"));
    EXPECT_EQ(run.err, "");
}

TEST_F(CompareTool, PrintsEveryPathWithStateSidesAndKind) {
    // Each pair isolates one cause: "changed" differs in size (1 against 2), "when" only in time
    // (100 against 200), and "kind" is a file on the left but a folder on the right. "old",
    // "sub/new" and "added" exist on one side.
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
    // Paths the left tree has come first, in its own order, and those found only on the right
    // follow, which is why "kind/inner" stands far from "kind". "sub" has no difference of its
    // own; it is changed because of "sub/new" below it. "when" is unchanged because times are not
    // compared by default.
    EXPECT_THAT(run.lines(), ElementsAre("changed\tLR\tfile\tchanged", "extra\tLR\tfile/dir\tkind",
                                         "extra\tL\tfile\told", "unchanged\tLR\tfile\tsame",
                                         "unchanged\tLR\tfile\twhen", "changed\tLR\tdir\tsub",
                                         "unchanged\tLR\tfile\tsub/a", "extra\tR\tdir\tadded",
                                         "extra\tR\tfile\tadded/x", "extra\tR\tfile\tkind/inner",
                                         "extra\tR\tfile\tsub/new"));

    // Swapping the criteria swaps the two answers: "when" has times 100 and 200 and becomes
    // changed, while "changed" has sizes 1 and 2 but equal times and becomes unchanged.
    const ProgramRun timed = runCompare({"--time", "--no-size", left(), right()});
    EXPECT_THAT(timed.lines(), ::testing::Contains("changed\tLR\tfile\twhen"));
    EXPECT_THAT(timed.lines(), ::testing::Contains("unchanged\tLR\tfile\tchanged"));
}

TEST_F(CompareTool, DifferencesListsWhatDiffersWithFoldersRolledUp) {
    temp.file("left/changed", 1, 100);
    temp.file("right/changed", 2, 100);
    temp.file("left/old", 1, 100);
    temp.file("right/sub/new", 1, 100);
    temp.file("left/kind", 1, 100);
    temp.directory("right/kind");
    temp.file("right/kind/inner", 1, 100);
    temp.directory("right/added");
    temp.file("right/added/x", 1, 100);
    // Equal length and equal time, one byte apart: this pair must be missing from the first list,
    // which goes by size, and appear only in the one made with --content.
    temp.write("left/sub/bytes", "abc", 100);
    temp.write("right/sub/bytes", "abd", 100);

    const ProgramRun run = runCompare({"--differences", left(), right()});
    // Rolling up means that a folder found on one side stands for its contents, so "added/x" and
    // "kind/inner" get no line. "sub" exists on both sides, so it is not listed itself and the
    // differing file in it is.
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // In the folder view's order: folders (a name that is a folder on either side) before files.
    EXPECT_THAT(run.lines(), ElementsAre("extra\tR\tdir\tadded", "extra\tLR\tfile/dir\tkind",
                                         "extra\tR\tfile\tsub/new", "changed\tLR\tfile\tchanged",
                                         "extra\tL\tfile\told"));

    // Contents decide: the pair of one size with other bytes is listed.
    const ProgramRun content = runCompare({"--differences", "--content", left(), right()});
    EXPECT_EQ(content.exitCode, 1) << content.err;
    EXPECT_THAT(content.lines(),
                ElementsAre("extra\tR\tdir\tadded", "extra\tLR\tfile/dir\tkind",
                            "changed\tLR\tfile\tsub/bytes", "extra\tR\tfile\tsub/new",
                            "changed\tLR\tfile\tchanged", "extra\tL\tfile\told"));
    EXPECT_EQ(runCompare({"--differences", right(), right()}).lines().size(), 0u);
}

TEST_F(CompareTool, NamesCannotForgeLines) {
    // A raw tab would add a field and a raw newline would add a line, so both must come out as
    // escapes. The backslash is doubled so that a name really containing a backslash and a "t"
    // cannot be read as an escaped tab. The last name is valid UTF-8 for a printable letter and
    // passes through as it is.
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
    // Seven names plus the baseline's three entries. A newline printed raw would split one entry
    // and make this 11.
    EXPECT_EQ(lines.size(), 10u);
}

TEST_F(CompareTool, JsonAndStats) {
    temp.file("right/more", 3, 100);
    const ProgramRun run = runCompare({"--json", "--stats", left(), right()});
    EXPECT_EQ(run.exitCode, 1);
    simdjson::dom::parser parser;
    simdjson::dom::array array;
    // A failed parse must stop the test here, since the array would have nothing valid to index.
    ASSERT_EQ(parser.parse(run.out).get_array().get(array), simdjson::SUCCESS) << run.out;
    ASSERT_EQ(array.size(), 4u);
    // The three baseline entries hold indexes 0 to 2; the path found only on the right comes after
    // them, at 3.
    const simdjson::dom::element last = array.at(3);
    EXPECT_EQ(std::string_view(last["state"]), "extra");
    EXPECT_EQ(std::string_view(last["sides"]), "R");
    EXPECT_EQ(std::string_view(last["kind"]), "file");
    EXPECT_EQ(std::string_view(last["path"]), "more");
    // The count includes the root folder: root, "same", "sub" and "sub/a" make 4 on the left, and
    // "more" makes 5 on the right. The JSON array leaves the root out, so it has 4 elements, not
    // 5.
    EXPECT_THAT(run.err, HasSubstr("left entries: 4\n"));
    EXPECT_THAT(run.err, HasSubstr("right entries: 5\n"));
    // Time and memory vary from run to run, so only the labels are matched.
    EXPECT_THAT(run.err, HasSubstr("comparison milliseconds: "));
    EXPECT_THAT(run.err, HasSubstr("peak memory bytes: "));
}

TEST_F(CompareTool, ErrorsExitTwo) {
    const ProgramRun missing = runCompare({left(), temp / "missing"});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_THAT(missing.err, HasSubstr("cannot load " + temp / "missing" +
                                       ": Failed to read directory: No such file or directory"));
    // The remaining usage errors: one folder too few, an unknown option and one folder too many.
    // They share exit code 2 with the failed load, which keeps 1 for trees that differ.
    EXPECT_EQ(runCompare({left()}).exitCode, 2);
    EXPECT_EQ(runCompare({"--bogus", left(), right()}).exitCode, 2);
    EXPECT_EQ(runCompare({left(), right(), right()}).exitCode, 2);
}

TEST_F(CompareTool, UnreadDirectoriesAreReportedAfterTheComparison) {
    temp.directory("right/closed");
    temp.file("right/closed/secret", 1, 100);
    // The mode goes to 0 only after the file inside has been made. The run below is unprivileged
    // because root would list the folder in spite of its mode.
    ASSERT_EQ(::chmod((temp / "right/closed").c_str(), 0), 0);
    const ProgramRun run = runCompare({left(), right()}, true);
    // An unread folder outranks a difference: "closed" alone would give 1, but an incomplete
    // comparison gives 2. The folder itself is known from its parent's listing and is reported as
    // extra, while "secret" inside it cannot be named.
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_THAT(run.lines(), ElementsAre("unchanged\tLR\tfile\tsame", "unchanged\tLR\tdir\tsub",
                                         "unchanged\tLR\tfile\tsub/a", "extra\tR\tdir\tclosed"));
    EXPECT_EQ(run.err, "duoscope-compare: right: unread directory " + temp / "right/closed" +
                           ": Error: Failed to read directory: Permission denied (os error 13)\n");
}

TEST_F(CompareTool, ContentsDecideForFilesBothTreesHave) {
    temp.write("left/bytes", "abc", 100);
    temp.write("right/bytes", "abd", 100);
    temp.write("left/sub/times", "same", 100);
    temp.write("right/sub/times", "same", 300);
    // One MiB on the left and a hard link to the same inode on the right, so size, time and
    // contents are equal by construction.
    temp.write("left/big", std::string(1 << 20, 'q'), 100);
    ASSERT_EQ(::link((temp / "left/big").c_str(), (temp / "right/big").c_str()), 0);
    // mkfifo stamps the current time, so both FIFOs are set to 100 to keep --time from telling
    // them apart.
    for (const char* fifo : {"left/fifo", "right/fifo"}) {
        ASSERT_EQ(::mkfifo((temp / fifo).c_str(), 0644), 0);
        temp.touch(fifo, 100);
    }
    // The watch records any open of the right FIFO from here on, so it covers both runs below. It
    // is added after the fixture has finished with the FIFO, and it is non-blocking so that the
    // read at the end returns at once when nothing was queued.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (temp / "right/fifo").c_str(), IN_OPEN), 0);

    // Without --content, size and time decide. "bytes" passes as unchanged (3 bytes, time 100 on
    // both sides), while "sub/times" is changed for its times 100 and 300 and marks "sub" as well.
    const ProgramRun plain = runCompare({"--time", left(), right()});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_THAT(plain.lines(),
                ::testing::IsSupersetOf({"unchanged\tLR\tfile\tbytes", "changed\tLR\tdir\tsub",
                                         "changed\tLR\tfile\tsub/times"}));

    const ProgramRun content = runCompare({"--time", "--content", left(), right()});
    EXPECT_EQ(content.exitCode, 1) << content.err;
    EXPECT_EQ(content.err, "");
    // With --content both verdicts turn round: "bytes" is changed for its last letter, and
    // "sub/times" is unchanged although --time is still given, because equal bytes outrank unequal
    // times. "sub" follows its contents back to unchanged.
    EXPECT_THAT(content.lines(),
                ElementsAre("unchanged\tLR\tfile\tbig", "changed\tLR\tfile\tbytes",
                            "unchanged\tLR\tspecial\tfifo", "unchanged\tLR\tfile\tsame",
                            "unchanged\tLR\tdir\tsub", "unchanged\tLR\tfile\tsub/a",
                            "unchanged\tLR\tfile\tsub/times"));
    char events[4096];
    // An empty non-blocking inotify queue makes read return -1. Opening a FIFO to read it normally
    // waits for a writer, so a comparison that opened one could hang.
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the FIFO was opened";
    ::close(watch);

    // Only "bytes" had differed by content. With it repaired the exit code is 0, even though the
    // times of "sub/times" are still 200 seconds apart.
    temp.write("right/bytes", "abc", 100);
    EXPECT_EQ(runCompare({"--time", "--content", left(), right()}).exitCode, 0);
}

TEST_F(CompareTool, UnreadableContentsAreChangedAndAnError) {
    temp.write("left/secret", "abc", 100);
    temp.write("right/secret", "abc", 100);
    // Both files hold the same three bytes, so the verdict below can come only from the failed
    // read: a pair that could not be compared must not pass as unchanged. The folder is still
    // readable, so the file is listed and only its contents are out of reach.
    ASSERT_EQ(::chmod((temp / "right/secret").c_str(), 0), 0);
    const ProgramRun run = runCompare({"--content", left(), right()}, true);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_THAT(run.lines(), ::testing::Contains("changed\tLR\tfile\tsecret"));
    EXPECT_EQ(run.err, "duoscope-compare: right: cannot read the contents of " +
                           temp / "right/secret" + ": Permission denied (os error 13)\n");
}

TEST_F(CompareTool, TimeToleranceAndHourShifts) {
    // "same" ends up one second late (101 against 100) and "sub/a" exactly one hour late (3700
    // against 100), so each option can be seen to excuse one shift without the other.
    temp.touch("right/same", 101);
    temp.touch("right/sub/a", 100 + 3600);
    // `second` is the state expected of "same", the pair one second apart, and `hour` that of
    // "sub/a", the pair 3600 seconds apart.
    struct Case {
        std::vector<std::string> options;
        const char* second;
        const char* hour;
    };
    // The tolerance is inclusive: 1 already excuses the one-second shift, and neither 1 nor 2
    // comes near 3600. Ignoring hour shifts alone excuses the exact hour but not the single
    // second; the two options together excuse both. In the last row --time is missing, so times
    // play no part.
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
    // One broken rule per entry: a tolerance without --time, hour shifts without --time, a
    // negative value, a value with a unit, and an option whose value is missing.
    for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--time-tolerance", "2"},
                                                  {"--ignore-hour-shifts"},
                                                  {"--time", "--time-tolerance", "-1"},
                                                  {"--time", "--time-tolerance", "2s"},
                                                  {"--time", "--time-tolerance"}}) {
        SCOPED_TRACE(::testing::PrintToString(wrong));
        std::vector<std::string> args = wrong;
        // For the missing value the option has to stay last. If the folders were appended, the
        // left path would be taken as its value and another error would be tested.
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
        // "HEAD" and "x.o" get 1 byte on the left and 2 on the right, so a pattern that failed to
        // match would show up as a changed line.
        temp.directory(at + "/sub/.git");
        temp.file(at + "/sub/.git/HEAD", std::string(side) == "left" ? 1 : 2, 100);
        temp.file(at + "/sub/x.o", std::string(side) == "left" ? 1 : 2, 100);
    }
    temp.file("left/only.o", 1, 100);
    temp.file("right/sub/a.tmp", 1, 100);
    temp.file("right/a.tmp", 1, 100);
    // The file mixes a comment, a blank line and two patterns. "*.o" has no slash and matches at
    // any depth; the leading slash ties "/a.tmp" to the root, so "a.tmp" is left out while
    // "sub/a.tmp" stays and makes "sub" changed.
    temp.write("patterns", "# generated files\n*.o\n\n/a.tmp\n", 100);

    const ProgramRun run = runCompare(
        {"--ignore", ".git/", "--ignore-from", temp / "patterns", "--stats", left(), right()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_THAT(run.lines(),
                ElementsAre("unchanged\tLR\tfile\tsame", "changed\tLR\tdir\tsub",
                            "unchanged\tLR\tfile\tsub/a", "extra\tR\tfile\tsub/a.tmp"));
    // An ignored folder counts once, without its contents. Left: "sub/.git", "sub/x.o" and
    // "only.o". Right: "sub/.git", "sub/x.o" and "a.tmp".
    EXPECT_THAT(run.err, HasSubstr("left ignored: 3\n"));
    EXPECT_THAT(run.err, HasSubstr("right ignored: 3\n"));

    // Patterns that would bring a path back in are refused, not skipped, and the refusal ends the
    // run with the usage code.
    const ProgramRun refused = runCompare({"--ignore", "!keep", left(), right()});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_THAT(refused.err, HasSubstr("The ignore pattern '!keep' starts with '!'"));
    const ProgramRun missing = runCompare({"--ignore-from", temp / "none", left(), right()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_EQ(missing.err, "duoscope-compare: cannot read the patterns in " + temp / "none" +
                               ": No such file or directory (os error 2)\n");
}

TEST_F(CompareTool, IgnoreFromTakesOnlyASmallRegularFile) {
    // No writer ever opens this FIFO, so a plain blocking open for reading would wait forever.
    // "/dev/zero" below is the opposite case, a source that never ends.
    ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);
    // The two sides of the size limit: "huge" is one byte over 1 MiB and is refused. "full" is
    // 1048574 '#' characters plus a newline and an "x", exactly 1048576 bytes, and is accepted.
    // Its long line is a comment, and its one pattern, "x", matches nothing in the fixture, so the
    // trees still compare as equal.
    temp.write("huge", std::string(1024 * 1024 + 1, 'x'), 100);
    temp.write("full", std::string(1024 * 1024 - 2, '#') + "\nx", 100);
    temp.directory("folder");
    const std::pair<std::string, std::string> refusals[] = {
        {"/dev/zero", "is not a regular file (a character device)"},
        {temp / "fifo", "is not a regular file (a FIFO)"},
        {temp / "folder", "is not a regular file (a folder)"},
        {temp / "huge", "is larger than 1 MiB"},
    };
    for (const auto& [path, why] : refusals) {
        const ProgramRun run = runCompare({"--ignore-from", path, left(), right()});
        EXPECT_EQ(run.exitCode, 2) << path;
        EXPECT_EQ(run.err,
                  "duoscope-compare: cannot read the patterns in " + path + ": " + why + "\n");
        EXPECT_EQ(run.out, "");
    }
    const ProgramRun full = runCompare({"--ignore-from", temp / "full", left(), right()});
    EXPECT_EQ(full.exitCode, 0) << full.err;
}

TEST_F(CompareTool, IgnoreSetsLeaveOutWhatTheyName) {
    // Each entry differs between the sides, so whatever is kept shows as changed or extra.
    for (const char* folder : {"left/.git", "right/.git", "left/__pycache__", "right/build"})
        temp.directory(folder);
    temp.file("left/.git/HEAD", 1, 100);
    temp.file("right/.git/HEAD", 2, 100);
    temp.file("left/__pycache__/m.pyc", 1, 100);
    temp.file("right/build/out", 1, 100);
    temp.file("left/notes~", 1, 100);
    temp.file("right/main.o", 1, 100);
    // `kept` lists the lines expected in addition to the baseline's three; entries that the
    // options leave out must be missing altogether.
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> kept;
    };
    const std::vector<std::string> always{"unchanged\tLR\tfile\tsame", "unchanged\tLR\tdir\tsub",
                                          "unchanged\tLR\tfile\tsub/a"};
    const std::string git = "changed\tLR\tdir\t.git", head = "changed\tLR\tfile\t.git/HEAD";
    const std::string cache = "extra\tL\tdir\t__pycache__",
                      pyc = "extra\tL\tfile\t__pycache__/m.pyc";
    const std::string build = "extra\tR\tdir\tbuild", out = "extra\tR\tfile\tbuild/out";
    const std::string object = "extra\tR\tfile\tmain.o", backup = "extra\tL\tfile\tnotes~";
    // "build-output" removes "__pycache__", "build" and "main.o" at once, contents included;
    // "backups" removes only "notes~". The last row repeats a set and adds a pattern: sets
    // accumulate, naming one twice changes nothing, and "main.o" goes by its own pattern while the
    // rest of the build output stays.
    const Case cases[] = {
        {{}, {git, head, cache, pyc, build, out, object, backup}},
        {{"--ignore-set", "version-control"}, {cache, pyc, build, out, object, backup}},
        {{"--ignore-set=build-output"}, {git, head, backup}},
        {{"--ignore-set", "backups"}, {git, head, cache, pyc, build, out, object}},
        {{"--ignore-set", "backups", "--ignore-set", "version-control", "--ignore-set", "backups",
          "--ignore", "main.o"},
         {cache, pyc, build, out}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.options));
        std::vector<std::string> arguments = c.options;
        arguments.push_back(left());
        arguments.push_back(right());
        const ProgramRun run = runCompare(arguments);
        EXPECT_EQ(run.err, "");
        std::vector<std::string> expected = always;
        expected.insert(expected.end(), c.kept.begin(), c.kept.end());
        // The expected lines are grouped by rule, not in the order the program prints, so order is
        // not checked here.
        EXPECT_THAT(run.lines(), ::testing::UnorderedElementsAreArray(expected));
    }

    const ProgramRun unknown = runCompare({"--ignore-set", "vcs", left(), right()});
    EXPECT_EQ(unknown.exitCode, 2);
    EXPECT_THAT(unknown.err,
                ::testing::StartsWith("duoscope-compare: unknown ignore set 'vcs': the "
                                      "sets are version-control, build-output and "
                                      "backups\n"));
    EXPECT_EQ(unknown.out, "");
}

TEST_F(CompareTool, UnreadAndRepeatingFoldersAgainstFolders) {
    // Both sides hold "secret" and "seen"; the right ones cannot be read (no permission; read but
    // not searchable). "loop" is a link to "." on the left and an empty folder on the right.
    for (const char* side : {"left", "right"}) {
        for (const char* folder : {"secret", "seen"}) {
            temp.directory(std::string(side) + "/" + folder);
            temp.file(std::string(side) + "/" + folder + "/inner", 1, 100);
        }
    }
    ASSERT_EQ(::chmod((temp / "right/secret").c_str(), 0), 0);
    // Mode 0444 lets the names be read, but without the execute bit nothing inside can be
    // examined, so "seen" counts as unread just as "secret" does.
    ASSERT_EQ(::chmod((temp / "right/seen").c_str(), 0444), 0);
    // Following this link leads back to the left root, so listing through it would never end. It
    // is reported as a repeat instead.
    temp.symlink(".", "left/loop");
    temp.directory("right/loop");
    const ProgramRun run = runCompare({left(), right()}, true);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    // The files inside the unread folders are "changed" on L and not "extra": the right side may
    // well have them, as it does here, so their absence cannot be claimed. "loop" is changed
    // although its right folder is empty, because the repeated side was not listed.
    EXPECT_THAT(run.lines(),
                ElementsAre("unchanged\tLR\tfile\tsame", "changed\tLR\tdir\tloop",
                            "changed\tLR\tdir\tsecret", "changed\tL\tfile\tsecret/inner",
                            "changed\tLR\tdir\tseen", "changed\tL\tfile\tseen/inner",
                            "unchanged\tLR\tdir\tsub", "unchanged\tLR\tfile\tsub/a"));
    EXPECT_THAT(run.err, HasSubstr("right: unread directory " + temp / "right/secret" + ": "));
    EXPECT_THAT(run.err, HasSubstr("right: unread directory " + temp / "right/seen" + ": "));
    EXPECT_THAT(run.err, HasSubstr("left: not read again " + temp / "left/loop" +
                                   ": already listed at .\n"));

    const ProgramRun json = runCompare({"--json", "--stats", left(), right()}, true);
    simdjson::dom::parser parser;
    simdjson::dom::array array;
    ASSERT_EQ(parser.parse(json.out).get_array().get(array), simdjson::SUCCESS) << json.out;
    // The objects refer to the document held by `parser`, so the parser must outlive this map and
    // must not parse anything else meanwhile.
    std::map<std::string, simdjson::dom::object> byPath;
    for (simdjson::dom::element element : array) {
        byPath[std::string(std::string_view(element["path"]))] = element.get_object().value();
    }
    EXPECT_EQ(std::string_view(byPath["loop"]["left_already_listed_at"]), "");
    EXPECT_EQ(std::string_view(byPath["secret"]["right_error"]),
              "Error: Failed to read directory: Permission denied (os error 13)");
    // The flag is present only where one side could not be looked at; a pair that was compared,
    // such as "sub/a", lacks the field. The two counted in the statistics are "secret/inner" and
    // "seen/inner".
    EXPECT_TRUE(bool(byPath["secret/inner"]["not_compared"]));
    EXPECT_EQ(byPath["sub/a"]["not_compared"].error(), simdjson::NO_SUCH_FIELD);
    EXPECT_THAT(json.err, HasSubstr("not compared: 2\n"));
}

TEST_F(CompareTool, EveryPathBelowUnreadAndRepeatingFoldersBothWaysRound) {
    // "secret" cannot be read on one side and "loop" repeats "." on one side; the other side of
    // each is a real folder holding a file that also differs from its counterpart elsewhere.
    for (const bool unreadOnLeft : {true, false}) {
        SCOPED_TRACE(unreadOnLeft ? "unlisted on the left" : "unlisted on the right");
        // A separate tree for each direction, since the roles of the two sides are exchanged and
        // the fixture's own entries would add lines.
        TempTree sides;
        // `listed` is the side that can be read in full and `unlisted` the one with the closed
        // folder and the link. With unreadOnLeft they are "r" and "l", and the paths below the two
        // folders are then expected on R only.
        const std::string listed = unreadOnLeft ? "r" : "l";
        const std::string unlisted = unreadOnLeft ? "l" : "r";
        for (const std::string& side : {listed, unlisted}) {
            sides.directory(side);
            sides.directory(side + "/secret");
            // Four bytes against three, so this pair differs by size and by content alike and the
            // same expectations serve both passes.
            sides.write(side + "/bytes", side == listed ? "abcd" : "abc", 100);
        }
        sides.directory(listed + "/secret/deep");
        sides.write(listed + "/secret/deep/bytes", "abcd", 100);
        sides.directory(listed + "/loop");
        sides.write(listed + "/loop/bytes", "abcd", 100);
        // Through this link "loop/bytes" would resolve to the unlisted side's top "bytes", which
        // holds "abc" where the listed side's "loop/bytes" holds "abcd". The expected line names
        // one side only, so the two must not be paired.
        sides.symlink(".", unlisted + "/loop");
        ASSERT_EQ(::chmod((sides / (unlisted + "/secret")).c_str(), 0), 0);
        const std::string only = unreadOnLeft ? "R" : "L";
        const std::vector<std::string> expected = {
            "changed\tLR\tfile\tbytes",
            "changed\tLR\tdir\tloop",
            "changed\tLR\tdir\tsecret",
            "changed\t" + only + "\tfile\tloop/bytes",
            "changed\t" + only + "\tdir\tsecret/deep",
            "changed\t" + only + "\tfile\tsecret/deep/bytes",
        };
        for (const bool content : {false, true}) {
            SCOPED_TRACE(content ? "by content" : "by size");
            std::vector<std::string> args = {sides / "l", sides / "r"};
            if (content) {
                args.insert(args.begin(), "--content");
            }
            const ProgramRun run = runCompare(args, true);
            EXPECT_EQ(run.exitCode, 2) << run.err;
            EXPECT_THAT(run.lines(), ::testing::UnorderedElementsAreArray(expected));

            // Without the unread folder, only the repeat is left: not compared, a difference.
            ASSERT_EQ(::chmod((sides / (unlisted + "/secret")).c_str(), 0755), 0);
            // Making the top files equal takes their difference away, so what is left is the
            // repeat and the "secret" folder that now exists on one side only.
            sides.write(unlisted + "/bytes", "abcd", 100);
            ::rmdir((sides / (unlisted + "/secret")).c_str());
            const ProgramRun repeat = runCompare(args, true);
            // A repeated folder is a difference and not a failure to read, so the code falls from
            // 2 to 1 once the unread folder is gone.
            EXPECT_EQ(repeat.exitCode, 1) << repeat.err;
            EXPECT_THAT(repeat.lines(), ::testing::Contains("changed\tLR\tdir\tloop"));
            EXPECT_THAT(repeat.lines(),
                        ::testing::Contains("changed\t" + only + "\tfile\tloop/bytes"));
            // Puts the starting state back for the second pass and for the JSON run after the
            // loop. The mode has to be cleared last, on the folder just made again.
            sides.directory(unlisted + "/secret");
            sides.write(unlisted + "/bytes", "abc", 100);
            ASSERT_EQ(::chmod((sides / (unlisted + "/secret")).c_str(), 0), 0);
        }

        const ProgramRun json = runCompare({"--json", sides / "l", sides / "r"}, true);
        simdjson::dom::parser parser;
        simdjson::dom::array array;
        ASSERT_EQ(parser.parse(json.out).get_array().get(array), simdjson::SUCCESS) << json.out;
        // Copies path and sides into strings, so the checks below can look entries up by name
        // whatever their order in the array.
        std::map<std::string, std::string> sidesOf;
        for (simdjson::dom::element element : array) {
            sidesOf[std::string(std::string_view(element["path"]))] =
                std::string(std::string_view(element["sides"]));
        }
        EXPECT_EQ(sidesOf["secret/deep/bytes"], only);
        EXPECT_EQ(sidesOf["loop/bytes"], only);
    }
}

TEST_F(CompareTool, SpecialFilesAgainstRegularFilesAreChanged) {
    // A FIFO facing an empty file, both ways round; the FIFO is never opened.
    ASSERT_EQ(::mkfifo((temp / "left/pipe").c_str(), 0644), 0);
    // The FIFO is on the left at the top level and on the right inside "sub", so both orders of
    // the kind field get checked.
    temp.write("right/pipe", "", 100);
    temp.write("left/sub/pipe", "", 100);
    ASSERT_EQ(::mkfifo((temp / "right/sub/pipe").c_str(), 0644), 0);
    for (const char* fifo : {"left/pipe", "right/sub/pipe"}) {
        temp.touch(fifo, 100);
    }
    for (const bool content : {false, true}) {
        SCOPED_TRACE(content ? "by content" : "by size");
        std::vector<std::string> args = {left(), right()};
        if (content) {
            args.insert(args.begin(), "--content");
        }
        const ProgramRun run = runCompare(args);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        // The kinds are written left/right, hence "special/file" and "file/special". Such a pair
        // is "changed", whereas a file facing a folder is "extra" on both sides. The same lines
        // must come out with and without --content.
        EXPECT_THAT(run.lines(),
                    ElementsAre("changed\tLR\tspecial/file\tpipe", "unchanged\tLR\tfile\tsame",
                                "changed\tLR\tdir\tsub", "unchanged\tLR\tfile\tsub/a",
                                "changed\tLR\tfile/special\tsub/pipe"));
    }
}

TEST_F(CompareTool, LinksThatCannotBeFollowed) {
    // Neither tree has an entry named "target", "one", "two" or "nowhere", so none of these links
    // can be followed and each is compared as a link.
    temp.symlink("target", "left/same-target");
    temp.symlink("target", "right/same-target");
    temp.symlink("one", "left/other-target");
    temp.symlink("two", "right/other-target");
    temp.symlink("nowhere", "left/link-file");
    temp.file("right/link-file", 1, 100);
    temp.file("left/file-link", 1, 100);
    temp.symlink("nowhere", "right/file-link");
    temp.symlink("nowhere", "left/link-dir");
    temp.directory("right/link-dir");
    temp.directory("left/dir-link");
    temp.symlink("nowhere", "right/dir-link");
    temp.symlink("nowhere", "left/only");
    const ProgramRun run = runCompare({left(), right()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    // Two dangling links are judged by their target text: "target" twice is unchanged, "one"
    // against "two" is changed. A link facing a file is changed; facing a folder it is extra on
    // both sides, as a file would be.
    for (const char* expected :
         {"unchanged\tLR\tlink\tsame-target", "changed\tLR\tlink\tother-target",
          "changed\tLR\tlink/file\tlink-file", "changed\tLR\tfile/link\tfile-link",
          "extra\tLR\tlink/dir\tlink-dir", "extra\tLR\tdir/link\tdir-link",
          "extra\tL\tlink\tonly"}) {
        EXPECT_THAT(run.lines(), ::testing::Contains(expected));
    }
    EXPECT_EQ(runCompare({temp / "left/sub", temp / "right/sub"}).exitCode, 0);
}

TEST_F(CompareTool, TimesBefore1970AreCompared) {
    // One second apart on the far side of the epoch and equal in size, so only --time can tell the
    // pair apart.
    temp.file("left/old", 1, -1);
    temp.file("right/old", 1, -2);
    EXPECT_THAT(runCompare({"--time", left(), right()}).lines(),
                ::testing::Contains("changed\tLR\tfile\told"));
    EXPECT_EQ(runCompare({left(), right()}).exitCode, 0);
}

TEST_F(CompareTool, PathsAreEscapedOnStdoutStderrAndInJson) {
    // Two terminal control sequences, one that sets the window title and one that clears the
    // screen. Printed raw, a mere file name would act on the user's terminal.
    const std::string hostile = "\x1b]0;PWNED\x07\x1b[2J";
    temp.directory("left/" + hostile);
    // The same control character twice: first as the valid UTF-8 pair C2 9B, then as the lone byte
    // 9B, which is not valid UTF-8. Both must be escaped, so checking for valid encoding alone
    // would not be enough.
    temp.file("left/c1-\xc2\x9b-raw-\x9b", 1, 100);
    temp.file("left/bad\xff", 1, 100);
    // Closing this folder to the unprivileged run puts its name into the unread message too, so
    // stderr is tested with the same bytes as stdout.
    ASSERT_EQ(::chmod((temp / ("left/" + hostile)).c_str(), 0), 0);
    const ProgramRun run = runCompare({left(), right()}, true);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_THAT(run.lines(), ::testing::Contains("extra\tL\tfile\tc1-\\xC2\\x9B-raw-\\x9B"));
    EXPECT_THAT(run.lines(), ::testing::Contains("extra\tL\tfile\tbad\\xFF"));
    EXPECT_THAT(run.lines(), ::testing::Contains("extra\tL\tdir\t\\x1B]0;PWNED\\x07\\x1B[2J"));
    for (const std::string* text : {&run.out, &run.err}) {
        EXPECT_EQ(text->find('\x1b'), std::string::npos) << *text;
        EXPECT_EQ(text->find("\xc2\x9b"), std::string::npos) << *text;
    }
    EXPECT_THAT(run.err, HasSubstr(temp / "left/\\x1B]0;PWNED\\x07\\x1B[2J"));

    const ProgramRun json = runCompare({"--json", left(), right()}, true);
    simdjson::dom::parser parser;
    simdjson::dom::array array;
    ASSERT_EQ(parser.parse(json.out).get_array().get(array), simdjson::SUCCESS) << json.out;
    bool found = false;
    for (simdjson::dom::element element : array) {
        // JSON text has to be valid UTF-8, so the byte FF appears in "path" as the replacement
        // character EF BF BD. "path_bytes" keeps the original in escaped form; a name that needs
        // no replacement, such as "same", has no such field.
        if (std::string_view(element["path"]) == "bad\xef\xbf\xbd") {
            EXPECT_EQ(std::string_view(element["path_bytes"]), "bad\\xFF");
            found = true;
        } else if (std::string_view(element["path"]) == "same") {
            EXPECT_EQ(element["path_bytes"].error(), simdjson::NO_SUCH_FIELD);
        }
    }
    // The checks in the loop run only if the entry turns up; without this one, a missing path
    // would let the test pass.
    EXPECT_TRUE(found) << json.out;
}

} // namespace
} // namespace duoscope::testing

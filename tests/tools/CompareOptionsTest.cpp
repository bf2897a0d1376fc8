// duoscope-compare's options beyond sizes and times: links as links, name rules, permissions and
// owners, each against its default, on one real fixture pair.
#include "support/Program.h"
#include "support/TempTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <simdjson.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duoscope::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

const std::string cafeComposed = "caf\xc3\xa9";         // café, NFC
const std::string cafeDecomposed = "cafe\xcc\x81";      // café, NFD
const std::string naiveComposed = "na\xc3\xafve";       // naïve, NFC
const std::string naiveDecomposed = "nai\xcc\x88ve";    // naïve, NFD
const std::string upperCafeDecomposed = "CAFE\xcc\x81"; // CAFÉ, NFD

class CompareOptions : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* side : {"left", "right"}) {
            const std::string at = std::string(side) + "/";
            temp.directory(side);
            temp.file(at + "same", 5, 100);
            temp.file(at + "twin", 5, 100);
            temp.directory(at + "sub");
            temp.file(at + "sub/a", 1, 100);
            temp.file(at + "mode", 5, 100);
            temp.file(at + "owned", 5, 100);
        }
        // Links re-pointed at a file of the same size, a file replaced by a link to an equal one,
        // a link to a folder replaced by a folder alike.
        temp.symlink("same", "left/repointed");
        temp.symlink("twin", "right/repointed");
        temp.file("left/replaced", 5, 100);
        temp.symlink("same", "right/replaced");
        temp.directory("outside");
        temp.file("outside/a", 1, 100);
        temp.symlink(temp / "outside", "left/folder");
        temp.directory("right/folder");
        temp.file("right/folder/a", 1, 100);
        // Permission and owner changes.
        ::chmod((temp / "left/mode").c_str(), 0644);
        ::chmod((temp / "right/mode").c_str(), 0755);
        owners = ::geteuid() == 0 && ::chown((temp / "right/owned").c_str(), 1, 1) == 0;
        // Renames that only a name rule sees through, and a collision on each side.
        temp.file("left/Notes", 1, 100);
        temp.file("right/notes", 1, 100);
        temp.file("left/" + naiveComposed, 1, 100);
        temp.file("right/" + naiveDecomposed, 1, 100);
        temp.file("left/" + cafeComposed, 1, 100);
        temp.file("right/" + upperCafeDecomposed, 1, 100);
        temp.file("left/Dup", 1, 100);
        temp.file("left/dup", 1, 100);
        temp.file("right/dup", 1, 100);
        temp.file("left/one", 1, 100);
        temp.file("right/ONE", 1, 100);
        temp.file("right/One", 1, 100);
        // Pairs that only a name rule makes, whose bytes differ at one size and time.
        temp.write("left/Report", "x", 100);
        temp.write("right/report", "y", 100);
        temp.directory("left/Docs");
        temp.directory("right/docs");
        temp.write("left/Docs/page", "x", 100);
        temp.write("right/docs/page", "y", 100);
    }

    ProgramRun run(std::vector<std::string> args) const {
        args.push_back(temp / "left");
        args.push_back(temp / "right");
        return runProgram(DUOSCOPE_COMPARE, args);
    }

    TempTree temp;
    bool owners = false;
};

TEST_F(CompareOptions, EachRuleAgainstItsDefault) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const std::string extraLeft = "extra\tL\tfile\t";
    const std::string extraRight = "extra\tR\tfile\t";
    const std::vector<Case> cases = {
        // Defaults: links followed, names by bytes, no permissions or owners.
        {{},
         {"unchanged\tLR\tfile\trepointed", "unchanged\tLR\tfile\treplaced",
          "unchanged\tLR\tdir\tfolder", "unchanged\tLR\tfile\tmode", "unchanged\tLR\tfile\towned",
          extraLeft + "Notes", extraRight + "notes", extraLeft + naiveComposed,
          extraRight + naiveDecomposed, extraLeft + "Dup",
          "unchanged\tLR\tfile\tdup" /* exact names: dup pairs with dup */},
         {}},
        {{"--links=as-links"},
         {"changed\tLR\tlink\trepointed", "changed\tLR\tfile/link\treplaced",
          "changed\tLR\tlink/dir\tfolder", "extra\tR\tfile\tfolder/a", "unchanged\tLR\tfile\tsame"},
         {}},
        {{"--perms"}, {"changed\tLR\tfile\tmode", "unchanged\tLR\tfile\towned"}, {}},
        {{"--names=ignore-case"},
         {"unchanged\tLR\tfile\tNotes", extraLeft + naiveComposed, extraLeft + cafeComposed,
          // Both sides' collisions stay extra, never paired by a guess.
          extraLeft + "Dup", extraLeft + "dup", extraRight + "dup", extraLeft + "one",
          extraRight + "ONE", extraRight + "One", "unchanged\tLR\tfile\tReport",
          "unchanged\tLR\tdir\tDocs", "unchanged\tLR\tfile\tDocs/page"},
         {extraLeft + "Notes", extraRight + "notes"}},
        // Contents decide for the pairs the name rule makes, and only for them: a collision
        // stays extra, and a pair spelled two ways is read like any other.
        {{"--names=ignore-case", "--content"},
         {"unchanged\tLR\tfile\tNotes", extraLeft + "dup", extraRight + "dup",
          "unchanged\tLR\tfile\tsame", "changed\tLR\tfile\tReport", "changed\tLR\tdir\tDocs",
          "changed\tLR\tfile\tDocs/page"},
         {}},
        {{"--names=ignore-normalization"},
         {"unchanged\tLR\tfile\t" + naiveComposed, extraLeft + "Notes", extraLeft + cafeComposed,
          "unchanged\tLR\tfile\tdup"},
         {}},
        {{"--names=ignore-case,ignore-normalization", "--links=as-links", "--perms"},
         {"unchanged\tLR\tfile\tNotes", "unchanged\tLR\tfile\t" + naiveComposed,
          "unchanged\tLR\tfile\t" + cafeComposed, "changed\tLR\tfile\tmode",
          "changed\tLR\tlink\trepointed", extraLeft + "Dup", extraRight + "dup"},
         {}},
    };
    for (const Case& test : cases) {
        const ProgramRun result = run(test.args);
        const std::string label = ::testing::PrintToString(test.args);
        EXPECT_EQ(result.exitCode, 1) << label << result.err;
        for (const std::string& line : test.present) {
            EXPECT_THAT(result.lines(), Contains(line)) << label << "\n" << result.out;
        }
        for (const std::string& line : test.absent) {
            EXPECT_THAT(result.lines(), Not(Contains(line))) << label << "\n" << result.out;
        }
    }
    // Naming the defaults changes nothing.
    EXPECT_EQ(run({"--links=follow", "--names=exact"}).out, run({}).out);
    if (owners) {
        EXPECT_THAT(run({"--owner"}).lines(), Contains("changed\tLR\tfile\towned"));
        EXPECT_THAT(run({"--owner"}).lines(), Contains("unchanged\tLR\tfile\tmode"));
    }
}

TEST_F(CompareOptions, JsonNamesCollisionsSpellingsAndWhatDiffers) {
    const ProgramRun result =
        run({"--json", "--names=ignore-case,ignore-normalization", "--perms", "--links=as-links"});
    simdjson::dom::parser parser;
    simdjson::dom::array array;
    ASSERT_EQ(parser.parse(result.out).get_array().get(array), simdjson::SUCCESS) << result.out;
    std::map<std::string, simdjson::dom::element> byPath;
    for (simdjson::dom::element element : array) {
        byPath[std::string(std::string_view(element["path"]))] = element;
    }
    ASSERT_TRUE(byPath.count("Dup") && byPath.count("dup") && byPath.count("ONE"));
    EXPECT_EQ(std::string_view(byPath["Dup"]["collides_with"]), "dup");
    EXPECT_EQ(std::string_view(byPath["ONE"]["collides_with"]), "One");
    EXPECT_EQ(std::string_view(byPath["ONE"]["sides"]), "R");
    EXPECT_EQ(std::string_view(byPath["Notes"]["right_path"]), "notes");
    EXPECT_EQ(byPath["same"]["right_path"].error(), simdjson::NO_SUCH_FIELD);
    EXPECT_EQ(std::string_view(byPath["mode"]["notes"].at(0)),
              "permissions: -rw-r--r-- on the left, -rwxr-xr-x on the right");
    EXPECT_EQ(std::string_view(byPath["repointed"]["notes"].at(0)),
              "link target: 'same' on the left, 'twin' on the right");
}

// The paths rsync would act on to make the right tree like the left, from its itemized dry run.
std::set<std::string> rsyncChanges(const std::string& left, const std::string& right) {
    const ProgramRun result =
        runProgram("/usr/bin/rsync", {"-rlpgoDn", "-i", "--delete", left + "/", right + "/"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::set<std::string> paths;
    for (std::string line : result.lines()) {
        // "*deleting   path", or eleven item letters, a space and the path ("-> target" after a
        // link's).
        std::string path = line.rfind("*deleting", 0) == 0
                               ? line.substr(line.find_first_not_of(' ', 9))
                               : line.substr(12);
        if (const std::size_t arrow = path.find(" -> "); arrow != std::string::npos) {
            path.resize(arrow);
        }
        if (!path.empty() && path.back() == '/') {
            path.pop_back();
        }
        if (path != ".") {
            paths.insert(path);
        }
    }
    return paths;
}

// The paths duoscope-compare reports as differing in themselves: every "extra" or "changed" path
// but a folder that is "changed" only for what lies below it.
std::set<std::string> comparedChanges(const ProgramRun& result) {
    simdjson::dom::parser parser;
    simdjson::dom::array array;
    EXPECT_EQ(parser.parse(result.out).get_array().get(array), simdjson::SUCCESS) << result.out;
    std::set<std::string> paths;
    for (simdjson::dom::element element : array) {
        const std::string_view state = element["state"];
        const bool ownChange = element["notes"].error() == simdjson::SUCCESS;
        if (state == "unchanged" ||
            (state == "changed" && std::string_view(element["kind"]) == "dir" && !ownChange)) {
            continue;
        }
        paths.emplace(std::string_view(element["path"]));
    }
    return paths;
}

TEST_F(CompareOptions, AgreesWithRsyncPathForPath) {
    if (!owners) {
        GTEST_SKIP() << "owners can be changed, and compared by rsync, only as root";
    }
    // rsync without -t still acts on a file whose time differs: keep every time equal.
    for (const char* side : {"left", "right"}) {
        for (const char* path : {"", "/sub"}) {
            temp.touch(std::string(side) + path, 100);
        }
    }
    ::chmod((temp / "right/sub").c_str(), 0700);
    const std::set<std::string> rsync = rsyncChanges(temp / "left", temp / "right");
    const std::set<std::string> ours =
        comparedChanges(run({"--json", "--links=as-links", "--perms", "--owner"}));
    EXPECT_EQ(ours, rsync);
}

TEST_F(CompareOptions, BadValuesAreUsageErrors) {
    for (const char* bad :
         {"--links=never", "--names=ignore-accents", "--names=ignore-case,", "--names="}) {
        const ProgramRun result = run({bad});
        EXPECT_EQ(result.exitCode, 2) << bad;
        EXPECT_THAT(result.err, ::testing::HasSubstr("needs")) << bad;
    }
}

} // namespace
} // namespace duoscope::testing

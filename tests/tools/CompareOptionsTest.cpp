// duoscope-compare's options beyond sizes and times: links as links, name rules, permissions and
// owners, each against its default, on the shared fixture pair and table of cases.
#include "support/Program.h"
#include "support/RuleCases.h"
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
using ::testing::IsSupersetOf;
using ::testing::Not;

class CompareOptions : public ::testing::Test {
protected:
    ProgramRun run(std::vector<std::string> args) const {
        args.push_back(temp / "left");
        args.push_back(temp / "right");
        return runProgram(DUOSCOPE_COMPARE, args);
    }

    RuleFixture pair;
    const TempTree& temp = pair.temp;
    const bool owners = pair.owners;
};

TEST_F(CompareOptions, EachRuleAgainstItsDefault) {
    for (const RuleCase& test : ruleCases()) {
        const ProgramRun result = run(argumentsOf(test.choice));
        const std::string label = ::testing::PrintToString(argumentsOf(test.choice));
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

// The list of differences pairs names as the comparison does: a pair spelled two ways is one
// line under the left's spelling, and below a folder pair spelled two ways its files are listed.
TEST_F(CompareOptions, DifferencesPairNamesAsTheNameRuleDoes) {
    const ProgramRun result = run({"--differences", "--names=ignore-case", "--content"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_THAT(result.lines(), IsSupersetOf({"changed\tLR\tfile\tReport",
                                              "changed\tLR\tfile\tDocs/page", "extra\tL\tfile\tDup",
                                              "extra\tL\tfile\tdup", "extra\tR\tfile\tdup"}));
    for (const std::string& line : result.lines()) {
        for (const char* spelledRight : {"\treport", "\tdocs", "\tnotes"})
            EXPECT_FALSE(line.ends_with(spelledRight) ||
                         line.find(std::string(spelledRight) + "/") != std::string::npos)
                << line;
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

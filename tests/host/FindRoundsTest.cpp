// The rounds of the find walk, fed what find prints, including what only races make it print:
// a link gone before it is followed, a followed directory gone before it is walked.
#include "host/FindRounds.h"

#include <cerrno>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace duoscope::host {
namespace {

using ::testing::HasSubstr;
using namespace std::string_literals;

class FindRoundsTest : public ::testing::Test {
protected:
    FindRoundsTest() { rounds.attach(reader); }

    // Feeds `bytes`; returns the commands the rounds asked for after them.
    std::string feed(const std::string& bytes) {
        EXPECT_TRUE(reader.feed(bytes)) << reader.error();
        EXPECT_EQ(rounds.failure(), "");
        return rounds.takeCommands();
    }

    // The entries of `path` as "name kind" (d, f, l for a link that cannot be followed, then "@"
    // for a link), and its errno, once the stream has ended.
    std::pair<std::map<std::string, std::string>, int> listed(const std::string& path) {
        Listing listing;
        const std::string full = path.empty() ? "host:R" : "host:R/" + path;
        const ListingOutcome outcome = source.list({AT_FDCWD, full, full, false, {}}, listing);
        std::map<std::string, std::string> entries;
        for (const ListedEntry& entry : listing.entries()) {
            std::string kind = entry.kind == EntryKind::Directory ? "d"
                               : entry.kind == EntryKind::File    ? "f"
                                                                  : "l";
            entries[std::string(listing.nameOf(entry))] = kind + (entry.isLink ? "@" : "");
        }
        return {entries, outcome.error};
    }

    StreamedListingSource source{"host:R"};
    FindRounds rounds{source};
    WalkRecordReader reader{
        [this](WalkedDirectory&& directory) { rounds.directory(std::move(directory)); }, &rounds};
};

TEST_F(FindRoundsTest, LinksAreFollowedInRoundsAndRacesLeaveWhatALocalListingWould) {
    // The tree, with links as links: one reaching a directory, one back to the root, one that is
    // gone by the time it is followed, one that loops on itself, one to nothing.
    std::string asked = feed("d0 100 1 1\0.\0"s
                             "d1 100 1 2\0dir\0"s
                             "l2 4 100 d\0out\0../x\0"s
                             "l2 4 100 d\0up\0..\0"s
                             "l2 4 100 f\0gone\0../y\0"s
                             "l2 4 100 L\0itself\0itself\0"s
                             "l2 4 100 N\0broken\0nowhere\0"s
                             "f1 3 100\0file\0"s
                             "=end 0\n");
    EXPECT_THAT(asked, HasSubstr("find -L './dir/out' './dir/up' './dir/gone' -maxdepth 0"));
    EXPECT_FALSE(rounds.done());

    // Their status: "gone" went in between.
    asked = feed("@d0 100 1 3\0./dir/out\0"s
                 "@d0 100 1 1\0./dir/up\0"s
                 "find: './dir/gone': Permission denied\n"
                 "=end 1\n");
    // What reaches a directory is walked; what loops back to one above it is listed only.
    EXPECT_THAT(asked, HasSubstr("find -H './dir/out' \\("));
    EXPECT_THAT(asked, HasSubstr("find -H './dir/up' -maxdepth 1"));

    // The followed directory is gone before its walk; the loop lists the root again, and what
    // the links of that listing reach is not walked.
    asked = feed("find: './dir/out': No such file or directory\n"
                 "=end 1\n"
                 "d0 100 1 1\0up\0"s
                 "d1 100 1 2\0dir\0"s
                 "l1 4 100 d\0inner\0x\0"s
                 "f1 3 100\0file\0"s
                 "=end 0\n");
    EXPECT_THAT(asked, HasSubstr("find -L './dir/up/inner' -maxdepth 0"));
    EXPECT_EQ(feed("@d0 100 1 9\0./dir/up/inner\0=end 0\n"s), "");
    EXPECT_TRUE(rounds.done());
    ASSERT_TRUE(reader.finish()) << reader.error();
    source.finish({});

    const std::map<std::string, std::string> dir = {
        {"out", "d@"}, {"up", "d@"}, {"gone", "l@"}, {"itself", "l@"}, {"broken", "l@"}};
    EXPECT_EQ(listed("dir"), std::make_pair(dir, 0));
    EXPECT_EQ(listed("dir/up").first,
              (std::map<std::string, std::string>{{"dir", "d"}, {"inner", "d@"}, {"file", "f"}}));
    EXPECT_EQ(listed("dir/out").second, ENOENT);
    // Below the listing of a loop, nothing is walked.
    EXPECT_EQ(listed("dir/up/dir").second, ENOENT);
}

TEST_F(FindRoundsTest, AFindThatFailsOrARoundNobodyAskedForVoidsTheWalk) {
    ASSERT_TRUE(reader.feed("d0 100 1 1\0.\0=end 2\n"s));
    EXPECT_THAT(rounds.failure(), HasSubstr("exit status 2"));

    FindRounds other(source);
    WalkRecordReader otherReader([](WalkedDirectory&&) {}, &other);
    other.attach(otherReader);
    ASSERT_TRUE(otherReader.feed("d0 100 1 1\0.\0=end 0\n"s));
    EXPECT_TRUE(other.done());
    EXPECT_FALSE(otherReader.feed("=end 0\n") && other.failure().empty());
}

} // namespace
} // namespace duoscope::host

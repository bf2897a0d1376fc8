// The host's native listing on real trees: kinds, links, raw names, signed times, identities,
// listing below an open directory, and failures.
#include "host/ListingSource.h"

#include "support/TempTree.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace duoscope::host {
namespace {

using duoscope::testing::setModifiedTime;
using duoscope::testing::TempTree;

EntryIdentity identityOf(const std::string& path) {
    struct stat status;
    EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

std::map<std::string, ListedEntry> byName(const Listing& listing) {
    std::map<std::string, ListedEntry> entries;
    for (const ListedEntry& entry : listing.entries())
        entries.emplace(listing.nameOf(entry), entry);
    return entries;
}

TEST(ListingSource, ListsKindsLinksRawNamesAndSignedTimes) {
    TempTree tree;
    setModifiedTime(tree.file("file", 12), 1'700'000'000);
    setModifiedTime(tree.file("old", 1), -31'536'000); // 1969-01-01
    const std::string dir = tree.directory("dir");
    tree.file("raw\xff\x01", 3);
    ASSERT_EQ(::mkfifo(tree.path("fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink("dir", tree.path("to-dir").c_str()), 0);
    ASSERT_EQ(::symlink("file", tree.path("to-file").c_str()), 0);
    ASSERT_EQ(::symlink("../nowhere", tree.path("dangling").c_str()), 0);
    ASSERT_EQ(::symlink("loop", tree.path("loop").c_str()), 0);

    HostListingSource source;
    Listing listing;
    const ListingOutcome outcome =
        source.list({AT_FDCWD, tree.root(), tree.root(), false, {}}, listing);
    ASSERT_EQ(outcome.error, 0);
    EXPECT_EQ(outcome.fd, -1);
    EXPECT_EQ(listing.statusError, 0);
    EXPECT_EQ(listing.identity, identityOf(tree.root()));
    const auto entries = byName(listing);
    ASSERT_EQ(entries.size(), 9u);

    EXPECT_EQ(entries.at("file").kind, EntryKind::File);
    EXPECT_EQ(entries.at("file").size, 12);
    EXPECT_EQ(entries.at("file").time, 1'700'000'000);
    EXPECT_FALSE(entries.at("file").isLink);
    EXPECT_EQ(entries.at("old").time, -31'536'000);
    EXPECT_EQ(entries.at("raw\xff\x01").size, 3);
    EXPECT_EQ(entries.at("fifo").kind, EntryKind::Special);
    EXPECT_EQ(entries.at("dir").kind, EntryKind::Directory);
    EXPECT_EQ(listing.identityOf(entries.at("dir")), identityOf(dir));

    EXPECT_EQ(entries.at("to-dir").kind, EntryKind::Directory);
    EXPECT_TRUE(entries.at("to-dir").isLink);
    EXPECT_EQ(listing.identityOf(entries.at("to-dir")), identityOf(dir));
    EXPECT_EQ(listing.targetOf(entries.at("to-dir")), "dir");
    EXPECT_EQ(entries.at("to-file").kind, EntryKind::File);
    EXPECT_EQ(entries.at("to-file").size, 12);
    for (const char* broken : {"dangling", "loop"}) {
        EXPECT_EQ(entries.at(broken).kind, EntryKind::BrokenLink) << broken;
        EXPECT_TRUE(entries.at(broken).isLink);
    }
    EXPECT_EQ(listing.targetOf(entries.at("dangling")), "../nowhere");
}

TEST(ListingSource, ListsBelowAnOpenDirectoryAndKeepsItOpenWhenAsked) {
    TempTree tree;
    tree.directory("a");
    tree.directory("a/b");
    tree.file("a/b/inner", 5);

    HostListingSource source;
    Listing listing;
    const ListingOutcome top =
        source.list({AT_FDCWD, tree.path("a"), tree.path("a"), true, {}}, listing);
    ASSERT_EQ(top.error, 0);
    ASSERT_GE(top.fd, 0);
    const ListingOutcome below = source.list({top.fd, "b", tree.path("a/b"), false, {}}, listing);
    ::close(top.fd);
    ASSERT_EQ(below.error, 0);
    ASSERT_EQ(listing.entries().size(), 1u);
    EXPECT_EQ(listing.nameOf(listing.entries()[0]), "inner");
    EXPECT_EQ(listing.identity, identityOf(tree.path("a/b")));

    // Beyond PATH_MAX by the full path: the same directory through a long chain of "a/..".
    std::string longPath = tree.root();
    while (longPath.size() < PATH_MAX + 100)
        longPath += "/a/..";
    ASSERT_EQ(source.list({AT_FDCWD, longPath + "/a/b", longPath, false, {}}, listing).error, 0);
    EXPECT_EQ(listing.identity, identityOf(tree.path("a/b")));
}

TEST(ListingSource, FailuresAreErrorNumbers) {
    TempTree tree;
    const std::string file = tree.file("file", 1);
    HostListingSource source;
    Listing listing;
    EXPECT_EQ(source.list({AT_FDCWD, tree.path("missing"), {}, false, {}}, listing).error, ENOENT);
    EXPECT_EQ(source.list({AT_FDCWD, file, {}, false, {}}, listing).error, ENOTDIR);
    EXPECT_EQ(source.list({AT_FDCWD, std::string_view("a\0b", 3), {}, false, {}}, listing).error,
              EINVAL);
}

} // namespace
} // namespace duoscope::host

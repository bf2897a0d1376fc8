/*
 * Checks that a listing comes back unchanged from packListing and unpackListing, and that the
 * packed form stays small. The first test builds a Listing from a table, packs it, unpacks it into
 * a Listing that already holds an entry, and gives both to expectSame, which compares the
 * listings' own fields and then their entries in order. The second test only measures the packed
 * size of plain entries.
 */
#include "host/PackedListing.h"

#include <climits>
#include <gtest/gtest.h>
#include <string>

namespace duoscope::host {
namespace {

struct Added {
    std::string name;
    ListedEntry entry;
    std::string target;
    EntryIdentity identity;
    EntryAttributes attributes;
};

// Names, targets, identities and attributes are read through the listing that holds the entry, so
// each side is asked about its own entries.
void expectSame(const Listing& expected, const Listing& actual) {
    EXPECT_EQ(actual.identity, expected.identity);
    EXPECT_EQ(actual.identifiesFiles, expected.identifiesFiles);
    EXPECT_EQ(actual.statusError, expected.statusError);
    EXPECT_EQ(actual.keepsAttributes(), expected.keepsAttributes());
    // Fatal, because the loop indexes both sides by the expected count and would read past the end
    // of a shorter actual listing.
    ASSERT_EQ(actual.entries().size(), expected.entries().size());
    for (std::size_t i = 0; i < expected.entries().size(); ++i) {
        const ListedEntry& want = expected.entries()[i];
        const ListedEntry& got = actual.entries()[i];
        SCOPED_TRACE(std::string(expected.nameOf(want)));
        EXPECT_EQ(actual.nameOf(got), expected.nameOf(want));
        EXPECT_EQ(got.kind, want.kind);
        EXPECT_EQ(got.isLink, want.isLink);
        EXPECT_EQ(got.size, want.size);
        EXPECT_EQ(got.time, want.time);
        EXPECT_EQ(actual.targetOf(got), expected.targetOf(want));
        EXPECT_EQ(actual.identityOf(got), expected.identityOf(want));
        EXPECT_EQ(actual.attributesOf(got), expected.attributesOf(want));
    }
}

TEST(PackedListing, HoldsEveryKindOfEntryExactly) {
    // The rows hold extremes: a size of 1 << 40 that needs more than 32 bits, negative times and a
    // negative size, the largest identity number, an empty name, and a target of 300 bytes, more
    // than one byte can count.
    const Added added[] = {
        {"folder", {0, 0, EntryKind::Directory, false, 0, 1700000000}, {}, {7, 123456789}, {}},
        {"file\n\xff name", {0, 0, EntryKind::File, false, 1LL << 40, -1}, {}, {7, 2}, {}},
        {"remote file", {0, 0, EntryKind::File, false, 0, unknownTime}, {}, {}, {}},
        {"fifo", {0, 0, EntryKind::Special, false, 0, INT64_MAX}, {}, {}, {}},
        {"to folder", {0, 0, EntryKind::Directory, true, 0, 5}, "../up", {UINT64_MAX, 9}, {}},
        {"broken", {0, 0, EntryKind::BrokenLink, true, 7, -86400}, "nowhere", {}, {}},
        {"as link", {0, 0, EntryKind::Link, true, 3, 0}, std::string(300, 'x'), {}, {}},
        {"", {0, 0, EntryKind::File, false, -5, 0}, {}, {}, {}},
    };
    for (const bool attributes : {false, true}) {
        SCOPED_TRACE(attributes ? "with attributes" : "without attributes");
        Listing listing;
        listing.clear(attributes);
        listing.identity = {3, 1ULL << 63};
        listing.identifiesFiles = attributes;
        listing.statusError = attributes ? 13 : 0;
        // Counts up per entry, so attributes that land on the wrong entry are noticed.
        std::uint32_t owner = 0;
        for (const Added& entry : added) {
            listing.add(entry.name, entry.entry, entry.target, entry.identity,
                        attributes ? EntryAttributes{0755, owner++, UINT32_MAX}
                                   : EntryAttributes{});
        }
        Listing unpacked;
        // Has to be gone after unpacking, or the counts would be 9 against 8.
        unpacked.add("left over", {});
        unpackListing(packListing(listing), unpacked);
        expectSame(listing, unpacked);
    }

    Listing empty;
    Listing unpacked;
    unpackListing(packListing(empty), unpacked);
    expectSame(empty, unpacked);
}

TEST(PackedListing, AWaitingEntryTakesLittleMoreThanItsName) {
    Listing listing;
    // Counting from 10000 keeps each name at exactly ten bytes.
    for (int i = 0; i < 1000; ++i) {
        listing.add("name-" + std::to_string(10000 + i),
                    {0, 0, EntryKind::File, false, 4096, 1700000000});
    }
    // Ten bytes of name, and a few for the size and time.
    EXPECT_LT(packListing(listing).size(), 1000u * (10 + 12));
}

} // namespace
} // namespace duoscope::host

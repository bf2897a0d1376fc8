// Comparing real trees by content: pairs read on worker threads, results laid over the
// comparison, checked against a plain model of the rules on random trees.
#include "trees/ContentCheck.h"

#include "host/ListingSource.h"
#include "support/ContentPair.h"
#include "support/PlainRules.h"
#include "support/TempTree.h"
#include "trees/ContentOverlay.h"
#include "trees/DirectoryTree.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duoscope::trees::testing {
namespace {

using duoscope::testing::TempTree;

std::shared_ptr<const DirectoryTree> load(const std::string& path) {
    host::HostListingSource channel;
    LoadResult result = DirectoryTree::load(channel, path, {}, {});
    EXPECT_TRUE(result.tree) << result.error;
    return result.tree;
}

struct Compared {
    std::shared_ptr<const TreeDiff> diff;
    std::shared_ptr<ContentResults> results;
};

Compared compare(const std::string& left, const std::string& right, bool compareSize = true,
                 bool compareTime = false) {
    Compared compared;
    compared.diff =
        std::make_shared<const TreeDiff>(load(left), load(right), compareSize, compareTime);
    compared.results = ContentResults::create(compared.diff->left(), compared.diff->right());
    return compared;
}

void runCheck(const Compared& compared, host::ContentIoCounts* counts = nullptr) {
    ContentCheck check(compared.results, {2, counts, {}});
    check.wait();
    const ContentProgress progress = check.progress();
    EXPECT_EQ(progress.filesDone, progress.filesTotal);
    EXPECT_EQ(progress.bytesDone, progress.bytesTotal);
}

std::string stateText(const ContentOverlay& overlay, const DirectoryTree& tree,
                      std::string_view key) {
    const FileSystemEntry* entry = tree.entryMap().find(key);
    if (entry == nullptr) {
        return "missing";
    }
    const std::optional<DiffState> state = overlay.stateOf(*entry);
    return state ? std::string(text(*state)) : "none";
}

TEST(ContentCheck, BytesDecideForFilesBothTreesHave) {
    TempTree temp;
    // Same size and time, other bytes; equal bytes, other times; other sizes.
    duoscope::testing::writeContentPair(temp);
    temp.write("l/sizes", "short", 100);
    temp.write("r/sizes", "longer", 100);
    temp.write("l/d/same", "x", 100);
    temp.write("r/d/same", "x", 100);

    for (const bool compareTime : {false, true}) {
        SCOPED_TRACE(compareTime ? "size and time" : "size");
        const Compared compared = compare(temp / "l", temp / "r", true, compareTime);
        const TreeDiff& diff = *compared.diff;
        EXPECT_EQ(compared.results->size(), 4u);
        ContentOverlay overlay(compared.diff, compared.results);
        // Nothing read yet: the comparison's states, except that other sizes are other bytes.
        const DirectoryTree& left = *diff.left();
        EXPECT_EQ(stateText(overlay, left, "d/bytes"), "unchanged");
        EXPECT_EQ(stateText(overlay, left, "d"), "unchanged");
        EXPECT_EQ(stateText(overlay, left, "times"), compareTime ? "changed" : "unchanged");
        EXPECT_EQ(stateText(overlay, left, "sizes"), "changed");

        host::ContentIoCounts counts;
        runCheck(compared, &counts);
        EXPECT_EQ(counts.opened, 6u) << "sizes that differ are not opened";
        overlay.update(std::vector<std::uint32_t>{0, 1, 2, 3});
        for (const DirectoryTree* tree : {&left, diff.right().get()}) {
            EXPECT_EQ(stateText(overlay, *tree, "d/bytes"), "changed");
            EXPECT_EQ(stateText(overlay, *tree, "d"), "changed");
            EXPECT_EQ(stateText(overlay, *tree, "d/same"), "unchanged");
            EXPECT_EQ(stateText(overlay, *tree, "times"), "unchanged");
            EXPECT_EQ(stateText(overlay, *tree, "sizes"), "changed");
        }
        EXPECT_TRUE(overlay.hasDifferences());
    }
}

TEST(ContentCheck, HardLinkedPairsAreNotReadAndSpecialFilesNeverOpened) {
    TempTree temp;
    temp.directory("l");
    temp.directory("r");
    temp.write("l/linked", std::string(100000, 'z'), 100);
    ASSERT_EQ(::link((temp / "l/linked").c_str(), (temp / "r/linked").c_str()), 0);
    for (const char* side : {"l/fifo", "r/fifo"}) {
        ASSERT_EQ(::mkfifo((temp / side).c_str(), 0644), 0);
        temp.touch(side, 100);
    }
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    for (const char* side : {"l/fifo", "r/fifo"}) {
        ASSERT_GE(::inotify_add_watch(watch, (temp / side).c_str(), IN_OPEN), 0);
    }

    const Compared compared = compare(temp / "l", temp / "r", false, true);
    host::ContentIoCounts counts;
    runCheck(compared, &counts);
    EXPECT_EQ(counts.reads, 0u);
    char events[4096];
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "a FIFO was opened";
    ::close(watch);

    ContentOverlay overlay(compared.diff, compared.results);
    overlay.updateAll();
    const DirectoryTree& left = *compared.diff->left();
    const std::size_t fifo = *compared.results->indexOf(*left.entryMap().find("fifo"));
    EXPECT_EQ(compared.results->state(fifo), ContentState::NotRegular);
    EXPECT_EQ(stateText(overlay, left, "fifo"), "unchanged");
    EXPECT_EQ(stateText(overlay, left, "linked"), "unchanged");
    EXPECT_FALSE(overlay.hasDifferences());
}

TEST(ContentCheck, CancelLeavesPairsPendingWithTheirAttributeStates) {
    TempTree temp;
    temp.directory("l");
    temp.directory("r");
    for (int i = 0; i < 40; ++i) {
        const std::string name = "f" + std::to_string(i);
        temp.write("l/" + name, std::string(300000, 'a'), 100);
        temp.write("r/" + name, std::string(299999, 'a') + "b", 100);
    }
    const Compared compared = compare(temp / "l", temp / "r");
    ContentOverlay overlay(compared.diff, compared.results);
    {
        ContentCheck check(compared.results, {1, nullptr, {}});
        check.cancel();
        check.wait();
        EXPECT_LT(check.progress().filesDone, 40u);
        overlay.update(check.takeDone());
    }
    const DirectoryTree& left = *compared.diff->left();
    std::size_t pending = 0;
    for (std::size_t i = 0; i < compared.results->size(); ++i) {
        const ContentState state = compared.results->state(i);
        const std::string key = left.relativePathOf(*compared.results->pair(i).left);
        if (state == ContentState::Pending) {
            ++pending;
            EXPECT_EQ(stateText(overlay, left, key), "unchanged") << key;
        } else {
            EXPECT_EQ(state, ContentState::Different) << key;
            EXPECT_EQ(stateText(overlay, left, key), "changed") << key;
        }
    }
    EXPECT_GT(pending, 0u);

    // Results stay with the trees: a new check reads only what is still pending.
    host::ContentIoCounts counts;
    ContentCheck again(compared.results, {2, &counts, {}});
    again.wait();
    EXPECT_EQ(again.progress().filesTotal, pending);
    EXPECT_EQ(counts.opened, 2 * pending);
    overlay.update(again.takeDone());
    EXPECT_EQ(stateText(overlay, left, "f0"), "changed");
}

// Random trees on disk, compared by content, against a plain model of the rules.
struct Node {
    std::string name;
    bool isDirectory = false;
    std::string bytes;
    std::int64_t time = 100;
    std::vector<Node> children;
};

Node named(std::string name, bool isDirectory = false) {
    Node node;
    node.name = std::move(name);
    node.isDirectory = isDirectory;
    return node;
}

std::vector<Node> randomNodes(std::mt19937& random, int depth) {
    std::vector<Node> nodes;
    for (const char* name : {"a", "b", "c", "d"}) {
        const unsigned roll = random() % 10;
        if (roll < 3) {
            continue;
        }
        Node node = named(name);
        if (roll < 7 || depth == 0) {
            node.bytes = std::string(random() % 3, 'x');
            node.time = 100 + random() % 2;
        } else {
            node.isDirectory = true;
            node.children = randomNodes(random, depth - 1);
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

std::vector<Node> alteredNodes(std::mt19937& random, std::vector<Node> nodes, int depth) {
    std::vector<Node> out;
    for (Node& node : nodes) {
        const unsigned roll = random() % 12;
        if (roll == 0) {
            continue;
        }
        if (!node.isDirectory && roll <= 3 && !node.bytes.empty()) {
            node.bytes.back() = 'y'; // other bytes, same size
        } else if (!node.isDirectory && roll == 4) {
            node.bytes += 'x';
        } else if (!node.isDirectory && roll == 5) {
            node.time ^= 1;
        } else if (roll == 6) {
            node = named(node.name, !node.isDirectory);
        }
        if (node.isDirectory) {
            node.children = alteredNodes(random, std::move(node.children), depth - 1);
        }
        out.push_back(std::move(node));
    }
    if (random() % 6 == 0) {
        out.push_back({"new", true, {}, 100, randomNodes(random, 1)});
    }
    return out;
}

void writeNodes(const TempTree& temp, const std::string& at, const std::vector<Node>& nodes) {
    for (const Node& node : nodes) {
        const std::string path = at + "/" + node.name;
        if (node.isDirectory) {
            temp.directory(path);
            writeNodes(temp, path, node.children);
        } else {
            temp.write(path, node.bytes, node.time);
        }
    }
}

TEST(ContentCheck, AgreesWithThePlainRulesOnRandomTrees) {
    std::mt19937 random(2024);
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<Node> leftNodes = randomNodes(random, 3);
        const std::vector<Node> rightNodes = alteredNodes(random, leftNodes, 3);
        TempTree temp;
        temp.directory("l");
        temp.directory("r");
        writeNodes(temp, "l", leftNodes);
        writeNodes(temp, "r", rightNodes);
        const bool compareTime = round % 2 == 1;
        const Compared compared = compare(temp / "l", temp / "r", round % 3 != 0, compareTime);
        // One overlay follows the check as it goes, one is made after it.
        ContentOverlay following(compared.diff, compared.results);
        ContentCheck check(compared.results, {2, nullptr, {}});
        check.wait();
        following.update(check.takeDone());
        ContentOverlay after(compared.diff, compared.results);

        // Contents decide, whatever the sizes and times say.
        const std::map<std::string, std::string> expected = duoscope::testing::plainStates(
            leftNodes, rightNodes, [](const Node& l, const Node& r) { return l.bytes == r.bytes; });
        bool differs = false;
        for (const auto& [key, state] : expected) {
            differs = differs || state != "unchanged";
            for (const DirectoryTree* tree :
                 {compared.diff->left().get(), compared.diff->right().get()}) {
                if (tree->entryMap().contains(key)) {
                    EXPECT_EQ(stateText(following, *tree, key), state) << key;
                    EXPECT_EQ(stateText(after, *tree, key), state) << key;
                }
            }
        }
        EXPECT_EQ(following.hasDifferences(), differs);
        EXPECT_EQ(after.hasDifferences(), differs);
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
}

} // namespace
} // namespace duoscope::trees::testing

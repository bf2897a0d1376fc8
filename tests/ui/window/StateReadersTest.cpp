// One table of corners, built once on a real file system, run through every reader of the states:
// the table model (own and aligned rows), the aligned rows and their show switches, next and
// previous difference, the totals and duoscope-compare. Each must say what the state view says.
// The table of cases for the comparison rules is read the same way.
#include "host/ListingSource.h"
#include "host/Paths.h"
#include "support/Program.h"
#include "support/RuleCases.h"
#include "support/TempTree.h"
#include "support/UnprivilegedSource.h"
#include "trees/AlignedPaths.h"
#include "trees/ContentCheck.h"
#include "trees/DifferenceList.h"
#include "trees/NameOrder.h"
#include "trees/StateView.h"
#include "ui/actions/DifferenceWalk.h"
#include "ui/panels/AlignedRows.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/window/DiffTotals.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/stat.h>

namespace duoscope::ui {
namespace {

using duoscope::testing::TempTree;

// The corners, as "l" and "r": other bytes of one size (also a folder down), a FIFO against an
// empty file each way round, a repeat and an unread folder facing a real folder each way round
// (the real one holding a file that differs elsewhere), one-sided entries and a name that is a
// folder on one side and a file on the other.
struct Corners {
    // Every file and FIFO gets the same time, 100, so a pair can differ only by kind, size or
    // bytes. EXPECT is used throughout because a fatal assertion cannot return from a constructor.
    Corners() {
        for (const char* side : {"l", "r"}) {
            const std::string s = side;
            temp.directory(s);
            temp.directory(s + "/d");
            temp.write(s + "/same", "same", 100);
            temp.write(s + "/d/same", "same", 100);
        }
        // Three bytes on each side with the last one different: equal by size, changed by content.
        // The pair in "d" repeats this one level down to show that a folder takes over the state
        // of what it holds.
        temp.write("l/bytes", "abc", 100);
        temp.write("r/bytes", "abd", 100);
        temp.write("l/d/bytes", "xyz", 100);
        temp.write("r/d/bytes", "xyw", 100);
        // A FIFO and an empty file both have size 0 and here the same time, so only their kind
        // tells them apart.
        for (const char* fifo : {"l/fifo", "r/fifo2"}) {
            EXPECT_EQ(::mkfifo((temp / fifo).c_str(), 0644), 0);
            temp.touch(fifo, 100);
        }
        temp.write("r/fifo", "", 100);
        temp.write("l/fifo2", "", 100);
        // The side called listed gets a real folder and the other a link to ".", which resolves to
        // that side's own root. Each root has a "bytes" of three bytes and the real folder one of
        // four, so comparing through the link would find a difference that must not be reported as
        // one.
        for (const auto& [listed, unlisted, name] :
             {std::tuple{"r", "l", "loop"}, std::tuple{"l", "r", "loop2"}}) {
            temp.directory(std::string(listed) + "/" + name);
            temp.write(std::string(listed) + "/" + name + "/bytes", "abcd", 100);
            temp.symlink(".", std::string(unlisted) + "/" + name);
        }
        // The same arrangement with a folder of mode 0 in place of the link. The real side goes
        // one level deeper, so that entries further down without a readable partner are covered
        // too.
        for (const auto& [listed, unlisted, name] :
             {std::tuple{"r", "l", "secret"}, std::tuple{"l", "r", "secret2"}}) {
            temp.directory(std::string(listed) + "/" + name);
            temp.directory(std::string(listed) + "/" + name + "/deep");
            temp.write(std::string(listed) + "/" + name + "/deep/bytes", "abcd", 100);
            temp.directory(std::string(unlisted) + "/" + name);
            EXPECT_EQ(::chmod((temp / (std::string(unlisted) + "/" + name)).c_str(), 0), 0);
        }
        temp.directory("l/onlyleft");
        temp.write("l/onlyleft/f", "f", 100);
        temp.write("r/onlyright", "f", 100);
        temp.directory("l/mixed");
        temp.write("l/mixed/in", "f", 100);
        temp.write("r/mixed", "f", 100);

        // Mode 0 stops only a user without privileges, so the trees are loaded through this
        // source. It is local: the trees are used long after it is gone.
        duoscope::testing::UnprivilegedSource source;
        const auto load = [&](const char* side) {
            trees::LoadResult result = trees::DirectoryTree::load(source, temp / side, {}, {});
            EXPECT_TRUE(result.tree) << result.error;
            return result.tree;
        };
        diff = std::make_shared<const trees::TreeDiff>(load("l"), load("r"), true, false);
        auto results = trees::ContentResults::create(*diff);
        // wait() returns when the comparison of contents is done. Only then can updateAll() carry
        // final results into the overlay, and only then is the view built on it.
        trees::ContentCheck(results, {2, nullptr, {}, {}}).wait();
        auto overlay = std::make_shared<trees::ContentOverlay>(diff, results);
        overlay->updateAll();
        content = trees::StateView(diff, overlay, false);
    }

    // Kept for the life of the object, not just for loading, because the report test runs
    // duoscope-compare on these folders later.
    TempTree temp;
    std::shared_ptr<const trees::TreeDiff> diff;
    trees::StateView content;
};

// Built on the first call and shared by all tests of this program, so a test must only read it.
// One that needs other results makes its own, as the unread test below does.
const Corners& corners() {
    static const Corners built;
    return built;
}

// Every entry of a tree but the root, with its key.
std::vector<std::pair<std::string, const trees::FileSystemEntry*>>
entriesOf(const trees::DirectoryTree& tree) {
    std::vector<std::pair<std::string, const trees::FileSystemEntry*>> entries;
    for (const trees::EntryMapItem item : tree.entryMap()) {
        // The root is the entry with the empty key. The keys are copied, but the entries still
        // belong to the tree, which must outlive the list.
        if (!item.key.empty())
            entries.emplace_back(std::string(item.key), item.entry);
    }
    return entries;
}

// Each test runs twice: with the parameter true against the view that knows the contents, with
// false against one made from the diff alone. expected() is the yardstick the readers are held to.
class StateReaders : public ::testing::TestWithParam<bool> {
protected:
    trees::StateView states() const {
        return GetParam() ? corners().content : trees::StateView(corners().diff);
    }
    const trees::DirectoryTree& tree(bool left) const {
        return left ? *corners().diff->left() : *corners().diff->right();
    }
    trees::EntryState expected(const trees::FileSystemEntry& entry) const {
        const std::optional<trees::EntryState> state = states().stateOf(entry);
        // A missing state is recorded as a failure, and a default one is returned so that the
        // caller can go on.
        EXPECT_TRUE(state);
        return state.value_or(trees::EntryState{});
    }
};

// The other tests only check that the readers agree with the view. This one pins the view itself
// to fixed states, since a wrong view with matching readers would pass everywhere else.
TEST_P(StateReaders, TheCornersHaveTheirSoundStates) {
    const trees::StateView view = states();
    // Dereferences both lookups without a check, so the key must exist on the side asked for.
    const auto stateAt = [&](bool left, const char* key) {
        return view.stateOf(*tree(left).entryMap().find(key))->state;
    };
    using trees::DiffState;
    EXPECT_EQ(stateAt(true, "bytes"), GetParam() ? DiffState::Changed : DiffState::Unchanged);
    // "d" differs only through "d/bytes", so its state changes together with that of the file.
    EXPECT_EQ(stateAt(true, "d"), GetParam() ? DiffState::Changed : DiffState::Unchanged);
    for (const char* changed : {"fifo", "fifo2", "loop", "loop2", "secret", "secret2"}) {
        EXPECT_EQ(stateAt(true, changed), DiffState::Changed) << changed;
        EXPECT_EQ(stateAt(false, changed), DiffState::Changed) << changed;
    }
    // The right "loop" is a real folder facing a repeat, so its file carries a note in place of a
    // verdict, although the left root has a "bytes" of another size.
    EXPECT_EQ(view.stateOf(*tree(false).entryMap().find("loop/bytes"))->note,
              trees::StateNote::NotCompared);
    EXPECT_TRUE(view.hasDifferences());
}

TEST_P(StateReaders, TheTableShowsEachEntrysState) {
    const trees::StateView view = states();
    for (const bool left : {true, false}) {
        // A list of folders still to visit, starting at the root, which is the tree itself. Each
        // folder gets a fresh model and adds its subfolders, so the walk reaches everything that
        // was listed.
        std::vector<const trees::DirectoryEntry*> pending{&tree(left)};
        while (!pending.empty()) {
            const trees::DirectoryEntry* directory = pending.back();
            pending.pop_back();
            DirectoryTableModel model;
            model.setContent(left ? corners().diff->left() : corners().diff->right(), directory,
                             view, DisplayOptions{});
            for (int row = 0; row < model.rowCount(); ++row) {
                const trees::FileSystemEntry& entry = *model.entryAt(row);
                const trees::EntryState state = expected(entry);
                const QModelIndex index = model.index(row, DirectoryTableModel::StatusColumn);
                SCOPED_TRACE(tree(left).relativePathOf(entry));
                EXPECT_EQ(index.data(DirectoryTableModel::StateRole).value<trees::DiffState>(),
                          state.state);
                EXPECT_EQ(index.data(DirectoryTableModel::NoteRole).value<trees::StateNote>(),
                          state.note);
                if (const trees::DirectoryEntry* sub = entry.asDirectory())
                    pending.push_back(sub);
            }
        }
    }
}

TEST_P(StateReaders, AlignedRowsShowWhatTheSwitchesLeave) {
    const trees::StateView view = states();
    trees::NameOrder order;
    std::vector<std::string> places{""};
    for (const auto& [key, entry] : entriesOf(tree(true))) {
        // Only the left entry has to be a folder. "mixed", a folder facing a file, is therefore a
        // place as well.
        if (entry->isDirectory() && tree(false).entryMap().find(key))
            places.push_back(key);
    }
    // Three switches give eight combinations, one bit for each. The value 5 is 101 in binary,
    // which turns on the first and third and leaves the second off.
    for (int bits = 0; bits < 8; ++bits) {
        const trees::ShowSwitches show{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
        for (const std::string& place : places) {
            SCOPED_TRACE("in '" + place + "', switches " + std::to_string(bits));
            const auto rows = buildAlignedRows(place, corners().diff->left(),
                                               corners().diff->right(), view, show, order);
            // The shown list holds positions in the list of all rows. As a set it can be asked
            // about each row, so rows missing from it are checked as well as those present.
            std::set<std::size_t> shown(rows->shown.begin(), rows->shown.end());
            for (std::size_t position = 0; position < rows->all.size(); ++position) {
                bool anyShown = false;
                for (const bool left : {true, false}) {
                    const trees::PairedSlot slot =
                        left ? rows->all[position].left : rows->all[position].right;
                    // A row stays if the state of either side passes the switches, and a gap has
                    // no say. For "onlyleft" the left entry alone decides.
                    if (!slot.isGap())
                        anyShown = anyShown ||
                                   show.shows(expected(slot.entryIn(*rows->directory(left))).state);
                }
                EXPECT_EQ(shown.count(position) == 1, anyShown) << rows->nameAt(position);
            }
            // Both tables show the rows with the view's states.
            for (const bool left : {true, false}) {
                DirectoryTableModel model;
                model.setAlignedContent(rows, left);
                ASSERT_EQ(static_cast<std::size_t>(model.rowCount()), rows->shown.size());
                for (int row = 0; row < model.rowCount(); ++row) {
                    // A gap has no entry, so there is no state to compare.
                    if (const trees::FileSystemEntry* entry = model.entryAt(row)) {
                        EXPECT_EQ(model.index(row, DirectoryTableModel::StatusColumn)
                                      .data(DirectoryTableModel::StateRole)
                                      .value<trees::DiffState>(),
                                  expected(*entry).state);
                    }
                }
            }
        }
    }
}

TEST_P(StateReaders, NextDifferenceVisitsEveryDifferenceTheTablesShow) {
    const trees::StateView view = states();
    const std::vector<DifferenceTarget> targets = differenceTargets(view, {});
    std::set<std::string> visited;
    for (const DifferenceTarget& target : targets) {
        visited.insert(target.key);
        const trees::FileSystemEntry* left = tree(true).entryMap().find(target.key);
        const trees::FileSystemEntry* right = tree(false).entryMap().find(target.key);
        EXPECT_EQ(target.onLeft, left != nullptr) << target.key;
        EXPECT_EQ(target.onRight, right != nullptr) << target.key;
        // A target must exist on at least one side, and the left entry speaks for a pair.
        EXPECT_TRUE(expected(left ? *left : *right).isDifference()) << target.key;
    }
    // Every file pair that differs (contents included) is visited, and every top of what only one
    // side has, and every folder pair whose other side could not be listed.
    std::set<std::string> wanted{"bytes",  "d/bytes", "fifo",  "fifo2",    "loop",     "loop2",
                                 "secret", "secret2", "mixed", "onlyleft", "onlyright"};
    // By size alone these two pairs are equal, three bytes each with the same time, so no
    // difference is left to visit.
    if (!GetParam()) {
        wanted.erase("bytes");
        wanted.erase("d/bytes");
    }
    EXPECT_EQ(visited, wanted);
    // The set above swallows repeats, so the lengths are compared to catch a name listed twice.
    EXPECT_EQ(targets.size(), visited.size()) << "a name is visited once";
    // The show switches hide what they hide here too.
    EXPECT_TRUE(differenceTargets(view, {true, false, false}).empty());
}

// Counts again from the single entries what countDiffTotals reports. The root is left out, as
// entriesOf() skips it.
TEST_P(StateReaders, TheTotalsCountWhatTheViewSays) {
    const trees::StateView view = states();
    const DiffTotals totals = countDiffTotals(view);
    EXPECT_EQ(totals.hasDifferences, view.hasDifferences());
    EXPECT_EQ(totals.content, GetParam());
    std::size_t changedFiles = 0;
    for (const bool left : {true, false}) {
        SideTotals counted;
        for (const auto& [key, entry] : entriesOf(tree(left))) {
            const trees::EntryState state = expected(*entry);
            // Each comparison adds 0 or 1.
            counted.unchanged += state.state == trees::DiffState::Unchanged;
            counted.changed += state.state == trees::DiffState::Changed;
            counted.extra += state.state == trees::DiffState::Extra;
            counted.notCompared += state.note == trees::StateNote::NotCompared;
            // Counted on the left only, so a pair adds one: by content "bytes" raises the changed
            // count of both sides but this one once. The test of the note leaves out files that
            // are changed only because they could not be compared.
            changedFiles += left && entry->isFile() && state.state == trees::DiffState::Changed &&
                            state.note == trees::StateNote::None;
        }
        const SideTotals& side = left ? totals.left : totals.right;
        EXPECT_EQ(side.unchanged, counted.unchanged);
        EXPECT_EQ(side.changed, counted.changed);
        EXPECT_EQ(side.extra, counted.extra);
        EXPECT_EQ(side.notCompared, counted.notCompared);
    }
    EXPECT_EQ(totals.changedFiles, changedFiles);
}

TEST_P(StateReaders, TheReportPrintsEveryPathWithItsStateAndSides) {
    std::vector<std::string> args = {corners().temp / "l", corners().temp / "r"};
    if (GetParam())
        args.insert(args.begin(), "--content");
    const testing::ProgramRun run = testing::runProgram(DUOSCOPE_COMPARE, args, true);
    // The unread folders alone settle the exit code, so it is 2 with and without contents.
    EXPECT_EQ(run.exitCode, 2) << "unread folders: " << run.err;
    std::map<std::string, std::pair<std::string, std::string>> printed; // path -> state, sides
    for (const std::string& line : run.lines()) {
        // A line is state, sides, kinds and path with tabs between. In one starting with
        // "changed", "LR" the tabs are at 7 and 10, so the sides are the 2 characters from 8. The
        // path is all that follows the third tab.
        const std::size_t first = line.find('\t');
        const std::size_t second = line.find('\t', first + 1);
        const std::size_t third = line.find('\t', second + 1);
        const std::string path = line.substr(third + 1);
        EXPECT_TRUE(printed
                        .emplace(path, std::pair{line.substr(0, first),
                                                 line.substr(first + 1, second - first - 1)})
                        .second)
            << "printed twice: " << path;
    }
    // Keys of both trees in one set, since a pair shares one line. Equal sizes here and the lookup
    // of each key below together prove that nothing is missing and nothing is extra.
    std::set<std::string> keys;
    for (const bool left : {true, false}) {
        for (const auto& [key, entry] : entriesOf(tree(left)))
            keys.insert(key);
    }
    EXPECT_EQ(printed.size(), keys.size());
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        const trees::FileSystemEntry* left = tree(true).entryMap().find(key);
        const trees::FileSystemEntry* right = tree(false).entryMap().find(key);
        const std::string sides = std::string(left ? "L" : "") + (right ? "R" : "");
        // Must come before the subscripts below, which would add an empty record for a missing
        // key.
        ASSERT_TRUE(printed.count(key));
        EXPECT_EQ(printed[key].second, sides);
        EXPECT_EQ(printed[key].first, trees::text(expected(left ? *left : *right).state));
    }
}

// No file here is really unreadable. The result is set by hand on a pair with equal bytes, so the
// badge, the tooltip and the totals can only come from that entry.
TEST(StateReadersUnread, AFileThatCouldNotBeReadCarriesTheUnreadBadgeAndItsError) {
    const auto& diff = corners().diff;
    // Fresh results for the shared diff, so the view the other tests use stays as it is.
    auto results = trees::ContentResults::create(*diff);
    const trees::FileSystemEntry& same = *diff->left()->entryMap().find("same");
    const std::size_t pair = *results->indexOf(same);
    // The 1 names the side that failed, which the tooltip below turns into "the right file".
    results->set(pair, trees::ContentState::Unreadable,
                 trees::ContentFailure{1, "r/same", "Permission denied (os error 13)"});
    auto overlay = std::make_shared<trees::ContentOverlay>(diff, results);
    // Called after the result is set, so that the overlay takes it in before the view is read.
    overlay->updateAll();
    const trees::StateView view(diff, overlay, false);
    DirectoryTableModel model;
    model.setContent(diff->left(), diff->left().get(), view, DisplayOptions{});
    const int row = model.rowOf(&same);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(model.index(row, DirectoryTableModel::NameColumn)
                    .data(DirectoryTableModel::SkippedRole)
                    .toBool());
    const QModelIndex status = model.index(row, DirectoryTableModel::StatusColumn);
    EXPECT_EQ(status.data().toString(), QStringLiteral("changed"));
    EXPECT_EQ(status.data(Qt::ToolTipRole).toString(),
              QStringLiteral(
                  "changed\nthe right file could not be read: Permission denied (os error 13)"));
    // Not a changed file: an unread one.
    const DiffTotals totals = countDiffTotals(view);
    EXPECT_EQ(totals.left.unreadFiles.size(), 0U);
    ASSERT_EQ(totals.right.unreadFiles.size(), 1U);
    // The totals give the path within the tree, not the "r/same" recorded with the failure.
    EXPECT_EQ(totals.right.unreadFiles.front().path, "same");
}

// The table of cases for the comparison rules, read through the state view and through the
// aligned rows and their tables, must say what duoscope-compare prints for it.
TEST(StateReadersRules, EachRuleCaseReadsAsTheReportPrintsIt) {
    const testing::RuleFixture fixture;
    host::HostListingSource source;
    trees::NameOrder order;
    for (const testing::RuleCase& test : testing::ruleCases()) {
        SCOPED_TRACE(::testing::PrintToString(testing::argumentsOf(test.choice)));
        host::ListingDetail detail;
        // The choice is phrased the other way round: links are followed unless they are to be
        // compared as links.
        detail.followLinks = !test.choice.linksAsLinks;
        // Permissions and owner can only be compared if the loader collected them, so either
        // choice asks for them.
        detail.attributes = test.choice.permissions || test.choice.owner;
        const auto load = [&](const char* side) {
            trees::LoadResult result =
                trees::DirectoryTree::load(source, fixture.temp / side, {}, {}, {}, detail);
            EXPECT_TRUE(result.tree) << result.error;
            return result.tree;
        };
        const auto diff = std::make_shared<const trees::TreeDiff>(
            load("left"), load("right"), true, false, trees::TimeTolerance{}, test.choice.rules());
        // The view by size is enough unless the case asks for contents, when it is replaced after
        // the check has finished.
        trees::StateView view(diff);
        if (test.choice.content) {
            auto results = trees::ContentResults::create(*diff);
            trees::ContentCheck(results, {2, nullptr, {}, {}}).wait();
            auto overlay = std::make_shared<trees::ContentOverlay>(diff, results);
            overlay->updateAll();
            view = trees::StateView(diff, overlay, false);
        }
        const auto lineOf = [](std::string_view state, const trees::FileSystemEntry* left,
                               const trees::FileSystemEntry* right, std::string_view path) {
            const std::string sides = std::string(left ? "L" : "") + (right ? "R" : "");
            return std::string(state) + "\t" + sides + "\t" + trees::kindsOf(left, right) + "\t" +
                   std::string(path);
        };
        // With present false the path must still name an entry: its real state is read, and the
        // line built from it has to differ from the unwanted one. A path that is not there fails
        // the test either way.
        const auto check = [&](const std::string& line, bool present) {
            const std::string path = line.substr(line.rfind('\t') + 1);
            // The state view, for the entries the path names. A name one side has alone may
            // share its spelling with another row (a collision): the side it is on decides.
            trees::AlignedEntries entries =
                trees::alignedEntriesAt(diff.get(), diff->left().get(), diff->right().get(), path);
            // Two characters from the sides column: "LR" for a pair, or one letter and the tab
            // after it. Only the one-letter forms match in the loop below, so a pair keeps the
            // entries found by its path.
            const std::string_view sides = std::string_view(line).substr(line.find('\t') + 1, 2);
            for (const bool left : {true, false}) {
                if (sides != (left ? "L\t" : "R\t"))
                    continue;
                const trees::AlignedEntries folder = trees::alignedEntriesAt(
                    diff.get(), diff->left().get(), diff->right().get(), host::parentPath(path));
                const trees::DirectoryTree& tree = left ? *diff->left() : *diff->right();
                const trees::FileSystemEntry* parent = left ? folder.left : folder.right;
                ASSERT_TRUE(parent) << path;
                // The key is built from the parent's path on this side, as the two sides may spell
                // the folder differently. For "a/b" the last part is "b". Without a slash rfind
                // gives npos, and adding 1 wraps to 0, which takes the whole path.
                const trees::FileSystemEntry* own = tree.entryMap().find(
                    host::joinPath(tree.relativePathOf(*parent), path.substr(path.rfind('/') + 1)));
                ASSERT_TRUE(own) << path;
                // The partner can be null, and the line then has a single side. The next line puts
                // both back in left and right order.
                const trees::FileSystemEntry* partner = diff->counterpartOf(*own);
                entries = {left ? own : partner, left ? partner : own};
            }
            ASSERT_TRUE(entries.left || entries.right) << path;
            const std::optional<trees::EntryState> state =
                view.stateOf(entries.left ? *entries.left : *entries.right);
            ASSERT_TRUE(state) << path;
            const std::string viewed =
                lineOf(trees::text(state->state), entries.left, entries.right, path);
            // Compares two truth values: a wanted line must match and an unwanted one must not.
            EXPECT_EQ(viewed == line, present) << viewed << " for " << line;
            // The aligned rows of its folder: one row holds both entries, and both tables show
            // the state.
            const auto rows = buildAlignedRows(std::string(host::parentPath(path)), diff->left(),
                                               diff->right(), view, trees::ShowSwitches{}, order);
            std::optional<int> found;
            for (int row = 0; row < static_cast<int>(rows->shown.size()); ++row) {
                // Gives null for a gap, so that it can equal the null of a side without an entry.
                const auto entryOf = [&](bool left) -> const trees::FileSystemEntry* {
                    const trees::PairedSlot slot = rows->slot(row, left);
                    return slot.isGap() ? nullptr : &slot.entryIn(*rows->directory(left));
                };
                // Compared by address and on both sides at once. With two rows of the same
                // spelling, the name alone could pick the wrong one.
                if (entryOf(true) == entries.left && entryOf(false) == entries.right)
                    found = row;
            }
            // A fatal assertion leaves only this lambda, so the other lines of the case are still
            // checked. It also guards the use of the row number below.
            ASSERT_TRUE(found) << "no aligned row holds " << path;
            for (const bool left : {true, false}) {
                if (!(left ? entries.left : entries.right))
                    continue; // a gap shows no state
                DirectoryTableModel model;
                if (!(left ? entries.left : entries.right))
                    continue; // a gap shows no state
                model.setAlignedContent(rows, left);
                // The table's text comes from the model and not from the view, so this checks the
                // words the user reads against the report's.
                const QString shown =
                    model.index(*found, DirectoryTableModel::StatusColumn).data().toString();
                EXPECT_EQ(lineOf(shown.toStdString(), entries.left, entries.right, path) == line,
                          present)
                    << shown.toStdString() << " on the " << (left ? "left" : "right");
            }
        };
        // Lines the report must print come first, then those it must not.
        for (const std::string& line : test.present)
            check(line, true);
        for (const std::string& line : test.absent)
            check(line, false);
    }
}

// Bool() gives false and true, one run for each view. The function names the runs, and the test
// library accepts only letters, digits and underscores there, each name used once.
INSTANTIATE_TEST_SUITE_P(BySizeAndByContent, StateReaders, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "ByContent" : "BySize";
                         });

} // namespace
} // namespace duoscope::ui

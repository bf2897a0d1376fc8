/*
 * Checks the table model that lists one folder of a loaded tree and takes the state of its rows
 * from a comparison. The tests create real files in two temporary folders, load both into trees,
 * compare them in a TreeDiff and pass tree, folder, StateView and display options to setContent().
 * The rows are then read back through the model's own index() and data(), as a view would read
 * them. An empty StateView means that there is no comparison, so states show as "-" and the
 * options hide nothing. One model can be given new content again and again, and the last test
 * settles which calls reset it, lay it out again or change nothing.
 */
#include "ui/panels/DirectoryTableModel.h"

#include "support/LoadTree.h"
#include "support/LogCapture.h"
#include "support/SteppingSource.h"
#include "support/TempTree.h"
#include "support/Wait.h"
#include "trees/TreeDiff.h"

#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using namespace Qt::StringLiterals;

using testing::setModifiedTime;
using testing::TempTree;

constexpr std::int64_t someTime = 1704164645; // 2024-01-02 03:04:05 UTC

// Left: alpha/x.txt, beta/, a.txt, B.txt, big.bin. Right: alpha/x.txt (other size), a.txt (other
// size), big.bin, gamma/. So alpha and a.txt are changed, beta and B.txt extra, big.bin unchanged.
struct ComparedTrees {
    // The folders are declared before the trees and the diff, so they are removed from disk only
    // after those are destroyed.
    TempTree left;
    TempTree right;
    std::shared_ptr<const trees::DirectoryTree> leftTree;
    std::shared_ptr<const trees::DirectoryTree> rightTree;
    std::shared_ptr<const trees::TreeDiff> diff;

    ComparedTrees() {
        left.directory("alpha");
        left.file("alpha/x.txt", 1);
        left.directory("beta");
        left.file("a.txt", 10);
        left.file("B.txt", 20);
        // Size and time are the same on both sides, so this file counts as unchanged whether or
        // not times are compared.
        setModifiedTime(left.file("big.bin", 1234567), someTime);
        right.directory("alpha");
        // One byte more than on the left. The difference lies in the file, and alpha becomes
        // changed only through it.
        right.file("alpha/x.txt", 2);
        right.file("a.txt", 11);
        setModifiedTime(right.file("big.bin", 1234567), someTime);
        right.directory("gamma");
        // The trees describe the folders as they are when loaded, so all files must exist by now.
        leftTree = testing::loadTree(left.root());
        rightTree = testing::loadTree(right.root());
        diff = std::make_shared<trees::TreeDiff>(leftTree, rightTree, true, false);
    }
};

// Reads one column from top to bottom as text. A cell without a value becomes an empty string, so
// the lists keep one item for each row.
QStringList column(const DirectoryTableModel& model, int column, int role = Qt::DisplayRole) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.index(row, column).data(role).toString());
    return values;
}

// The style token of each row's state, empty without one.
QStringList styleTokens(const DirectoryTableModel& model) {
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QVariant state = model.index(row, DirectoryTableModel::StatusColumn)
                                   .data(DirectoryTableModel::StateRole);
        // The validity check matters because value() on an empty QVariant returns a default
        // DiffState, which would give a row without a state the token of a real one.
        values.append(state.isValid()
                          ? QString::fromUtf8(trees::styleToken(state.value<trees::DiffState>()))
                          : QString());
    }
    return values;
}

TEST(DirectoryTableModel, ShowsDirectoriesThenFilesWithPlainCellsWithoutAComparison) {
    ComparedTrees trees;
    DirectoryTableModel model;
    // The tester is attached while the model is still empty, so it follows every later change and
    // aborts the test as soon as the model breaks the rules of Qt's item models.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    EXPECT_EQ(model.rowCount(), 0);
    // The columns exist even without content, so a view can show its headings over an empty table.
    EXPECT_EQ(model.columnCount(), 4);
    // The first argument shares ownership of the tree and the second picks the folder to list
    // inside it. A tree is itself the entry of its root folder, so the same object serves for
    // both.
    model.setContent(trees.leftTree, trees.leftTree.get(), {}, {});

    // Directories come first, and within each group letter case is ignored: by bytes, B.txt would
    // stand before a.txt.
    EXPECT_EQ(column(model, DirectoryTableModel::NameColumn),
              QStringList({u"alpha"_s, u"beta"_s, u"a.txt"_s, u"B.txt"_s, u"big.bin"_s}));
    EXPECT_EQ(column(model, DirectoryTableModel::StatusColumn),
              QStringList({u"-"_s, u"-"_s, u"-"_s, u"-"_s, u"-"_s}));
    // Directories have an empty size cell, not a zero, and the digits of large sizes are grouped
    // in threes.
    EXPECT_EQ(column(model, DirectoryTableModel::SizeColumn),
              QStringList({u""_s, u""_s, u"10"_s, u"20"_s, u"1,234,567"_s}));
    // This is someTime written out in UTC; any other time zone would show a different time.
    EXPECT_EQ(model.index(4, DirectoryTableModel::TimeColumn).data().toString(),
              QStringLiteral("1/2/2024, 3:04:05 AM"));
    EXPECT_TRUE(model.index(0, 0).data(DirectoryTableModel::IsDirectoryRole).toBool());
    EXPECT_FALSE(model.index(2, 0).data(DirectoryTableModel::IsDirectoryRole).toBool());
    EXPECT_EQ(model.directoryAt(1)->name(), "beta");
    // Row 2 is a file, and the null result is how callers tell files from directories.
    EXPECT_EQ(model.directoryAt(2), nullptr);

    const QStringList headings = {u"Name"_s, u"Status"_s, u"Size"_s, u"Time"_s};
    for (int section = 0; section < 4; ++section)
        EXPECT_EQ(model.headerData(section, Qt::Horizontal).toString(), headings[section]);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignCenter));
    EXPECT_EQ(model.index(0, 2).data(Qt::TextAlignmentRole).toInt(),
              int(Qt::AlignRight | Qt::AlignVCenter));
}

TEST(DirectoryTableModel, TakesEachRowsStateFromTheComparisonIncludingFilesAtTheRoot) {
    ComparedTrees trees;
    DirectoryTableModel model;
    model.setContent(trees.leftTree, trees.leftTree.get(), duoscope::trees::StateView(trees.diff),
                     {});

    EXPECT_EQ(column(model, DirectoryTableModel::StatusColumn),
              QStringList({u"changed"_s, u"extra"_s, u"changed"_s, u"extra"_s, u"unchanged"_s}));
    EXPECT_EQ(styleTokens(model), QStringList({u"is-warning"_s, u"is-success"_s, u"is-warning"_s,
                                               u"is-success"_s, u"is-white"_s}));

    // The reference points into leftTree, so it is valid only as long as that tree lives.
    const trees::DirectoryEntry& alpha = trees.leftTree->directories()[0];
    model.setContent(trees.leftTree, &alpha, duoscope::trees::StateView(trees.diff), {});
    // Inside a subfolder the name alone is not enough: the state of x.txt is stored under
    // alpha/x.txt, so the model has to add the path of the folder it lists.
    EXPECT_EQ(column(model, DirectoryTableModel::NameColumn), QStringList({u"x.txt"_s}));
    EXPECT_EQ(column(model, DirectoryTableModel::StatusColumn), QStringList({u"changed"_s}));

    // The right side's own extra directory.
    model.setContent(trees.rightTree, trees.rightTree.get(), duoscope::trees::StateView(trees.diff),
                     {});
    // Only entries of the listed side appear. beta exists on the left alone and gets no row here,
    // while gamma is extra from this side.
    EXPECT_EQ(column(model, DirectoryTableModel::NameColumn),
              QStringList({u"alpha"_s, u"gamma"_s, u"a.txt"_s, u"big.bin"_s}));
    EXPECT_EQ(column(model, DirectoryTableModel::StatusColumn),
              QStringList({u"changed"_s, u"extra"_s, u"changed"_s, u"unchanged"_s}));
}

TEST(DirectoryTableModel, EveryRowShowsTheStateStoredUnderItsKeyOnBothSides) {
    // Differences on one side only, at several depths, and a path that changes kind.
    TempTree left;
    TempTree right;
    // Both sides start with the same entries, so only what is added after this loop can make them
    // differ.
    for (const TempTree* side : {&left, &right}) {
        side->directory("p");
        side->directory("p/q");
        side->file("p/q/same.txt", 4);
        side->directory("kind");
    }
    left.file("p/q/left-only.txt", 1);
    right.file("p/right-only.txt", 1);
    right.directory("p/q/new");
    right.directory("p/q/new/deeper");
    left.file("kind/x", 1);
    // The same path is a file on the left and a directory on the right. Both rows look under the
    // one key kind/x, and each must show what is stored there.
    right.directory("kind/x");
    right.directory("kind/x/y");
    auto leftTree = testing::loadTree(left.root());
    auto rightTree = testing::loadTree(right.root());
    auto diff = std::make_shared<trees::TreeDiff>(leftTree, rightTree, true, false);

    DirectoryTableModel model;
    int checked = 0;
    for (const auto& tree : {leftTree, rightTree}) {
        // Folders still to be visited. The last one added is taken first, and the subfolders found
        // among its rows are added in turn, so the walk reaches every depth without recursion.
        std::vector<const trees::DirectoryEntry*> pending = {tree.get()};
        while (!pending.empty()) {
            const trees::DirectoryEntry* directory = pending.back();
            pending.pop_back();
            model.setContent(tree, directory, duoscope::trees::StateView(diff), {});
            for (int row = 0; row < model.rowCount(); ++row) {
                const std::string name = model.index(row, DirectoryTableModel::NameColumn)
                                             .data()
                                             .toString()
                                             .toStdString();
                std::string key;
                // A directory row supplies its own full path. A file row gives only its name, so
                // its key is put together from the listed folder and that name.
                if (const trees::DirectoryEntry* sub = model.directoryAt(row)) {
                    key = tree->relativePath(sub->fullPath());
                    pending.push_back(sub);
                } else {
                    key = tree->relativePath(directory->fullPath() + "/" + name);
                }
                // The diff's own map is the reference here: the row must show the stored state, or
                // "-" when the map has no entry for the key.
                const std::optional<trees::DiffState> expected = diff->diffMap().find(key);
                const QString status =
                    model.index(row, DirectoryTableModel::StatusColumn).data().toString();
                EXPECT_EQ(status.toStdString(), expected ? text(*expected) : "-") << key;
                ++checked;
            }
        }
    }
    // Proves that the walk missed nothing. The left has 6 rows: kind, p, q, same.txt,
    // left-only.txt and x. The right has 9: kind, p, q, right-only.txt, same.txt, new, deeper, x
    // and y.
    EXPECT_EQ(checked, 15);
}

TEST(DirectoryTableModel, HidesRowsWhoseStateIsSwitchedOffButNeverRowsWithoutAState) {
    ComparedTrees trees;
    DirectoryTableModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);

    struct Case {
        DisplayOptions options;
        QStringList names;
    };
    // The three flags show unchanged, changed and extra rows, in that order. With the first off,
    // only big.bin goes; with the second off, alpha and a.txt go; with all off, nothing is left.
    const Case cases[] = {
        {{true, true, true}, {u"alpha"_s, u"beta"_s, u"a.txt"_s, u"B.txt"_s, u"big.bin"_s}},
        {{false, true, true}, {u"alpha"_s, u"beta"_s, u"a.txt"_s, u"B.txt"_s}},
        {{true, false, true}, {u"beta"_s, u"B.txt"_s, u"big.bin"_s}},
        {{true, true, false}, {u"alpha"_s, u"a.txt"_s, u"big.bin"_s}},
        {{false, false, false}, {}},
    };
    for (const Case& c : cases) {
        model.setContent(trees.leftTree, trees.leftTree.get(),
                         duoscope::trees::StateView(trees.diff), c.options);
        EXPECT_EQ(column(model, DirectoryTableModel::NameColumn), c.names);
        // The same options without a comparison hide nothing.
        model.setContent(trees.leftTree, trees.leftTree.get(), {}, c.options);
        // Without a state no switch applies to a row, so all five stay, even with every flag off.
        EXPECT_EQ(model.rowCount(), 5);
    }
}

TEST(DirectoryTableModel, RebuildsOnlyWhenWhatItShowsChanges) {
    ComparedTrees trees;
    DirectoryTableModel model;
    int resets = 0;
    int relayouts = 0;
    // Resets and new layouts are counted apart because a view drops its selection and current row
    // on a reset but can keep them through a layout change.
    QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [&] { ++resets; });
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, &model, [&] { ++relayouts; });

    model.setContent(trees.leftTree, trees.leftTree.get(), duoscope::trees::StateView(trees.diff),
                     {});
    EXPECT_EQ(resets, 1);
    DisplayOptions options;
    options.compareTime = true; // acts through a new comparison, not here
    // The options differ from the last call, but the rows would be the same, so neither signal may
    // be sent.
    model.setContent(trees.leftTree, trees.leftTree.get(), duoscope::trees::StateView(trees.diff),
                     options);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(relayouts, 0);
    // A show switch in the same folder lays the rows out again in place: the view keeps its
    // current row and selection on their entries.
    const int rowsBefore = model.rowCount();
    options.showExtra = false;
    model.setContent(trees.leftTree, trees.leftTree.get(), duoscope::trees::StateView(trees.diff),
                     options);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(relayouts, 1);
    // Hiding extra entries removes beta and B.txt, so five rows become three without a reset.
    EXPECT_LT(model.rowCount(), rowsBefore);
    model.clear();
    // Clearing a filled model is a reset, since none of its rows remain for a view to hold on to.
    EXPECT_EQ(resets, 2);
    EXPECT_EQ(model.rowCount(), 0);
    model.clear();
    EXPECT_EQ(resets, 2) << "clearing what is empty is no reset";
}

} // namespace
} // namespace duoscope::ui

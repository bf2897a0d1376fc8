// The table's painting keeps the laid-out texts of the rows it painted: whatever changes the rows,
// their widths or the font, a table that painted before paints exactly what a fresh one does.
#include "ui/panels/DirectoryTableView.h"

#include "support/LoadTree.h"
#include "support/TempTree.h"
#include "ui/look/Appearance.h"
#include "ui/look/Palette.h"
#include "ui/panels/DirectoryTableModel.h"

#include <QCoreApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using testing::TempTree;

// "one" and "two" hold files of other names and sizes, so a row that kept its old text shows.
struct Tree {
    TempTree tree;
    std::shared_ptr<const trees::DirectoryTree> loaded;
    Tree() {
        tree.directory("one");
        tree.directory("two");
        for (int i = 0; i < 6; ++i) {
            tree.file("one/first-folder-file-with-a-long-name-" + std::to_string(i) + ".txt", i);
            tree.file("two/" + std::to_string(i) + ".bin", 1000 * i + 7);
        }
        loaded = testing::loadTree(tree.root());
    }
    const trees::DirectoryEntry* folder(std::string_view name) const {
        for (const trees::DirectoryEntry& directory : loaded->directories()) {
            if (directory.name() == name)
                return &directory;
        }
        return nullptr;
    }
};

// A table showing `directory`, at `width`, painted.
struct Table {
    Appearance appearance;
    DirectoryTableModel model;
    DirectoryTableView view{appearance, model};

    Table(const Tree& tree, const trees::DirectoryEntry* directory, int width) {
        show(tree, directory);
        view.resize(width, 300);
        view.show();
    }
    void show(const Tree& tree, const trees::DirectoryEntry* directory) {
        model.setContent(tree.loaded, directory, {}, DisplayOptions{});
    }
    QImage paint() {
        // Scroll bars come and go with the layout that a resize posts.
        QCoreApplication::processEvents();
        return view.viewport()->grab().toImage();
    }
};

TEST(DirectoryTableViewTest, APaintedTableShowsWhatAFreshOneShows) {
    const Tree tree;
    Table used(tree, tree.folder("one"), 600);
    used.paint();

    // Other rows in the same places: a new folder.
    used.show(tree, tree.folder("two"));
    EXPECT_EQ(used.paint(), Table(tree, tree.folder("two"), 600).paint()) << "another folder";

    // Narrower: names elide anew.
    used.show(tree, tree.folder("one"));
    used.paint();
    used.view.resize(260, 300);
    EXPECT_EQ(used.paint(), Table(tree, tree.folder("one"), 260).paint()) << "narrower";

    // Another font.
    QFont larger = used.view.font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    used.view.setFont(larger);
    Table fresh(tree, tree.folder("one"), 260);
    fresh.view.setFont(larger);
    EXPECT_EQ(used.paint(), fresh.paint()) << "another font";
}

int distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
           std::abs(a.blue() - b.blue());
}

TEST(DirectoryTableViewTest, TheFileIconStaysVisibleOnASelectedRow) {
    const Tree tree;
    Table table(tree, tree.folder("two"), 600);
    const QRect cell = table.view.visualRect(table.model.index(0, DirectoryTableModel::NameColumn));
    const QColor info = roleTextColor(ColorRole::Info, table.appearance.darkMode());

    // Unselected, the icon is the only thing in the info colour: that gives its columns.
    const QImage plain = table.paint();
    int iconLeft = cell.right();
    int iconRight = cell.left();
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            if (distance(plain.pixelColor(x, y), info) < 40) {
                iconLeft = std::min(iconLeft, x);
                iconRight = std::max(iconRight, x);
            }
        }
    }
    ASSERT_LT(iconLeft, iconRight) << "no file icon found";

    // Selected, the icon's columns hold pixels that stand out from the highlight.
    table.view.selectionModel()->select(
        table.model.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    const QImage selected = table.paint();
    const QColor highlight = selected.pixelColor(cell.left() + 1, cell.top() + 1);
    int standOut = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = iconLeft; x <= iconRight; ++x)
            standOut += distance(selected.pixelColor(x, y), highlight) > 150;
    }
    EXPECT_GT(standOut, (iconRight - iconLeft + 1) * 2);
}

} // namespace
} // namespace duoscope::ui

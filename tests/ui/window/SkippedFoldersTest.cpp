// Folders the loader left empty, as the window shows them on real trees loaded as an unprivileged
// user: an unreadable folder and a link back to an ancestor keep their folder icon with a warning
// badge and their tag, say why in the Name tooltip, and say it again when entered.
#include "support/FakePlatform.h"
#include "support/TempTree.h"
#include "support/UnprivilegedSource.h"
#include "support/Wait.h"
#include "ui/look/Palette.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/ElidedLabel.h"
#include "ui/panels/FilePanel.h"
#include "ui/panels/PanelStatusBar.h"
#include "ui/window/Comparison.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"
#include "ui/window/PanelAligner.h"

#include <QAction>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace duoscope::ui {
namespace {

using namespace Qt::StringLiterals;
using testing::FakePlatform;

// The tests compare whole strings, so this must match the loader's wording to the letter. 13 is
// the number of EACCES on Linux.
const QString permissionDenied = u"Permission denied (os error 13)"_s;

// Left: "secret" that cannot be read, "loop" a link to the root, "plain" a readable folder.
// Right: the same names as readable folders with a file in each.
struct Trees {
    // Declared as a member, so it outlives the body of the destructor below, which still needs the
    // paths.
    testing::TempTree tree;
    Trees() {
        for (const char* side : {"left", "right"}) {
            tree.directory(side);
            for (const char* folder : {"secret", "plain"}) {
                tree.directory(std::string(side) + "/" + folder);
                tree.file(std::string(side) + "/" + folder + "/inside.txt", 3);
            }
        }
        // The right side has a real folder of this name, so the link on the left is one half of a
        // pair and not a one-sided entry.
        tree.directory("right/loop");
        tree.file("right/loop/inside.txt", 3);
        // The link's target is the absolute path of the left root, which is why the tooltip test
        // expects that full path after "link to".
        tree.symlink(tree / "left", "left/loop");
        ::chmod((tree / "left/secret").c_str(), 0);
    }
    // The mode is given back before the member tree is destroyed, since a folder with mode 0
    // cannot be listed or emptied by an ordinary user.
    ~Trees() { ::chmod((tree / "left/secret").c_str(), 0755); }
};

// Members are destroyed in reverse order, so the window goes first, while the source and platform
// it was built with are still alive. The two panel pointers are borrowed from the window and stay
// null until start() has seen a finished diff.
class SkippedFoldersTest : public ::testing::Test {
protected:
    void start(bool aligned) {
        platform.commandLine = testing::givenPaths(trees.tree / "left", trees.tree / "right");
        window = std::make_unique<MainWindow>(source, platform, u"https://duoscope.example"_s);
        window->headerBar()->alignAction()->setChecked(aligned);
        window->resize(800, 600);
        window->show();
        // The diff is null until the loaded trees have been compared. The panels are fetched after
        // that, so the tests never look at half-filled tables.
        ASSERT_TRUE(
            testing::waitUntil([&] { return window->comparison().diff() != nullptr; }, 10000));
        left = window->leftPanel();
        right = window->rightPanel();
    }

    static DirectoryTableModel& model(FilePanel* panel) { return *panel->tableModel(); }
    // Searches the folder the panel shows now and gives -1 for a missing name. A row number is
    // stale once the panel enters or leaves a folder, so the tests look it up again before each
    // step.
    static int rowOf(FilePanel* panel, const QString& name) {
        for (int row = 0; row < model(panel).rowCount(); ++row) {
            if (model(panel).index(row, 0).data().toString() == name)
                return row;
        }
        return -1;
    }
    static QVariant cell(FilePanel* panel, const QString& name, int column, int role) {
        const int row = rowOf(panel, name);
        // ASSERT_GE cannot be used in a function that returns a value, so a missing name is
        // recorded here and the read goes on.
        EXPECT_GE(row, 0) << name.toStdString();
        return model(panel).index(row, column).data(role);
    }
    static QString statusText(FilePanel* panel) { return panel->statusBar()->textLabel()->text(); }

    Trees trees;
    testing::UnprivilegedSource source;
    FakePlatform platform;
    std::unique_ptr<MainWindow> window;
    FilePanel* left = nullptr;
    FilePanel* right = nullptr;
};

TEST_F(SkippedFoldersTest, RowsKeepTheirTagAndSayWhyInTheNameTooltip) {
    start(false);
    struct Case {
        QString name;
        bool skipped;
        QString toolTip;
    };
    // The first tooltip line is the name, and the lines after it give the reason. "loop" has two:
    // the place where its content is already listed, with "." for the root, and the link's target.
    // "plain" has none, which shows that readable folders get no extra text.
    const Case cases[] = {
        {u"secret"_s, true, u"secret\n"_s + permissionDenied},
        {u"loop"_s, true,
         u"loop\nalready listed at .\nlink to "_s + QString::fromStdString(trees.tree / "left")},
        {u"plain"_s, false, u"plain"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(cell(left, c.name, 0, DirectoryTableModel::SkippedRole).toBool(), c.skipped);
        EXPECT_EQ(cell(left, c.name, 0, Qt::ToolTipRole).toString(), c.toolTip);
        // The specified tag: a folder against an unread folder or a repeat is "changed".
        EXPECT_EQ(cell(left, c.name, DirectoryTableModel::StatusColumn, Qt::DisplayRole).toString(),
                  c.skipped ? u"changed"_s : u"unchanged"_s);
    }
    // The readable side of the pair was not compared, and says so.
    right->openRow(rowOf(right, u"secret"_s));
    EXPECT_EQ(cell(right, u"inside.txt"_s, 0, Qt::ToolTipRole).toString(),
              u"inside.txt\nnot compared: the other side could not be read"_s);
    // Back to the root first, because "loop" is looked up among the rows of the folder being
    // shown.
    right->goUp();
    right->openRow(rowOf(right, u"loop"_s));
    EXPECT_EQ(cell(right, u"inside.txt"_s, 0, Qt::ToolTipRole).toString(),
              u"inside.txt\nnot compared: the other side repeats ."_s);
}

TEST_F(SkippedFoldersTest, TheBadgeMarksTheFolderIcon) {
    start(false);
    DirectoryTableView& view = *left->tableView();
    // The viewport is grabbed, not the whole view, so that the image starts at the same origin as
    // the link rectangles, without headers or frame.
    const QImage image = view.viewport()->grab().toImage();
    // The rectangle is in logical pixels and the image in device pixels, hence the ratio. A link
    // 20 high gives an area of 25 by 20, which becomes 50 by 40 image pixels at a ratio of 2.
    const auto iconArea = [&](const QString& name) {
        const QRect link = view.linkRectAt(rowOf(left, name));
        const qreal ratio = image.devicePixelRatio();
        return image.copy(QRectF(QPointF(link.topLeft()) * ratio,
                                 QSizeF(link.height() * 1.25, link.height()) * ratio)
                              .toRect());
    };
    // One pixel near the danger colour is enough. The differences of the three channels are summed
    // to allow for blended edges: 10 off in each gives 30 and matches, 15 off in each gives 45 and
    // does not.
    const auto hasDanger = [&](const QImage& icon) {
        const QColor danger = roleTextColor(ColorRole::Danger, false);
        for (int y = 0; y < icon.height(); ++y) {
            for (int x = 0; x < icon.width(); ++x) {
                const QColor pixel = icon.pixelColor(x, y);
                if (std::abs(pixel.red() - danger.red()) +
                        std::abs(pixel.green() - danger.green()) +
                        std::abs(pixel.blue() - danger.blue()) <
                    40)
                    return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(hasDanger(iconArea(u"secret"_s)));
    EXPECT_TRUE(hasDanger(iconArea(u"loop"_s)));
    // The counter-check: without it the test would also pass if the colour were part of every
    // folder icon.
    EXPECT_FALSE(hasDanger(iconArea(u"plain"_s)));
}

TEST_F(SkippedFoldersTest, EnteringSaysWhyInPlaceOfTheEmptyTable) {
    start(false);
    const QString readError = u"'secret' could not be read: "_s + permissionDenied;
    left->openRow(rowOf(left, u"secret"_s));
    EXPECT_EQ(model(left).rowCount(), 0);
    EXPECT_EQ(left->tableView()->placeholder(), readError);
    EXPECT_EQ(statusText(left), readError);
    // The right folder is readable, so its status bar shows the place it followed to and not the
    // error of the left.
    EXPECT_EQ(statusText(right), u".../secret"_s) << "the other side followed";

    left->goUp();
    // Going up must clear the message, or the root would keep the error of the folder just left.
    EXPECT_TRUE(left->tableView()->placeholder().isEmpty());
    EXPECT_EQ(statusText(left), u".../"_s);

    left->openRow(rowOf(left, u"loop"_s));
    EXPECT_EQ(left->tableView()->placeholder(), u"'loop' is already listed at '.'"_s);
    EXPECT_EQ(statusText(left), u"'loop' is already listed at '.'"_s);
}

// With alignment on, both tables share one list of rows. The unread left side therefore has one
// row, a gap facing "inside.txt", where the unaligned test above finds none, and the reason is
// left to the status bar.
TEST_F(SkippedFoldersTest, AlignedTheUnreadSideShowsGapsUnderItsMessage) {
    start(true);
    left->openRow(rowOf(left, u"secret"_s));
    ASSERT_EQ(window->aligner().place(), "secret");
    // Stops the test here on a wrong count, because row 0 is read next.
    ASSERT_EQ(model(left).rowCount(), 1);
    EXPECT_TRUE(model(left).isGap(0)) << "the unread side lacks what the other side has";
    EXPECT_EQ(model(right).index(0, 0).data().toString(), u"inside.txt"_s);
    EXPECT_EQ(statusText(left), u"'secret' could not be read: "_s + permissionDenied);
    EXPECT_EQ(statusText(right), u".../secret"_s);

    left->goUp();
    // The root's place is the empty string, although the status bar shows it as ".../".
    EXPECT_EQ(window->aligner().place(), "");
    EXPECT_EQ(statusText(left), u".../"_s);
}

} // namespace
} // namespace duoscope::ui

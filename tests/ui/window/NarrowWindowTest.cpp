// Under Xvfb with the system's fonts, at the window's default 800 × 600: every Name cell stays
// readable, even with a seven-digit size and a vertical scroll bar, and the tables never scroll
// sideways; Size and Time give way first, their texts still whole.
#include "host/ListingSource.h"
#include "support/FakePlatform.h"
#include "support/TwoSides.h"
#include "support/Wait.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/FilePanel.h"
#include "ui/window/Comparison.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLocale>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <iostream>

namespace duoscope::ui {
namespace {

using namespace Qt::StringLiterals;
using testing::FakePlatform;
using testing::writeFile;

// The initialiser of this constant runs before the test body, so the default locale is in place
// before any window formats a number or a date. Column widths follow from those texts, and a
// machine's own locale would change what is measured.
const bool localeFixed = [] {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return true;
}();

// True for one alternative of the status variant only. A panel that is still loading or has failed
// gives false, so a wait on this runs into its time limit instead of going on with an empty table.
bool isLoaded(const FilePanel* panel) {
    return std::holds_alternative<LoadedStatus>(panel->status());
}

// Whether `column` of `view` shows every visible row's text whole.
void expectWholeTexts(const DirectoryTableView& view, int column) {
    const DirectoryTableModel& model = view.tableModel();
    // Goes through all rows of the model, including those scrolled out of sight, so the widest
    // text counts wherever it stands.
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex index = model.index(row, column);
        QFont font = view.font();
        // A cell may bring its own font. Bold text is usually wider than the same text in the
        // view's font, so measuring with the view's font could let a cut text pass.
        if (const QVariant bold = index.data(Qt::FontRole); bold.isValid())
            font = bold.value<QFont>();
        const int text = QFontMetrics(font).horizontalAdvance(index.data().toString());
        EXPECT_LE(text, view.columnWidth(column)) << "column " << column << " row " << row << ": "
                                                  << index.data().toString().toStdString();
    }
}

TEST(NarrowWindowTest, NamesStayReadableAt800x600) {
    // The widths depend on the platform's fonts, so on another platform, such as offscreen, the
    // test stops here instead of measuring something else.
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s) << "run this test under Xvfb";
    testing::TwoSides trees;
    for (const QString& side : {trees.left, trees.right}) {
        QDir().mkpath(side + u"/documents"_s);
        // Numbers are padded to two digits: i = 7 gives report-07.txt with size 70, and i = 0
        // gives size 0. Eighty rows are more than a window 600 pixels high can show, which brings
        // up the vertical scroll bar awaited below.
        for (int i = 0; i < 80; ++i)
            writeFile(side + u"/report-%1.txt"_s.arg(i, 2, 10, QChar(u'0')), 10 * i);
    }
    // A seven-digit size on one side only: both sides' Size columns are as wide as its text.
    writeFile(trees.left + u"/archive.tar"_s, 1234567);
    writeFile(trees.right + u"/archive.tar"_s, 1);

    host::HostListingSource channel;
    FakePlatform platform;
    // Set before the window is built, so the two paths are there whenever the window asks for its
    // command line.
    platform.commandLine = testing::givenPaths(trees.left.toStdString(), trees.right.toStdString());
    MainWindow window(channel, platform, u"https://duoscope.example"_s);
    window.resize(800, 600);
    window.show();
    ASSERT_TRUE(testing::waitUntil([&] { return window.startUpFinished(); }));
    ASSERT_TRUE(testing::waitUntil(
        [&] { return isLoaded(window.leftPanel()) && isLoaded(window.rightPanel()); }, 10000));
    // Loaded panels are not enough: the comparison needs both listings, and its result may arrive
    // after them. The widths are read only once it exists.
    ASSERT_TRUE(testing::waitUntil([&] { return window.comparison().diff() != nullptr; }));

    for (const bool aligned : {true, false}) {
        SCOPED_TRACE(aligned ? "aligned" : "independent");
        window.headerBar()->alignAction()->setChecked(aligned);
        // Lets layout work queued by the switch run before anything is measured.
        QCoreApplication::processEvents();
        for (FilePanel* panel : {window.leftPanel(), window.rightPanel()}) {
            SCOPED_TRACE(panel->name().toStdString());
            DirectoryTableView& view = *panel->tableView();
            // The scroll bar takes its width from the viewport, so the tightest case exists only
            // once it is visible.
            ASSERT_TRUE(testing::waitUntil([&] { return view.verticalScrollBar()->isVisible(); }));
            const int nameWidth = view.columnWidth(DirectoryTableModel::NameColumn);
            // The floor scales with the font: at an average character width of 7 pixels it is 16 ×
            // 7 = 112.
            const int floor = 16 * QFontMetrics(view.font()).averageCharWidth();
            EXPECT_GE(nameWidth, floor);
            // A maximum of 0 means there is no sideways range to scroll.
            EXPECT_EQ(view.horizontalScrollBar()->maximum(), 0);
            int columnsWidth = 0;
            for (int column = 0; column < view.model()->columnCount(); ++column)
                columnsWidth += view.columnWidth(column);
            EXPECT_LE(columnsWidth, view.viewport()->width());
            expectWholeTexts(view, DirectoryTableModel::SizeColumn);
            expectWholeTexts(view, DirectoryTableModel::TimeColumn);
            std::cerr << "name " << nameWidth << " floor " << floor << " status "
                      << view.columnWidth(1) << " size " << view.columnWidth(2) << " time "
                      << view.columnWidth(3) << " viewport " << view.viewport()->width() << "\n";
        }
    }
}

} // namespace
} // namespace duoscope::ui

// Several comparisons in one window, driven by keys: each tab keeps its own sides, switches and
// place; closing one stops its loads; "Compare with marked" opens folders in a new tab and starts
// the diff tool on files.
#include "support/FakePlatform.h"
#include "support/SteppingSource.h"
#include "support/Wait.h"
#include "ui/actions/WindowCommands.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/FilePanel.h"
#include "ui/window/Comparison.h"
#include "ui/window/ComparisonTab.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using testing::FakePlatform;
using testing::SteppingSource;

// A key as a person types it: to whichever widget has the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // With no active window Qt reports no focus widget, so the check stops here and sends no key.
    // It returns from this helper only; the calling test runs on.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
}

// Parent folders are made first, because opening a file for writing does not create them: for
// "a/inner/deep.txt" the section from 0 to -2 is "a/inner". The bytes reach the disk when `file`
// goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

bool isLoaded(const FilePanel* panel) {
    return std::holds_alternative<LoadedStatus>(panel->status());
}

bool bothLoaded(const ComparisonTab* tab) {
    return isLoaded(tab->leftPanel()) && isLoaded(tab->rightPanel());
}

// Call this only once the panel has loaded: std::get throws on any other status. The root of the
// tree gives an empty string.
std::string currentFolder(const FilePanel* panel) {
    const auto& loaded = std::get<LoadedStatus>(panel->status());
    return loaded.tree->relativePathOf(*loaded.currentDirectory);
}

// Puts the focus on `panel`'s row showing `name`.
void selectRow(FilePanel* panel, const std::string& name) {
    // Only rows of the folder the panel shows now are searched, so a deeper entry must be
    // navigated to first. Rows without an entry are passed over. The table takes the focus too,
    // which is what makes the next press() act on this row.
    DirectoryTableModel* model = panel->tableModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        const trees::FileSystemEntry* entry = model->entryAt(row);
        if (entry && entry->name() == name) {
            panel->tableView()->setFocus();
            panel->tableView()->setCurrentIndex(model->index(row, 0));
            return;
        }
    }
    // The failure is recorded without ending the test, and the focus and current row stay where
    // they were.
    ADD_FAILURE() << "no row " << name;
}

// What a tooltip shows a person: Qt renders a text that looks like rich text as rich text.
QString shownToolTip(const QString& tip) {
    // Plain text comes back untouched. Otherwise the markup is rendered and read back, so escaped
    // characters count as the person sees them and a tag left unescaped would be missing from the
    // result.
    if (!Qt::mightBeRichText(tip))
        return tip;
    QTextDocument document;
    document.setHtml(tip);
    return document.toPlainText();
}

// Each test makes its own source and passes it to open(). Members are destroyed in reverse order,
// so the window goes before the platform it was given and before the folders on disk.
class TabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* side : {"a", "b", "c", "d"}) {
            // All four folders have the same shape, but deep.txt holds its folder's own letter:
            // one byte everywhere, so the sizes agree while the contents differ.
            writeFile(path(side) + QStringLiteral("/same.txt"), "same");
            writeFile(path(side) + QStringLiteral("/inner/deep.txt"), side);
        }
        // These entries have different names on the two sides, so the test pairs them by marking.
        // The space and the leading dash are there to show that paths reach the diff tool
        // unaltered.
        writeFile(path("a") + QStringLiteral("/concurrent/queue.h"), "old");
        writeFile(path("b") + QStringLiteral("/concurrency/queue.h"), "new");
        writeFile(path("b") + QStringLiteral("/concurrency/pool.h"), "new");
        writeFile(path("a") + QStringLiteral("/old name.txt"), "1");
        writeFile(path("b") + QStringLiteral("/-new name.txt"), "2");
    }

    void open(SteppingSource& source) {
        // The command line is set before the window is built, so that it starts on a and b.
        platform.commandLine =
            testing::givenPaths(path("a").toStdString(), path("b").toStdString());
        window =
            std::make_unique<MainWindow>(source, platform, QStringLiteral("https://x.example"));
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        // press() depends on this: until the window is active there may be no focus widget to type
        // into.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(testing::waitUntil([&] { return window->startUpFinished(); }));
        ASSERT_TRUE(testing::waitUntil([&] { return bothLoaded(window->currentTab()); }, 10000));
        // Both sides being loaded is not enough, as the diff is awaited separately. After this
        // line tests may rely on trees and diff alike.
        ASSERT_TRUE(testing::waitUntil([&] { return window->comparison().diff() != nullptr; }));
    }

    QString path(const char* side) const { return m_root.filePath(QString::fromLatin1(side)); }

    QTemporaryDir m_root;
    FakePlatform platform;
    std::unique_ptr<MainWindow> window;
};

TEST_F(TabsTest, TwoTabsKeepTheirOwnSidesSwitchesAndPlace) {
    SteppingSource source(false);
    open(source);
    QTabBar* bar = window->tabWidget()->tabBar();
    EXPECT_FALSE(bar->isVisible()) << "one tab: the window looks as it did without tabs";
    ComparisonTab* first = window->currentTab();
    EXPECT_EQ(window->tabWidget()->tabText(0), QStringLiteral("a ↔ b"));

    // The first tab: into "inner", Time on.
    selectRow(first->leftPanel(), "inner");
    press(Qt::Key_Return);
    // Return was pressed on the left side only, so this shows that the right side follows into the
    // folder of the same name.
    ASSERT_EQ(currentFolder(first->rightPanel()), "inner");
    press(Qt::Key_2, Qt::ControlModifier);
    ASSERT_TRUE(window->options().compareTime);

    // A new tab starts clear, with the switches as they were set last; its own folders.
    press(Qt::Key_T, Qt::ControlModifier);
    ASSERT_EQ(window->tabCount(), 2);
    ComparisonTab* second = window->currentTab();
    ASSERT_NE(second, first);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(std::holds_alternative<ClearStatus>(second->leftPanel()->status()));
    EXPECT_TRUE(std::holds_alternative<ClearStatus>(second->rightPanel()->status()));
    EXPECT_EQ(window->tabWidget()->tabText(1), QStringLiteral("New comparison"));
    EXPECT_TRUE(second->options().compareTime);
    second->setPaths(path("c").toUtf8(), path("d").toUtf8());
    ASSERT_TRUE(testing::waitUntil([&] { return bothLoaded(second); }, 10000));
    EXPECT_EQ(window->tabWidget()->tabText(1), QStringLiteral("c ↔ d"));
    // The tab's text has only the last part of each path, so the tooltip is where the full paths
    // must be found.
    const QString toolTip = window->tabWidget()->tabToolTip(1);
    EXPECT_TRUE(toolTip.contains(path("c")) && toolTip.contains(path("d")))
        << toolTip.toStdString();
    // Switches here change this tab only.
    second->leftPanel()->tableView()->setFocus();
    // The second tab began with Time on, so the same key that switched it on in the first tab
    // switches it off here. The first tab must still have it on at the end.
    press(Qt::Key_2, Qt::ControlModifier);
    press(Qt::Key_4, Qt::ControlModifier);
    EXPECT_FALSE(second->options().compareTime);
    EXPECT_FALSE(second->options().showUnchanged);
    EXPECT_EQ(currentFolder(second->leftPanel()), "");

    // Back and forth by every key: each tab as it was left, the header showing its switches.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_PageDown, Qt::ControlModifier},
        {Qt::Key_PageUp, Qt::ControlModifier},
    };
    // With two tabs every key must land on the other one, even when that means wrapping past an
    // end. Four steps go second, first, second, first, second, which is why the second tab is
    // current afterwards.
    for (const auto& [key, modifiers] : steps) {
        ComparisonTab* before = window->currentTab();
        press(key, modifiers);
        ComparisonTab* now = window->currentTab();
        ASSERT_NE(now, before) << QKeySequence(key | modifiers).toString().toStdString();
        EXPECT_EQ(window->options(), now->options());
        EXPECT_EQ(window->headerBar()->contentAction()->isChecked(), now->contentChecked());
    }
    EXPECT_EQ(window->currentTab(), second);
    EXPECT_TRUE(first->options().compareTime);
    EXPECT_TRUE(first->options().showUnchanged);
    EXPECT_EQ(currentFolder(first->leftPanel()), "inner");
    EXPECT_EQ(currentFolder(first->rightPanel()), "inner");
    EXPECT_EQ(first->leftPanel()->lastPath(), path("a").toUtf8());
    EXPECT_EQ(second->rightPanel()->lastPath(), path("d").toUtf8());
    // The panels' paths were checked above; these lines check that the trees being compared also
    // belong to the right tab.
    EXPECT_EQ(first->comparison().leftTree()->rootPath(), path("a").toStdString());
    EXPECT_EQ(second->comparison().rightTree()->rootPath(), path("d").toStdString());

    // Ctrl+W still closes the last used side's folder, in the tab shown only.
    second->leftPanel()->tableView()->setFocus();
    press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(window->tabCount(), 2);
    EXPECT_TRUE(std::holds_alternative<ClearStatus>(second->leftPanel()->status()));
    EXPECT_TRUE(bothLoaded(first));
    EXPECT_EQ(window->tabWidget()->tabText(1), QStringLiteral("(none) ↔ d"));
}

TEST_F(TabsTest, ClosingATabCancelsItsLoadsAndLeavesTheOtherAsItWas) {
    // Listings below "d" wait until the test lets them go.
    SteppingSource source(true, path("d").toStdString());
    // This can finish although the source holds listings back, because a and b lie outside "d".
    open(source);
    ComparisonTab* first = window->currentTab();
    // Kept to be compared at the end: finding the same tree and diff again shows that closing the
    // other tab did not make this one load or compare anew.
    const auto firstLeft = first->comparison().leftTree();
    const auto firstDiff = first->comparison().diff();

    press(Qt::Key_T, Qt::ControlModifier);
    // QPointer turns null when the tab is destroyed, so its deletion can be checked later without
    // touching a dangling pointer.
    QPointer<ComparisonTab> second = window->currentTab();
    second->setPaths(path("c").toUtf8(), path("d").toUtf8());
    // Once a listing is held, the right side cannot finish loading, so its status is still
    // LoadingStatus when read below.
    ASSERT_TRUE(testing::waitUntil([&] { return source.holding(); }, 10000));
    const auto* loading = std::get_if<LoadingStatus>(&second->rightPanel()->status());
    ASSERT_NE(loading, nullptr);
    // The shared pointer is copied because `loading` points into the panel's status, which goes
    // away with the tab. The copy keeps the flag readable after the close.
    const std::shared_ptr<std::atomic<bool>> cancel = loading->cancel;
    source.watchFlag(cancel);

    second->leftPanel()->tableView()->setFocus();
    press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(cancel->load()) << "the closed tab's load was told to stop";
    EXPECT_TRUE(second.isNull());
    ASSERT_EQ(window->tabCount(), 1);
    EXPECT_EQ(window->currentTab(), first);
    EXPECT_FALSE(window->tabWidget()->tabBar()->isVisible());
    // The held listing is let go only after the tab has closed, and the pause gives a load that
    // ignored the flag time to go on listing. One listing is tolerated, since it may already have
    // been under way when the flag was set.
    source.releaseAll();
    QTest::qWait(200);
    EXPECT_LE(source.listingsAfterFlag(), 1u);
    EXPECT_EQ(first->comparison().leftTree(), firstLeft);
    EXPECT_EQ(first->comparison().diff(), firstDiff);
    EXPECT_TRUE(bothLoaded(first));

    // The last tab gives way to a clear one.
    first->leftPanel()->tableView()->setFocus();
    press(Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(window->tabCount(), 1);
    // The count is still 1, yet the tab is a new object and not the old one emptied. `first` is
    // only compared here, no longer used.
    EXPECT_NE(window->currentTab(), first);
    EXPECT_TRUE(std::holds_alternative<ClearStatus>(window->leftPanel()->status()));
    EXPECT_TRUE(std::holds_alternative<ClearStatus>(window->rightPanel()->status()));
    EXPECT_EQ(window->comparison().diff(), nullptr);
}

TEST_F(TabsTest, CompareWithMarkedOpensFoldersInANewTabAndFilesInTheDiffTool) {
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("record"));
    QFile tool(bin.filePath(QStringLiteral("meld")));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write(
        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1.tmp'\n"
                       "mv '%1.tmp' '%1'\n")
            .arg(record)
            .toUtf8());
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // The folder goes in front, so this "meld" is found before an installed one, while the script
    // can still find mv in the rest of the path.
    qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);

    SteppingSource source(false);
    open(source);
    ComparisonTab* first = window->currentTab();
    FilePanel* left = first->leftPanel();
    FilePanel* right = first->rightPanel();

    // Nothing marked yet: a note says how.
    selectRow(right, "concurrency");
    press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(window->tabCount(), 1);

    // Two folders by keys: a new tab comparing them, the first one left as it was.
    selectRow(left, "concurrent");
    press(Qt::Key_M, Qt::ControlModifier);
    selectRow(right, "concurrency");
    press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(window->tabCount(), 2);
    ComparisonTab* opened = window->currentTab();
    ASSERT_TRUE(testing::waitUntil([&] { return bothLoaded(opened); }, 10000));
    // The marked folder becomes the left side and the one the command is used on becomes the
    // right.
    EXPECT_EQ(opened->leftPanel()->lastPath(),
              (path("a") + QStringLiteral("/concurrent")).toUtf8());
    EXPECT_EQ(opened->rightPanel()->lastPath(),
              (path("b") + QStringLiteral("/concurrency")).toUtf8());
    EXPECT_EQ(window->tabWidget()->tabText(1), QStringLiteral("concurrent ↔ concurrency"));
    EXPECT_EQ(first->leftPanel()->lastPath(), path("a").toUtf8());

    // Two files by the context menu, back in the first tab: the diff tool with both exact paths.
    press(Qt::Key_PageUp, Qt::ControlModifier);
    ASSERT_EQ(window->currentTab(), first);
    // The menu acts on the row selected beforehand, so selectRow() must come first. An action that
    // is missing or disabled leaves `found` false and fails the check. The menu is deleted here,
    // after its action has run.
    const auto trigger = [&](FilePanel* panel, const QString& text) {
        QMenu* menu = first->commands().contextMenu(panel);
        bool found = false;
        for (QAction* action : menu->actions()) {
            if (action->text() == text && action->isEnabled()) {
                action->trigger();
                found = true;
            }
        }
        delete menu;
        EXPECT_TRUE(found) << text.toStdString();
    };
    selectRow(left, "old name.txt");
    trigger(left, QStringLiteral("Mark for comparison"));
    selectRow(right, "-new name.txt");
    trigger(right, QStringLiteral("Compare with marked"));
    ASSERT_TRUE(testing::waitUntil([&] { return QFile::exists(record); }, 10000));
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    // Comparing the whole record also rules out extra arguments: there must be exactly two, the
    // marked file first. As both paths are full ones, the dash in the second name does not begin
    // its argument.
    EXPECT_EQ(recorded.readAll(), (path("a") + QStringLiteral("/old name.txt")).toUtf8() + '\0' +
                                      (path("b") + QStringLiteral("/-new name.txt")).toUtf8() +
                                      '\0');
    EXPECT_EQ(window->tabCount(), 2);
    EXPECT_TRUE(platform.messages.isEmpty()) << platform.messages.join(u'\n').toStdString();

    // A file with a folder: said plainly, nothing started.
    selectRow(right, "concurrency");
    // Nothing is marked anew, so the mark is still on "old name.txt" and the selected folder meets
    // a file. No message had been shown up to here, hence exactly one now.
    press(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_TRUE(platform.messages.first().contains(QStringLiteral("is a folder and")));
    EXPECT_EQ(window->tabCount(), 2);
    qputenv("PATH", oldPath);
}

TEST_F(TabsTest, ATabIsNamedByItsFoldersAsPlainTextAndLongNamesAreElided) {
    // Read as rich text, the tag would vanish and the unclosed comment would swallow what follows,
    // so this name shows up any missing escaping.
    const QString marked = path("e") + QStringLiteral("/R&D <b>plans<!--x");
    const QString longName = path("e") + QStringLiteral("/") + QString(80, QLatin1Char('n'));
    QDir().mkpath(marked);
    QDir().mkpath(longName);
    SteppingSource source(false);
    open(source);
    window->openComparison(marked.toUtf8(), longName.toUtf8());
    ASSERT_TRUE(testing::waitUntil([&] { return bothLoaded(window->currentTab()); }, 10000));
    const QString title = window->tabWidget()->tabText(1);
    // "&" written twice shows once instead of marking a mnemonic.
    EXPECT_TRUE(title.startsWith(QStringLiteral("R&&D <b>plans<!--x ↔ "))) << title.toStdString();
    EXPECT_TRUE(title.contains(QChar(0x2026))) << title.toStdString();
    // The part up to and including the arrow and its space takes 21 characters, which leaves at
    // most 38 for the name of 80 letters and its ellipsis.
    EXPECT_LT(title.size(), 60);
    // The tooltip, unlike the title, must give both names in full, with a single "&".
    EXPECT_EQ(shownToolTip(window->tabWidget()->tabToolTip(1)),
              QStringLiteral("Left: ") + marked + QStringLiteral("\nRight: ") + longName);
}

} // namespace
} // namespace duoscope::ui

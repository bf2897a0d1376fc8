// The window on real trees driven by keys and menu actions: focus order, parent folder, next and
// previous difference, copying paths, the diff tool, opening, and swapping the sides.
#include "host/ListingSource.h"
#include "support/FakePlatform.h"
#include "support/LoadTree.h"
#include "support/Wait.h"
#include "trees/Snapshot.h"
#include "ui/actions/ShortcutsDialog.h"
#include "ui/actions/WindowCommands.h"
#include "ui/look/RoleButton.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/FilePanel.h"
#include "ui/panels/PathStrip.h"
#include "ui/settings/PreferencesDialog.h"
#include "ui/views/DifferencesModel.h"
#include "ui/views/DifferencesView.h"
#include "ui/window/Comparison.h"
#include "ui/window/ComparisonViews.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"
#include "ui/window/TotalsLine.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace duoscope::ui {
namespace {

using namespace Qt::StringLiterals;
using testing::FakePlatform;

// A key as a person types it: to whichever widget has the focus.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Keys reach a focused widget only while the window is active. A fatal assertion inside a
    // helper returns from the helper alone, so the test that called it goes on after a failure
    // here.
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key, modifiers);
}

// Writes `size` bytes at a path given as bytes, so names need not be UTF-8.
void writeFile(const std::string& path, std::size_t size) {
    // The path must contain a slash: everything before the last one becomes the folder, so
    // ".../left/a/same.txt" first creates ".../left/a" with any missing parents. It is not an
    // error when the folder already exists.
    const std::size_t slash = path.rfind('/');
    std::filesystem::create_directories(path.substr(0, slash));
    // The POSIX call takes the bytes as they are, while a QString path would have to decode them
    // first. An existing file is emptied, so its size afterwards is exactly the size asked for.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    const std::string bytes(size, 'x');
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(size));
    ::close(fd);
}

// The status is a variant, and reading it as LoadedStatus in any other state throws. Waits
// therefore test this first and look into the tree only afterwards.
bool isLoaded(const FilePanel* panel) {
    return std::holds_alternative<LoadedStatus>(panel->status());
}

// Call this only once the panel is loaded, since std::get throws std::bad_variant_access
// otherwise. The result refers to the tree in the panel's present status, so fetch it again after
// a load or a swap.
const trees::DirectoryTree& treeOf(const FilePanel* panel) {
    return *std::get<LoadedStatus>(panel->status()).tree;
}

// The key of the current row of `panel`'s table.
std::string currentKey(const FilePanel* panel) {
    // With several rows selected the first one counts. With none, the placeholder matches no key
    // the tests expect, so a comparison fails with readable text instead of dereferencing an empty
    // list.
    const auto entries = panel->selectedEntries();
    return entries.empty() ? std::string("<none>") : treeOf(panel).relativePathOf(*entries.front());
}

// Splits a recording in which every part, the last included, ends with a NUL. For "a\0b\0" the
// parts start at 0 and 2, and start then reaches 4, the size, so no empty part follows. The
// closing NUL is required: without it indexOf gives -1 and start would return to 0.
std::vector<std::string> splitNul(const QByteArray& bytes) {
    std::vector<std::string> parts;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype end = bytes.indexOf('\0', start);
        parts.push_back(bytes.mid(start, end - start).toStdString());
        start = end + 1;
    }
    return parts;
}

// The first two escapes are a valid UTF-8 letter, but the byte FF can occur nowhere in UTF-8. One
// name thus covers both a character that decodes and a byte that cannot.
const std::string rawName = "caf\xC3\xA9 \xFF.bin";

// Gives each test its own pair of folders on disk and a shown window that has loaded and compared
// them. Tests drive the window through keys and commands, then read the panels, the URLs caught in
// `opened` and the messages caught by `platform`. The expected orders and counts in the tests
// depend on the files written in SetUp.
class WindowActionsTest : public ::testing::Test {
protected:
    // Whether the loaded trees hold names as their raw bytes (not with U+FFFD in their place).
    bool rawNamesKept() { return treeOf(window->leftPanel()).entryMap().find(rawName) != nullptr; }

    // The order matters: files first, then the command line, then the window that loads them, then
    // the waits. If an assertion fails here, GoogleTest skips the test body but still runs
    // TearDown.
    void SetUp() override {
        m_left = m_root.filePath(QStringLiteral("left")).toStdString();
        m_right = m_root.filePath(QStringLiteral("right")).toStdString();
        for (const std::string& side : {m_left, m_right}) {
            // These five files have the same name and size on both sides, so going from difference
            // to difference passes them by. Their names cover a space, a leading dash and bytes
            // that are not UTF-8, in a file name and in a folder name.
            writeFile(side + "/a/same.txt", 10);
            writeFile(side + "/with space.txt", 3);
            writeFile(side + "/-dash.txt", 3);
            writeFile(side + "/caf\xC3\xA9 \xFF.bin", 3);
            writeFile(side + "/lat\xE9/x.txt", 3);
        }
        // The differences: one file of 1 byte against 2, a folder and a file only on the left, and
        // a file only on the right. Adding another changes the visiting order in the F8 test and
        // the count of extras in the swap test.
        writeFile(m_left + "/a/changed.txt", 1);
        writeFile(m_right + "/a/changed.txt", 2);
        writeFile(m_left + "/onlyleft/1.txt", 1);
        writeFile(m_left + "/onlyleft/2.txt", 1);
        writeFile(m_left + "/lonely.txt", 1);
        writeFile(m_right + "/onlyright.txt", 1);

        // The paths are in place before the window is built, so its own start-up loads both sides
        // and no test has to type them.
        platform.commandLine = testing::givenPaths(m_left, m_right);
        window =
            std::make_unique<MainWindow>(channel, platform, QStringLiteral("https://x.example"));
        // The window needs a real size because one test reads pixels from a grabbed table, and it
        // must be active because the key presses go to the application's focus widget.
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(testing::waitUntil([&] { return window->startUpFinished(); }));
        ASSERT_TRUE(testing::waitUntil(
            [&] { return isLoaded(window->leftPanel()) && isLoaded(window->rightPanel()); },
            10000));
        // Both panels being loaded does not yet mean that they have been compared. Tests that step
        // through differences or read the diff need this second wait.
        ASSERT_TRUE(testing::waitUntil([&] { return window->comparison().diff() != nullptr; }));
        // Replaces the desktop's opener, so no application starts and each URL is recorded in
        // order. The lambda reads `opens` when it is called, so a test can change the answer
        // halfway through.
        window->commands().setOpener([this](const QUrl& url) {
            opened.append(url);
            return opens;
        });
    }

    // Selects the row showing `name` in `panel`'s current folder.
    void selectRow(FilePanel* panel, const std::string& name) {
        // Names are compared as bytes, so the caller passes the name in the form the listing
        // holds. Making the row current and focusing the table are both needed: the keys that
        // follow go to this table and act on its current row.
        DirectoryTableModel* model = panel->tableModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            // Aligned rows have gaps, where this side lacks the other side's entry.
            const trees::FileSystemEntry* entry = model->entryAt(row);
            if (entry && entry->name() == name) {
                panel->tableView()->setCurrentIndex(model->index(row, 0));
                panel->tableView()->setFocus();
                return;
            }
        }
        // This failure does not stop the test, and the current row stays what it was. Later
        // failures in the same test may only follow from this one.
        ADD_FAILURE() << "no row " << name;
    }

    // The window goes first, while the folders it shows still exist. Its opener also refers to
    // `opened` and `opens`, which are declared after `window` and would otherwise be destroyed
    // before it.
    void TearDown() override {
        window.reset();
        // QDir cannot name a file whose name is not UTF-8.
        std::filesystem::remove_all(m_root.path().toStdString());
    }

    QTemporaryDir m_root;
    std::string m_left;
    std::string m_right;
    FakePlatform platform;
    // Lists the real folders on disk, unlike `platform`, which is a fake.
    host::HostListingSource channel;
    std::unique_ptr<MainWindow> window;
    // The URLs passed to the opener, oldest first; nothing clears the list during a test, so the
    // sizes expected later include the earlier openings.
    QList<QUrl> opened;
    bool opens = true; // what the desktop's opener answers
};

// The background drawn behind `row` of `table`, in a cell without text (the folder's Size).
QColor rowBackground(DirectoryTableView* table, int row) {
    // The cell's rectangle is in viewport coordinates, and so is the grabbed image at a device
    // pixel ratio of 1. The middle of the cell must be free of text, or the pixel could belong to
    // a letter instead of the background.
    const QRect cell =
        table->visualRect(table->model()->index(row, DirectoryTableModel::SizeColumn));
    return table->viewport()->grab().toImage().pixelColor(cell.center()).rgb();
}

TEST_F(WindowActionsTest, TheFocusedTableDrawsTheActiveSelectionAndHomeEndAndSwitchKeysWork) {
    DirectoryTableView* left = window->leftPanel()->tableView();
    DirectoryTableView* right = window->rightPanel()->tableView();
    left->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), left);

    // End goes to the last row, Home back to the first.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(left->currentIndex().row(), left->model()->rowCount() - 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    EXPECT_EQ(left->currentIndex().row(), 0);
    // The colour checks below sample the Size cell of row 0, which is without text only for a
    // folder.
    ASSERT_TRUE(left->model()->index(0, 0).data(DirectoryTableModel::IsDirectoryRole).toBool());

    // Both select the row ("a"), but only the table with the keyboard draws it as active.
    const QColor active = left->palette().color(QPalette::Active, QPalette::Highlight).rgb();
    const QColor inactive = left->palette().color(QPalette::Inactive, QPalette::Highlight).rgb();
    // If the palette used one colour for both states, the four checks below could not tell the
    // focused table from the other.
    ASSERT_NE(active, inactive);
    // Only the left table received keys, so this also shows that the right one follows its current
    // row.
    ASSERT_TRUE(right->selectionModel()->isRowSelected(0, {}));
    EXPECT_EQ(rowBackground(left, 0), active);
    EXPECT_EQ(rowBackground(right, 0), inactive);
    right->setFocus();
    EXPECT_EQ(rowBackground(left, 0), inactive);
    EXPECT_EQ(rowBackground(right, 0), active);

    // The switches have keys, named in the shortcuts list.
    HeaderBar& bar = *window->headerBar();
    // A copy taken before any key, so each option is compared with its starting value and not with
    // the last change. Content is read from its action instead and is pressed twice, which leaves
    // it off again.
    const DisplayOptions before = window->options();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_1, Qt::ControlModifier);
    EXPECT_NE(window->options().compareSize, before.compareSize);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_2, Qt::ControlModifier);
    EXPECT_NE(window->options().compareTime, before.compareTime);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_TRUE(bar.contentAction()->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier);
    EXPECT_FALSE(bar.contentAction()->isChecked());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_4, Qt::ControlModifier);
    EXPECT_NE(window->options().showUnchanged, before.showUnchanged);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_5, Qt::ControlModifier);
    EXPECT_NE(window->options().showChanged, before.showChanged);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_6, Qt::ControlModifier);
    EXPECT_NE(window->options().showExtra, before.showExtra);
    QStringList listed;
    for (const auto& [keys, what] : WindowCommands::shortcutList())
        listed << keys;
    for (const char* keys : {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5", "Ctrl+6"})
        EXPECT_TRUE(listed.contains(QString::fromLatin1(keys))) << keys;
}

TEST_F(WindowActionsTest, TabReachesThePathFieldsAndBothTables) {
    // An editable combo box takes the focus for its field.
    QWidget* stops[] = {
        window->leftPanel()->pathStrip()->comboBox(), window->leftPanel()->tableView(),
        window->rightPanel()->pathStrip()->comboBox(), window->rightPanel()->tableView()};
    // A fixed start in the header, so the walk does not depend on which widget had the focus after
    // start-up.
    window->headerBar()->themeButton()->setFocus();
    QList<QWidget*> visited;
    for (int i = 0; i < 30 && visited.size() < 30; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(QApplication::focusWidget());
    }
    // Each stop must first be visited later than the one before it: positions such as 3, 5, 8 and
    // 10 pass. A stop that is never reached has position -1, which is not greater than even the
    // initial -1, so it fails too.
    qsizetype last = -1;
    for (QWidget* stop : stops) {
        const qsizetype at = visited.indexOf(stop);
        EXPECT_GT(at, last) << stop->metaObject()->className();
        last = at;
    }
    // The table is one stop: Tab leaves it at once.
    window->leftPanel()->tableView()->setFocus();
    QTest::keyClick(window->leftPanel()->tableView(), Qt::Key_Tab);
    EXPECT_FALSE(window->leftPanel()->tableView()->hasFocus());
    // Shift+Tab goes back from the right table to the right path field.
    window->rightPanel()->tableView()->setFocus();
    // Qt turns Shift+Tab into a Backtab key with Shift held, so the test sends that and not Tab
    // with Shift.
    QTest::keyClick(window->rightPanel()->tableView(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), window->rightPanel()->pathStrip()->comboBox());
}

TEST_F(WindowActionsTest, EnterGoesInBackspaceAndAltUpGoBack) {
    FilePanel* left = window->leftPanel();
    selectRow(left, "a");
    QTest::keyClick(left->tableView(), Qt::Key_Return);
    // Compared by the path relative to the root, as the tree builds it, so the check does not
    // depend on where the temporary folder lies.
    EXPECT_EQ(treeOf(left).relativePathOf(*std::get<LoadedStatus>(left->status()).currentDirectory),
              "a");
    EXPECT_EQ(window->requestedCurrentDirectory(), QByteArray("a")) << "the other follows";
    QTest::keyClick(left->tableView(), Qt::Key_Backspace);
    // The root folder is the tree object itself, so being back at the top is checked by address.
    EXPECT_EQ(std::get<LoadedStatus>(left->status()).currentDirectory, &treeOf(left));
    selectRow(left, "a");
    QTest::keyClick(left->tableView(), Qt::Key_Return);
    QTest::keyClick(left->tableView(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(std::get<LoadedStatus>(left->status()).currentDirectory, &treeOf(left));
    // At the root Backspace does nothing, and in the path field it edits.
    QTest::keyClick(left->tableView(), Qt::Key_Backspace);
    EXPECT_EQ(window->requestedCurrentDirectory(), QByteArray(""));
    QLineEdit* field = left->pathStrip()->field();
    field->setFocus();
    // Puts the cursor at the end without selecting. With a selection Backspace would remove the
    // selected text instead of just the last character.
    field->end(false);
    const QString before = field->text();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), before.chopped(1));
}

TEST_F(WindowActionsTest, NextAndPreviousDifferenceVisitEveryDifferenceInOrderAndWrap) {
    selectRow(window->leftPanel(), "a");
    // The order is that of the rows, going down into a folder before its next sibling. Folder "a"
    // exists on both sides and is no stop itself, and "onlyleft" is one stop, not one for each of
    // its files. The flag tells which panel must show the entry and take the focus.
    const std::vector<std::pair<std::string, bool>> expected = {{"a/changed.txt", true},
                                                                {"onlyleft", true},
                                                                {"lonely.txt", true},
                                                                {"onlyright.txt", false}};
    for (const auto& [key, onLeft] : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
        FilePanel* shower = onLeft ? window->leftPanel() : window->rightPanel();
        EXPECT_EQ(currentKey(shower), key);
        EXPECT_TRUE(shower->tableView()->hasFocus()) << key;
        EXPECT_FALSE(window->totalsLine()->text().contains(QStringLiteral("Wrapped")));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
    EXPECT_EQ(currentKey(window->leftPanel()), "a/changed.txt");
    EXPECT_TRUE(
        window->totalsLine()->text().contains(QStringLiteral("Wrapped to the first difference")));
    // The right panel followed into "a" and shows the changed file too.
    EXPECT_EQ(currentKey(window->rightPanel()), "a/changed.txt");

    // From the first difference, going back wraps to the last. That one exists only on the right,
    // so the right panel is asked; the next F7 moves to a file only the left has, and the focus
    // changes panels again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
    EXPECT_EQ(currentKey(window->rightPanel()), "onlyright.txt");
    EXPECT_TRUE(
        window->totalsLine()->text().contains(QStringLiteral("Wrapped to the last difference")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F7);
    EXPECT_EQ(currentKey(window->leftPanel()), "lonely.txt");

    // Hidden rows are skipped: with Extra off only the changed file is left.
    window->headerBar()->extraButton()->click();
    // The current row, "lonely.txt", is among those just hidden. The step must still find a target
    // from there, and of the four differences only the changed file remains.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F8);
    EXPECT_EQ(currentKey(window->leftPanel()), "a/changed.txt");
}

TEST_F(WindowActionsTest, CopyPathPutsTheExactPathsOnTheClipboard) {
    FilePanel* left = window->leftPanel();
    selectRow(left, "with space.txt");
    QTest::keyClick(left->tableView(), Qt::Key_C, Qt::ControlModifier);
    // The clipboard owns this object and a later copy replaces it, so the pointer is fetched again
    // after the next key press.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QString::fromStdString(m_left + "/with space.txt"));
    // Each URI in this format ends with CR LF, even a single one. The slash is excluded from
    // encoding so the path keeps its structure, while the space becomes %20.
    EXPECT_EQ(data->data(QStringLiteral("text/uri-list")),
              QByteArray("file://") + QByteArray::fromStdString(m_left).toPercentEncoding("/") +
                  "/with%20space.txt\r\n");

    // Several rows, one per line; relative paths; a name that is not UTF-8.
    left->tableView()->selectAll();
    // Select All also covers the gap rows, which have no entry on this side. The loop below counts
    // only rows with an entry, because the copied text must not have blank lines for gaps.
    QTest::keyClick(left->tableView(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    data = QApplication::clipboard()->mimeData();
    const QStringList lines = data->text().split(u'\n');
    int entries = 0;
    for (int row = 0; row < left->tableModel()->rowCount(); ++row)
        entries += left->tableModel()->entryAt(row) != nullptr;
    EXPECT_EQ(lines.size(), entries);
    EXPECT_TRUE(lines.contains(QStringLiteral("-dash.txt")));
    // Text cannot hold the byte: it is written escaped, never as U+FFFD, which names no file.
    EXPECT_TRUE(lines.contains(QStringLiteral("caf\u00e9 \\xFF.bin")));
    // If the listing has already replaced the byte, it can no longer be recovered for a URL.
    // Otherwise the URL carries it as %FF, even though the plain text had to escape it.
    if (rawNamesKept()) {
        EXPECT_TRUE(
            data->data(QStringLiteral("text/uri-list")).contains("/caf%C3%A9%20%FF.bin\r\n"));
    }

    // The context menu shows the actions with their keys.
    std::unique_ptr<QMenu> menu(window->commands().contextMenu(left));
    // Text and shortcut are joined as "Copy path|Ctrl+C", and an action without a key ends in the
    // bar, as in "Open|". Comparing the whole list checks the order as well.
    QStringList texts;
    for (QAction* action : menu->actions()) {
        if (!action->isSeparator())
            texts << action->text() + u'|' + action->shortcut().toString();
    }
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Compare files|Ctrl+D"), QStringLiteral("Open|"),
                                  QStringLiteral("Open containing folder|"),
                                  QStringLiteral("Copy path|Ctrl+C"),
                                  QStringLiteral("Copy relative path|Ctrl+Shift+C"),
                                  QStringLiteral("Mark for comparison|Ctrl+M"),
                                  QStringLiteral("Compare with marked|Ctrl+Shift+M")}));
}

TEST_F(WindowActionsTest, CompareFilesStartsTheDiffToolWithTheExactPaths) {
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("record"));
    QFile tool(bin.filePath(QStringLiteral("meld")));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    // Each argument is written with a NUL after it, the one byte no path can contain. Writing to a
    // temporary name and renaming it means the record appears only when complete; otherwise the
    // wait below could end on a half-written file.
    tool.write(
        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '%1.tmp'\n"
                       "mv '%1.tmp' '%1'\n")
            .arg(record)
            .toUtf8());
    tool.close();
    tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray oldPath = qgetenv("PATH");
    // The folder comes first so that this script is found before an installed tool of the same
    // name. The old value stays behind it because the script itself needs mv.
    qputenv("PATH", bin.path().toUtf8() + ':' + oldPath);

    FilePanel* left = window->leftPanel();
    struct Case {
        std::string name;
        Qt::Key key;
    };
    // Both keys that start a comparison are covered: Return alone, and D, to which the loop adds
    // Ctrl.
    const Case cases[] = {{"with space.txt", Qt::Key_Return},
                          {"-dash.txt", Qt::Key_D},
                          {"caf\xC3\xA9 \xFF.bin", Qt::Key_Return}};
    for (const Case& c : cases) {
        if (c.name == rawName && !rawNamesKept())
            continue; // the listing replaced the byte; nothing exact to pass on
        // Without this the wait would end at once on the previous case's record, and its paths
        // would be compared with the new names.
        QFile::remove(record);
        selectRow(left, c.name);
        QTest::keyClick(left->tableView(), c.key,
                        c.key == Qt::Key_D ? Qt::ControlModifier : Qt::NoModifier);
        ASSERT_TRUE(testing::waitUntil([&] { return QFile::exists(record); }, 10000)) << c.name;
        QFile recorded(record);
        ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
        EXPECT_EQ(splitNul(recorded.readAll()),
                  (std::vector<std::string>{m_left + "/" + c.name, m_right + "/" + c.name}));
    }
    // In a folder whose name is not UTF-8, entered in one panel and followed by the other.
    selectRow(left, "lat\xE9");
    QTest::keyClick(left->tableView(), Qt::Key_Return);
    EXPECT_EQ(window->requestedCurrentDirectory(), QByteArray("lat\xE9"));
    // Independent panels are asked for the same place, by its bytes.
    window->headerBar()->alignAction()->setChecked(
        !window->headerBar()->alignAction()->isChecked());
    for (FilePanel* panel : {left, window->rightPanel()}) {
        const auto& loaded = std::get<LoadedStatus>(panel->status());
        EXPECT_EQ(loaded.currentDirectory->name(), "lat\xE9");
        EXPECT_FALSE(loaded.message.has_value());
    }
    // Puts the alignment back as it was, so the rest of the test runs with the panels set as at
    // the start.
    window->headerBar()->alignAction()->setChecked(
        !window->headerBar()->alignAction()->isChecked());
    QFile::remove(record);
    selectRow(left, "x.txt");
    QTest::keyClick(left->tableView(), Qt::Key_Return);
    ASSERT_TRUE(testing::waitUntil([&] { return QFile::exists(record); }, 10000));
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(splitNul(recorded.readAll()),
              (std::vector<std::string>{m_left + "/lat\xE9/x.txt", m_right + "/lat\xE9/x.txt"}));
    // Back to the root, where the files selected next are.
    QTest::keyClick(left->tableView(), Qt::Key_Backspace);
    EXPECT_TRUE(platform.messages.isEmpty()) << platform.messages.join(u'\n').toStdString();

    // A one-sided file opens with the desktop's application instead.
    selectRow(left, "lonely.txt");
    QTest::keyClick(left->tableView(), Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().toLocalFile(), QString::fromStdString(m_left + "/lonely.txt"));

    // No diff tool anywhere: a message that offers the preference.
    qputenv("PATH", bin.path().toUtf8() + "/none");
    selectRow(left, "with space.txt");
    QTest::keyClick(left->tableView(), Qt::Key_Return);
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_TRUE(platform.messages.first().contains(QStringLiteral("Preferences")));
    EXPECT_NE(window->preferencesDialog(), nullptr);

    // A program that cannot start is reported.
    Preferences preferences = window->preferences();
    // A program named in the preferences is tried as it is, so the failure now comes from starting
    // it and not from the search. The row and the focus are unchanged, so Return acts on "with
    // space.txt" again.
    preferences.diffProgram = QStringLiteral("duoscope-no-such-diff");
    window->setPreferences(preferences);
    QTest::keyClick(left->tableView(), Qt::Key_Return);
    ASSERT_EQ(platform.messages.size(), 2);
    EXPECT_EQ(platform.messages.last(),
              QStringLiteral("Could not start 'duoscope-no-such-diff': No such file or directory "
                             "(os error 2)"));
    // The environment belongs to the process, so tests that run later in it would inherit the
    // broken search path.
    qputenv("PATH", oldPath);
}

TEST_F(WindowActionsTest, OpenAndOpenContainingFolderUseFileUrlsOfThePathBytes) {
    FilePanel* left = window->leftPanel();
    const bool raw = rawNamesKept();
    // Picks the name as the listing holds it: the raw byte, or EF BF BD, the UTF-8 form of U+FFFD.
    // The URL expected below follows the same choice, with %FF or %EF%BF%BD.
    selectRow(left, raw ? rawName : std::string("caf\xC3\xA9 \xEF\xBF\xBD.bin"));
    window->commands().openSelected(left);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].toEncoded(),
              QByteArray("file://") + QByteArray::fromStdString(m_left).toPercentEncoding("/") +
                  (raw ? "/caf%C3%A9%20%FF.bin" : "/caf%C3%A9%20%EF%BF%BD.bin"));
    // Without a file manager on the bus, the folder itself opens.
    window->commands().revealSelected(left);
    // Opening a file is recorded before openSelected returns, but revealing its folder ends later,
    // so this one has to be waited for.
    ASSERT_TRUE(testing::waitUntil([&] { return opened.size() == 2; }, 10000));
    EXPECT_EQ(opened[1].toLocalFile(), QString::fromStdString(m_left));
    EXPECT_TRUE(platform.messages.isEmpty());

    // Nothing on the desktop opens the folder: the window says so.
    opens = false;
    window->commands().revealSelected(left);
    ASSERT_TRUE(testing::waitUntil([&] { return !platform.messages.isEmpty(); }, 10000));
    EXPECT_TRUE(platform.messages.last().startsWith(
        QStringLiteral("Could not open \"%1\"").arg(QString::fromStdString(m_left))))
        << platform.messages.last().toStdString();
}

TEST_F(WindowActionsTest, FilesOfASideNotOnThisMachineAreNeverOpenedOrComparedHere) {
    // A snapshot's root still names the folder it was taken of, whose files are today's.
    const std::string snapshot = m_root.filePath(QStringLiteral("right.snapshot")).toStdString();
    // The function answers with an error text, so the comparison with an empty one means that the
    // snapshot was written.
    ASSERT_EQ(trees::saveSnapshot(*testing::loadTree(m_right), snapshot, "local"), "");
    FilePanel* right = window->rightPanel();
    right->loadPath(QByteArray::fromStdString(snapshot));
    // The panel was already loaded with the local tree, so being loaded is not enough: the tree
    // must also be the one that is not local. The order of the two tests keeps treeOf from
    // throwing while the load is under way.
    ASSERT_TRUE(testing::waitUntil([&] { return isLoaded(right) && !treeOf(right).isLocal(); }));
    ASSERT_TRUE(testing::waitUntil([&] { return window->comparison().diff() != nullptr; }));

    const QString refusal =
        QStringLiteral("%1 is on another machine or in a snapshot: its files cannot be opened or "
                       "compared here.")
            .arg(QString::fromStdString(m_right));
    selectRow(right, "with space.txt");
    window->commands().openSelected(right);
    window->commands().compareSelected(right);
    window->commands().markSelected(right);
    EXPECT_TRUE(opened.isEmpty());
    // One refusal for each of the three commands, naming the folder the snapshot was taken of and
    // not the snapshot file. The exact list also rules out a second message from any of them.
    EXPECT_EQ(platform.messages, QStringList({refusal, refusal, refusal}));
}

TEST_F(WindowActionsTest, TheDifferencesMenuAndKeysActOnTheSidesOfTheRow) {
    ComparisonViews& views = window->views();
    views.viewAction(ViewChoice::Differences)->trigger();
    DifferencesView* table = views.differencesView();
    // The rows arrive after the view is switched, so looking up a path before the listing ends
    // could find no row.
    ASSERT_TRUE(testing::waitUntil([&] { return !table->isListing(); }));
    const DifferencesModel& model = table->differencesModel();
    // Right-clicks the row of `path`, as a person does, and returns the menu that opens.
    const auto menuOn = [&](const std::string& path) -> QMenu* {
        // Carries out deletions still pending in the event queue, so a menu already scheduled for
        // deletion by an earlier call is gone before the table's children are searched.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const int row = model.rowOf(path);
        EXPECT_GE(row, 0) << path;
        const QModelIndex index = model.index(row, DifferencesModel::PathColumn);
        table->setCurrentIndex(index);
        table->setFocus();
        const QPoint at = table->visualRect(index).center();
        // The event needs the point both in the viewport and on the screen. It is sent, not
        // posted, so the menu is already visible when the search below begins.
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, table->viewport()->mapToGlobal(at));
        QApplication::sendEvent(table->viewport(), &click);
        for (QMenu* menu : table->findChildren<QMenu*>()) {
            if (menu->isVisible())
                return menu;
        }
        ADD_FAILURE() << "no menu on " << path;
        return nullptr;
    };
    // Writes each action as text, shortcut and state: "Open on the left||+" has no key and is
    // enabled, and a minus at the end means disabled.
    const auto entries = [](const QMenu& menu) {
        QStringList texts;
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator())
                texts << action->text() + u'|' + action->shortcut().toString() + u'|' +
                             (action->isEnabled() ? u'+' : u'-');
        }
        return texts;
    };
    // Triggers the first action with this text and closes the menu. An unknown text is not
    // reported here; the caller notices because the expected effect is missing.
    const auto triggered = [](QMenu& menu, const QString& text) {
        for (QAction* action : menu.actions()) {
            if (action->text() == text) {
                action->trigger();
                break;
            }
        }
        menu.close();
    };

    QMenu* menu = menuOn("a/changed.txt");
    ASSERT_NE(menu, nullptr);
    // Nothing has been marked yet, so both entries that compare with a marked file are disabled
    // while the rest are enabled.
    EXPECT_EQ(entries(*menu),
              (QStringList{u"Show in the folders|Return|+"_s, u"Compare files|Ctrl+D|+"_s,
                           u"Open on the left||+"_s, u"Open containing folder on the left||+"_s,
                           u"Open on the right||+"_s, u"Open containing folder on the right||+"_s,
                           u"Copy path|Ctrl+C|+"_s, u"Copy relative path|Ctrl+Shift+C|+"_s,
                           u"Mark the left for comparison|Ctrl+M|+"_s,
                           u"Compare the left with marked|Ctrl+Shift+M|-"_s,
                           u"Mark the right for comparison||+"_s,
                           u"Compare the right with marked||-"_s}));
    triggered(*menu, u"Open on the right"_s);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.last().toLocalFile(), QString::fromStdString(m_right + "/a/changed.txt"));
    // Without a file manager on the bus, the folder itself opens.
    menu = menuOn("a/changed.txt");
    triggered(*menu, u"Open containing folder on the left"_s);
    ASSERT_TRUE(testing::waitUntil([&] { return opened.size() == 2; }, 10000));
    EXPECT_EQ(opened.last().toLocalFile(), QString::fromStdString(m_left + "/a"));

    // The table's keys: a full path for each side, the relative path once.
    table->setFocus();
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QString::fromStdString(m_left + "/a/changed.txt\n" + m_right + "/a/changed.txt"));
    press(Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), u"a/changed.txt"_s);

    // A folder only the left has: nothing of the right side, nothing to compare.
    menu = menuOn("onlyleft");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(*menu),
              (QStringList{u"Show in the folders|Return|+"_s, u"Compare files|Ctrl+D|-"_s,
                           u"Open on the left||+"_s, u"Open containing folder on the left||+"_s,
                           u"Open on the right||-"_s, u"Open containing folder on the right||-"_s,
                           u"Copy path|Ctrl+C|+"_s, u"Copy relative path|Ctrl+Shift+C|+"_s,
                           u"Mark the left for comparison|Ctrl+M|+"_s,
                           u"Compare the left with marked|Ctrl+Shift+M|-"_s,
                           u"Mark the right for comparison||-"_s,
                           u"Compare the right with marked||-"_s}));
    triggered(*menu, u"Show in the folders"_s);
    EXPECT_EQ(views.view(), ViewChoice::Folders);
    EXPECT_EQ(currentKey(window->leftPanel()), "onlyleft");

    views.viewAction(ViewChoice::Differences)->trigger();
    ASSERT_TRUE(testing::waitUntil([&] { return !table->isListing(); }));
    // Opening and closing the menu serves only to make this row current. Ctrl+D then still answers
    // with a message, although the menu shows the same command as disabled.
    menu = menuOn("onlyleft");
    menu->close();
    table->setFocus();
    press(Qt::Key_D, Qt::ControlModifier);
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_EQ(platform.messages.last(),
              u"'onlyleft' is not a file on both sides, so there is nothing to compare."_s);
}

TEST_F(WindowActionsTest, SwapExchangesTheSidesWithoutALoad) {
    FilePanel* left = window->leftPanel();
    selectRow(left, "a");
    QTest::keyClick(left->tableView(), Qt::Key_Return);
    // Kept to compare by identity afterwards: the same tree objects must change sides, which equal
    // contents alone would not prove. Together with the count of loadStarted signals this shows
    // that nothing was read again.
    const auto leftTree = std::get<LoadedStatus>(left->status()).tree;
    const auto rightTree = std::get<LoadedStatus>(window->rightPanel()->status()).tree;
    int loads = 0;
    for (FilePanel* panel : {left, window->rightPanel()})
        QObject::connect(panel, &FilePanel::loadStarted, panel, [&] { ++loads; });

    // Swap from the Options menu.
    QAction* swap = window->commands().swapAction();
    ASSERT_TRUE(window->headerBar()->optionsMenu()->actions().contains(swap));
    swap->trigger();
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(std::get<LoadedStatus>(left->status()).tree, rightTree);
    EXPECT_EQ(std::get<LoadedStatus>(window->rightPanel()->status()).tree, leftTree);
    EXPECT_EQ(treeOf(left).relativePathOf(*std::get<LoadedStatus>(left->status()).currentDirectory),
              "a");
    // The new comparison has to be there as soon as the swap returns, so there is no wait here;
    // only the totals are counted later.
    ASSERT_NE(window->comparison().diff(), nullptr);
    EXPECT_EQ(window->comparison().diff()->left(), rightTree);
    EXPECT_EQ(left->pathStrip()->field()->text(), QString::fromStdString(m_right));
    ASSERT_TRUE(testing::waitUntil([&] { return !window->totalsLine()->counting(); }));
    // The one extra is "onlyright.txt", which has moved to the left. Before the swap the left had
    // several extras, so a total left over from then would not match.
    EXPECT_TRUE(window->totalsLine()->text().contains(QStringLiteral("1 extra on the left")));

    // Not while a side loads.
    window->rightPanel()->refresh();
    EXPECT_FALSE(window->swapSides());
}

TEST_F(WindowActionsTest, TheOptionsMenuListsTheShortcutsAndOpensPreferences) {
    QStringList entries;
    for (QAction* action : window->headerBar()->optionsMenu()->actions()) {
        if (!action->isSeparator())
            entries << action->text();
    }
    EXPECT_TRUE(entries.contains(QStringLiteral("Swap sides")));
    EXPECT_TRUE(entries.contains(QStringLiteral("Keyboard shortcuts")));
    // Both dialogs are opened from inside the loop, so triggering an action must return without
    // waiting for its dialog to close.
    for (QAction* action : window->headerBar()->optionsMenu()->actions()) {
        if (action->text() == QStringLiteral("Keyboard shortcuts"))
            action->trigger();
        if (action->text() == QStringLiteral("Preferences…")) {
            EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
            action->trigger();
        }
    }
    auto* shortcuts = window->findChild<ShortcutsDialog*>();
    ASSERT_NE(shortcuts, nullptr);
    EXPECT_TRUE(shortcuts->isVisible());
    ASSERT_NE(window->preferencesDialog(), nullptr);
    EXPECT_TRUE(window->preferencesDialog()->isVisible());

    // Every row keeps to its two columns, the long key lists and descriptions too: all keys start
    // on one line, and each description starts right of every key.
    QGridLayout* grid = shortcuts->grid();
    ASSERT_EQ(grid->rowCount(), static_cast<int>(WindowCommands::shortcutList().size()));
    QMap<QString, QString> described;
    // The right edge of the widest key text over all rows, using the size the text needs and not
    // the width the layout gave. With keys starting at 10 and needing 60 and 140, it is 150, and
    // every description must start beyond that.
    int keysRight = 0;
    // Set from the first row; -1 means that no row has been seen yet.
    int keysLeft = -1;
    for (int row = 0; row < grid->rowCount(); ++row) {
        auto* keys = qobject_cast<QLabel*>(grid->itemAtPosition(row, 0)->widget());
        auto* what = qobject_cast<QLabel*>(grid->itemAtPosition(row, 1)->widget());
        ASSERT_TRUE(keys && what);
        described[keys->text()] = what->text();
        keysRight = std::max(keysRight, keys->geometry().left() + keys->sizeHint().width());
        if (keysLeft < 0)
            keysLeft = keys->geometry().left();
        EXPECT_EQ(keys->geometry().left(), keysLeft) << keys->text().toStdString();
    }
    // A second pass, because the widest key list is known only after all rows have been measured.
    for (int row = 0; row < grid->rowCount(); ++row) {
        QWidget* what = grid->itemAtPosition(row, 1)->widget();
        EXPECT_GT(what->geometry().left(), keysRight) << row;
    }
    EXPECT_EQ(described.value(QStringLiteral("F8")), QStringLiteral("Next difference"));
    EXPECT_EQ(described.value(QStringLiteral("Ctrl+Q")), QStringLiteral("Quit"));
    for (const QString& keys : {QStringLiteral("Tab, Shift+Tab"), QStringLiteral("Enter"),
                                QStringLiteral("Backspace, Alt+Up")})
        EXPECT_TRUE(described.contains(keys)) << keys.toStdString();
    EXPECT_TRUE(platform.messages.isEmpty());
}

} // namespace
} // namespace duoscope::ui

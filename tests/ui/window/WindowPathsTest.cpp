// The window on real trees: the path fields, drops, and the totals line with its verdict.
#include "host/ListingSource.h"
#include "support/FakePlatform.h"
#include "support/SteppingSource.h"
#include "support/Wait.h"
#include "ui/look/RoleButton.h"
#include "ui/panels/FilePanel.h"
#include "ui/panels/PathStrip.h"
#include "ui/settings/Settings.h"
#include "ui/window/Comparison.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"
#include "ui/window/TotalsLine.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using testing::FakePlatform;

// Makes the parent folders first, because opening a QFile does not create them. The size given is
// what makes two files of the same name equal or different for the tests. ASSERT_TRUE leaves only
// this helper, so after a failed open the calling SetUp still goes on.
void writeFile(const QString& path, qint64 size) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
    file.setFileTime(QDateTime::fromSecsSinceEpoch(1'700'000'000),
                     QFileDevice::FileModificationTime);
}

bool isLoaded(const FilePanel* panel) {
    return std::holds_alternative<LoadedStatus>(panel->status());
}

// Needs a loaded panel: std::get throws on any other status, so callers test isLoaded first, as
// waitLoaded does with its && order.
QString rootOf(const FilePanel* panel) {
    return QString::fromStdString(std::get<LoadedStatus>(panel->status()).tree->rootPath());
}

// Gives each test two unlike trees, left and right, and two equal ones, twinA and twinB, inside
// one temporary folder that also holds the configuration. A test calls start() with the paths it
// wants and then waitLoaded(), because a finished start-up does not mean that the trees have
// arrived.
class WindowPathsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_root.filePath(QStringLiteral("config")).toUtf8());
        // Built here and not with the fixture, because XDG_CONFIG_HOME has to point into the
        // temporary folder before a Settings object exists. Built earlier, it could pick up the
        // settings of whoever runs the tests.
        settings.emplace();
        // left: a/same.txt, a/changed.txt, onlyleft/{1,2}.txt, lonely.txt
        // right: a/same.txt, a/changed.txt (bigger), onlyright.txt
        for (const QString& side : {left, right})
            writeFile(side + QStringLiteral("/a/same.txt"), 10);
        // One byte against two: this pair is the single changed file that the totals line reports.
        writeFile(left + QStringLiteral("/a/changed.txt"), 1);
        writeFile(right + QStringLiteral("/a/changed.txt"), 2);
        // The folder counts as one extra entry and lonely.txt as the second. The two files inside
        // the folder are reported apart, as lying below the extras.
        writeFile(left + QStringLiteral("/onlyleft/1.txt"), 1);
        writeFile(left + QStringLiteral("/onlyleft/2.txt"), 1);
        writeFile(left + QStringLiteral("/lonely.txt"), 1);
        writeFile(right + QStringLiteral("/onlyright.txt"), 1);
        for (const QString& side : {twinA, twinB})
            writeFile(side + QStringLiteral("/d/f.txt"), 5);
    }
    // The window goes first, while the settings, platform and channel it was given still exist. A
    // variable that was unset before comes back as an empty one, which the XDG convention treats
    // the same way.
    void TearDown() override {
        window.reset();
        qputenv("XDG_CONFIG_HOME", m_oldHome);
        // QDir cannot name a file whose name is not UTF-8.
        std::filesystem::remove_all(m_root.path().toStdString());
    }

    // Opens the window as if the program had been started with these paths; nullopt leaves that
    // side without one. Returns once start-up has finished or the wait has failed, and a failure
    // here ends only this helper, not the test.
    void start(std::optional<QString> leftPath, std::optional<QString> rightPath) {
        const auto bytes = [](const std::optional<QString>& path) -> std::optional<std::string> {
            return path ? std::optional(path->toStdString()) : std::nullopt;
        };
        platform.commandLine = testing::givenPaths(bytes(leftPath), bytes(rightPath));
        window =
            std::make_unique<MainWindow>(channel, platform, QStringLiteral("https://x.example"));
        window->setSettings(&*settings);
        window->resize(900, 600);
        window->show();
        ASSERT_TRUE(testing::waitUntil([&] { return window->startUpFinished(); }));
    }

    // Checks the root as well as the status, because a panel that already shows a tree counts as
    // loaded before the new load has ended. The expected path is cleaned first, so a trailing
    // slash makes no difference. Gives false after ten seconds.
    bool waitLoaded(FilePanel* panel, const QString& path) {
        return testing::waitUntil(
            [&] { return isLoaded(panel) && rootOf(panel) == QDir::cleanPath(path); }, 10000);
    }

    // Waits until both trees are compared and the counting has ended, so that no half-finished
    // text is read. On a timeout it records a failure and still returns whatever the line shows.
    // It must not be used with one side closed, as there is then no diff to wait for.
    QString totalsText() {
        EXPECT_TRUE(testing::waitUntil(
            [&] { return window->comparison().diff() && !window->totalsLine()->counting(); },
            10000));
        return window->totalsLine()->text();
    }

    // Has to stay above the path members: their initialisers call m_root.filePath(), and members
    // are initialised in the order of declaration.
    QTemporaryDir m_root;
    QByteArray m_oldHome;
    QString left = m_root.filePath(QStringLiteral("left"));
    QString right = m_root.filePath(QStringLiteral("right"));
    QString twinA = m_root.filePath(QStringLiteral("twin a"));
    QString twinB = m_root.filePath(QStringLiteral("twin b"));
    std::optional<Settings> settings;
    FakePlatform platform;
    host::HostListingSource channel;
    // Declared last so that it is destroyed first, before the objects it was given by reference or
    // pointer.
    std::unique_ptr<MainWindow> window;
};

TEST_F(WindowPathsTest, TheTotalsLineCountsAndGivesTheVerdict) {
    start(left, right);
    ASSERT_TRUE(waitLoaded(window->leftPanel(), left));
    ASSERT_TRUE(waitLoaded(window->rightPanel(), right));
    // Traced from SetUp: a/changed.txt is the changed file, onlyleft and lonely.txt are the two
    // extras on the left, and onlyright.txt is the one on the right. The files 1.txt and 2.txt
    // appear only in the tooltip, as the two below.
    EXPECT_EQ(totalsText(),
              QStringLiteral("1 changed file, 2 extra on the left, 1 extra on the right"));
    EXPECT_EQ(window->totalsLine()->toolTip(),
              QStringLiteral("Extra on the left: 2, with 2 below them\n"
                             "Extra on the right: 1, with 0 below them"));
    // Hiding unchanged rows: a/same.txt on both sides.
    window->headerBar()->unchangedButton()->click();
    EXPECT_EQ(window->totalsLine()->text(),
              QStringLiteral("1 changed file, 2 extra on the left, 1 extra on the right · "
                             "2 rows hidden by the show switches"));
    // Shows the unchanged rows again; otherwise the note about hidden rows would still apply to
    // the texts expected below.
    window->headerBar()->unchangedButton()->click();

    // Identical trees, and the verdict names the switches in use.
    window->leftPanel()->loadPath(twinA.toUtf8());
    window->rightPanel()->loadPath(twinB.toUtf8());
    ASSERT_TRUE(waitLoaded(window->leftPanel(), twinA));
    ASSERT_TRUE(waitLoaded(window->rightPanel(), twinB));
    // Size is compared from the start and time is not, so the verdict names size alone. Each click
    // below flips one switch, and the words in brackets must follow.
    EXPECT_EQ(totalsText(), QStringLiteral("The trees are identical (size)"));
    window->headerBar()->timeButton()->click();
    EXPECT_EQ(totalsText(), QStringLiteral("The trees are identical (size, time)"));
    // Size and then time go off, which leaves nothing but the names to compare.
    window->headerBar()->sizeButton()->click();
    window->headerBar()->timeButton()->click();
    EXPECT_EQ(totalsText(), QStringLiteral("The trees are identical (names only)"));

    // One side closed: nothing to count.
    window->rightPanel()->closeTree();
    // Read directly and not through totalsText(), which would wait in vain for a diff that needs
    // both trees.
    EXPECT_TRUE(window->totalsLine()->text().isEmpty());
}

// Builds its own window instead of calling start(), because the listing source has to be one that
// fails on demand. That source is declared before the window and so outlives it.
TEST_F(WindowPathsTest, UnreadFoldersAreCountedPerSideWithTheListOneClickAway) {
    testing::SteppingSource failing(false);
    // The folder "a" exists on both sides, but only the left path is made to fail, so the count
    // must name the left side alone.
    failing.failListingsOf(QDir::cleanPath(left + QStringLiteral("/a")).toStdString());
    platform.commandLine = testing::givenPaths(left.toStdString(), right.toStdString());
    MainWindow unread(failing, platform, QStringLiteral("https://x.example"));
    unread.show();
    ASSERT_TRUE(testing::waitUntil(
        [&] { return unread.comparison().diff() && !unread.totalsLine()->counting(); }));
    EXPECT_TRUE(unread.totalsLine()->text().contains(
        QStringLiteral("<a href=\"unread\">1 unread folder on the left</a>")))
        << unread.totalsLine()->text().toStdString();
    // Stands in for a click on the link; the argument is the href found in the text above. The
    // window answers with a message, which the fake platform records instead of showing.
    emit unread.totalsLine()->linkActivated(QStringLiteral("unread"));
    // Stops the test here if there is no message, because first() may not be called on an empty
    // list.
    ASSERT_EQ(platform.messages.size(), 1);
    EXPECT_TRUE(platform.messages.first().endsWith(QStringLiteral("\n\nleft: a")))
        << platform.messages.first().toStdString();
}

TEST_F(WindowPathsTest, ThePathFieldShowsLoadsAndRestores) {
    start(left, std::nullopt);
    FilePanel* panel = window->leftPanel();
    QLineEdit* field = panel->pathStrip()->field();
    EXPECT_TRUE(window->rightPanel()->pathStrip()->field()->text().isEmpty()) << "clear";
    ASSERT_TRUE(waitLoaded(panel, left));
    EXPECT_EQ(field->text(), QDir::cleanPath(left));

    // Screen readers read it as editable text holding the full path.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    ASSERT_NE(accessible->textInterface(), nullptr);
    // Reads the whole range from 0 to the character count, so a shortened path would be noticed.
    EXPECT_EQ(accessible->textInterface()->text(0, accessible->textInterface()->characterCount()),
              QDir::cleanPath(left));

    // Escape restores what the status gives.
    field->setFocus();
    // With everything selected, the first typed key replaces the old path instead of adding to it.
    // The keys in this test go straight to the field, so it does not depend on the window being
    // active.
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("/nowhere"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), QDir::cleanPath(left));

    // Enter loads in any state: here it replaces the loaded tree.
    field->selectAll();
    QTest::keyClicks(field, twinA);
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(waitLoaded(panel, twinA));
    EXPECT_EQ(field->text(), QDir::cleanPath(twinA));

    // A failed load shows the path that failed.
    const QString missing = m_root.filePath(QStringLiteral("missing"));
    field->selectAll();
    QTest::keyClicks(field, missing);
    QTest::keyClick(field, Qt::Key_Return);
    // Waits for the error status, since waitLoaded() would only run into its timeout for a folder
    // that does not exist.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return std::holds_alternative<ErrorStatus>(panel->status()); }, 10000));
    EXPECT_EQ(field->text(), missing);

    // The history offers the loaded folders, most recent first; nothing loads by itself.
    QComboBox* combo = panel->pathStrip()->comboBox();
    // Three paths have been opened so far: left, twinA and the missing one. A failed path is
    // remembered too, and as the latest it stands at index 0, with twinA at 1.
    ASSERT_GE(combo->count(), 3);
    EXPECT_EQ(combo->itemText(0), missing);
    EXPECT_EQ(combo->itemText(1), twinA);
    // Writes the values out, so that the separate Settings object on the next line can read them
    // back. The list under history(true) is the one the left panel's loads went into.
    settings->sync();
    EXPECT_EQ(Settings().history(true).value(1), twinA.toUtf8());
    // Destroys the old window before start() makes another; a plain assignment would build the new
    // one while the old one still lived.
    window.reset();
    start(std::nullopt, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<ClearStatus>(window->leftPanel()->status()));
    EXPECT_EQ(window->leftPanel()->pathStrip()->comboBox()->itemText(1), twinA);
    EXPECT_TRUE(window->leftPanel()->pathStrip()->field()->text().isEmpty());
}

// Where a real keyboard's keys arrive: the open completion list, else the focused widget.
QWidget* keyTarget() {
    // An open popup takes the keys ahead of the focused widget, so it is asked first. With no
    // popup and no focus the result is null, which is why the test asserts a focus widget before
    // typing.
    QWidget* popup = QApplication::activePopupWidget();
    return popup ? popup : QApplication::focusWidget();
}

TEST_F(WindowPathsTest, ARelativeCommandLinePathIsRememberedWhole) {
    // The working folder stays until the load has resolved the path on its worker, as it does
    // for the whole life of a real process.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(m_root.path()));
    start(QStringLiteral("left"), std::nullopt);
    // Kept in a variable so that the working folder is put back before any assertion can leave the
    // test. Otherwise a failed load would leave later tests in a folder that TearDown deletes.
    const bool loaded = waitLoaded(window->leftPanel(), left);
    QDir::setCurrent(before);
    ASSERT_TRUE(loaded);
    // Opened from another folder later, the history still names the same folder.
    EXPECT_EQ(settings->history(true).value(0), left.toUtf8());
}

TEST_F(WindowPathsTest, ThePathFieldTakesEnterAndEscapeAsAKeyboardSendsThem) {
    start(left, std::nullopt);
    window->activateWindow();
    // Qt reports a focus widget only while one of its windows is active, and keyTarget() relies on
    // that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    FilePanel* panel = window->leftPanel();
    QLineEdit* field = panel->pathStrip()->field();
    ASSERT_TRUE(waitLoaded(panel, left));
    field->setFocus();
    ASSERT_NE(QApplication::focusWidget(), nullptr);

    // Escape restores the loaded path.
    field->selectAll();
    QTest::keyClicks(keyTarget(), QStringLiteral("/nowhere"));
    // Shows that the keys reached the field even if a completion list opened while typing.
    EXPECT_EQ(field->text(), QStringLiteral("/nowhere"));
    QTest::keyClick(keyTarget(), Qt::Key_Escape);
    EXPECT_EQ(field->text(), QDir::cleanPath(left));

    // Enter loads what was typed.
    field->selectAll();
    QTest::keyClicks(keyTarget(), twinA);
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    ASSERT_TRUE(waitLoaded(panel, twinA));

    // With the completion list open, the first Enter loads the folder picked in it, and Escape
    // closes it and restores the path.
    QCompleter* completer = panel->pathStrip()->comboBox()->completer();
    field->selectAll();
    // The prefix "twin " fits exactly two folders, "twin a" and "twin b", hence the count of 2
    // awaited below.
    QTest::keyClicks(keyTarget(), m_root.filePath(QStringLiteral("twin ")));
    ASSERT_TRUE(testing::waitUntil([&] {
        // Asked for again on each poll, since the list may not hold both folders at the first try.
        completer->complete();
        return completer->popup()->isVisible() && completer->completionCount() == 2;
    }));
    // Down to "twin b", wherever the list has it.
    for (int step = 0; step < 2 && completer->popup()->currentIndex().data().toString() !=
                                       QStringLiteral("twin b");
         ++step)
        QTest::keyClick(keyTarget(), Qt::Key_Down);
    // Two presses of Down are enough for a list of two. If the loop ran out without reaching the
    // folder, the test stops here instead of loading the wrong one.
    ASSERT_EQ(completer->popup()->currentIndex().data().toString(), QStringLiteral("twin b"));
    // One Return has to do both things, close the list and load the picked folder, although the
    // typed text was only a prefix.
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    EXPECT_FALSE(completer->popup()->isVisible());
    ASSERT_TRUE(waitLoaded(panel, twinB));

    field->selectAll();
    QTest::keyClicks(keyTarget(), m_root.filePath(QStringLiteral("twin ")));
    ASSERT_TRUE(testing::waitUntil([&] {
        completer->complete();
        return completer->popup()->isVisible();
    }));
    QTest::keyClick(keyTarget(), Qt::Key_Escape);
    EXPECT_FALSE(completer->popup()->isVisible());
    // The field returns to the loaded tree's path, not to the prefix that was typed.
    EXPECT_EQ(field->text(), QDir::cleanPath(twinB));
}

TEST_F(WindowPathsTest, ADroppedFolderLoadsInAnyState) {
    start(left, std::nullopt);
    FilePanel* panel = window->leftPanel();
    ASSERT_TRUE(waitLoaded(panel, left));
    // Sends the two events a real drag would cause, entering and then dropping, and expects the
    // panel to accept both. The events hold only a pointer to the data, so the data has to live
    // until the second one is handled.
    auto drop = [&](FilePanel* target, const QString& path) {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
    };
    // The trailing slash must not end up in the root path, which waitLoaded() compares with the
    // cleaned one. This drop replaces a loaded tree; the next one goes to an empty panel.
    drop(panel, twinA + QStringLiteral("/"));
    ASSERT_TRUE(waitLoaded(panel, twinA));
    drop(window->rightPanel(), right);
    ASSERT_TRUE(waitLoaded(window->rightPanel(), right));

    // Text or a remote address is not taken.
    QMimeData text;
    // The text is the path of an existing folder, so the refusal depends on the kind of data and
    // not on the path.
    text.setText(left);
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &enter);
    EXPECT_FALSE(enter.isAccepted());

    // Nor a relative path (it would be taken against this process's working folder), nor one with
    // a NUL byte, which ".." would otherwise remove from sight.
    const QByteArray encodedLeft = left.toUtf8().toPercentEncoding("/");
    // The first address becomes "file:twin a", without any leading folder. In the third, resolving
    // ".." twice would remove "L%00" and then "left", leaving the existing temporary folder with
    // no trace of the NUL. The fourth is the left folder followed by a NUL.
    for (const QByteArray& uri :
         {QByteArray("file:") + twinA.section(u'/', -1).toUtf8(), QByteArray("file:a/b"),
          QByteArray("file://") + encodedLeft + "/L%00/../..",
          QByteArray("file://") + encodedLeft + "%00"}) {
        QMimeData refused;
        // Set as raw bytes and not with setUrls(), so that the panel gets the address just as
        // another program would send it.
        refused.setData(QStringLiteral("text/uri-list"), uri + "\r\n");
        // Makes sure that Qt did parse one address; with an empty list the refusal below would
        // prove nothing.
        ASSERT_EQ(refused.urls().size(), 1) << uri.toStdString();
        QDragEnterEvent refusedEnter(QPoint(5, 5), Qt::CopyAction, &refused, Qt::LeftButton,
                                     Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &refusedEnter);
        EXPECT_FALSE(refusedEnter.isAccepted()) << uri.toStdString();
        // The drop is sent although entering was refused, so the drop handler has to make the same
        // check itself.
        QDropEvent refusedDrop(QPointF(5, 5), Qt::CopyAction, &refused, Qt::LeftButton,
                               Qt::NoModifier);
        QCoreApplication::sendEvent(panel, &refusedDrop);
        EXPECT_FALSE(refusedDrop.isAccepted()) << uri.toStdString();
    }
    EXPECT_TRUE(waitLoaded(panel, twinA));
}

TEST_F(WindowPathsTest, AFolderWhosePathIsNotUtf8ComesByDropAndReloadsFromItsField) {
    // The byte E9 would begin a three-byte UTF-8 sequence, but the name ends there, so the path is
    // invalid UTF-8. It stays in a std::string because a QString could not hold that byte
    // unchanged.
    const std::string folder = m_root.path().toStdString() + "/lat\xE9";
    std::filesystem::create_directories(folder + "/d");
    const QByteArray bytes = QByteArray::fromStdString(folder);
    start(left, std::nullopt);
    FilePanel* panel = window->leftPanel();
    ASSERT_TRUE(waitLoaded(panel, left));
    QList<QByteArray> requested;
    QObject::connect(panel, &FilePanel::loadStarted, panel,
                     [&](const QByteArray& path) { requested.append(path); });
    // Compares bytes, because rootOf() converts to text and would lose the very byte this test is
    // about.
    auto rootBytes = [&] {
        return QByteArray::fromStdString(std::get<LoadedStatus>(panel->status()).tree->rootPath());
    };

    // A file manager sends the bytes percent-encoded.
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"),
                 "file://" + bytes.toPercentEncoding("/") + "/\r\n");
    const QPoint at = panel->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &enter);
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(panel, &dropped);
    ASSERT_TRUE(testing::waitUntil([&] { return isLoaded(panel) && rootBytes() == bytes; }, 10000));

    // The field shows text; Enter without an edit loads the bytes it stands for.
    QLineEdit* field = panel->pathStrip()->field();
    EXPECT_EQ(field->text(), QString::fromUtf8(bytes));
    // The reload has the same root as the first load, so only a different tree object can show
    // that the second load has finished.
    const auto first = std::get<LoadedStatus>(panel->status()).tree;
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(testing::waitUntil(
        [&] { return isLoaded(panel) && std::get<LoadedStatus>(panel->status()).tree != first; },
        10000));
    EXPECT_EQ(rootBytes(), bytes);
    // Both loads asked for the exact bytes, so Enter did not send the displayed text. The first
    // load of left is not in the list because the signal was connected after it.
    EXPECT_EQ(requested, QList<QByteArray>({bytes, bytes}));
    // The history keeps the bytes, and its item loads them.
    EXPECT_EQ(settings->history(true), QList<QByteArray>({bytes, left.toUtf8()}));
    QComboBox* combo = panel->pathStrip()->comboBox();
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QString::fromUtf8(bytes));
    // The panel is still loaded from before, so the wait below needs an emptied list to notice
    // that a new load has started.
    requested.clear();
    emit combo->activated(0);
    ASSERT_TRUE(testing::waitUntil([&] { return isLoaded(panel) && !requested.isEmpty(); }, 10000));
    EXPECT_EQ(requested, QList<QByteArray>({bytes}));
    EXPECT_EQ(rootBytes(), bytes);

    // Typed text is its UTF-8: U+FFFD names another folder.
    field->selectAll();
    // Inserting the same text counts as an edit, so the field no longer stands for the original
    // bytes. Its U+FFFD is encoded as EF BF BD, which names a folder that does not exist, and the
    // load fails.
    field->insert(QString::fromUtf8(bytes));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(testing::waitUntil(
        [&] { return std::holds_alternative<ErrorStatus>(panel->status()); }, 10000));
    EXPECT_EQ(requested.last(), QString::fromUtf8(bytes).toUtf8());
}

} // namespace
} // namespace duoscope::ui

// The time tolerance and the ignore patterns of the Preferences on real trees: the tolerance
// compares again without a reload; patterns are checked as everywhere, a refused one keeps the
// text and the list in force, an applied list reloads both trees in the same place; both are
// remembered through the XDG configuration folder.
#include "support/FakePlatform.h"
#include "support/SteppingSource.h"
#include "support/TempTree.h"
#include "support/Wait.h"
#include "ui/look/RoleButton.h"
#include "ui/panels/FilePanel.h"
#include "ui/settings/PreferencesDialog.h"
#include "ui/settings/Settings.h"
#include "ui/window/Comparison.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"
#include "ui/window/TotalsLine.h"

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using duoscope::testing::TempTree;
using duoscope::testing::waitUntil;

// Shared ownership lets a test keep an old tree alive and compare addresses: the same pointer
// means that no reload took place. Null while the panel holds no loaded tree.
std::shared_ptr<const trees::DirectoryTree> treeOf(const FilePanel* panel) {
    const auto* loaded = std::get_if<LoadedStatus>(&panel->status());
    return loaded ? loaded->tree : nullptr;
}

// The relative path of the folder the panel stands in, or nothing while it holds no tree.
std::optional<std::string> placeOf(const FilePanel* panel) {
    const auto* loaded = std::get_if<LoadedStatus>(&panel->status());
    if (!loaded)
        return std::nullopt;
    // The root itself gives an empty path, which differs from the missing value for a panel
    // without a tree.
    return loaded->tree->relativePath(loaded->currentDirectory->fullPath());
}

// Each test lays out the folders l and r in `temp` and then calls start(). Calling start() again
// after the window is gone plays the part of a restarted program that finds the same configuration
// folder.
class IgnoreAndToleranceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before any Settings object is built, so that the tests read and write
        // preferences in their own temporary folder and leave the user's alone.
        m_oldHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
    }
    void TearDown() override {
        // The window goes first because it was given a plain pointer to the settings; both go
        // while the environment still names the temporary folder.
        window.reset();
        settings.reset();
        qputenv("XDG_CONFIG_HOME", m_oldHome);
    }

    void start() {
        // On a second start() this destroys the earlier settings object and builds another. The
        // old window must be gone by then, because it would be left with a pointer to a dead
        // object.
        settings.emplace();
        platform.commandLine = testing::givenPaths(temp / "l", temp / "r");
        window =
            std::make_unique<MainWindow>(source, platform, QStringLiteral("https://x.example"));
        window->setSettings(&*settings);
        window->resize(900, 600);
        window->show();
        // The dialog is opened only after the first comparison exists, so every test begins with
        // both trees loaded and compared.
        ASSERT_TRUE(waitUntil([&] { return window->comparison().diff() != nullptr; }, 10000));
        window->showPreferences();
        dialog = window->preferencesDialog();
        ASSERT_NE(dialog, nullptr);
    }

    QString settledText() const {
        // Reading the text earlier could catch a count still in progress. A timeout fails the test
        // without stopping it, and the text is returned all the same, which shows what the line
        // said.
        EXPECT_TRUE(waitUntil(
            [&] { return window->comparison().diff() && !window->totalsLine()->counting(); }));
        return window->totalsLine()->text();
    }

    // Waits until both panels hold trees other than `left` and `right`, and a comparison of them.
    bool reloaded(const std::shared_ptr<const trees::DirectoryTree>& left,
                  const std::shared_ptr<const trees::DirectoryTree>& right) const {
        // Both sides must have changed, and the comparison must be of the very trees the panels
        // show; a state where one side is reloaded and the other still old does not pass. The
        // caller's shared pointers keep the old trees alive, so a new tree cannot take an old
        // address and look unchanged.
        return waitUntil([&] {
            const auto diff = window->comparison().diff();
            return diff && diff->left() != left && diff->right() != right &&
                   diff->left() == treeOf(window->leftPanel()) &&
                   diff->right() == treeOf(window->rightPanel());
        });
    }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
    TempTree temp;
    // Platform and source are declared before the window that uses them, so they are destroyed
    // after it.
    testing::FakePlatform platform;
    testing::SteppingSource source{false};
    std::optional<Settings> settings;
    std::unique_ptr<MainWindow> window;
    // Turns null when the dialog is destroyed, so no dangling pointer remains between two windows.
    QPointer<PreferencesDialog> dialog;
};

TEST_F(IgnoreAndToleranceTest, TheToleranceComparesAgainWithoutAReload) {
    temp.directory("l");
    temp.directory("r");
    // Equal sizes and times one second apart: only a comparison by time can tell these files
    // apart. A tolerance of 0 makes them changed, 2 or 5 makes them equal.
    temp.write("l/f", "same", 1000);
    temp.write("r/f", "same", 1001);
    start();
    EXPECT_EQ(dialog->timeToleranceField()->value(), 0) << "exact by default";
    // Comparing by time is off at first, and without this click the tolerance would have nothing
    // to act on.
    window->headerBar()->timeButton()->click();
    EXPECT_EQ(settledText(), QStringLiteral("1 changed file"));
    const auto left = treeOf(window->leftPanel());
    // The number of listings so far; an equal number later proves that the disk was not read
    // again.
    const std::size_t listings = source.listedPaths().size();

    dialog->timeToleranceField()->setValue(2);
    EXPECT_EQ(window->preferences().timeToleranceSeconds, 2);
    EXPECT_EQ(settledText(), QStringLiteral("The trees are identical (size, time)"));
    // The new comparison is built on the same tree object, not on an equal copy from a reload.
    EXPECT_EQ(window->comparison().diff()->left(), left);
    EXPECT_EQ(source.listedPaths().size(), listings) << "nothing was listed again";

    dialog->timeToleranceField()->setValue(0);
    EXPECT_EQ(settledText(), QStringLiteral("1 changed file"));
    dialog->timeToleranceField()->setValue(5);

    // Remembered: a new window on the same folder starts with it.
    window.reset();
    // With this object gone, the 5 read next has to come from what was stored.
    settings.reset();
    EXPECT_EQ(Settings().preferences().timeToleranceSeconds, 5);
    start();
    EXPECT_EQ(dialog->timeToleranceField()->value(), 5);
    // The text names time although the button was not clicked again, so the compare switch came
    // back together with the tolerance.
    EXPECT_EQ(settledText(), QStringLiteral("The trees are identical (size, time)"));
}

TEST_F(IgnoreAndToleranceTest, PatternsAreCheckedAndReloadBothTreesInTheirPlace) {
    for (const char* side : {"l", "r"}) {
        const std::string root = side;
        // Of another size on each side.
        const std::string differs = root == "l" ? "1" : "22";
        // Each name lies at two depths: node_modules at the root and in a/b, top at the root and
        // in a. This separates patterns that match at any depth from those tied to the root.
        for (const char* folder :
             {"", "/a", "/a/b", "/a/b/node_modules", "/node_modules", "/top", "/a/top"})
            temp.directory(root + folder);
        temp.write(root + "/a/b/keep.txt", "k", 100);
        temp.write(root + "/a/b/node_modules/m.js", differs, 100);
        temp.write(root + "/node_modules/n.js", differs, 100);
        temp.write(root + "/top/skip.txt", differs, 100);
        // Equal on both sides, so it never counts as changed; it is there to survive the anchored
        // pattern that removes /top/skip.txt.
        temp.write(root + "/a/top/skip.txt", "same", 100);
        temp.write(root + "/a/b/x.o", differs, 100);
    }
    temp.write("l/a/b/only-left.o", "o", 100);
    start();
    // The four are a/b/node_modules/m.js, node_modules/n.js, top/skip.txt and a/b/x.o, each 1 byte
    // on the left and 2 on the right; the extra is a/b/only-left.o.
    EXPECT_EQ(settledText(), QStringLiteral("4 changed files, 1 extra on the left"));
    EXPECT_TRUE(dialog->ignorePatternsField()->toPlainText().isEmpty()) << "empty by default";

    // Refused as duoscope-compare refuses them: the reason shown, the text kept, nothing applied.
    struct Refused {
        const char* pattern;
        const char* reason;
    };
    const Refused refused[] = {
        {"!keep.txt", "The ignore pattern '!keep.txt' starts with '!': negated patterns are not "
                      "supported"},
        {"a/**/x.o", "The ignore pattern 'a/**/x.o' holds '**': write one pattern per depth "
                     "instead"},
        {"/", "The ignore pattern '/' matches no name"},
    };
    for (const Refused& bad : refused) {
        // A valid pattern stands before the bad one, so the checks below also prove that one bad
        // line holds back the whole list rather than just itself.
        const QString text = QStringLiteral("node_modules\n") + QString::fromUtf8(bad.pattern);
        dialog->ignorePatternsField()->setPlainText(text);
        EXPECT_TRUE(dialog->patternsErrorLabel()->isVisible()) << bad.pattern;
        EXPECT_EQ(dialog->patternsErrorLabel()->text(), QString::fromUtf8(bad.reason));
        EXPECT_FALSE(dialog->applyPatternsButton()->isEnabled()) << bad.pattern;
        // Clicking a disabled button does nothing in Qt; the preferences checked below must
        // therefore still be empty.
        dialog->applyPatternsButton()->click();
        EXPECT_EQ(dialog->ignorePatternsField()->toPlainText(), text);
        EXPECT_TRUE(window->preferences().ignorePatterns.isEmpty()) << bad.pattern;
    }

    // In a/b on both sides, then names at any depth, an anchored path and a file glob.
    const auto left = treeOf(window->leftPanel());
    const auto right = treeOf(window->rightPanel());
    // Only the left panel is moved; the wait below also requires the right one to have followed it
    // into a/b.
    window->leftPanel()->revealEntry(left->entryMap().find("a/b/keep.txt"));
    ASSERT_TRUE(waitUntil([&] {
        return placeOf(window->leftPanel()) == "a/b" && placeOf(window->rightPanel()) == "a/b";
    }));
    // Marks where the listings of the coming reload begin, since earlier ones rightly include
    // node_modules.
    const std::size_t listingsBefore = source.listedPaths().size();
    // Five lines make three patterns: the comment and the empty line are dropped, while the
    // slashes that tie a pattern to folders or to the root are kept as typed.
    dialog->ignorePatternsField()->setPlainText(
        QStringLiteral("# folders\nnode_modules/\n\n/top/skip.txt\n*.o"));
    EXPECT_FALSE(dialog->patternsErrorLabel()->isVisible());
    ASSERT_TRUE(dialog->applyPatternsButton()->isEnabled());
    dialog->applyPatternsButton()->click();
    EXPECT_EQ(window->preferences().ignorePatterns,
              (QStringList{QStringLiteral("node_modules/"), QStringLiteral("/top/skip.txt"),
                           QStringLiteral("*.o")}));
    ASSERT_TRUE(reloaded(left, right));
    for (const FilePanel* panel : {window->leftPanel(), window->rightPanel()}) {
        const trees::EntryMap& entries = treeOf(panel)->entryMap();
        for (const char* gone : {"node_modules", "a/b/node_modules", "top/skip.txt", "a/b/x.o"})
            EXPECT_FALSE(entries.contains(gone)) << panel->name().toStdString() << " " << gone;
        // The folder top stays because the pattern names just the file inside it, and
        // a/top/skip.txt stays because the leading slash ties the pattern to the root.
        for (const char* kept : {"top", "a/top/skip.txt", "a/b/keep.txt"})
            EXPECT_TRUE(entries.contains(kept)) << panel->name().toStdString() << " " << kept;
        EXPECT_EQ(placeOf(panel), "a/b") << panel->name().toStdString();
    }
    // Ignored folders are not walked at all.
    const std::vector<std::string> listed = source.listedPaths();
    for (std::size_t i = listingsBefore; i < listed.size(); ++i)
        EXPECT_EQ(listed[i].find("node_modules"), std::string::npos) << listed[i];
    // Per side: node_modules, a/b/node_modules, top/skip.txt, a/b/x.o (and a/b/only-left.o).
    EXPECT_EQ(settledText(),
              QStringLiteral("The trees are identical (size) · 9 paths left out by the ignore "
                             "patterns"));

    // Without Align each panel keeps its own place too, and the list is remembered.
    window->headerBar()->alignAction()->trigger();
    // Fetched again because `left` and `right` are already out of date; waiting for trees other
    // than those would succeed before the second reload.
    const auto again = treeOf(window->leftPanel());
    const auto againRight = treeOf(window->rightPanel());
    dialog->ignorePatternsField()->setPlainText(QStringLiteral("node_modules/"));
    dialog->applyPatternsButton()->click();
    ASSERT_TRUE(reloaded(again, againRight));
    EXPECT_EQ(placeOf(window->leftPanel()), "a/b");
    EXPECT_EQ(placeOf(window->rightPanel()), "a/b");
    // With node_modules alone ignored, top/skip.txt and a/b/x.o count as changed again and
    // only-left.o as extra. Two folders left out on each of two sides make the 4 paths.
    EXPECT_EQ(settledText(), QStringLiteral("2 changed files, 1 extra on the left · 4 paths left "
                                            "out by the ignore patterns"));
    // The window's settings object is still alive here, so its values are written out before a
    // second object reads them.
    settings->sync();
    EXPECT_EQ(Settings().preferences().ignorePatterns,
              QStringList{QStringLiteral("node_modules/")});
}

TEST_F(IgnoreAndToleranceTest, IgnoreSetsSwitchFromTheOptionsMenuAndAreRemembered) {
    for (const char* side : {"l", "r"}) {
        const std::string root = side;
        temp.directory(root);
        temp.directory(root + "/.git");
        // One byte against two makes .git/HEAD the single changed file, so the totals show
        // directly whether the folder was loaded.
        temp.write(root + "/.git/HEAD", root == "l" ? "1" : "22", 100);
        temp.write(root + "/kept.txt", "same", 100);
    }
    start();
    EXPECT_EQ(settledText(), QStringLiteral("1 changed file"));
    QAction* versionControl =
        window->headerBar()->ignoreSetAction(trees::IgnoreSet::VersionControl);
    ASSERT_NE(versionControl, nullptr);
    EXPECT_EQ(versionControl->text(), QStringLiteral("Version control"));
    EXPECT_FALSE(versionControl->isChecked()) << "off by default";

    // Switched on as a click on the menu entry does: both trees load again without .git.
    auto left = treeOf(window->leftPanel());
    auto right = treeOf(window->rightPanel());
    versionControl->trigger();
    ASSERT_TRUE(reloaded(left, right));
    for (const FilePanel* panel : {window->leftPanel(), window->rightPanel()}) {
        EXPECT_FALSE(treeOf(panel)->entryMap().contains(".git")) << panel->name().toStdString();
        EXPECT_TRUE(treeOf(panel)->entryMap().contains("kept.txt"));
    }
    // Only the beginning is compared, since the line goes on to tell what was left out and names
    // the set.
    EXPECT_TRUE(settledText().startsWith(QStringLiteral("The trees are identical (size)")))
        << settledText().toStdString();
    EXPECT_TRUE(settledText().contains(QStringLiteral("Version control")))
        << settledText().toStdString();

    // Remembered: a new window starts with the set on and the folder left out.
    window.reset();
    start();
    EXPECT_TRUE(
        window->headerBar()->ignoreSetAction(trees::IgnoreSet::VersionControl)->isChecked());
    EXPECT_FALSE(treeOf(window->leftPanel())->entryMap().contains(".git"));

    // Off again: the folder is back.
    left = treeOf(window->leftPanel());
    right = treeOf(window->rightPanel());
    // The action is looked up again because `versionControl` belonged to the window destroyed
    // above.
    window->headerBar()->ignoreSetAction(trees::IgnoreSet::VersionControl)->trigger();
    ASSERT_TRUE(reloaded(left, right));
    EXPECT_TRUE(treeOf(window->leftPanel())->entryMap().contains(".git"));
    EXPECT_EQ(settledText(), QStringLiteral("1 changed file"));
}

} // namespace
} // namespace duoscope::ui

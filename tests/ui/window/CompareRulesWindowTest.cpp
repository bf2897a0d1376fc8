// The comparison rules of the Options menu on real trees: each switch from its default, what the
// panels' states and tooltips then say, the totals line's name collisions, the aligned rows and
// next difference under a name rule, the switches in Preferences, and all of them remembered
// through the XDG configuration folder.
#include "host/ListingSource.h"
#include "support/FakePlatform.h"
#include "support/TempTree.h"
#include "support/Wait.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/FilePanel.h"
#include "ui/settings/PreferencesDialog.h"
#include "ui/settings/Settings.h"
#include "ui/views/AlignedTreeView.h"
#include "ui/views/TreeViewPair.h"
#include "ui/window/Comparison.h"
#include "ui/window/ComparisonViews.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"
#include "ui/window/PanelAligner.h"
#include "ui/window/TotalsLine.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>
#include <QTest>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace duoscope::ui {
namespace {

using namespace Qt::StringLiterals;

using duoscope::testing::TempTree;
using duoscope::testing::waitUntil;
using ::testing::IsSupersetOf;
using ::testing::Not;

class CompareRulesWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        for (const char* side : {"l", "r"}) {
            const std::string at = std::string(side) + "/";
            temp.directory(side);
            temp.file(at + "same", 4, 100);
            temp.file(at + "twin", 4, 100);
            temp.file(at + "key", 4, 100);
        }
        temp.symlink("same", "l/link");
        temp.symlink("twin", "r/link");
        temp.symlink("/no/such/place", "l/away");
        temp.file("l/Notes", 1, 100);
        temp.file("r/notes", 1, 100);
        temp.file("l/Dup", 1, 100);
        temp.file("l/dup", 1, 100);
        temp.file("r/dup", 1, 100);
        temp.directory("l/Docs");
        temp.directory("r/docs");
        temp.file("l/Docs/page", 1, 100);
        temp.file("r/docs/page", 2, 100);
        temp.file("r/docs/more", 1, 100);
        ::chmod((temp / "l/key").c_str(), 0600);
        ::chmod((temp / "r/key").c_str(), 0644);
    }
    void TearDown() override {
        window.reset();
        settings.reset();
        qputenv("XDG_CONFIG_HOME", m_oldHome);
    }

    void start() {
        window.reset();
        settings.emplace();
        platform.commandLine = testing::givenPaths(temp / "l", temp / "r");
        window =
            std::make_unique<MainWindow>(source, platform, QStringLiteral("https://x.example"));
        window->setSettings(&*settings);
        window->resize(900, 600);
        window->show();
        ASSERT_TRUE(waitUntil([&] { return settled(); }, 10000));
    }

    // Whether the comparison is of the trees the panels hold now, with its totals counted.
    bool settled() const {
        const auto diff = window->comparison().diff();
        const auto* left = std::get_if<LoadedStatus>(&window->leftPanel()->status());
        const auto* right = std::get_if<LoadedStatus>(&window->rightPanel()->status());
        return diff && left && right && diff->left() == left->tree &&
               diff->right() == right->tree && !window->totalsLine()->counting();
    }

    // Toggles `action` and waits for the comparison of what it asks for.
    void toggle(QAction* action) {
        action->toggle();
        ASSERT_TRUE(waitUntil([&] { return settled(); }, 10000));
    }

    static QVariant cell(FilePanel* panel, const QString& name, int column, int role) {
        DirectoryTableModel& model = *panel->tableModel();
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row, DirectoryTableModel::NameColumn).data().toString() == name)
                return model.index(row, column).data(role);
        }
        return {};
    }
    static QString state(FilePanel* panel, const QString& name) {
        return cell(panel, name, DirectoryTableModel::StatusColumn, Qt::DisplayRole).toString();
    }
    static QString statusTip(FilePanel* panel, const QString& name) {
        return cell(panel, name, DirectoryTableModel::StatusColumn, Qt::ToolTipRole).toString();
    }
    // Presses `key` in the focused widget and waits for the tree's rows it asked for.
    void press(Qt::Key key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key);
        if (window)
            EXPECT_TRUE(waitUntil([&] { return !window->views().treeViews().isBusy(); }));
    }
    // Each row of two side by side tables as "left|right" names, "~" for a gap.
    static QStringList pairedRows(const QAbstractItemModel& left, const QAbstractItemModel& right) {
        EXPECT_EQ(left.rowCount(), right.rowCount());
        QStringList rows;
        for (int row = 0; row < std::min(left.rowCount(), right.rowCount()); ++row) {
            const auto name = [row](const QAbstractItemModel& model) {
                const QString text = model.index(row, 0).data().toString();
                return text.isEmpty() ? QStringLiteral("~") : text;
            };
            rows << name(left) + u'|' + name(right);
        }
        return rows;
    }
    QStringList folderRows() const {
        return pairedRows(*window->leftPanel()->tableModel(), *window->rightPanel()->tableModel());
    }
    QStringList treeRows() const {
        const TreeViewPair& pair = window->views().treeViews();
        EXPECT_TRUE(waitUntil([&] { return !pair.isBusy(); }));
        return pairedRows(*pair.view(true)->model(), *pair.view(false)->model());
    }
    static std::string selectedName(FilePanel* panel) {
        const auto selected = panel->selectedEntries();
        return selected.empty() ? std::string() : std::string(selected.front()->name());
    }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
    TempTree temp;
    testing::FakePlatform platform;
    host::HostListingSource source;
    std::optional<Settings> settings;
    std::unique_ptr<MainWindow> window;
};

TEST_F(CompareRulesWindowTest, EachSwitchFromItsDefaultAndRemembered) {
    start();
    FilePanel* left = window->leftPanel();
    FilePanel* right = window->rightPanel();
    for (QAction* action : {window->headerBar()->ruleAction(RuleSwitch::LinksAsLinks),
                            window->headerBar()->ruleAction(RuleSwitch::IgnoreCase),
                            window->headerBar()->ruleAction(RuleSwitch::IgnoreNormalization),
                            window->headerBar()->ruleAction(RuleSwitch::Permissions),
                            window->headerBar()->ruleAction(RuleSwitch::Owner)}) {
        EXPECT_FALSE(action->isChecked()) << action->text().toStdString();
    }
    // Defaults: links followed (their targets in the Name tooltip), names by bytes, no modes.
    EXPECT_EQ(state(left, QStringLiteral("link")), QStringLiteral("unchanged"));
    EXPECT_EQ(cell(left, QStringLiteral("link"), 0, Qt::ToolTipRole).toString(),
              QStringLiteral("link\nlink to same"));
    EXPECT_EQ(cell(left, QStringLiteral("away"), 0, Qt::ToolTipRole).toString(),
              QStringLiteral("away\nlink to /no/such/place, outside the tree"));
    EXPECT_EQ(state(left, QStringLiteral("Notes")), QStringLiteral("extra"));
    EXPECT_EQ(state(left, QStringLiteral("key")), QStringLiteral("unchanged"));

    toggle(window->headerBar()->ruleAction(RuleSwitch::IgnoreCase));
    EXPECT_EQ(state(left, QStringLiteral("Notes")), QStringLiteral("unchanged"));
    EXPECT_EQ(statusTip(right, QStringLiteral("notes")),
              QStringLiteral("unchanged\nspelled 'Notes' on the left, 'notes' on the right"));
    EXPECT_EQ(statusTip(left, QStringLiteral("dup")),
              QStringLiteral("extra\nname collides with 'Dup' under the name rule"));
    EXPECT_NE(window->totalsLine()->text().indexOf(QStringLiteral("2 name collisions")), -1)
        << window->totalsLine()->text().toStdString();

    EXPECT_EQ(left->tableModel()->columnCount(), DirectoryTableModel::ColumnCount);
    toggle(window->headerBar()->ruleAction(RuleSwitch::Permissions));
    EXPECT_EQ(state(left, QStringLiteral("key")), QStringLiteral("changed"));
    EXPECT_EQ(left->tableModel()->columnCount(), DirectoryTableModel::ColumnCount + 1);
    EXPECT_EQ(cell(right, QStringLiteral("key"), DirectoryTableModel::ModeColumn, Qt::DisplayRole),
              QStringLiteral("-rw-r--r--"));
    EXPECT_EQ(statusTip(left, QStringLiteral("key")),
              QStringLiteral("changed\npermissions: -rw------- on the left, -rw-r--r-- on the "
                             "right"));

    toggle(window->headerBar()->ruleAction(RuleSwitch::LinksAsLinks));
    EXPECT_EQ(state(left, QStringLiteral("link")), QStringLiteral("changed"));
    EXPECT_EQ(cell(left, QStringLiteral("link"), 0, Qt::ToolTipRole).toString(),
              QStringLiteral("link\nlink to same"));

    // Remembered: a new window starts with the same switches and states.
    start();
    EXPECT_TRUE(window->headerBar()->ruleAction(RuleSwitch::IgnoreCase)->isChecked());
    EXPECT_TRUE(window->headerBar()->ruleAction(RuleSwitch::Permissions)->isChecked());
    EXPECT_TRUE(window->headerBar()->ruleAction(RuleSwitch::LinksAsLinks)->isChecked());
    EXPECT_FALSE(window->headerBar()->ruleAction(RuleSwitch::Owner)->isChecked());
    EXPECT_EQ(state(window->leftPanel(), QStringLiteral("key")), QStringLiteral("changed"));
    EXPECT_EQ(state(window->leftPanel(), QStringLiteral("link")), QStringLiteral("changed"));

    // Off again, everything is as by default.
    for (QAction* action : {window->headerBar()->ruleAction(RuleSwitch::IgnoreCase),
                            window->headerBar()->ruleAction(RuleSwitch::Permissions),
                            window->headerBar()->ruleAction(RuleSwitch::LinksAsLinks)})
        toggle(action);
    EXPECT_EQ(state(window->leftPanel(), QStringLiteral("link")), QStringLiteral("unchanged"));
    EXPECT_EQ(state(window->leftPanel(), QStringLiteral("key")), QStringLiteral("unchanged"));
    EXPECT_EQ(state(window->leftPanel(), QStringLiteral("Notes")), QStringLiteral("extra"));
    EXPECT_EQ(window->leftPanel()->tableModel()->columnCount(), DirectoryTableModel::ColumnCount);
}

// Under a name rule a pair spelled two ways is one aligned row, each side showing its own
// spelling, in the folders and the tree alike; a collision keeps rows of its own. A place entered
// from either side's spelling, and next difference, find both sides' entries.
TEST_F(CompareRulesWindowTest, AlignedRowsAndNextDifferencePairNamesAsTheRuleDoes) {
    start();
    ASSERT_TRUE(window->headerBar()->alignAction()->isChecked());
    EXPECT_THAT(folderRows(),
                IsSupersetOf({u"Docs|~"_s, u"~|docs"_s, u"Notes|~"_s, u"~|notes"_s, u"dup|dup"_s}));

    window->headerBar()->ruleAction(RuleSwitch::IgnoreCase)->trigger();
    ASSERT_TRUE(waitUntil([&] { return settled(); }, 10000));
    const QStringList rows = folderRows();
    EXPECT_THAT(
        rows, IsSupersetOf({u"Docs|docs"_s, u"Notes|notes"_s, u"Dup|~"_s, u"dup|~"_s, u"~|dup"_s}));
    EXPECT_THAT(rows, Not(::testing::Contains(u"~|notes"_s)));

    // Entered from the right, spelled its way: both sides stand in the pair.
    DirectoryTableView* rightTable = window->rightPanel()->tableView();
    rightTable->setFocus();
    rightTable->setCurrentIndex(rightTable->model()->index(
        static_cast<int>(rows.indexOf(u"Docs|docs"_s)), DirectoryTableModel::NameColumn));
    press(Qt::Key_Return);
    EXPECT_EQ(window->aligner().place(), "Docs");
    EXPECT_EQ(folderRows(), (QStringList{u"~|more"_s, u"page|page"_s}));
    press(Qt::Key_Backspace);
    EXPECT_EQ(window->aligner().place(), "");

    // Next difference from the top: the right's own file below the pair, then the pair that
    // differs, each shown on the sides that have it.
    window->leftPanel()->tableView()->setFocus();
    window->leftPanel()->tableView()->clearSelection();
    press(Qt::Key_F8);
    EXPECT_EQ(window->aligner().place(), "Docs");
    EXPECT_EQ(selectedName(window->rightPanel()), "more");
    press(Qt::Key_F8);
    EXPECT_EQ(selectedName(window->leftPanel()), "page");
    EXPECT_EQ(selectedName(window->rightPanel()), "page");

    // The tree pairs the same way, open folders and next difference included.
    window->views().viewAction(ViewChoice::Tree)->trigger();
    TreeViewPair& pair = window->views().treeViews();
    EXPECT_THAT(treeRows(), IsSupersetOf({u"Docs|docs"_s, u"Notes|notes"_s, u"Dup|~"_s, u"dup|~"_s,
                                          u"~|dup"_s}));
    pair.view(true)->setFocus();
    pair.view(true)->setCurrentIndex(pair.view(true)->model()->index(0, 0));
    press(Qt::Key_F8);
    EXPECT_EQ(pair.currentPath(), "Docs/more");
    EXPECT_THAT(treeRows(), IsSupersetOf({u"Docs|docs"_s, u"~|more"_s, u"page|page"_s}));
    press(Qt::Key_F8);
    EXPECT_EQ(pair.currentPath(), "Docs/page");
}

// The rule switches are in Preferences too, one setting with the Options menu's: a change on
// either side shows on the other, compares again, and is remembered.
TEST_F(CompareRulesWindowTest, PreferencesAndTheOptionsMenuShareTheRuleSwitches) {
    start();
    window->showPreferences();
    PreferencesDialog* dialog = window->preferencesDialog();
    ASSERT_NE(dialog, nullptr);
    for (const RuleSwitch which : ruleSwitches)
        EXPECT_FALSE(dialog->ruleBox(which)->isChecked()) << ruleSwitchText(which).toStdString();

    QCheckBox* ignoreCase = dialog->ruleBox(RuleSwitch::IgnoreCase);
    QTest::mouseClick(ignoreCase, Qt::LeftButton, {}, QPoint(4, ignoreCase->height() / 2));
    ASSERT_TRUE(waitUntil([&] { return settled(); }, 10000));
    EXPECT_TRUE(window->headerBar()->ruleAction(RuleSwitch::IgnoreCase)->isChecked());
    EXPECT_EQ(state(window->leftPanel(), QStringLiteral("Notes")), QStringLiteral("unchanged"));

    toggle(window->headerBar()->ruleAction(RuleSwitch::Permissions));
    EXPECT_TRUE(dialog->ruleBox(RuleSwitch::Permissions)->isChecked());
    EXPECT_EQ(state(window->leftPanel(), QStringLiteral("key")), QStringLiteral("changed"));

    start();
    window->showPreferences();
    for (const RuleSwitch which : ruleSwitches) {
        const bool on = which == RuleSwitch::IgnoreCase || which == RuleSwitch::Permissions;
        EXPECT_EQ(window->headerBar()->ruleAction(which)->isChecked(), on);
        EXPECT_EQ(window->preferencesDialog()->ruleBox(which)->isChecked(), on);
    }
    EXPECT_EQ(state(window->leftPanel(), QStringLiteral("key")), QStringLiteral("changed"));
}

} // namespace
} // namespace duoscope::ui

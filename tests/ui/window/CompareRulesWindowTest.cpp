// The comparison rules of the Options menu on real trees: each switch from its default, what the
// panels' states and tooltips then say, the totals line's name collisions, and the switches
// remembered through the XDG configuration folder.
#include "host/ListingSource.h"
#include "support/FakePlatform.h"
#include "support/TempTree.h"
#include "support/Wait.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/FilePanel.h"
#include "ui/settings/Settings.h"
#include "ui/window/Comparison.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"
#include "ui/window/TotalsLine.h"

#include <QAction>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace duoscope::ui {
namespace {

using duoscope::testing::TempTree;
using duoscope::testing::waitUntil;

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
    for (QAction* action :
         {window->headerBar()->linksAction(), window->headerBar()->ignoreCaseAction(),
          window->headerBar()->ignoreNormalizationAction(),
          window->headerBar()->permissionsAction(), window->headerBar()->ownerAction()}) {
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

    toggle(window->headerBar()->ignoreCaseAction());
    EXPECT_EQ(state(left, QStringLiteral("Notes")), QStringLiteral("unchanged"));
    EXPECT_EQ(statusTip(right, QStringLiteral("notes")),
              QStringLiteral("unchanged\nspelled 'Notes' on the left, 'notes' on the right"));
    EXPECT_EQ(statusTip(left, QStringLiteral("dup")),
              QStringLiteral("extra\nname collides with 'Dup' under the name rule"));
    EXPECT_NE(window->totalsLine()->text().indexOf(QStringLiteral("2 name collisions")), -1)
        << window->totalsLine()->text().toStdString();

    EXPECT_EQ(left->tableModel()->columnCount(), DirectoryTableModel::ColumnCount);
    toggle(window->headerBar()->permissionsAction());
    EXPECT_EQ(state(left, QStringLiteral("key")), QStringLiteral("changed"));
    EXPECT_EQ(left->tableModel()->columnCount(), DirectoryTableModel::ColumnCount + 1);
    EXPECT_EQ(cell(right, QStringLiteral("key"), DirectoryTableModel::ModeColumn, Qt::DisplayRole),
              QStringLiteral("-rw-r--r--"));
    EXPECT_EQ(statusTip(left, QStringLiteral("key")),
              QStringLiteral("changed\npermissions: -rw------- on the left, -rw-r--r-- on the "
                             "right"));

    toggle(window->headerBar()->linksAction());
    EXPECT_EQ(state(left, QStringLiteral("link")), QStringLiteral("changed"));
    EXPECT_EQ(cell(left, QStringLiteral("link"), 0, Qt::ToolTipRole).toString(),
              QStringLiteral("link\nlink to same"));

    // Remembered: a new window starts with the same switches and states.
    start();
    EXPECT_TRUE(window->headerBar()->ignoreCaseAction()->isChecked());
    EXPECT_TRUE(window->headerBar()->permissionsAction()->isChecked());
    EXPECT_TRUE(window->headerBar()->linksAction()->isChecked());
    EXPECT_FALSE(window->headerBar()->ownerAction()->isChecked());
    EXPECT_EQ(state(window->leftPanel(), QStringLiteral("key")), QStringLiteral("changed"));
    EXPECT_EQ(state(window->leftPanel(), QStringLiteral("link")), QStringLiteral("changed"));

    // Off again, everything is as by default.
    for (QAction* action :
         {window->headerBar()->ignoreCaseAction(), window->headerBar()->permissionsAction(),
          window->headerBar()->linksAction()})
        toggle(action);
    EXPECT_EQ(state(window->leftPanel(), QStringLiteral("link")), QStringLiteral("unchanged"));
    EXPECT_EQ(state(window->leftPanel(), QStringLiteral("key")), QStringLiteral("unchanged"));
    EXPECT_EQ(state(window->leftPanel(), QStringLiteral("Notes")), QStringLiteral("extra"));
    EXPECT_EQ(window->leftPanel()->tableModel()->columnCount(), DirectoryTableModel::ColumnCount);
}

} // namespace
} // namespace duoscope::ui

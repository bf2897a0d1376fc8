// The window with remembered settings: switches and preferences survive a restart through the XDG
// configuration folder; the Preferences dialog is reached with Ctrl+, and opts out of the check.
#include "host/ListingSource.h"
#include "support/FakePlatform.h"
#include "support/Wait.h"
#include "ui/look/RoleButton.h"
#include "ui/panels/FilePanel.h"
#include "ui/settings/PreferencesDialog.h"
#include "ui/settings/Settings.h"
#include "ui/window/Comparison.h"
#include "ui/window/ContentSession.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using testing::FakePlatform;

const QString site = QStringLiteral("https://duoscope.example");

// Points XDG_CONFIG_HOME at an empty temporary folder for each test, so a test begins without
// saved settings and leaves the user's own alone. The tests create their Settings in the body,
// after SetUp has redirected the folder.
class WindowSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_oldHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_oldHome); }

    // A window on fresh settings read from the folder, its start-up run.
    std::unique_ptr<MainWindow> startWindow(FakePlatform& platform, Settings& settings) {
        // The window keeps using the platform and settings passed in, so a caller has to declare
        // both before the window that it gets back. A start-up that times out is recorded as a
        // failure, but the window is returned all the same.
        auto window = std::make_unique<MainWindow>(m_channel, platform, site);
        window->setSettings(&settings);
        window->resize(800, 600);
        window->show();
        EXPECT_TRUE(testing::waitUntil([&] { return window->startUpFinished(); }, 5000));
        return window;
    }

    QTemporaryDir m_home;
    QByteArray m_oldHome;
    host::HostListingSource m_channel;
};

TEST_F(WindowSettingsTest, NoSavedSettingsGiveTheSpecifiedStart) {
    FakePlatform platform;
    Settings settings;
    auto window = startWindow(platform, settings);
    EXPECT_EQ(window->options(), DisplayOptions{});
    EXPECT_TRUE(window->headerBar()->alignAction()->isChecked());
    EXPECT_FALSE(window->headerBar()->contentAction()->isChecked());
    EXPECT_FALSE(window->headerBar()->hourShiftsAction()->isChecked());
    EXPECT_TRUE(window->headerBar()->timeButton()->pale()) << "Time starts off";
    EXPECT_TRUE(window->preferences().checkForUpdates);
    // The check for updates is on by default, so a request has to reach the fake network. It is
    // waited for because it need not have been sent by the time start-up ends.
    EXPECT_TRUE(testing::waitUntil([&] { return !platform.fakeNetwork.requested.isEmpty(); }));
    EXPECT_TRUE(std::holds_alternative<ClearStatus>(window->leftPanel()->status()));
}

TEST_F(WindowSettingsTest, SwitchesAndPreferencesSurviveARestart) {
    {
        // The inner scope destroys the first window, settings and platform before the second set
        // is made, so the values checked at the end can only have come through the configuration
        // folder.
        FakePlatform platform;
        Settings settings;
        auto window = startWindow(platform, settings);
        window->headerBar()->timeButton()->click();
        window->headerBar()->changedButton()->click();
        EXPECT_TRUE(window->headerBar()->alignAction()->isChecked());
        // Alignment starts on, so this turns it off, while the next two actions start off and are
        // turned on. Each value therefore differs from its default after the restart, and a lost
        // setting would show.
        window->headerBar()->alignAction()->trigger();
        window->headerBar()->contentAction()->trigger();
        window->headerBar()->hourShiftsAction()->trigger();

        QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
        PreferencesDialog* dialog = window->preferencesDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->isModal());
        EXPECT_TRUE(dialog->updateCheckBox()->isChecked());
        dialog->updateCheckBox()->click();
        QTest::keyClicks(dialog->diffProgramField(), QStringLiteral("my-diff"));
        // Read while the dialog is still open: its changes take effect at once, without being
        // confirmed.
        EXPECT_FALSE(window->preferences().checkForUpdates);
        EXPECT_EQ(window->preferences().diffProgram, QStringLiteral("my-diff"));
        dialog->close();
    }
    FakePlatform platform;
    Settings settings;
    auto window = startWindow(platform, settings);
    EXPECT_TRUE(window->options().compareTime);
    EXPECT_FALSE(window->options().showChanged);
    EXPECT_FALSE(window->headerBar()->timeButton()->pale());
    EXPECT_TRUE(window->headerBar()->changedButton()->pale());
    EXPECT_FALSE(window->headerBar()->alignAction()->isChecked());
    EXPECT_TRUE(window->headerBar()->contentAction()->isChecked());
    EXPECT_TRUE(window->headerBar()->hourShiftsAction()->isChecked());
    EXPECT_TRUE(window->comparison().content().isEnabled()) << "the session follows the switch";
    EXPECT_EQ(window->preferences().diffProgram, QStringLiteral("my-diff"));
    EXPECT_FALSE(window->preferences().checkForUpdates);
    // That nothing is sent cannot be waited for, so the test gives a request a short time to
    // appear before it looks.
    QTest::qWait(100);
    EXPECT_TRUE(platform.fakeNetwork.requested.isEmpty()) << "the check was turned off";
}

} // namespace
} // namespace duoscope::ui

// The main window, offscreen, with fake platform services and real trees on disk.
#include "ui/window/MainWindow.h"

#include "host/ListingSource.h"
#include "support/FakePlatform.h"
#include "support/LogCapture.h"
#include "support/TwoSides.h"
#include "support/Wait.h"
#include "ui/look/Appearance.h"
#include "ui/look/Icons.h"
#include "ui/look/Metrics.h"
#include "ui/look/RoleButton.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/FilePanel.h"
#include "ui/window/Comparison.h"
#include "ui/window/HeaderBar.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

namespace duoscope::ui {
namespace {

using namespace Qt::StringLiterals;
using testing::FakePlatform;
using testing::LogCapture;
using testing::writeFile;

QStringList strings(std::initializer_list<const char*> texts) {
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

const QString site = QStringLiteral("https://duoscope.example");
// Must be defined after `site`, which it reads: objects at namespace scope in one source file are
// initialised in their order of definition. It also serves as the key for the fake network's
// answers, so it has to equal the requested address exactly.
const QString versionUrl = site + QStringLiteral("/api/ToolVersion?t=Duoscope");

// Two small trees: both have directories a and b; "same" matches, "grown" differs in size.
struct Fixture : testing::TwoSides {
    // Gives the left root the directories a, b and onlyleft, and the right root just a and b. The
    // navigation tests open rows by number and depend on this, and one byte against two makes
    // grown.txt changed when sizes are compared.
    Fixture() {
        for (const QString& side : {left, right}) {
            QDir().mkpath(side + QStringLiteral("/a"));
            QDir().mkpath(side + QStringLiteral("/b"));
            writeFile(side + QStringLiteral("/same.txt"), 10);
        }
        writeFile(left + QStringLiteral("/grown.txt"), 1);
        writeFile(right + QStringLiteral("/grown.txt"), 2);
        QDir().mkpath(left + QStringLiteral("/onlyleft"));
    }
};

// A parse that succeeded: matches present, error text empty. A failed parse is the reverse, with
// no matches and a message.
host::CommandLineResult matchesOf(host::CommandLineMatches matches) {
    return {std::move(matches), {}};
}

// A request for help counts as a successful parse that carries the text to show.
host::CommandLineResult helpRequested(std::string helpText) {
    host::CommandLineMatches matches;
    matches.helpText = std::move(helpText);
    return matchesOf(std::move(matches));
}

host::CommandLineResult versionRequested() {
    host::CommandLineMatches matches;
    matches.versionRequested = true;
    return matchesOf(std::move(matches));
}

bool isLoaded(const FilePanel* panel) {
    return std::holds_alternative<LoadedStatus>(panel->status());
}

QString currentRelative(const FilePanel* panel) {
    // std::get throws unless the panel has loaded, so callers wait for isLoaded first. At the root
    // of the tree the result is empty.
    const auto& loaded = std::get<LoadedStatus>(panel->status());
    return QString::fromStdString(loaded.tree->relativePath(loaded.currentDirectory->fullPath()));
}

std::optional<QString> messageOf(const FilePanel* panel) {
    // Needs a loaded panel as well; an empty optional means that the panel shows no message.
    return std::get<LoadedStatus>(panel->status()).message;
}

// Tests set the answers of `platform` first and then call start() or startWithBothTrees(), since
// the window asks for them while it starts. Tests that look at the window before it is shown, or
// that need several windows, build their own.
class MainWindowTest : public ::testing::Test {
protected:
    void start() {
        window = std::make_unique<MainWindow>(channel, platform, site);
        // The panels as specified: independent, each following the other's reports.
        window->headerBar()->alignAction()->setChecked(false);
        window->resize(800, 600);
        window->show();
        // Covers the start-up steps alone; trees named on the command line may still be loading,
        // which is why startWithBothTrees goes on waiting.
        ASSERT_TRUE(testing::waitUntil([&] { return window->startUpFinished(); }, 5000));
    }

    void startWithBothTrees() {
        platform.commandLine =
            testing::givenPaths(fixture.left.toStdString(), fixture.right.toStdString());
        start();
        ASSERT_TRUE(testing::waitUntil(
            [&] { return isLoaded(window->leftPanel()) && isLoaded(window->rightPanel()); },
            10000));
        // The comparison needs both trees and may arrive after them, so loaded panels alone are
        // not enough for tests that read it.
        ASSERT_TRUE(testing::waitUntil([&] { return window->comparison().diff() != nullptr; }));
    }

    Fixture fixture;
    FakePlatform platform;
    host::HostListingSource channel;
    // Declared last and so destroyed first, while the listing source, the platform and the folders
    // on disk still exist.
    std::unique_ptr<MainWindow> window;
};

TEST_F(MainWindowTest, StartUpRunsItsStepsInOrderAndLoadsBothPaths) {
    // Set up before the window exists, so that its earliest log line is caught too.
    LogCapture log;
    platform.theme = WindowTheme::Dark;
    platform.commandLine =
        testing::givenPaths(fixture.left.toStdString(), fixture.right.toStdString());
    // Built here instead of through start(), so that the state before show() can be checked.
    window = std::make_unique<MainWindow>(channel, platform, site);
    EXPECT_TRUE(window->headerBar()->heading()->text().isEmpty())
        << "empty until the name is known";
    // The platform is set to answer Dark, but that answer has not arrived yet, so the window still
    // has its initial light mode.
    EXPECT_FALSE(window->darkMode()) << "light before the first drawing";
    window->show();
    ASSERT_TRUE(testing::waitUntil([&] { return window->startUpFinished(); }, 5000));

    // The order matters: the title is made from the version and the name, so both have to be known
    // before it is set, and the command line comes last.
    EXPECT_EQ(platform.calls,
              strings({"version", "name", "title", "theme", "subscribe", "commandLine"}));
    EXPECT_EQ(platform.titles, QStringList{QStringLiteral("Duoscope v0.7.0")});
    EXPECT_EQ(window->headerBar()->heading()->text(), QStringLiteral("Duoscope"));
    EXPECT_EQ(window->headerBar()->heading()->toolTip(), QStringLiteral("Duoscope version 0.7.0"));
    EXPECT_GE(window->headerBar()->heading()->font().pixelSize(), 32);
    EXPECT_TRUE(window->darkMode());
    EXPECT_EQ(window->headerBar()->themeButton()->text(), QStringLiteral("Dark"));
    // The update check has its own request, which may still be missing when the start-up steps are
    // done.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return platform.fakeNetwork.requested == QStringList{versionUrl}; }));

    ASSERT_TRUE(testing::waitUntil(
        [&] { return isLoaded(window->leftPanel()) && isLoaded(window->rightPanel()); }, 10000));
    ASSERT_TRUE(testing::waitUntil([&] { return window->comparison().diff() != nullptr; }));
    EXPECT_FALSE(window->headerBar()->helpButton()->isVisibleTo(window.get()));
    EXPECT_FALSE(window->headerBar()->newVersionButton()->isVisibleTo(window.get()));

    const QStringList lines = log.lines();
    const auto at = [&](const QString& line) { return lines.indexOf(line); };
    // indexOf gives -1 for a missing line. With the first position at least 0 and each later one
    // required to be greater, a missing path line fails as well: 0 < -1 is false.
    ASSERT_GE(at(QStringLiteral("Initializing app")), 0);
    EXPECT_LT(at(QStringLiteral("Initializing app")),
              at(QStringLiteral("Left path: ") + fixture.left));
    EXPECT_LT(at(QStringLiteral("Left path: ") + fixture.left),
              at(QStringLiteral("Right path: ") + fixture.right));
}

TEST_F(MainWindowTest, ASilentThemePortalDoesNotHoldTheLoadsBackAndALateAnswerApplies) {
    // The theme query is recorded, but its answer is held until answerTheme() is called.
    platform.holdTheme = true;
    platform.theme = WindowTheme::Dark;
    platform.commandLine =
        testing::givenPaths(fixture.left.toStdString(), fixture.right.toStdString());
    window = std::make_unique<MainWindow>(channel, platform, site);
    window->show();
    // Without the limit the sequence would wait for the portal for good.
    ASSERT_TRUE(testing::waitUntil([&] { return window->startUpFinished(); }, 5000));
    // Subscribing and reading the command line still follow the unanswered theme query, in the
    // usual order.
    EXPECT_EQ(platform.calls,
              strings({"version", "name", "title", "theme", "subscribe", "commandLine"}));
    ASSERT_TRUE(testing::waitUntil(
        [&] { return isLoaded(window->leftPanel()) && isLoaded(window->rightPanel()); }, 10000));
    EXPECT_FALSE(window->darkMode());

    platform.answerTheme();
    EXPECT_TRUE(window->darkMode()) << "the late answer applies";
}

TEST_F(MainWindowTest, ALateThemeAnswerDoesNotUndoANewerChange) {
    platform.holdTheme = true;
    platform.theme = WindowTheme::Dark;
    start();
    // This notification arrives while the query is still open, so it is newer than the Dark answer
    // released next. Applying that answer would turn the window dark and fail the check.
    platform.notifyTheme(WindowTheme::Light);
    platform.answerTheme();
    EXPECT_FALSE(window->darkMode());
}

TEST_F(MainWindowTest, AFailedStepEndsStartUpThere) {
    struct Case {
        const char* failing;
        std::initializer_list<const char*> calls;
        bool titled;
    };
    // Every row lists the calls up to and including the one that fails. The heading is filled only
    // once the title was accepted, so a failing "title" still counts as untitled.
    const Case cases[] = {
        {"version", {"version"}, false},
        {"name", {"version", "name"}, false},
        {"title", {"version", "name", "title"}, false},
        {"theme", {"version", "name", "title", "theme"}, true},
        {"subscribe", {"version", "name", "title", "theme", "subscribe"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        FakePlatform services;
        services.failing = {QString::fromLatin1(c.failing)};
        services.theme = WindowTheme::Dark;
        // A path is given on purpose: a left panel that stays clear then proves that the command
        // line step was not reached.
        services.commandLine = testing::givenPaths(fixture.left.toStdString());
        MainWindow failing(channel, services, site);
        failing.show();
        ASSERT_TRUE(testing::waitUntil([&] { return failing.startUpFinished(); }, 5000));
        // Something that must not happen cannot be waited for, so a step that wrongly went on gets
        // a little time to show itself.
        QTest::qWait(50);
        EXPECT_EQ(services.calls, strings(c.calls));
        // What was set before stays; nothing after the failed step happens.
        EXPECT_EQ(failing.headerBar()->heading()->text().isEmpty(), !c.titled);
        // Of the five cases only "subscribe" gets past the theme answer, so it alone ends up dark.
        EXPECT_EQ(failing.darkMode(),
                  QString::fromLatin1(c.failing) == QStringLiteral("subscribe"));
        EXPECT_TRUE(std::holds_alternative<ClearStatus>(failing.leftPanel()->status()));
        EXPECT_FALSE(failing.headerBar()->helpButton()->isVisibleTo(&failing));
        EXPECT_TRUE(services.fakeNetwork.requested.isEmpty()) << "no update check";
        EXPECT_TRUE(services.messages.isEmpty());
    }
}

TEST_F(MainWindowTest, CommandLinePathsKeepTheirBytesAndTheLogEscapesThem) {
    // Names a terminal would act on: a title change with a bell, a C1 CSI in its UTF-8 form and
    // as a raw byte, and a byte that is not UTF-8.
    const std::string base = fixture.root.path().toStdString();
    const std::string left = base + "/\x1b]0;PWNED\a";
    const std::string right = base + "/lat\xE9\xC2\x9B\x9B";
    for (const std::string& side : {left, right})
        ASSERT_TRUE(std::filesystem::create_directory(side));
    // The link leads back to its own folder, so the walk meets a directory it has already listed.
    // This makes it log a skip message that contains the link's name, which tests the escaping of
    // names found on disk and not just of those given as arguments.
    std::filesystem::create_directory_symlink(".", left + "/\x1b[2J");
    LogCapture log;
    platform.commandLine = testing::givenPaths(left, right);
    start();
    ASSERT_TRUE(testing::waitUntil(
        [&] { return isLoaded(window->leftPanel()) && isLoaded(window->rightPanel()); }, 10000));
    // Compared as raw bytes, because the right name is not valid UTF-8 and would lose bytes on a
    // way through QString.
    EXPECT_EQ(std::get<LoadedStatus>(window->leftPanel()->status()).tree->rootPath(), left);
    EXPECT_EQ(std::get<LoadedStatus>(window->rightPanel()->status()).tree->rootPath(), right);

    const QString escapedBase = QString::fromStdString(base);
    const QStringList lines = log.lines();
    EXPECT_TRUE(lines.contains(u"Left path: "_s + escapedBase + u"/\\x1B]0;PWNED\\x07"_s));
    // Escaping goes byte by byte: the valid pair C2 9B is written out in full, just like the
    // single 9B after it and the lone E9 before it.
    EXPECT_TRUE(lines.contains(u"Right path: "_s + escapedBase + u"/lat\\xE9\\xC2\\x9B\\x9B"_s));
    EXPECT_TRUE(lines.contains(u"Skipping directory \\x1B[2J because it is already listed at ."_s))
        << lines.join(u'\n').toStdString();
    for (const QString& line : lines) {
        // Looks at every captured line, not just the three above. It refuses characters below the
        // space, those from 7F to 9F, and U+FFFD, which would show that a name had been decoded
        // with loss.
        for (const QChar c : line)
            EXPECT_FALSE(c < u' ' || (c >= QChar(0x7F) && c <= QChar(0x9F)) || c == QChar(0xFFFD))
                << line.toStdString();
    }
    // The window is closed before its folders disappear. They are removed through their byte
    // names, since the right one has no faithful QString form.
    window.reset();
    for (const std::string& side : {left, right})
        std::filesystem::remove_all(side);
}

TEST_F(MainWindowTest, CommandLineOutcomesSetPathsAndHelp) {
    struct Case {
        const char* label;
        host::CommandLineResult commandLine;
        bool leftLoads;
        bool rightLoads;
        std::optional<QString> help;
    };
    const std::string left = fixture.left.toStdString();
    // An empty first path leaves the left side clear while the second still loads. A parse error
    // uses the same button as help, with the error as its text, whereas a version request shows
    // nothing in the window.
    const Case cases[] = {
        {"nothing", matchesOf({}), false, false, std::nullopt},
        {"left only", testing::givenPaths(left), true, false, std::nullopt},
        {"empty left", testing::givenPaths(std::string(), left), false, true, std::nullopt},
        {"help", helpRequested("Usage: duoscope\n"), false, false,
         QStringLiteral("Usage: duoscope\n")},
        {"version", versionRequested(), false, false, std::nullopt},
        {"parse error", host::CommandLineResult{std::nullopt, "error: unexpected argument '-x'\n"},
         false, false, QStringLiteral("error: unexpected argument '-x'\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LogCapture log;
        FakePlatform services;
        services.commandLine = c.commandLine;
        MainWindow shown(channel, services, site);
        shown.show();
        ASSERT_TRUE(testing::waitUntil([&] { return shown.startUpFinished(); }, 5000));
        // Loading just has to have begun; a panel that is still reading its tree counts too.
        EXPECT_EQ(!std::holds_alternative<ClearStatus>(shown.leftPanel()->status()), c.leftLoads);
        EXPECT_EQ(!std::holds_alternative<ClearStatus>(shown.rightPanel()->status()), c.rightLoads);
        // A side without a path must not leave an empty "Left path:" line in the log.
        EXPECT_EQ(log.lines().filter(QStringLiteral("Left path:")).size(), c.leftLoads ? 1 : 0);
        EXPECT_EQ(shown.headerBar()->helpButton()->isVisibleTo(&shown), c.help.has_value());
        // The update check still runs.
        ASSERT_TRUE(testing::waitUntil([&] { return services.fakeNetwork.requested.size() == 1; }));
        if (c.help) {
            EXPECT_EQ(shown.headerBar()->helpButton()->text(), QStringLiteral("?"));
            EXPECT_EQ(shown.headerBar()->helpButton()->role(), ColorRole::Danger);
            EXPECT_FALSE(shown.headerBar()->helpButton()->pale());
            EXPECT_TRUE(shown.headerBar()->helpButton()->toolTip().isEmpty());
            shown.headerBar()->helpButton()->click();
            EXPECT_EQ(services.messages, QStringList{*c.help});
        }
        // The checks above did not wait for the loads to end. Waiting here keeps one case from
        // leaving work behind for the next.
        ASSERT_TRUE(testing::waitUntil([&] { return !shown.hasWorkInFlight(); }));
    }
}

TEST_F(MainWindowTest, NewVersionButtonOnlyForAGreaterAnswer) {
    struct Case {
        QByteArray body;
        bool shown;
    };
    // The running version is 0.7.0. The answer has to be a quoted string with three parts: 0.8
    // without quotes and "1.0" are both ignored although they look greater. "0.7.1000" is greater
    // in its last part, 1000 against 0.
    const Case cases[] = {
        {"\"0.8.0\"", true}, {"\"0.7.0\"", false}, {"\"0.6.9\"", false},
        {"\"1.0\"", false},  {"0.8", false},       {"\"0.7.1000\"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        FakePlatform services;
        services.fakeNetwork.bodies[versionUrl] = c.body;
        MainWindow shown(channel, services, site);
        shown.show();
        ASSERT_TRUE(testing::waitUntil([&] { return shown.startUpFinished(); }, 5000));
        // For the cases without a button the next wait is satisfied at once, so this pause is what
        // gives a wrongly shown button time to appear.
        QTest::qWait(50);
        ASSERT_TRUE(testing::waitUntil(
            [&] { return shown.headerBar()->newVersionButton()->isVisibleTo(&shown) == c.shown; }));
        if (!c.shown)
            continue;
        RoleButton* button = shown.headerBar()->newVersionButton();
        EXPECT_EQ(button->role(), ColorRole::Info);
        EXPECT_FALSE(button->pale());
        EXPECT_TRUE(button->text().isEmpty());
        EXPECT_TRUE(button->toolTip().isEmpty());
        EXPECT_FALSE(button->accessibleName().isEmpty()) << "icon-only buttons carry a name";
        EXPECT_EQ(button->faIconName(), QStringLiteral("circle-up"));
        EXPECT_EQ(button->faIconStyle(), IconStyle::Regular);
        button->click();
        ASSERT_EQ(services.messages.size(), 1);
        // The version in the message is taken from the window's parsed value and not from the
        // body, which still has its quotes.
        const QString expected =
            QStringLiteral("A new version of Duoscope is available: ") +
            shown.latestVersion()->asString() +
            QStringLiteral(". Download it at\n\nhttps://duoscope.example/tools/Duoscope");
        EXPECT_EQ(services.messages.front(), expected);
    }
}

// The tinted icon of a button shows in its text colour.
bool iconTintedWith(const RoleButton* button, const QColor& color) {
    const QImage image = button->icon().pixmap(QSize(32, 32)).toImage();
    int matching = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Pixels on the edge of a shape are partly transparent and may have a rounded colour,
            // so only nearly opaque ones are judged.
            if (pixel.alpha() < 250)
                continue;
            // A difference of 3 per channel is accepted for rounding while drawing; a single solid
            // pixel beyond it fails the whole icon.
            if (std::abs(pixel.red() - color.red()) > 3 ||
                std::abs(pixel.green() - color.green()) > 3 ||
                std::abs(pixel.blue() - color.blue()) > 3)
                return false;
            ++matching;
        }
    }
    // Without a minimum number of solid pixels an empty image would pass.
    return matching > 20;
}

TEST_F(MainWindowTest, HeaderButtonsShowTheirRoleIconAndTextInBothStates) {
    start();
    struct Expectation {
        RoleButton* button;
        QString text;
        QString toolTip;
        ColorRole role;
        bool pale;
        QString icon;
        IconStyle style;
    };
    // The expected colours are worked out from the dark mode at the moment of the check, because
    // the theme button in the table changes it between its two states.
    auto check = [&](const Expectation& e) {
        SCOPED_TRACE(e.text.toStdString() + (e.pale ? " pale" : " full"));
        EXPECT_EQ(e.button->text(), e.text);
        EXPECT_EQ(e.button->toolTip(), e.toolTip);
        EXPECT_EQ(e.button->role(), e.role);
        EXPECT_EQ(e.button->pale(), e.pale);
        EXPECT_EQ(e.button->faIconName(), e.icon);
        EXPECT_EQ(e.button->faIconStyle(), e.style);
        EXPECT_TRUE(iconTintedWith(e.button, e.button->colors().foreground));
        EXPECT_EQ(e.button->colors(), roleColors(e.role, e.pale, window->darkMode()));
    };
    const auto regular = IconStyle::Regular;
    const auto solid = IconStyle::Solid;
    const QString eye = QStringLiteral("eye");
    const QString eyeSlash = QStringLiteral("eye-slash");
    MainWindow& w = *window;
    // Each pair describes one button before and after a click. Size starts full, meaning on, and
    // Time starts pale, meaning off, so their two states run in opposite directions.
    const std::vector<std::pair<Expectation, Expectation>> table = {
        {{w.headerBar()->themeButton(), u"Light"_s, u"Switch dark/light mode"_s, ColorRole::Light,
          false, u"sun"_s, regular},
         {w.headerBar()->themeButton(), u"Dark"_s, u"Switch dark/light mode"_s, ColorRole::Dark,
          false, u"moon"_s, regular}},
        {{w.headerBar()->sizeButton(), u"Size"_s, u"Compare files by size"_s, ColorRole::Info,
          false, u"ruler"_s, solid},
         {w.headerBar()->sizeButton(), u"Size"_s, u"Compare files by size"_s, ColorRole::Info, true,
          u"ruler"_s, solid}},
        {{w.headerBar()->timeButton(), u"Time"_s, u"Compare files by time"_s, ColorRole::Info, true,
          u"clock"_s, regular},
         {w.headerBar()->timeButton(), u"Time"_s, u"Compare files by time"_s, ColorRole::Info,
          false, u"clock"_s, regular}},
        {{w.headerBar()->unchangedButton(), u"Unchanged"_s, u"Show/Hide unchanged files"_s,
          ColorRole::Dark, false, eye, regular},
         {w.headerBar()->unchangedButton(), u"Unchanged"_s, u"Show/Hide unchanged files"_s,
          ColorRole::Light, false, eyeSlash, regular}},
        {{w.headerBar()->changedButton(), u"Changed"_s, u"Show/Hide changed files"_s,
          ColorRole::Warning, false, eye, regular},
         {w.headerBar()->changedButton(), u"Changed"_s, u"Show/Hide changed files"_s,
          ColorRole::Warning, true, eyeSlash, regular}},
        {{w.headerBar()->extraButton(), u"Extra"_s, u"Show/Hide extra files"_s, ColorRole::Success,
          false, eye, regular},
         {w.headerBar()->extraButton(), u"Extra"_s, u"Show/Hide extra files"_s, ColorRole::Success,
          true, eyeSlash, regular}},
    };
    for (const auto& [before, after] : table) {
        check(before);
        // Two clicks bring the button back, so every row starts from the default options and the
        // light theme, whatever rows came before it.
        before.button->click();
        check(after);
        before.button->click();
        check(before);
    }
    EXPECT_EQ(w.options(), DisplayOptions{});
    // A button's font is the small one: three quarters of the base size.
    EXPECT_EQ(w.headerBar()->sizeButton()->font().pixelSize(), 12);
}

TEST_F(MainWindowTest, OptionsDropDownEndsTheHeaderBarWhichStaysOneRowAt800x600) {
    // The help and the new-version buttons shown too: every control of the bar at once.
    host::CommandLineMatches help;
    help.helpText = "Usage: duoscope\n";
    platform.commandLine = matchesOf(help);
    // Greater than the running 0.7.0, so the new-version button has to appear.
    platform.fakeNetwork.bodies[versionUrl] = "\"0.8.0\"";
    start();
    // The answer to the update check can come after start-up has finished and needs a wait; the
    // help button is expected to be there already.
    ASSERT_TRUE(testing::waitUntil(
        [&] { return window->headerBar()->newVersionButton()->isVisibleTo(window.get()); }));
    ASSERT_TRUE(window->headerBar()->helpButton()->isVisibleTo(window.get()));
    RoleButton* options = window->headerBar()->optionsButton();
    EXPECT_EQ(options->toolTip(), u"Options"_s);
    EXPECT_EQ(options->accessibleName(), u"Options"_s);
    EXPECT_EQ(options->faIconName(), u"sliders"_s);
    EXPECT_EQ(options->faIconStyle(), IconStyle::Solid);
    EXPECT_EQ(options->menu(), window->headerBar()->optionsMenu());
    EXPECT_EQ(options->popupMode(), QToolButton::InstantPopup);
    QAction* align = window->headerBar()->alignAction();
    ASSERT_TRUE(window->headerBar()->optionsMenu()->actions().contains(align));
    EXPECT_EQ(align->text(), u"Align"_s);
    EXPECT_TRUE(align->isCheckable());

    // The specified groups keep their order, and the options come last, all on one row.
    auto* scroll = window->findChild<QScrollArea*>();
    // While the scroll bar is hidden the whole header fits the width, which the positions below
    // depend on.
    ASSERT_TRUE(
        testing::waitUntil([&] { return !scroll->horizontalScrollBar()->isVisible(); }, 2000));
    const QList<QWidget*> row = {
        window->headerBar()->heading(),          window->headerBar()->themeButton(),
        window->headerBar()->sizeButton(),       window->headerBar()->timeButton(),
        window->headerBar()->unchangedButton(),  window->headerBar()->changedButton(),
        window->headerBar()->extraButton(),      window->headerBar()->helpButton(),
        window->headerBar()->newVersionButton(), options};
    auto centre = [&](QWidget* widget) {
        // Positions are translated into window coordinates, so that controls can be compared even
        // if they sit in different containers.
        return widget->mapTo(window.get(), widget->rect().center());
    };
    for (qsizetype i = 1; i < row.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(centre(row[i - 1]).x(), centre(row[i]).x());
        // Heights are measured against the theme button, row[1], rather than the heading; one
        // pixel is allowed for rounding between controls of odd and even height.
        EXPECT_LE(std::abs(centre(row[i]).y() - centre(row[1]).y()), 1);
    }
    // Only the Options button and the gaps give way: the bar keeps its specified padding at both
    // ends, as drawn, not only as the layout asks.
    const QMargins padding = window->headerBar()->layout()->contentsMargins();
    EXPECT_EQ(padding.left(), emPixels(1));
    EXPECT_EQ(padding.right(), emPixels(1));
    // Measured from the button as drawn, since a layout that was squeezed could ask for the margin
    // and still not give it.
    const int optionsRight = options->mapTo(window.get(), QPoint(options->width(), 0)).x();
    EXPECT_GE(window->width() - optionsRight, emPixels(1));
    EXPECT_EQ(window->headerBar()->heading()->mapTo(window.get(), QPoint(0, 0)).x(), emPixels(1));
    EXPECT_LE(window->headerBar()->width(), window->width());

    // With room to spare the button reads "Options"; where the bar is tight, the icon alone.
    window->resize(1200, 600);
    EXPECT_TRUE(testing::waitUntil([&] { return options->text() == u"Options"_s; }, 2000));
    window->resize(800, 600);
    EXPECT_TRUE(
        testing::waitUntil([&] { return !scroll->horizontalScrollBar()->isVisible(); }, 2000));
}

// Counts a table model's resets, and those that came again for what had not changed: the same
// two trees and the same comparison as at the reset before.
struct ResetCounter {
    using Inputs = std::tuple<const void*, const void*, const void*>;
    // Must be attached before the first reset of interest. The inputs are compared as bare
    // addresses and never followed, so `last` may hold the address of something already destroyed.
    ResetCounter(QAbstractItemModel* model, std::function<Inputs()> inputs) {
        // The connection is tied to `context`, a member, and ends with the counter; otherwise a
        // model that lives longer would call into a dead object.
        QObject::connect(model, &QAbstractItemModel::modelReset, &context,
                         [this, inputs = std::move(inputs)] {
                             ++resets;
                             const Inputs now = inputs();
                             // The first reset cannot count as repeated, because `last` is still
                             // empty. For example, (L, null, null), then (L, R, null), then (L, R,
                             // null) again gives three resets, of which one is repeated.
                             if (last && *last == now)
                                 ++repeated;
                             last = now;
                         });
    }
    QObject context;
    int resets = 0;
    int repeated = 0;
    std::optional<Inputs> last;
};

TEST_F(MainWindowTest, ACommandLineLoadBuildsEachTablesRowsOncePerChange) {
    for (const bool aligned : {true, false}) {
        SCOPED_TRACE(aligned ? "aligned" : "independent");
        platform.commandLine =
            testing::givenPaths(fixture.left.toStdString(), fixture.right.toStdString());
        window = std::make_unique<MainWindow>(channel, platform, site);
        // Set before show(), so that the whole load runs in the chosen mode.
        window->headerBar()->alignAction()->setChecked(aligned);
        const auto inputs = [&] {
            const Comparison& comparison = window->comparison();
            return ResetCounter::Inputs{comparison.leftTree().get(), comparison.rightTree().get(),
                                        comparison.diff().get()};
        };
        // Created between building and showing the window, so that no reset caused by the load is
        // missed.
        ResetCounter left(window->leftPanel()->tableModel(), inputs);
        ResetCounter right(window->rightPanel()->tableModel(), inputs);
        window->resize(800, 600);
        window->show();
        ASSERT_TRUE(testing::waitUntil(
            [&] {
                return isLoaded(window->leftPanel()) && isLoaded(window->rightPanel()) &&
                       window->comparison().diff() != nullptr;
            },
            10000));
        // A surplus reset could still arrive after the comparison, so the counters get a moment
        // more before they are read.
        QTest::qWait(50);
        // A tree arriving changes the rows (aligned, the other side's too); the comparison arriving
        // only their states: with every row shown, the rows stay.
        for (const ResetCounter* counter : {&left, &right}) {
            SCOPED_TRACE(counter == &left ? "left" : "right");
            EXPECT_EQ(counter->repeated, 0);
            // At most one reset for each of the two arriving trees; the comparison has to manage
            // without one.
            EXPECT_LE(counter->resets, 2);
            EXPECT_GE(counter->resets, 1);
        }
    }
}

TEST_F(MainWindowTest, OptionsMenuStaysOnTheScreenFromAMaximizedWindow) {
    start();
    window->showMaximized();
    const QRect room = window->screen()->availableGeometry();
    RoleButton* options = window->headerBar()->optionsButton();
    QMenu* menu = window->headerBar()->optionsMenu();
    // The placement under test matters only when the button is close enough to the screen's edge
    // for its menu to reach beyond it, so the window must have taken its maximized size first.
    ASSERT_TRUE(testing::waitUntil([&] {
        return options->mapToGlobal(QPoint(options->width(), 0)).x() >= room.right() - emPixels(2);
    })) << "the button does not stand at the screen's right edge";

    // Opened as a click opens it; the menu is read while it shows, then closed.
    QRect shownAt;
    QTimer poll;
    // showMenu() returns only after the menu has closed, so the geometry has to be read from a
    // timer that runs while the menu is open.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!menu->isVisible())
            return;
        shownAt = menu->geometry();
        menu->close();
    });
    poll.start(10);
    // Ends the blocking call if the poll never sees the menu; shownAt then stays null and the test
    // fails instead of hanging.
    QTimer::singleShot(5000, menu, &QMenu::close);
    options->showMenu();
    ASSERT_FALSE(shownAt.isNull());
    EXPECT_TRUE(room.contains(shownAt))
        << shownAt.x() << "," << shownAt.y() << " " << shownAt.width() << "x" << shownAt.height();
    // Right edge under the button's right edge, below the button.
    const QPoint buttonCorner = options->mapToGlobal(QPoint(options->width(), options->height()));
    // QRect::right() is the last pixel inside, hence the + 1 on both sides. The smaller of the two
    // edges is used because the menu stops at the screen even where the button's corner lies
    // further right.
    EXPECT_NEAR(shownAt.right() + 1, std::min(buttonCorner.x(), room.right() + 1), emPixels(0.5));
    EXPECT_GE(shownAt.top(), buttonCorner.y());
}

TEST_F(MainWindowTest, ThemeFollowsNotificationsAndTheSwitch) {
    start();
    EXPECT_FALSE(window->darkMode());
    platform.notifyTheme(WindowTheme::Dark);
    EXPECT_TRUE(window->darkMode());
    EXPECT_EQ(window->headerBar()->themeButton()->text(), QStringLiteral("Dark"));
    // The application palette has changed by the time the notification returns; single widgets
    // take it over later, hence the wait that follows.
    EXPECT_LT(QApplication::palette().color(QPalette::Window).lightness(), 60);
    // Widgets take the application palette as its change events arrive.
    EXPECT_TRUE(testing::waitUntil(
        [&] { return window->palette().color(QPalette::Window).lightness() < 60; }, 1000));
    EXPECT_LT(window->leftPanel()->palette().color(QPalette::Base).lightness(), 60);
    window->headerBar()->themeButton()->click();
    EXPECT_FALSE(window->darkMode());
    // The same value as the last notification, but the switch was used in between. Comparing it
    // with that earlier notification instead of with the current mode would wrongly drop it.
    platform.notifyTheme(WindowTheme::Dark);
    EXPECT_TRUE(window->darkMode()) << "the latest change wins";
    platform.notifyTheme(WindowTheme::Light);
    EXPECT_FALSE(window->darkMode());
}

TEST_F(MainWindowTest, ComparisonIsRebuiltOnlyForTreesAndCompareSwitches) {
    startWithBothTrees();
    // Kept as a pointer so that identity, not content, decides whether a comparison was rebuilt.
    const auto first = window->comparison().diff();
    EXPECT_TRUE(first->compareSize());
    EXPECT_FALSE(first->compareTime());
    EXPECT_EQ(first->diffMap().find("grown.txt"), trees::DiffState::Changed);

    // These switches change what is shown or how it looks, not what is compared, so the comparison
    // object has to stay the very same one.
    for (RoleButton* button :
         {window->headerBar()->changedButton(), window->headerBar()->extraButton(),
          window->headerBar()->unchangedButton(), window->headerBar()->themeButton()}) {
        button->click();
        EXPECT_EQ(window->comparison().diff(), first) << button->text().toStdString();
    }
    EXPECT_FALSE(window->options().showChanged);

    window->headerBar()->timeButton()->click();
    // Read without waiting: trees this small are compared within the click itself.
    const auto timed = window->comparison().diff();
    ASSERT_TRUE(timed);
    EXPECT_NE(timed, first);
    EXPECT_TRUE(timed->compareTime());

    window->headerBar()->sizeButton()->click();
    ASSERT_TRUE(window->comparison().diff());
    // grown.txt still has 1 byte on one side and 2 on the other. With sizes no longer compared
    // only the time counts, and the test relies on both times being taken as equal.
    EXPECT_FALSE(window->comparison().diff()->compareSize());
    EXPECT_EQ(window->comparison().diff()->diffMap().find("grown.txt"),
              trees::DiffState::Unchanged);

    // Closing one tree leaves no comparison; reloading it brings a new one.
    window->rightPanel()->closeTree();
    EXPECT_EQ(window->comparison().diff(), nullptr);
    window->rightPanel()->openDirectoryPicker();
    // Plays the user's choice in the directory picker, which the fake holds open until this call.
    platform.finishOpenDirectory(fixture.right);
    ASSERT_TRUE(testing::waitUntil([&] { return window->comparison().diff() != nullptr; }, 10000));
}

TEST_F(MainWindowTest, LargeComparisonsAreBuiltOnAWorkerWhilePanelsShowNoStates) {
    startWithBothTrees();
    // With a threshold of 0 even these few entries go to the worker, so no large tree is needed.
    window->comparison().setWorkerThreshold(0);
    const auto before = window->comparison().diff();
    QSignalSpy changed(window.get(), &MainWindow::diffChanged);
    window->headerBar()->timeButton()->click();
    window->headerBar()->timeButton()->click(); // supersedes the first worker's result
    EXPECT_EQ(window->comparison().diff(), nullptr) << "no stale states while the worker runs";
    ASSERT_TRUE(testing::waitUntil([&] { return window->comparison().diff() != nullptr; }, 5000));
    // The superseded worker may still be running when the newer result is in; waiting for it shows
    // that its late result replaces nothing.
    ASSERT_TRUE(testing::waitUntil([&] { return !window->hasWorkInFlight(); }));
    EXPECT_NE(window->comparison().diff(), before);
    // Two clicks switch the time comparison on and off again, so a result with time compared would
    // be the outdated one.
    EXPECT_FALSE(window->comparison().diff()->compareTime());
    // The first click clears the comparison, the second finds nothing to clear, and the final
    // result is the other signal. A third would mean that the superseded result was published.
    EXPECT_EQ(changed.size(), 2) << "cleared once, then the latest comparison only";
}

TEST_F(MainWindowTest, PanelsFollowEachOthersNavigation) {
    startWithBothTrees();
    FilePanel* left = window->leftPanel();
    FilePanel* right = window->rightPanel();
    // Rows: directories first, by name: a, b (and onlyleft on the left).
    left->openRow(0);
    EXPECT_EQ(currentRelative(left), QStringLiteral("a"));
    EXPECT_EQ(currentRelative(right), QStringLiteral("a"));

    // The report must work in both directions, so now the right panel leads and the left one
    // follows.
    right->goUp();
    EXPECT_EQ(currentRelative(left), QString());
    right->openRow(1);
    EXPECT_EQ(currentRelative(right), QStringLiteral("b"));
    EXPECT_EQ(currentRelative(left), QStringLiteral("b"));
    EXPECT_EQ(window->requestedCurrentDirectory(), QByteArray("b"));

    // A directory the other tree lacks leaves it in place with its message.
    left->goUp();
    // Row 2 exists on the left alone: after a and b comes onlyleft.
    left->openRow(2);
    EXPECT_EQ(currentRelative(left), QStringLiteral("onlyleft"));
    EXPECT_EQ(currentRelative(right), QString());
    EXPECT_EQ(messageOf(right), QStringLiteral("'onlyleft' is not part of this tree"));

    // After both trees reload, entering the directory reported last moves only that panel.
    left->refresh();
    right->refresh();
    ASSERT_TRUE(testing::waitUntil([&] { return isLoaded(left) && isLoaded(right); }, 10000));
    // The requested directory outlives the reload, which sets up the next step: opening onlyleft
    // reports the same path again, this counts as no change, and so the right panel is neither
    // moved nor given a message.
    EXPECT_EQ(window->requestedCurrentDirectory(), QByteArray("onlyleft"));
    left->openRow(2);
    EXPECT_EQ(currentRelative(left), QStringLiteral("onlyleft"));
    EXPECT_EQ(currentRelative(right), QString());
    EXPECT_EQ(messageOf(right), std::nullopt) << "asked again only for a different path";
}

TEST_F(MainWindowTest, HasNoMinimumSizeAndItsContentScrolls) {
    startWithBothTrees();
    window->resize(320, 200);
    // Reaching exactly this size proves that no minimum holds the window open.
    ASSERT_TRUE(testing::waitUntil([&] { return window->size() == QSize(320, 200); }, 2000));
    auto* scroll = window->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(
        testing::waitUntil([&] { return scroll->horizontalScrollBar()->isVisible(); }, 2000))
        << "the header bar stays one row and scrolls instead";
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    window->resize(1000, 700);
    EXPECT_TRUE(
        testing::waitUntil([&] { return !scroll->horizontalScrollBar()->isVisible(); }, 2000));
    // The two panels share the width equally.
    EXPECT_LE(std::abs(window->leftPanel()->width() - window->rightPanel()->width()), 1);
}

} // namespace
} // namespace duoscope::ui

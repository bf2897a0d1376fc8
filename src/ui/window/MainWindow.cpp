/*
 * Ties the header bar, the comparison tabs, the settings and the platform together, and runs the
 * start-up sequence. Signals from the one header bar are applied either to the current tab
 * (display options, content) or to all tabs (alignment, time tolerance, rules, ignore patterns),
 * and the window keeps the latest values to set up tabs opened later. When the current tab
 * changes, the header bar and its menu are filled again from that tab. Start-up begins after the
 * first paint and goes on in callbacks, each of which stores what it learned and has
 * updateIdentity() show it. Once constructed, the window holds at least one tab, which the
 * accessors rely on.
 */
#include "ui/window/MainWindow.h"

#include "host/Paths.h"
#include "host/PrintableText.h"
#include "trees/IgnorePatterns.h"
#include "trees/IgnoreSets.h"
#include "ui/Background.h"
#include "ui/Log.h"
#include "ui/PlatformServices.h"
#include "ui/actions/ComparisonMark.h"
#include "ui/actions/ComparisonMark.h"
#include "ui/actions/DiffTool.h"
#include "ui/actions/WindowCommands.h"
#include "ui/look/Appearance.h"
#include "ui/look/Metrics.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/FilePanel.h"
#include "ui/panels/ToolTipText.h"
#include "ui/panels/TreeLoad.h"
#include "ui/panels/Utf8.h"
#include "ui/settings/PreferencesDialog.h"
#include "ui/settings/RuleSwitches.h"
#include "ui/settings/Settings.h"
#include "ui/views/QuickFilter.h"
#include "ui/window/Comparison.h"
#include "ui/window/ComparisonTab.h"
#include "ui/window/ComparisonViews.h"
#include "ui/window/ContentSession.h"
#include "ui/window/HeaderBar.h"
#include "ui/window/PanelAligner.h"
#include "ui/window/TotalsLine.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace duoscope::ui {

MainWindow::MainWindow(host::ListingSource& source, PlatformServices& platform, QString site,
                       QWidget* parent)
    : QWidget(parent)
    , m_source(source)
    , m_platform(platform)
    , m_site(std::move(site))
    , m_appearance(new Appearance(this))
    , m_mark(std::make_unique<ComparisonMark>())
    , m_ignorePatterns(std::make_unique<trees::IgnorePatterns>()) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    outer->addWidget(m_scroll);

    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_header = new HeaderBar(*m_appearance);
    stack->addWidget(m_header);
    // Counts the header bar's own menu entries, separators and submenus included, before a tab
    // adds any. showCurrentTab() takes out everything from this position on, so an entry meant to
    // stay for good has to be in the menu by now.
    m_headerMenuEntries = static_cast<int>(m_header->optionsMenu()->actions().size());
    m_tabs = new QTabWidget;
    // With one tab the window looks as it did before tabs: no bar, no frame.
    m_tabs->setDocumentMode(true);
    m_tabs->setTabBarAutoHide(true);
    m_tabs->setTabsClosable(true);
    m_tabs->setMovable(true);
    m_tabs->setElideMode(Qt::ElideMiddle);
    m_tabs->setFocusPolicy(Qt::NoFocus);
    m_tabs->tabBar()->setFocusPolicy(Qt::NoFocus);
    stack->addWidget(m_tabs, 1);
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::showCurrentTab);
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, &MainWindow::closeTab);
    // The entries behind the header's own belong to the current tab, so that tab brings them up to
    // date each time, just before the menu opens.
    connect(m_header->optionsMenu(), &QMenu::aboutToShow, this,
            [this] { currentTab()->commands().refreshOptionsEntries(); });
    const std::pair<QKeySequence, std::function<void()>> tabKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_T), [this] { newTab(); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W),
         [this] { closeTab(m_tabs->currentIndex()); }},
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { stepTab(true); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), [this] { stepTab(false); }},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { stepTab(true); }},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { stepTab(false); }},
    };
    for (const auto& [keys, run] : tabKeys) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, run);
    }

    m_scroll->setWidget(content);
    // The start-up sequence follows the first drawing of the content.
    content->installEventFilter(this);
    // The header bar fits the width the scroll area shows, which its scroll bars change too.
    m_viewport = m_scroll->viewport();
    m_viewport->installEventFilter(this);

    // The order matters: newTab() reads the "Align" entry, and adding the first tab runs
    // showCurrentTab(), which needs the header, the entry count and the currentChanged connection
    // in place.
    connectHeader();
    newTab();
    updateIdentity();
}

MainWindow::~MainWindow() {
    // The panels draw with the appearance, which as the first child would otherwise go before
    // them; the tabs going one by one are no change of the current tab.
    disconnect(m_tabs, nullptr, this, nullptr);
    // Tearing down the scroll area could still resize its viewport, and eventFilter() would then
    // use a header bar that is being destroyed.
    m_viewport->removeEventFilter(this);
    // Deletes the tabs here, while m_mark, to which they were given a plain pointer, still exists:
    // members are destroyed only after this body.
    delete m_scroll;
}

void MainWindow::connectHeader() {
    m_header->setOptions(m_startOptions);
    connect(m_header, &HeaderBar::themeClicked, this,
            [this] { m_appearance->setDarkMode(!m_appearance->darkMode()); });
    connect(m_header, &HeaderBar::sizeClicked, this,
            [this] { flip(&DisplayOptions::compareSize); });
    connect(m_header, &HeaderBar::timeClicked, this,
            [this] { flip(&DisplayOptions::compareTime); });
    connect(m_header, &HeaderBar::unchangedClicked, this,
            [this] { flip(&DisplayOptions::showUnchanged); });
    connect(m_header, &HeaderBar::changedClicked, this,
            [this] { flip(&DisplayOptions::showChanged); });
    connect(m_header, &HeaderBar::extraClicked, this, [this] { flip(&DisplayOptions::showExtra); });
    connect(m_header, &HeaderBar::helpClicked, this, &MainWindow::showHelp);
    connect(m_header, &HeaderBar::newVersionClicked, this, &MainWindow::showNewVersion);
    // Alignment, like the tolerance further down, is shared by all tabs. Content and the display
    // options are kept per tab.
    connect(m_header, &HeaderBar::alignToggled, this, [this](bool on) {
        for (int i = 0; i < tabCount(); ++i)
            tab(i)->setAligned(on);
    });
    // Reaches only the current tab, but m_startContent hands the choice on to tabs opened later.
    // showCurrentTab() blocks the entry's signals, so switching tabs does not end up here.
    connect(m_header, &HeaderBar::contentToggled, this, [this](bool on) {
        m_startContent = on;
        currentTab()->setContentChecked(on);
        m_header->setContentDecides(on);
    });
    connect(m_header, &HeaderBar::hourShiftsToggled, this, [this](bool on) {
        m_tolerance.ignoreHourShifts = on;
        for (int i = 0; i < tabCount(); ++i)
            tab(i)->setTolerance(m_tolerance);
    });
    // The menu's rule switches and the Preferences dialog's are one set of preferences.
    connect(m_header, &HeaderBar::ruleToggled, this, [this] {
        Preferences next = m_preferences;
        for (const RuleSwitch which : ruleSwitches)
            ruleSwitchValue(next, which) = m_header->ruleAction(which)->isChecked();
        setPreferences(next);
    });
    connect(m_header, &HeaderBar::ignoreSetsToggled, this, [this] {
        if (m_settings)
            m_settings->setIgnoreSets(m_header->ignoreSets());
        applyIgnorePatterns();
    });
}

// The tabs.

ComparisonTab* MainWindow::newTab() {
    // The tab is set up before it is added, since adding the first one makes it current at once
    // and showCurrentTab() reads its options, content state and menu entries. For later tabs that
    // happens at setCurrentIndex(). The tab widget becomes the owner in addTab().
    auto* tab = new ComparisonTab(m_source, m_platform, *m_appearance);
    setUpTab(*tab);
    const int index = m_tabs->addTab(tab, QString());
    updateTabTitle(*tab);
    m_tabs->setCurrentIndex(index);
    return tab;
}

// Gives a new tab everything the window has set so far. A setting that is passed on to all open
// tabs when it changes needs a line here too, or tabs opened later would miss it.
void MainWindow::setUpTab(ComparisonTab& tab) {
    tab.setSettings(m_settings);
    tab.setOptions(m_startOptions);
    tab.setContentChecked(m_startContent);
    tab.setTolerance(m_tolerance);
    applyCompareRules(tab);
    tab.setIgnorePatterns(*m_ignorePatterns);
    tab.setDiffTool(m_preferences.diffProgram, m_preferences.diffArguments);
    tab.setMark(m_mark.get());
    tab.setAligned(m_header->alignAction()->isChecked());
    connect(&tab, &ComparisonTab::diffChanged, this, &MainWindow::diffChanged);
    // The lambda may hold the tab by reference because the tab is also the sender: the connection
    // ends when the tab is destroyed.
    connect(&tab, &ComparisonTab::titleChanged, this, [this, &tab] { updateTabTitle(tab); });
    connect(&tab, &ComparisonTab::preferencesRequested, this, &MainWindow::showPreferences);
    connect(&tab, &ComparisonTab::foldersCompareRequested, this, &MainWindow::openComparison);
}

// The new tab is already current when its paths are set, so the window shows it from the start of
// the comparison.
ComparisonTab* MainWindow::openComparison(const QByteArray& left, const QByteArray& right) {
    ComparisonTab* tab = newTab();
    tab->setPaths(left, right);
    return tab;
}

void MainWindow::closeTab(int index) {
    ComparisonTab* closing = tab(index);
    if (!closing)
        return;
    // The window always holds a comparison: the last tab gives way to a clear one.
    if (tabCount() == 1)
        newTab();
    // Loads are stopped first. Removing the tab makes another one current, which takes this tab's
    // entries out of the menu, but it does not delete the page, so that comes last. The position
    // is looked up again, as the tab bar may have changed since the call.
    closing->cancelLoads();
    m_tabs->removeTab(m_tabs->indexOf(closing));
    delete closing;
}

void MainWindow::stepTab(bool forward) {
    const int count = tabCount();
    // Wraps at both ends: with three tabs, going back from 0 gives (0 + 2) % 3 = 2, and going
    // forward from 2 gives 3 % 3 = 0. Adding count - 1 avoids a negative left operand, for which %
    // would give a negative result.
    m_tabs->setCurrentIndex((m_tabs->currentIndex() + (forward ? 1 : count - 1)) % count);
}

// The cast holds because newTab() is the only place that adds pages. The result is null only while
// there is no tab at all.
ComparisonTab* MainWindow::currentTab() const {
    return static_cast<ComparisonTab*>(m_tabs->currentWidget());
}

ComparisonTab* MainWindow::tab(int index) const {
    return static_cast<ComparisonTab*>(m_tabs->widget(index));
}

int MainWindow::tabCount() const {
    return m_tabs->count();
}

// Runs on each change of the current tab. It only shows the tab's state and leaves m_startOptions
// and m_startContent alone, so a new tab starts with what was last set, which need not be what the
// tab in view has.
void MainWindow::showCurrentTab() {
    ComparisonTab* tab = currentTab();
    if (!tab)
        return;
    m_header->setOptions(tab->options());
    QAction* content = m_header->contentAction();
    {
        // Unblocked, the check mark would count as the user's choice: it would change
        // m_startContent and be saved as the setting.
        const QSignalBlocker quiet(content);
        content->setChecked(tab->contentChecked());
    }
    m_header->setContentDecides(tab->contentChecked());
    QMenu* menu = m_header->optionsMenu();
    const QList<QAction*> entries = menu->actions();
    // The list is a copy, so removing from the menu does not disturb the loop. removeAction() only
    // detaches an entry; the tab it came from still has it and adds it again when it is next
    // shown.
    for (qsizetype i = m_headerMenuEntries; i < entries.size(); ++i)
        menu->removeAction(entries[i]);
    menu->addActions(tab->menuEntries()->actions());
    // The focus goes with the tab, to the table used last there.
    if (isVisible())
        tab->commands().lastFocusedPanel()->tableView()->setFocus();
}

void MainWindow::updateTabTitle(ComparisonTab& tab) {
    const int index = m_tabs->indexOf(&tab);
    // A title can change while its tab is still being set up and has no index; newTab() sets the
    // title once the tab is added.
    if (index < 0)
        return;
    // A name is text, never a mnemonic.
    QString title = tab.title();
    // A folder named R&D is passed on as R&&D and shown as R&D.
    m_tabs->setTabText(index, title.replace(QLatin1Char('&'), QStringLiteral("&&")));
    m_tabs->setTabToolTip(index, plainToolTip(tab.toolTip()));
}

FilePanel* MainWindow::leftPanel() const {
    return currentTab()->leftPanel();
}

FilePanel* MainWindow::rightPanel() const {
    return currentTab()->rightPanel();
}

// This and the neighbouring accessors follow the current tab. A reference kept across a tab change
// still means the old tab, and it dangles once that tab is closed.
Comparison& MainWindow::comparison() const {
    return currentTab()->comparison();
}

PanelAligner& MainWindow::aligner() const {
    return currentTab()->aligner();
}

ComparisonViews& MainWindow::views() const {
    return currentTab()->views();
}

TotalsLine* MainWindow::totalsLine() const {
    return currentTab()->totalsLine();
}

WindowCommands& MainWindow::commands() const {
    return currentTab()->commands();
}

const DisplayOptions& MainWindow::options() const {
    return currentTab()->options();
}

const std::optional<QByteArray>& MainWindow::requestedCurrentDirectory() const {
    return currentTab()->requestedCurrentDirectory();
}

// Takes over what was saved, and from then on changes are written back. Null leaves the window as
// it is, with nothing saved. The display options reach the current tab only, while later tabs get
// them through m_startOptions.
void MainWindow::setSettings(Settings* settings) {
    m_settings = settings;
    if (!m_settings)
        return;
    setPreferences(m_settings->preferences());
    setOptions(m_settings->displayOptions());
    for (int i = 0; i < tabCount(); ++i)
        tab(i)->setSettings(m_settings);
    // The switches of the Options menu, each under its own key.
    const std::pair<QAction*, QString> remembered[] = {
        {m_header->alignAction(), QStringLiteral("options/align")},
        {m_header->contentAction(), QStringLiteral("options/content")},
        {m_header->hourShiftsAction(), QStringLiteral("options/ignoreHourShifts")},
    };
    for (const auto& [action, key] : remembered) {
        // Signals stay on here, as the toggle is what carries a restored value to the tabs. The
        // saving connection is made afterwards, so restoring does not write the value back. A key
        // that was never saved keeps the entry's present state.
        action->setChecked(m_settings->value(key, action->isChecked()).toBool());
        connect(action, &QAction::toggled, this, [this, key](bool on) {
            if (m_settings)
                m_settings->setValue(key, on);
        });
    }
    const trees::IgnoreSetChoice sets = m_settings->ignoreSets();
    if (sets != m_header->ignoreSets()) {
        for (const trees::IgnoreSetInfo& info : trees::ignoreSets()) {
            QAction* action = m_header->ignoreSetAction(info.set);
            // Blocked for two reasons: each toggle would save the sets as they stand halfway
            // through the loop, and the patterns would be applied once per set instead of once at
            // the end.
            const QSignalBlocker quiet(action);
            action->setChecked(sets.has(info.set));
        }
        applyIgnorePatterns();
    }
}

// All changes of preferences come through here, from the settings, the dialog or the rule
// switches. Storing comes first, because the steps below read m_preferences, and the copy of the
// old values tells which of them are needed.
void MainWindow::setPreferences(const Preferences& preferences) {
    const Preferences before = m_preferences;
    m_preferences = preferences;
    if (m_settings)
        m_settings->setPreferences(m_preferences);
    // The comparison ends the round trip: when the dialog itself reported the change it already
    // holds these values and is not set again.
    if (m_preferencesDialog && m_preferencesDialog->preferences() != m_preferences)
        m_preferencesDialog->setPreferences(m_preferences);
    for (int i = 0; i < tabCount(); ++i)
        tab(i)->setDiffTool(m_preferences.diffProgram, m_preferences.diffArguments);
    if (preferences.timeToleranceSeconds != before.timeToleranceSeconds) {
        // A negative number would turn into a huge unsigned tolerance, so -5 counts as 0.
        m_tolerance.seconds =
            static_cast<std::uint64_t>(std::max(0, preferences.timeToleranceSeconds));
        for (int i = 0; i < tabCount(); ++i)
            tab(i)->setTolerance(m_tolerance);
    }
    if (preferences.ignorePatterns != before.ignorePatterns ||
        preferences.ignoreSetPatterns != before.ignoreSetPatterns)
        applyIgnorePatterns();
    if (preferences.linksAsLinks != before.linksAsLinks ||
        preferences.compareRules != before.compareRules) {
        for (const RuleSwitch which : ruleSwitches) {
            QAction* action = m_header->ruleAction(which);
            // With signals on, the first switch set would come back through ruleToggled, which
            // reads all switches and would store the old values of those not set yet.
            const QSignalBlocker quiet(action);
            action->setChecked(ruleSwitchValue(m_preferences, which));
        }
        applyCompareRules();
    }
}

// Rebuilds the patterns from the preferences and the menu's check marks, then gives them to all
// tabs. The user's own list goes in first even when it is empty, so its place among the lists is
// fixed; with one set switched on there are two lists.
void MainWindow::applyIgnorePatterns() {
    const auto toStrings = [](const QStringList& list) {
        std::vector<std::string> patterns;
        for (const QString& pattern : list)
            patterns.push_back(pattern.toStdString());
        return patterns;
    };
    // The user's own list, then each set switched on, counted under its own name.
    std::vector<trees::IgnoreList> lists{{{}, toStrings(m_preferences.ignorePatterns)}};
    const trees::IgnoreSetChoice sets = m_header->ignoreSets();
    for (const trees::IgnoreSetInfo& info : trees::ignoreSets()) {
        if (sets.has(info.set))
            lists.push_back(
                trees::ignoreListOf(info.set, toStrings(m_preferences.patternsOf(info.set))));
    }
    trees::IgnorePatternsResult checked = trees::IgnorePatterns::create(std::move(lists));
    // The lists are accepted or refused as a whole: if they are refused, the sets are dropped for
    // this run together with the user's own list.
    if (!checked.patterns) {
        // Only a hand-edited settings file gets here; the list stays saved for mending.
        qCWarning(lcDuoscope, "Ignoring no paths: %s", checked.error.c_str());
        checked.patterns = trees::IgnorePatterns();
    }
    *m_ignorePatterns = std::move(*checked.patterns);
    for (int i = 0; i < tabCount(); ++i)
        tab(i)->setIgnorePatterns(*m_ignorePatterns);
}

PreferencesDialog* MainWindow::preferencesDialog() const {
    return m_preferencesDialog;
}

// At most one dialog is open, and a second request brings it to the front. It deletes itself on
// closing, so m_preferencesDialog has to read as null from then on; the next call builds a new one
// from the preferences as they are by then.
void MainWindow::showPreferences() {
    if (!m_preferencesDialog) {
        m_preferencesDialog = new PreferencesDialog(m_preferences, knownDiffTools(), this);
        m_preferencesDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_preferencesDialog, &PreferencesDialog::preferencesChanged, this,
                &MainWindow::setPreferences);
    }
    m_preferencesDialog->show();
    m_preferencesDialog->raise();
    m_preferencesDialog->activateWindow();
}

bool MainWindow::darkMode() const {
    return m_appearance->darkMode();
}

void MainWindow::cancelAllLoads() {
    for (int i = 0; i < tabCount(); ++i)
        tab(i)->cancelLoads();
}

// Background work can go on when no tab is loading any more, so both are asked.
bool MainWindow::hasWorkInFlight() const {
    for (int i = 0; i < tabCount(); ++i) {
        if (tab(i)->isLoading())
            return true;
    }
    return runningBackgroundWork() > 0;
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == m_viewport) {
        m_header->fitTo(m_viewport->width());
        // The scroll bars are weighed again with the bar's new width: a bar that fits now may
        // take away the scroll bar whose room it was fitted without.
        QCoreApplication::postEvent(m_scroll, new QEvent(QEvent::LayoutRequest));
    }
    // Either watched widget may be the first to paint. The filter runs before the widget handles
    // the event, so a zero timer puts startUp() after the drawing, and the flag keeps later paints
    // from starting it again.
    if (event->type() == QEvent::Paint && !m_startUpScheduled) {
        m_startUpScheduled = true;
        QTimer::singleShot(0, this, &MainWindow::startUp);
    }
    return QWidget::eventFilter(watched, event);
}

// Start-up, once, right after the first drawing. A step runs only when the one before it has
// succeeded; a failed step ends the sequence there and leaves what was set before. Everything but
// the theme is known at once; the theme read is waited for, at most themeReadLimitMs.
void MainWindow::startUp() {
    qCInfo(lcDuoscope, "Initializing app");

    // Identity: the version, then the name, then the title made of both.
    const ServiceResult<QString> version = m_platform.applicationVersion();
    if (!version.ok())
        return stopStartUp("version", version.error);
    const ServiceResult<QString> name = m_platform.applicationName();
    if (!name.ok())
        return stopStartUp("name", name.error);
    const ServiceResult<Done> titled =
        m_platform.setWindowTitle(*name.value + QStringLiteral(" v") + *version.value);
    if (!titled.ok())
        return stopStartUp("title", titled.error);
    // Stored only after the title was set, so a failure in any of the three steps leaves the
    // heading empty. A version of 1.2 gives a title that ends in " v1.2".
    m_currentVersion = Version(*version.value);
    m_applicationName = *name.value;
    updateIdentity();

    // The rest is a callback, as the theme may be answered later. It runs at most once, and not at
    // all if the theme read fails in time.
    readTheme([this] {
        // Theme changes: each one sets the theme, for as long as the window lives.
        const ServiceResult<Done> subscribed =
            m_platform.subscribeThemeChanges(this, [this](WindowTheme theme) {
                // Tells readTheme() that a theme answer still on its way is out of date.
                m_themeChangeReported = true;
                applyTheme(theme);
            });
        if (!subscribed.ok())
            return stopStartUp("theme subscription", subscribed.error);

        // Command line: the paths start the panels' loads; help or an error goes behind "?".
        const ServiceResult<host::CommandLineMatches> commandLine = m_platform.commandLineMatches();
        // Unlike the steps before, a command line that fails does not end the sequence: its error
        // becomes the help text, and the updateIdentity() below makes the "?" button appear.
        if (commandLine.ok())
            takeCommandLine(*commandLine.value);
        else
            m_helpText = commandLine.error;
        updateIdentity();

        // Update check: its answer comes whenever it comes, and nothing waits for it.
        if (m_preferences.checkForUpdates)
            startUpdateCheck();

        m_startUpFinished = true;
        emit startUpEnded();
    });
}

void MainWindow::stopStartUp(const char* step, const QString& error) {
    // Nothing is shown: what was set stays, and the later steps do not run.
    qCWarning(lcDuoscope, "Start-up stopped at its %s step: %s", step, qUtf8Printable(error));
    // Set and signalled just as after a complete run, so startUpEnded means that the sequence is
    // over, not that it succeeded.
    m_startUpFinished = true;
    emit startUpEnded();
}

void MainWindow::readTheme(std::function<void()> next) {
    // A portal that does not answer would hold the command line's loads back for the whole D-Bus
    // time-out: the sequence goes on without the theme after a while, and a late answer still
    // applies, unless a change the desktop reported since is newer.
    auto settled = std::make_shared<bool>(false);
    QTimer::singleShot(themeReadLimitMs, this, [settled, next] {
        // The timer and the answer share this flag. exchange() returns the old value, so whichever
        // comes first reads false and continues the sequence, and the other reads true. That way
        // next() cannot run twice.
        if (std::exchange(*settled, true))
            return;
        qCInfo(lcDuoscope, "No theme from the desktop yet; going on without it");
        next();
    });
    // The timer is dropped with its context object, but this callback is given no such object, so
    // it has to check for itself that the window still exists. next() uses the window too and is
    // reached only after that check.
    QPointer<MainWindow> self(this);
    m_platform.windowTheme([self, settled, next](ServiceResult<std::optional<WindowTheme>> theme) {
        if (!self)
            return;
        // After the time limit the sequence has moved on, so a late error is ignored and cannot
        // stop it.
        if (std::exchange(*settled, true)) {
            if (theme.ok() && *theme.value && !self->m_themeChangeReported)
                self->applyTheme(**theme.value);
            return;
        }
        if (!theme.ok())
            return self->stopStartUp("theme", theme.error);
        // An answer without a theme is no failure: the present colours stay. The two stars take
        // the value out of the result and then out of the optional.
        if (*theme.value)
            self->applyTheme(**theme.value);
        next();
    });
}

void MainWindow::takeCommandLine(const host::CommandLineMatches& given) {
    // The paths are the argv bytes: a folder whose path is not UTF-8 loads too.
    auto pathOf = [](const host::ArgumentMatch& match) -> std::optional<QByteArray> {
        // A missing argument and an empty one are treated alike, as no path for that side.
        if (!match.value || match.value->empty())
            return std::nullopt;
        return toBytes(*match.value);
    };
    const std::optional<QByteArray> left = pathOf(given.left);
    const std::optional<QByteArray> right = pathOf(given.right);
    if (left)
        qCInfo(lcDuoscope).noquote() << QStringLiteral("Left path: ") + printablePath(*left);
    if (right)
        qCInfo(lcDuoscope).noquote() << QStringLiteral("Right path: ") + printablePath(*right);
    // The command line's paths open in the first tab.
    tab(0)->setPaths(left, right);
    // A view named here is chosen as in the menu, so it is remembered as well, like the paths
    // that join the history.
    if (given.view.value) {
        // A name that viewNamed() does not know is passed over, and the view stays as it is.
        if (const std::optional<ViewChoice> view = viewNamed(fromUtf8(*given.view.value)))
            tab(0)->views().setView(*view);
    }
    if (given.helpText)
        m_helpText = QString::fromStdString(*given.helpText);
}

void MainWindow::startUpdateCheck() {
    m_platform.latestVersion(m_site, m_applicationName.value_or(QString()), this,
                             [this](std::optional<QString> latest) {
                                 // No answer leaves everything as it was. With one,
                                 // updateIdentity() decides whether the notice appears, as the
                                 // version found may be no newer than the running one.
                                 if (latest) {
                                     m_latestVersion = Version(*latest);
                                     updateIdentity();
                                 }
                             });
}

// Switches, trees and the comparison.

void MainWindow::applyTheme(WindowTheme theme) {
    m_appearance->setDarkMode(theme == WindowTheme::Dark);
}

void MainWindow::flip(bool DisplayOptions::*field) {
    // Starts from the current tab's options and not from m_startOptions, so the switch turns over
    // what the user sees in this tab.
    DisplayOptions flipped = options();
    flipped.*field = !(flipped.*field);
    setOptions(flipped);
}

// The other open tabs keep their own options. Only the current tab, the header bar, the saved
// settings and tabs opened later take these.
void MainWindow::setOptions(const DisplayOptions& options) {
    m_startOptions = options;
    if (m_settings)
        m_settings->setDisplayOptions(options);
    m_header->setOptions(options);
    currentTab()->setOptions(options);
}

void MainWindow::applyCompareRules() {
    for (int i = 0; i < tabCount(); ++i)
        applyCompareRules(*tab(i));
}

void MainWindow::applyCompareRules(ComparisonTab& tab) const {
    const trees::CompareRules& rules = m_preferences.compareRules;
    // The rules also decide what a listing must contain: permissions or owner alone is enough to
    // ask for attributes, and treating links as links means not following them. Both go to the tab
    // in one call, so that the rules and the listing detail match.
    host::ListingDetail detail;
    detail.followLinks = !m_preferences.linksAsLinks;
    detail.attributes = rules.permissions || rules.owner;
    tab.setCompareRules(rules, detail);
}

bool MainWindow::swapSides() {
    return currentTab()->swapSides();
}

// The header bar.

void MainWindow::showHelp() {
    if (m_helpText)
        m_platform.showMessage(this, *m_helpText);
}

void MainWindow::showNewVersion() {
    if (!m_latestVersion || !m_applicationName)
        return;
    const QString& name = *m_applicationName;
    // The three values are filled in together in one pass, so a percent sign in one of them is not
    // taken for a placeholder. The name is used twice, in the sentence and at the end of the
    // address.
    m_platform.showMessage(this, QStringLiteral("A new version of %1 is available: %2. Download it "
                                                "at\n\n%3/tools/%1")
                                     .arg(name, m_latestVersion->asString(), m_site));
}

// Works out the heading, the help button and the notice anew from whatever is known so far, so it
// can be called at any stage. Before start-up it shows an empty heading and hides both buttons.
void MainWindow::updateIdentity() {
    QString toolTip;
    if (m_applicationName && m_currentVersion)
        toolTip =
            QStringLiteral("%1 version %2").arg(*m_applicationName, m_currentVersion->asString());
    m_header->setHeading(m_applicationName.value_or(QString()), toolTip);
    m_header->setHelpShown(m_helpText && !m_helpText->isEmpty());
    bool newer = false;
    if (m_latestVersion && m_currentVersion) {
        const auto latest = m_latestVersion->value();
        const auto current = m_currentVersion->value();
        // The notice needs two versions that both have a value, and the latest must be strictly
        // greater: 1.3 against 1.2 shows it, 1.2 against 1.2 does not.
        newer = latest && current && *latest > *current;
    }
    m_header->setNewVersionShown(newer);
}

} // namespace duoscope::ui

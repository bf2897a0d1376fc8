#include "ui/window/MainWindow.h"

#include "host/Paths.h"
#include "host/PrintableText.h"
#include "host/SideName.h"
#include "trees/IgnorePatterns.h"
#include "trees/IgnoreSets.h"
#include "ui/Background.h"
#include "ui/Log.h"
#include "ui/PlatformServices.h"
#include "ui/actions/DiffTool.h"
#include "ui/actions/WindowCommands.h"
#include "ui/look/Appearance.h"
#include "ui/look/Metrics.h"
#include "ui/panels/FilePanel.h"
#include "ui/panels/TreeLoad.h"
#include "ui/panels/Utf8.h"
#include "ui/settings/PreferencesDialog.h"
#include "ui/settings/RuleSwitches.h"
#include "ui/settings/Settings.h"
#include "ui/views/QuickFilter.h"
#include "ui/window/Comparison.h"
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
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace duoscope::ui {

namespace {

// A relative local path names a folder from the current directory: the history keeps it whole,
// so that it names the same folder when the program starts elsewhere. Remote names stay as typed.
QByteArray historyName(const QByteArray& path) {
    const std::optional<host::SideName> side = host::SideName::parse(path.toStdString());
    if (!side || side->isRemote())
        return path;
    return QByteArray::fromStdString(host::absolutePath(path.toStdString()));
}

} // namespace

MainWindow::MainWindow(host::ListingSource& source, PlatformServices& platform, QString site,
                       QWidget* parent)
    : QWidget(parent)
    , m_source(source)
    , m_platform(platform)
    , m_site(std::move(site))
    , m_appearance(new Appearance(this))
    , m_comparison(new Comparison(this)) {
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
    ContentSession& contents = m_comparison->content();
    m_header = new HeaderBar(*m_appearance);
    stack->addWidget(m_header);
    m_totals = new TotalsLine(m_platform);
    m_totals->setOptions(m_options);
    m_totals->setContentSession(&contents);
    stack->addWidget(m_totals);

    auto* mainArea = new QWidget;
    auto* columns = new QHBoxLayout(mainArea);
    const int unit = emPixels(1);
    columns->setContentsMargins(unit, 0, unit, unit);
    columns->setSpacing(unit);
    m_left = new FilePanel(QStringLiteral("Left"), m_source, m_platform, *m_appearance);
    m_right = new FilePanel(QStringLiteral("Right"), m_source, m_platform, *m_appearance);
    for (FilePanel* panel : {m_left, m_right}) {
        const bool isLeft = panel == m_left;
        panel->setOptions(m_options);
        connect(panel, &FilePanel::loaded, this,
                [this, isLeft](std::shared_ptr<const trees::DirectoryTree> tree) {
                    setTree(isLeft, std::move(tree));
                });
        connect(panel, &FilePanel::currentDirectoryChanged, this,
                &MainWindow::onCurrentDirectoryChanged);
        connect(panel, &FilePanel::loadStarted, this,
                [this, panel, isLeft](const QByteArray& path) {
                    if (!m_settings)
                        return;
                    m_settings->addToHistory(isLeft, historyName(path));
                    panel->setHistory(m_settings->history(isLeft));
                });
        columns->addWidget(panel, 1);
    }
    m_aligner = new PanelAligner(*m_left, *m_right, this);
    // The views of the whole comparison: the quick filter under the totals, then the folders or
    // the differences.
    m_views = new ComparisonViews(*m_left, *m_right, *m_aligner, *m_appearance, mainArea, this);
    m_views->addMenuEntries(m_header->optionsMenu());
    stack->addWidget(m_views->quickFilter());
    stack->addWidget(m_views->area(), 1);
    connect(m_comparison, &Comparison::diffChanged, this, &MainWindow::showDiff);
    connect(&contents, &ContentSession::statesChanged, this, [this] {
        const trees::StateView states = m_comparison->states();
        m_left->setStates(states);
        m_right->setStates(states);
        m_aligner->refreshStates(states);
        m_views->refreshStates(states);
        m_commands->setStates(states);
    });
    // The place both panels move to is the directory asked for last, should the mode end.
    connect(m_aligner, &PanelAligner::placeChanged, this,
            [this] { m_requested = toBytes(m_aligner->place()); });
    m_scroll->setWidget(content);
    // The start-up sequence follows the first drawing of the content.
    content->installEventFilter(this);
    // The header bar fits the width the scroll area shows, which its scroll bars change too.
    m_viewport = m_scroll->viewport();
    m_viewport->installEventFilter(this);

    m_commands = new WindowCommands(*this, *m_left, *m_right, m_platform);
    m_commands->setOptions(m_options);
    m_commands->setDiffTool(m_preferences.diffProgram, m_preferences.diffArguments);
    m_commands->addOptionsEntries(*m_header->optionsMenu());
    connect(m_commands, &WindowCommands::noteRequested, m_totals, &TotalsLine::showNote);
    connect(m_commands, &WindowCommands::preferencesRequested, this, &MainWindow::showPreferences);
    connect(m_commands, &WindowCommands::swapRequested, this, &MainWindow::swapSides);
    m_views->connectCommands(*m_commands);
    connect(m_views, &ComparisonViews::noteRequested, m_totals, &TotalsLine::showNote);
    connect(m_views, &ComparisonViews::filterNoteChanged, m_totals, &TotalsLine::setFilterNote);
    connectHeader();
    setAligned(m_header->alignAction()->isChecked());
    updateIdentity();
}

MainWindow::~MainWindow() {
    // The commands watch the focus, which moves while the panels go; the panels draw with the
    // appearance, which as the first child would otherwise go before them.
    delete m_commands;
    m_viewport->removeEventFilter(this);
    delete m_scroll;
}

void MainWindow::connectHeader() {
    m_header->setOptions(m_options);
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
    connect(m_header, &HeaderBar::alignToggled, this, &MainWindow::setAligned);
    connect(m_header, &HeaderBar::contentToggled, this, [this](bool on) {
        m_comparison->content().setEnabled(on);
        m_header->setContentDecides(on);
    });
    connect(m_header, &HeaderBar::hourShiftsToggled, this, [this](bool on) {
        m_tolerance.ignoreHourShifts = on;
        m_comparison->setTolerance(m_tolerance);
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

void MainWindow::setSettings(Settings* settings) {
    m_settings = settings;
    if (!m_settings)
        return;
    setPreferences(m_settings->preferences());
    setOptions(m_settings->displayOptions());
    // The history is offered, never loaded by itself: the panels start clear.
    m_left->setHistory(m_settings->history(true));
    m_right->setHistory(m_settings->history(false));
    m_views->setSettings(m_settings);
    // The switches of the Options menu, each under its own key.
    const std::pair<QAction*, QString> remembered[] = {
        {m_header->alignAction(), QStringLiteral("options/align")},
        {m_header->contentAction(), QStringLiteral("options/content")},
        {m_header->hourShiftsAction(), QStringLiteral("options/ignoreHourShifts")},
    };
    for (const auto& [action, key] : remembered) {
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
            const QSignalBlocker quiet(action);
            action->setChecked(sets.has(info.set));
        }
        applyIgnorePatterns();
    }
}

void MainWindow::setPreferences(const Preferences& preferences) {
    const Preferences before = m_preferences;
    m_preferences = preferences;
    if (m_settings)
        m_settings->setPreferences(m_preferences);
    if (m_preferencesDialog && m_preferencesDialog->preferences() != m_preferences)
        m_preferencesDialog->setPreferences(m_preferences);
    m_commands->setDiffTool(m_preferences.diffProgram, m_preferences.diffArguments);
    if (preferences.timeToleranceSeconds != before.timeToleranceSeconds) {
        m_tolerance.seconds =
            static_cast<std::uint64_t>(std::max(0, preferences.timeToleranceSeconds));
        m_comparison->setTolerance(m_tolerance);
    }
    if (preferences.ignorePatterns != before.ignorePatterns ||
        preferences.ignoreSetPatterns != before.ignoreSetPatterns)
        applyIgnorePatterns();
    if (preferences.linksAsLinks != before.linksAsLinks ||
        preferences.compareRules != before.compareRules) {
        for (const RuleSwitch which : ruleSwitches) {
            QAction* action = m_header->ruleAction(which);
            const QSignalBlocker quiet(action);
            action->setChecked(ruleSwitchValue(m_preferences, which));
        }
        applyCompareRules();
    }
}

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
    if (!checked.patterns) {
        // Only a hand-edited settings file gets here; the list stays saved for mending.
        qCWarning(lcDuoscope, "Ignoring no paths: %s", checked.error.c_str());
        checked.patterns = trees::IgnorePatterns();
    }
    // Each panel reloads what it holds or loads.
    m_left->setIgnorePatterns(*checked.patterns);
    m_right->setIgnorePatterns(*checked.patterns);
}

PreferencesDialog* MainWindow::preferencesDialog() const {
    return m_preferencesDialog;
}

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
    m_left->cancelLoad();
    m_right->cancelLoad();
}

bool MainWindow::hasWorkInFlight() const {
    auto loading = [](const FilePanel* panel) {
        return std::holds_alternative<LoadingStatus>(panel->status());
    };
    return runningBackgroundWork() > 0 || loading(m_left) || loading(m_right);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == m_viewport) {
        m_header->fitTo(m_viewport->width());
        // The scroll bars are weighed again with the bar's new width: a bar that fits now may
        // take away the scroll bar whose room it was fitted without.
        QCoreApplication::postEvent(m_scroll, new QEvent(QEvent::LayoutRequest));
    }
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
    m_currentVersion = Version(*version.value);
    m_applicationName = *name.value;
    updateIdentity();

    readTheme([this] {
        // Theme changes: each one sets the theme, for as long as the window lives.
        const ServiceResult<Done> subscribed =
            m_platform.subscribeThemeChanges(this, [this](WindowTheme theme) {
                m_themeChangeReported = true;
                applyTheme(theme);
            });
        if (!subscribed.ok())
            return stopStartUp("theme subscription", subscribed.error);

        // Command line: the paths start the panels' loads; help or an error goes behind "?".
        const ServiceResult<host::CommandLineMatches> commandLine = m_platform.commandLineMatches();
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
    m_startUpFinished = true;
    emit startUpEnded();
}

void MainWindow::readTheme(std::function<void()> next) {
    // A portal that does not answer would hold the command line's loads back for the whole D-Bus
    // time-out: the sequence goes on without the theme after a while, and a late answer still
    // applies, unless a change the desktop reported since is newer.
    auto settled = std::make_shared<bool>(false);
    QTimer::singleShot(themeReadLimitMs, this, [settled, next] {
        if (std::exchange(*settled, true))
            return;
        qCInfo(lcDuoscope, "No theme from the desktop yet; going on without it");
        next();
    });
    QPointer<MainWindow> self(this);
    m_platform.windowTheme([self, settled, next](ServiceResult<std::optional<WindowTheme>> theme) {
        if (!self)
            return;
        if (std::exchange(*settled, true)) {
            if (theme.ok() && *theme.value && !self->m_themeChangeReported)
                self->applyTheme(**theme.value);
            return;
        }
        if (!theme.ok())
            return self->stopStartUp("theme", theme.error);
        if (*theme.value)
            self->applyTheme(**theme.value);
        next();
    });
}

void MainWindow::takeCommandLine(const host::CommandLineMatches& given) {
    // The paths are the argv bytes: a folder whose path is not UTF-8 loads too.
    auto pathOf = [](const host::ArgumentMatch& match) -> std::optional<QByteArray> {
        if (!match.value || match.value->empty())
            return std::nullopt;
        return toBytes(*match.value);
    };
    if (const std::optional<QByteArray> left = pathOf(given.left)) {
        qCInfo(lcDuoscope).noquote() << QStringLiteral("Left path: ") + printablePath(*left);
        m_left->setPath(left);
    }
    if (const std::optional<QByteArray> right = pathOf(given.right)) {
        qCInfo(lcDuoscope).noquote() << QStringLiteral("Right path: ") + printablePath(*right);
        m_right->setPath(right);
    }
    // A view named here is chosen as in the menu, so it is remembered as well, like the paths
    // that join the history.
    if (given.view.value) {
        if (const std::optional<ViewChoice> view = viewNamed(fromUtf8(*given.view.value)))
            m_views->setView(*view);
    }
    if (given.helpText)
        m_helpText = QString::fromStdString(*given.helpText);
}

void MainWindow::startUpdateCheck() {
    m_platform.latestVersion(m_site, m_applicationName.value_or(QString()), this,
                             [this](std::optional<QString> latest) {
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
    DisplayOptions options = m_options;
    options.*field = !(options.*field);
    setOptions(options);
}

void MainWindow::setOptions(const DisplayOptions& options) {
    if (options == m_options)
        return;
    m_options = options;
    if (m_settings)
        m_settings->setDisplayOptions(m_options);
    m_header->setOptions(m_options);
    m_commands->setOptions(m_options);
    // A new comparison reaches the panels before the new switches, so no row is ever drawn
    // with states of the old one under the new switches.
    m_comparison->setCompared(m_options.compareSize, m_options.compareTime);
    m_left->setOptions(m_options);
    m_right->setOptions(m_options);
    m_aligner->update(m_comparison->leftTree(), m_comparison->rightTree(), m_comparison->states(),
                      m_options);
    m_views->update(m_comparison->leftTree(), m_comparison->rightTree(), m_comparison->states(),
                    m_options);
    m_totals->setOptions(m_options);
}

void MainWindow::setTree(bool left, std::shared_ptr<const trees::DirectoryTree> tree) {
    if (!m_comparison->setTree(left, std::move(tree)))
        return;
    // A newly loaded tree joins the place the other panel stands in.
    m_aligner->update(m_comparison->leftTree(), m_comparison->rightTree(), m_comparison->states(),
                      m_options);
    m_views->update(m_comparison->leftTree(), m_comparison->rightTree(), m_comparison->states(),
                    m_options);
    updateTotals();
}

void MainWindow::applyCompareRules() {
    const trees::CompareRules& rules = m_preferences.compareRules;
    host::ListingDetail detail;
    detail.followLinks = !m_preferences.linksAsLinks;
    detail.attributes = rules.permissions || rules.owner;
    // A panel whose listing must change loads again; the comparison follows its new tree.
    m_left->setListingDetail(detail);
    m_right->setListingDetail(detail);
    m_comparison->setRules(rules);
}

void MainWindow::showDiff() {
    const trees::StateView states = m_comparison->states();
    m_left->setStates(states);
    m_right->setStates(states);
    m_commands->setStates(states);
    m_aligner->update(m_comparison->leftTree(), m_comparison->rightTree(), states, m_options);
    m_views->update(m_comparison->leftTree(), m_comparison->rightTree(), states, m_options);
    updateTotals();
    emit diffChanged();
}

void MainWindow::updateTotals() {
    m_totals->setDiff(m_comparison->diff(), m_comparison->comparing());
}

bool MainWindow::swapSides() {
    if (std::holds_alternative<LoadingStatus>(m_left->status()) ||
        std::holds_alternative<LoadingStatus>(m_right->status()))
        return false;
    m_left->swapWith(*m_right);
    m_comparison->swapSides();
    updateTotals();
    return true;
}

void MainWindow::onCurrentDirectoryChanged(const QByteArray& relativePath) {
    if (m_requested == relativePath)
        return;
    m_requested = relativePath;
    m_left->setRequestedCurrentDirectory(m_requested);
    m_right->setRequestedCurrentDirectory(m_requested);
}

void MainWindow::setAligned(bool aligned) {
    if (!aligned) {
        // Back to independent panels, both asked for the place they shared.
        m_aligner->setEnabled(false);
        m_left->setRequestedCurrentDirectory(m_requested);
        m_right->setRequestedCurrentDirectory(m_requested);
        return;
    }
    // The place: where a panel stands without a message, else the directory asked for last.
    std::string place = m_requested ? m_requested->toStdString() : std::string();
    for (const FilePanel* panel : {m_left, m_right}) {
        const auto* loaded = std::get_if<LoadedStatus>(&panel->status());
        if (loaded && !loaded->message) {
            place = loaded->tree->relativePathOf(*loaded->currentDirectory);
            break;
        }
    }
    m_aligner->update(m_comparison->leftTree(), m_comparison->rightTree(), m_comparison->states(),
                      m_options);
    m_aligner->setEnabled(true, place);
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
    m_platform.showMessage(this, QStringLiteral("A new version of %1 is available: %2. Download it "
                                                "at\n\n%3/tools/%1")
                                     .arg(name, m_latestVersion->asString(), m_site));
}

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
        newer = latest && current && *latest > *current;
    }
    m_header->setNewVersionShown(newer);
}

} // namespace duoscope::ui

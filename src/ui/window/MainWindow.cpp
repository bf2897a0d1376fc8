#include "ui/window/MainWindow.h"

#include "host/PrintableText.h"
#include "trees/IgnorePatterns.h"
#include "ui/Background.h"
#include "ui/Log.h"
#include "ui/PlatformServices.h"
#include "ui/actions/WindowCommands.h"
#include "ui/look/Appearance.h"
#include "ui/look/ButtonGroup.h"
#include "ui/look/Metrics.h"
#include "ui/look/Palette.h"
#include "ui/look/RoleButton.h"
#include "ui/panels/FilePanel.h"
#include "ui/panels/TreeLoad.h"
#include "ui/panels/Utf8.h"
#include "ui/settings/PreferencesDialog.h"
#include "ui/settings/Settings.h"
#include "ui/update/UpdateCheck.h"
#include "ui/window/ContentSession.h"
#include "ui/window/PanelAligner.h"
#include "ui/window/TotalsLine.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

namespace duoscope::ui {
namespace {

// The outcome of building a comparison away from the UI thread.
struct DiffOutcome {
    std::shared_ptr<const trees::TreeDiff> diff;
    QString error;
};

DiffOutcome buildDiff(std::shared_ptr<const trees::DirectoryTree> left,
                      std::shared_ptr<const trees::DirectoryTree> right, bool compareSize,
                      bool compareTime, trees::TimeTolerance tolerance, trees::CompareRules rules) {
    try {
        return {std::make_shared<const trees::TreeDiff>(std::move(left), std::move(right),
                                                        compareSize, compareTime, tolerance, rules),
                {}};
    } catch (const std::exception& error) {
        return {nullptr, QString::fromUtf8(error.what())};
    }
}

RoleButton* makeButton(Appearance& appearance, ButtonGroup* group, ColorRole role,
                       const QString& text, const QString& toolTip) {
    auto* button = new RoleButton(appearance, role);
    button->setText(text);
    button->setToolTip(toolTip);
    group->addButton(button);
    return button;
}

} // namespace

MainWindow::MainWindow(host::ListingSource& source, PlatformServices& platform, QString site,
                       QWidget* parent)
    : QWidget(parent)
    , m_source(source)
    , m_platform(platform)
    , m_site(std::move(site))
    , m_appearance(new Appearance(this)) {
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
    m_content = new ContentSession(this);
    m_headerBar = buildHeaderBar();
    stack->addWidget(m_headerBar);
    m_totals = new TotalsLine(m_platform);
    m_totals->setOptions(m_options);
    m_totals->setContentSession(m_content);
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
                    m_settings->addToHistory(isLeft, path);
                    panel->setHistory(m_settings->history(isLeft));
                });
        columns->addWidget(panel, 1);
    }
    stack->addWidget(mainArea, 1);
    m_aligner = new PanelAligner(*m_left, *m_right, this);
    connect(m_content, &ContentSession::statesChanged, this, [this] {
        const trees::StateView states = m_content->stateView();
        m_left->setStates(states);
        m_right->setStates(states);
        m_aligner->refreshStates(states);
    });
    connect(m_alignAction, &QAction::toggled, this, &MainWindow::setAligned);
    // The place both panels move to is the directory asked for last, should the mode end.
    connect(m_aligner, &PanelAligner::placeChanged, this,
            [this] { m_requested = toBytes(m_aligner->place()); });
    setAligned(m_alignAction->isChecked());
    m_scroll->setWidget(content);
    // The start-up sequence follows the first drawing of the content.
    content->installEventFilter(this);

    connect(m_appearance, &Appearance::darkModeChanged, this, [this] { updateHeader(); });
    updateHeader();

    auto* preferencesKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this);
    connect(preferencesKey, &QShortcut::activated, this, &MainWindow::showPreferences);
    m_commands = new WindowCommands(*this, m_platform);
}

MainWindow::~MainWindow() {
    // The commands watch the focus, which moves while the panels go; the panels draw with the
    // appearance, which as the first child would otherwise go before them.
    delete m_commands;
    delete m_scroll;
}

QWidget* MainWindow::buildHeaderBar() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    const int unit = emPixels(1);
    row->setContentsMargins(unit, unit, unit, unit);
    row->setSpacing(emPixels(0.5));

    m_heading = new QLabel;
    m_heading->setFont(scaledFont(2.0, QFont::ExtraBold));
    m_heading->setTextFormat(Qt::PlainText);
    m_heading->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    row->addWidget(m_heading);
    row->addStretch(1);

    Appearance& look = *m_appearance;
    auto* themeGroup = new ButtonGroup;
    m_themeButton = makeButton(look, themeGroup, ColorRole::Light, QStringLiteral("Light"),
                               QStringLiteral("Switch dark/light mode"));
    connect(m_themeButton, &QToolButton::clicked, this,
            [this] { m_appearance->setDarkMode(!m_appearance->darkMode()); });
    row->addWidget(themeGroup);

    // The five switches of the record, in their groups: each button flips its own field.
    struct Switch {
        RoleButton** button;
        ButtonGroup* group;
        ColorRole role;
        const char* text;
        const char* toolTip;
        bool DisplayOptions::*field;
    };
    auto* compareGroup = new ButtonGroup;
    auto* displayGroup = new ButtonGroup;
    const Switch switches[] = {
        {&m_sizeButton, compareGroup, ColorRole::Info, "Size", "Compare files by size",
         &DisplayOptions::compareSize},
        {&m_timeButton, compareGroup, ColorRole::Info, "Time", "Compare files by time",
         &DisplayOptions::compareTime},
        {&m_unchangedButton, displayGroup, ColorRole::Dark, "Unchanged",
         "Show/Hide unchanged files", &DisplayOptions::showUnchanged},
        {&m_changedButton, displayGroup, ColorRole::Warning, "Changed", "Show/Hide changed files",
         &DisplayOptions::showChanged},
        {&m_extraButton, displayGroup, ColorRole::Success, "Extra", "Show/Hide extra files",
         &DisplayOptions::showExtra},
    };
    for (const Switch& entry : switches) {
        *entry.button = makeButton(look, entry.group, entry.role, QString::fromLatin1(entry.text),
                                   QString::fromLatin1(entry.toolTip));
        connect(*entry.button, &QToolButton::clicked, this, [this, field = entry.field] {
            DisplayOptions options = m_options;
            options.*field = !(options.*field);
            setOptions(options);
        });
    }
    // The show/hide buttons take their eye icons from updateHeader().
    m_sizeButton->setFaIcon(QStringLiteral("ruler"), IconStyle::Solid);
    m_timeButton->setFaIcon(QStringLiteral("clock"), IconStyle::Regular);
    row->addWidget(compareGroup);
    row->addWidget(displayGroup);

    m_helpGroup = new ButtonGroup;
    m_helpButton = makeButton(look, m_helpGroup, ColorRole::Danger, QStringLiteral("?"), {});
    m_helpButton->setAccessibleName(QStringLiteral("Help"));
    connect(m_helpButton, &QToolButton::clicked, this, &MainWindow::showHelp);
    row->addWidget(m_helpGroup);

    m_newVersionGroup = new ButtonGroup;
    m_newVersionButton = makeButton(look, m_newVersionGroup, ColorRole::Info, {}, {});
    m_newVersionButton->setFaIcon(QStringLiteral("circle-up"), IconStyle::Regular);
    m_newVersionButton->setAccessibleName(QStringLiteral("New version available"));
    connect(m_newVersionButton, &QToolButton::clicked, this, &MainWindow::showNewVersion);
    row->addWidget(m_newVersionGroup);

    auto* optionsGroup = new ButtonGroup;
    m_optionsButton = makeButton(look, optionsGroup, ColorRole::Light, QStringLiteral("Options"),
                                 QStringLiteral("Options"));
    m_optionsButton->setFaIcon(QStringLiteral("sliders"), IconStyle::Solid);
    m_optionsButton->setAccessibleName(QStringLiteral("Options"));
    m_optionsMenu = new QMenu(m_optionsButton);
    m_optionsButton->setMenu(m_optionsMenu);
    m_optionsButton->setPopupMode(QToolButton::InstantPopup);
    m_alignAction = m_optionsMenu->addAction(QStringLiteral("Align"));
    m_alignAction->setCheckable(true);
    m_alignAction->setChecked(true);
    m_contentAction = m_optionsMenu->addAction(QStringLiteral("Content"));
    m_contentAction->setCheckable(true);
    m_contentAction->setToolTip(QStringLiteral("Compare the bytes of files both sides have"));
    connect(m_contentAction, &QAction::toggled, this, [this](bool on) {
        m_content->setEnabled(on);
        updateHeader();
    });
    m_hourShiftsAction = m_optionsMenu->addAction(QStringLiteral("Ignore exact hour shifts"));
    m_hourShiftsAction->setCheckable(true);
    m_hourShiftsAction->setToolTip(
        QStringLiteral("Under Time, times one or two hours apart count as equal"));
    connect(m_hourShiftsAction, &QAction::toggled, this, [this](bool on) {
        m_tolerance.ignoreHourShifts = on;
        rebuildDiff();
    });
    // What else the comparison may look at; off, it compares as specified.
    const auto addRule = [this](const QString& text, const QString& toolTip) {
        QAction* action = m_optionsMenu->addAction(text);
        action->setCheckable(true);
        action->setToolTip(toolTip);
        connect(action, &QAction::toggled, this, &MainWindow::applyCompareRules);
        return action;
    };
    m_optionsMenu->addSeparator();
    m_linksAction = addRule(QStringLiteral("Compare links as links"),
                            QStringLiteral("Follow no link: a link equals a link with the same "
                                           "target, and differs from a file or a folder"));
    m_ignoreCaseAction =
        addRule(QStringLiteral("Ignore case"),
                QStringLiteral("Names equal under Unicode case folding are one entry"));
    m_ignoreNormalizationAction =
        addRule(QStringLiteral("Ignore Unicode normalisation"),
                QStringLiteral("NFC and NFD spellings of a name are one entry"));
    m_permissionsAction =
        addRule(QStringLiteral("Permissions"), QStringLiteral("Also compare permission bits"));
    m_ownerAction =
        addRule(QStringLiteral("Owner"), QStringLiteral("Also compare numeric owners and groups"));
    row->addWidget(optionsGroup);
    return bar;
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
    // The switches of the Options menu, each under its own key.
    const std::pair<QAction*, QString> remembered[] = {
        {m_alignAction, QStringLiteral("options/align")},
        {m_contentAction, QStringLiteral("options/content")},
        {m_hourShiftsAction, QStringLiteral("options/ignoreHourShifts")},
        {m_linksAction, QStringLiteral("options/linksAsLinks")},
        {m_ignoreCaseAction, QStringLiteral("options/ignoreCase")},
        {m_ignoreNormalizationAction, QStringLiteral("options/ignoreNormalization")},
        {m_permissionsAction, QStringLiteral("options/permissions")},
        {m_ownerAction, QStringLiteral("options/owner")},
    };
    for (const auto& [action, key] : remembered) {
        action->setChecked(m_settings->value(key, action->isChecked()).toBool());
        connect(action, &QAction::toggled, this, [this, key](bool on) {
            if (m_settings)
                m_settings->setValue(key, on);
        });
    }
}

void MainWindow::setPreferences(const Preferences& preferences) {
    const Preferences before = m_preferences;
    m_preferences = preferences;
    if (m_settings)
        m_settings->setPreferences(m_preferences);
    if (m_preferencesDialog && m_preferencesDialog->preferences() != m_preferences)
        m_preferencesDialog->setPreferences(m_preferences);
    if (preferences.timeToleranceSeconds != before.timeToleranceSeconds) {
        m_tolerance.seconds =
            static_cast<std::uint64_t>(std::max(0, preferences.timeToleranceSeconds));
        // Only Time reads the tolerance; the trees stay as they are.
        if (m_options.compareTime)
            rebuildDiff();
    }
    if (preferences.ignorePatterns != before.ignorePatterns)
        applyIgnorePatterns();
}

void MainWindow::applyIgnorePatterns() {
    std::vector<std::string> patterns;
    for (const QString& pattern : m_preferences.ignorePatterns)
        patterns.push_back(pattern.toStdString());
    trees::IgnorePatternsResult checked = trees::IgnorePatterns::create(std::move(patterns));
    if (!checked.patterns) {
        // Only a hand-edited settings file gets here; the list stays saved for mending.
        qCWarning(lcDuoscope, "Ignoring no paths: %s", checked.error.c_str());
        checked.patterns = trees::IgnorePatterns();
    }
    // Each panel reloads what it holds or loads.
    m_left->setIgnorePatterns(*checked.patterns);
    m_right->setIgnorePatterns(*checked.patterns);
}

QLabel* MainWindow::contentProgressLabel() const {
    return m_totals->progressLabel();
}

QPushButton* MainWindow::contentCancelButton() const {
    return m_totals->cancelButton();
}

PreferencesDialog* MainWindow::preferencesDialog() const {
    return m_preferencesDialog;
}

void MainWindow::showPreferences() {
    if (!m_preferencesDialog) {
        m_preferencesDialog = new PreferencesDialog(m_preferences, this);
        m_preferencesDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_preferencesDialog, &PreferencesDialog::preferencesChanged, this,
                &MainWindow::setPreferences);
    }
    m_preferencesDialog->show();
    m_preferencesDialog->raise();
    m_preferencesDialog->activateWindow();
}

trees::StateView MainWindow::states() const {
    return m_content->stateView();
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
    updateHeader();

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
        updateHeader();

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
        m_leftPath = left;
        m_left->setPath(left);
    }
    if (const std::optional<QByteArray> right = pathOf(given.right)) {
        qCInfo(lcDuoscope).noquote() << QStringLiteral("Right path: ") + printablePath(*right);
        m_rightPath = right;
        m_right->setPath(right);
    }
    if (given.helpText)
        m_helpText = QString::fromStdString(*given.helpText);
}

void MainWindow::startUpdateCheck() {
    m_updateCheck = new UpdateCheck(m_platform.network(), m_site, this);
    connect(m_updateCheck, &UpdateCheck::completed, this, [this](std::optional<Version> latest) {
        if (latest) {
            m_latestVersion = std::move(latest);
            updateHeader();
        }
    });
    m_updateCheck->start(m_applicationName.value_or(QString()));
}

// Switches, trees and the comparison.

void MainWindow::applyTheme(WindowTheme theme) {
    m_appearance->setDarkMode(theme == WindowTheme::Dark);
}

void MainWindow::setOptions(const DisplayOptions& options) {
    if (options == m_options)
        return;
    const bool comparisonChanged = options.compareSize != m_options.compareSize ||
                                   options.compareTime != m_options.compareTime;
    m_options = options;
    if (m_settings)
        m_settings->setDisplayOptions(m_options);
    updateHeader();
    // A new comparison reaches the panels before the new switches, so no row is ever drawn
    // with states of the old one under the new switches.
    if (comparisonChanged)
        rebuildDiff();
    m_left->setOptions(m_options);
    m_right->setOptions(m_options);
    m_aligner->update(m_leftTree, m_rightTree, m_content->stateView(), m_options);
    m_totals->setOptions(m_options);
}

void MainWindow::setTree(bool left, std::shared_ptr<const trees::DirectoryTree> tree) {
    auto& held = left ? m_leftTree : m_rightTree;
    if (held == tree)
        return;
    held = std::move(tree);
    rebuildDiff();
    // A newly loaded tree joins the place the other panel stands in.
    m_aligner->update(m_leftTree, m_rightTree, m_content->stateView(), m_options);
    updateTotals();
}

void MainWindow::applyCompareRules() {
    trees::CompareRules rules;
    rules.names.ignoreCase = m_ignoreCaseAction->isChecked();
    rules.names.ignoreNormalization = m_ignoreNormalizationAction->isChecked();
    rules.permissions = m_permissionsAction->isChecked();
    rules.owner = m_ownerAction->isChecked();
    host::ListingDetail detail;
    detail.followLinks = !m_linksAction->isChecked();
    detail.attributes = rules.permissions || rules.owner;
    // A panel whose listing must change loads again; the comparison follows its new tree.
    m_left->setListingDetail(detail);
    m_right->setListingDetail(detail);
    if (rules == m_rules)
        return;
    m_rules = rules;
    rebuildDiff();
}

void MainWindow::rebuildDiff() {
    const std::uint64_t generation = ++m_diffGeneration;
    if (!m_leftTree || !m_rightTree) {
        publishDiff(nullptr);
        return;
    }
    const std::size_t entries = m_leftTree->entryMap().size() + m_rightTree->entryMap().size();
    if (entries <= m_workerDiffThreshold) {
        DiffOutcome outcome = buildDiff(m_leftTree, m_rightTree, m_options.compareSize,
                                        m_options.compareTime, m_tolerance, m_rules);
        if (!outcome.diff)
            qCWarning(lcDuoscope, "%s", qUtf8Printable(outcome.error));
        publishDiff(std::move(outcome.diff));
        return;
    }
    // Large trees: the panels show no states until the new comparison is ready.
    publishDiff(nullptr);
    runThenCallback(
        this,
        [left = m_leftTree, right = m_rightTree, compareSize = m_options.compareSize,
         compareTime = m_options.compareTime, tolerance = m_tolerance, rules = m_rules] {
            return buildDiff(left, right, compareSize, compareTime, tolerance, rules);
        },
        [this, generation](DiffOutcome outcome) {
            if (generation != m_diffGeneration)
                return; // a later change has started another comparison
            if (!outcome.diff)
                qCWarning(lcDuoscope, "%s", qUtf8Printable(outcome.error));
            publishDiff(std::move(outcome.diff));
        });
}

void MainWindow::publishDiff(std::shared_ptr<const trees::TreeDiff> diff) {
    if (!diff && !m_diff)
        return;
    m_diff = std::move(diff);
    m_content->setDiff(m_diff);
    m_left->setStates(m_content->stateView());
    m_right->setStates(m_content->stateView());
    m_aligner->update(m_leftTree, m_rightTree, m_content->stateView(), m_options);
    updateTotals();
    emit diffChanged();
}

void MainWindow::updateTotals() {
    m_totals->setDiff(m_diff, m_leftTree && m_rightTree);
}

bool MainWindow::swapSides() {
    if (std::holds_alternative<LoadingStatus>(m_left->status()) ||
        std::holds_alternative<LoadingStatus>(m_right->status()))
        return false;
    m_left->swapWith(*m_right);
    std::swap(m_leftTree, m_rightTree);
    rebuildDiff();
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
    m_aligner->update(m_leftTree, m_rightTree, m_content->stateView(), m_options);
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

void MainWindow::updateHeader() {
    const bool dark = m_appearance->darkMode();
    m_heading->setText(m_applicationName.value_or(QString()));
    if (m_applicationName && m_currentVersion) {
        m_heading->setToolTip(
            QStringLiteral("%1 version %2").arg(*m_applicationName, m_currentVersion->asString()));
    }
    QPalette headingPalette = m_heading->palette();
    headingPalette.setColor(QPalette::WindowText, schemeColors(dark).strongText);
    // A neutral button in either scheme, like the theme switch.
    m_optionsButton->setRole(dark ? ColorRole::Dark : ColorRole::Light);
    m_heading->setPalette(headingPalette);

    m_themeButton->setRole(dark ? ColorRole::Dark : ColorRole::Light);
    m_themeButton->setFaIcon(dark ? QStringLiteral("moon") : QStringLiteral("sun"),
                             IconStyle::Regular);
    m_themeButton->setText(dark ? QStringLiteral("Dark") : QStringLiteral("Light"));

    m_sizeButton->setPale(!m_options.compareSize);
    m_timeButton->setPale(!m_options.compareTime);
    // While contents decide, Size and Time matter only for special files and unread pairs.
    const bool contentDecides = m_content->isEnabled();
    for (RoleButton* button : {m_sizeButton, m_timeButton}) {
        auto* dim = qobject_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        if (contentDecides && !dim) {
            dim = new QGraphicsOpacityEffect(button);
            dim->setOpacity(0.45);
            button->setGraphicsEffect(dim);
        } else if (!contentDecides && dim) {
            button->setGraphicsEffect(nullptr);
        }
    }
    m_sizeButton->setToolTip(contentDecides ? QStringLiteral("Contents decide while Content is on")
                                            : QStringLiteral("Compare files by size"));
    m_timeButton->setToolTip(contentDecides ? QStringLiteral("Contents decide while Content is on")
                                            : QStringLiteral("Compare files by time"));

    auto eye = [](bool shown) {
        return shown ? QStringLiteral("eye") : QStringLiteral("eye-slash");
    };
    m_unchangedButton->setRole(m_options.showUnchanged ? ColorRole::Dark : ColorRole::Light);
    m_unchangedButton->setFaIcon(eye(m_options.showUnchanged), IconStyle::Regular);
    m_changedButton->setPale(!m_options.showChanged);
    m_changedButton->setFaIcon(eye(m_options.showChanged), IconStyle::Regular);
    m_extraButton->setPale(!m_options.showExtra);
    m_extraButton->setFaIcon(eye(m_options.showExtra), IconStyle::Regular);

    m_helpGroup->setVisible(m_helpText && !m_helpText->isEmpty());
    bool newer = false;
    if (m_latestVersion && m_currentVersion) {
        const auto latest = m_latestVersion->value();
        const auto current = m_currentVersion->value();
        newer = latest && current && *latest > *current;
    }
    m_newVersionGroup->setVisible(newer);
    fitHeaderBar();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeaderBar();
}

// Where the bar would not fit in one row, the options button drops its text (keeping its icon,
// tooltip and name), then the gaps between the groups narrow, and last the bar's padding at its
// two ends halves, which every control of the bar needs at 800 pixels; the groups keep their look.
void MainWindow::fitHeaderBar() {
    struct Fit {
        bool text;
        qreal gap;
        qreal ends;
    };
    static constexpr Fit fits[] = {
        {true, 0.5, 1}, {false, 0.5, 1}, {false, 0.25, 1}, {false, 0.125, 1}, {false, 0.125, 0.5}};
    const int available = m_scroll->viewport()->width();
    QLayout* row = m_headerBar->layout();
    for (const Fit& fit : fits) {
        m_optionsButton->setText(fit.text ? QStringLiteral("Options") : QString());
        row->setSpacing(emPixels(fit.gap));
        const int unit = emPixels(1);
        row->setContentsMargins(emPixels(fit.ends), unit, emPixels(fit.ends), unit);
        if (m_headerBar->sizeHint().width() <= available)
            return;
    }
}

} // namespace duoscope::ui

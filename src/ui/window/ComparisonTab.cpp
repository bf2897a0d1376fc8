#include "ui/window/ComparisonTab.h"

#include "host/Paths.h"
#include "host/SideName.h"
#include "trees/IgnorePatterns.h"
#include "ui/Log.h"
#include "ui/actions/WindowCommands.h"
#include "ui/look/Metrics.h"
#include "ui/panels/FilePanel.h"
#include "ui/panels/Utf8.h"
#include "ui/settings/Settings.h"
#include "ui/views/QuickFilter.h"
#include "ui/window/Comparison.h"
#include "ui/window/ComparisonViews.h"
#include "ui/window/ContentSession.h"
#include "ui/window/PanelAligner.h"
#include "ui/window/TotalsLine.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>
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

// The folder a side shows or loads, as it was given; nothing while the side is clear.
std::optional<QByteArray> folderOf(const FilePanel& panel) {
    if (std::holds_alternative<ClearStatus>(panel.status()))
        return std::nullopt;
    return panel.lastPath();
}

QString folderName(const FilePanel& panel) {
    const std::optional<QByteArray> path = folderOf(panel);
    if (!path)
        return QStringLiteral("(none)");
    const std::optional<std::string> name = host::baseName(path->toStdString());
    return name ? fromUtf8(QByteArray::fromStdString(*name)) : printablePath(*path);
}

} // namespace

ComparisonTab::ComparisonTab(host::ListingSource& source, PlatformServices& platform,
                             Appearance& appearance, QWidget* parent)
    : QWidget(parent)
    , m_menuEntries(new QMenu(this))
    , m_comparison(new Comparison(this)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    ContentSession& contents = m_comparison->content();
    m_totals = new TotalsLine(platform);
    m_totals->setOptions(m_options);
    m_totals->setContentSession(&contents);
    stack->addWidget(m_totals);

    auto* mainArea = new QWidget;
    auto* columns = new QHBoxLayout(mainArea);
    const int unit = emPixels(1);
    columns->setContentsMargins(unit, 0, unit, unit);
    columns->setSpacing(unit);
    m_left = new FilePanel(QStringLiteral("Left"), source, platform, appearance);
    m_right = new FilePanel(QStringLiteral("Right"), source, platform, appearance);
    for (FilePanel* panel : {m_left, m_right}) {
        const bool isLeft = panel == m_left;
        panel->setOptions(m_options);
        connect(panel, &FilePanel::loaded, this,
                [this, isLeft](std::shared_ptr<const trees::DirectoryTree> tree) {
                    setTree(isLeft, std::move(tree));
                });
        connect(panel, &FilePanel::currentDirectoryChanged, this,
                &ComparisonTab::onCurrentDirectoryChanged);
        connect(panel, &FilePanel::loadStarted, this,
                [this, panel, isLeft](const QByteArray& path) {
                    emit titleChanged();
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
    m_views = new ComparisonViews(*m_left, *m_right, *m_aligner, appearance, mainArea, this);
    m_views->addMenuEntries(m_menuEntries);
    stack->addWidget(m_views->quickFilter());
    stack->addWidget(m_views->area(), 1);
    connect(m_comparison, &Comparison::diffChanged, this, &ComparisonTab::showDiff);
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

    // The tab carries the commands' shortcuts: a tab out of sight does not hear them.
    m_commands = new WindowCommands(*this, *m_left, *m_right, platform);
    m_commands->setOptions(m_options);
    m_commands->addOptionsEntries(*m_menuEntries);
    connect(m_commands, &WindowCommands::noteRequested, m_totals, &TotalsLine::showNote);
    connect(m_commands, &WindowCommands::preferencesRequested, this,
            &ComparisonTab::preferencesRequested);
    connect(m_commands, &WindowCommands::swapRequested, this, &ComparisonTab::swapSides);
    connect(m_commands, &WindowCommands::foldersCompareRequested, this,
            &ComparisonTab::foldersCompareRequested);
    m_views->connectCommands(*m_commands);
    connect(m_views, &ComparisonViews::noteRequested, m_totals, &TotalsLine::showNote);
    connect(m_views, &ComparisonViews::filterNoteChanged, m_totals, &TotalsLine::setFilterNote);
}

ComparisonTab::~ComparisonTab() {
    // No load of a closed tab goes on; the commands watch the focus, which moves while the
    // panels go.
    cancelLoads();
    delete m_commands;
}

void ComparisonTab::setSettings(Settings* settings) {
    m_settings = settings;
    if (!m_settings)
        return;
    // The history is offered, never loaded by itself: the panels start clear.
    m_left->setHistory(m_settings->history(true));
    m_right->setHistory(m_settings->history(false));
    m_views->setSettings(m_settings);
}

void ComparisonTab::setPaths(const std::optional<QByteArray>& left,
                             const std::optional<QByteArray>& right) {
    if (left)
        m_left->setPath(left);
    if (right)
        m_right->setPath(right);
}

void ComparisonTab::setOptions(const DisplayOptions& options) {
    if (options == m_options)
        return;
    m_options = options;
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

void ComparisonTab::setContentChecked(bool on) {
    m_comparison->content().setEnabled(on);
}

bool ComparisonTab::contentChecked() const {
    return m_comparison->content().isEnabled();
}

void ComparisonTab::setTolerance(trees::TimeTolerance tolerance) {
    m_comparison->setTolerance(tolerance);
}

void ComparisonTab::setCompareRules(const trees::CompareRules& rules, host::ListingDetail detail) {
    // A panel whose listing must change loads again; the comparison follows its new tree.
    m_left->setListingDetail(detail);
    m_right->setListingDetail(detail);
    m_comparison->setRules(rules);
}

void ComparisonTab::setIgnorePatterns(const trees::IgnorePatterns& patterns) {
    // Each panel reloads what it holds or loads.
    m_left->setIgnorePatterns(patterns);
    m_right->setIgnorePatterns(patterns);
}

void ComparisonTab::setDiffTool(const QString& program, const QString& argumentTemplate) {
    m_commands->setDiffTool(program, argumentTemplate);
}

void ComparisonTab::setMark(ComparisonMark* mark) {
    m_commands->setMark(mark);
}

void ComparisonTab::setTree(bool left, std::shared_ptr<const trees::DirectoryTree> tree) {
    if (!m_comparison->setTree(left, std::move(tree)))
        return;
    // A newly loaded tree joins the place the other panel stands in.
    m_aligner->update(m_comparison->leftTree(), m_comparison->rightTree(), m_comparison->states(),
                      m_options);
    m_views->update(m_comparison->leftTree(), m_comparison->rightTree(), m_comparison->states(),
                    m_options);
    updateTotals();
    // A closed side clears its half of the title.
    emit titleChanged();
}

void ComparisonTab::showDiff() {
    const trees::StateView states = m_comparison->states();
    m_left->setStates(states);
    m_right->setStates(states);
    m_commands->setStates(states);
    m_aligner->update(m_comparison->leftTree(), m_comparison->rightTree(), states, m_options);
    m_views->update(m_comparison->leftTree(), m_comparison->rightTree(), states, m_options);
    updateTotals();
    emit diffChanged();
}

void ComparisonTab::updateTotals() {
    m_totals->setDiff(m_comparison->diff(), m_comparison->comparing());
}

bool ComparisonTab::swapSides() {
    if (isLoading())
        return false;
    m_left->swapWith(*m_right);
    m_comparison->swapSides();
    updateTotals();
    emit titleChanged();
    return true;
}

void ComparisonTab::cancelLoads() {
    m_left->cancelLoad();
    m_right->cancelLoad();
}

bool ComparisonTab::isLoading() const {
    return std::holds_alternative<LoadingStatus>(m_left->status()) ||
           std::holds_alternative<LoadingStatus>(m_right->status());
}

QString ComparisonTab::title() const {
    if (!folderOf(*m_left) && !folderOf(*m_right))
        return QStringLiteral("New comparison");
    // Long names give way in their middle, where two versions of a name tend to agree.
    const auto elided = [metrics = fontMetrics()](const QString& name) {
        return metrics.elidedText(name, Qt::ElideMiddle, emPixels(16));
    };
    return QStringLiteral("%1 ↔ %2").arg(elided(folderName(*m_left)), elided(folderName(*m_right)));
}

QString ComparisonTab::toolTip() const {
    const auto line = [](const QString& side, const FilePanel& panel) {
        const std::optional<QByteArray> path = folderOf(panel);
        return QStringLiteral("%1: %2").arg(side, path ? printablePath(*path)
                                                       : QStringLiteral("no folder"));
    };
    return line(QStringLiteral("Left"), *m_left) + QLatin1Char('\n') +
           line(QStringLiteral("Right"), *m_right);
}

void ComparisonTab::onCurrentDirectoryChanged(const QByteArray& relativePath) {
    if (m_requested == relativePath)
        return;
    m_requested = relativePath;
    m_left->setRequestedCurrentDirectory(m_requested);
    m_right->setRequestedCurrentDirectory(m_requested);
}

void ComparisonTab::setAligned(bool aligned) {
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

} // namespace duoscope::ui

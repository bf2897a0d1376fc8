/*
 * Switches one comparison between the folder panels, the tree and the list of differences, and
 * carries the selected entry from one to the next. update() and refreshStates() bring in new trees
 * and states, which are kept here because the differences table is filled only while it is the
 * view shown. setView() and revealDifference() work as a pair: the first changes the view and asks
 * the second to show the old selection, and the second leaves the Differences view through the
 * first. The name filter goes to all the views, and the count of hidden rows is taken from the one
 * in use.
 */
#include "ui/window/ComparisonViews.h"

#include "trees/AlignedPaths.h"
#include "trees/DifferenceList.h"
#include "ui/actions/DifferenceWalk.h"
#include "ui/actions/WindowCommands.h"
#include "ui/look/Metrics.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/FilePanel.h"
#include "ui/panels/PanelStatus.h"
#include "ui/settings/Settings.h"
#include "ui/views/AlignedTreeView.h"
#include "ui/views/DifferencesModel.h"
#include "ui/views/DifferencesView.h"
#include "ui/views/QuickFilter.h"
#include "ui/views/TreeViewPair.h"
#include "ui/window/PanelAligner.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QMenu>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace duoscope::ui {

namespace {

const QString viewKey = QStringLiteral("options/view");

} // namespace

ComparisonViews::ComparisonViews(FilePanel& left, FilePanel& right, PanelAligner& aligner,
                                 Appearance& appearance, QWidget* folders, QObject* parent)
    : QObject(parent)
    , m_left(left)
    , m_right(right)
    , m_aligner(aligner)
    , m_area(new QStackedWidget)
    , m_quickFilter(new QuickFilter)
    , m_differences(new DifferencesView(appearance))
    , m_treeViews(new TreeViewPair(left, right, appearance, this))
    , m_lastFocused(&left) {
    // Page 0 of the stack; the differences become page 1, and setView() picks pages by these
    // numbers. The Tree view has no page of its own here: it is shown with page 0 too.
    m_area->addWidget(folders);
    auto* differencesArea = new QWidget;
    auto* layout = new QVBoxLayout(differencesArea);
    const int unit = emPixels(1);
    layout->setContentsMargins(unit, 0, unit, unit);
    layout->addWidget(m_differences);
    m_area->addWidget(differencesArea);
    m_differences->setAccessibleName(QStringLiteral("Differences"));

    connect(m_differences, &DifferencesView::revealRequested, this,
            [this](const trees::DifferenceRow& row) { revealDifference(row.path); });
    connect(m_differences, &QWidget::customContextMenuRequested, this,
            &ComparisonViews::showDifferencesMenu);
    connect(m_differences, &DifferencesView::listed, this, &ComparisonViews::showFilterCount);
    // Window-wide, so that the filter opens wherever in the window the focus is, not just inside
    // the area.
    auto* filterKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), m_area);
    filterKey->setContext(Qt::WindowShortcut);
    connect(filterKey, &QShortcut::activated, m_quickFilter, &QuickFilter::open);
    connect(m_quickFilter, &QuickFilter::filterChanged, this, &ComparisonViews::applyNameFilter);
    // Focus goes back to the view in use. The tree takes the left side unless the right panel was
    // focused last; the folders fall back to the left panel when no last panel is known.
    connect(m_quickFilter, &QuickFilter::closed, this, [this] {
        if (m_view == ViewChoice::Differences)
            m_differences->setFocus();
        else if (m_view == ViewChoice::Tree)
            m_treeViews->view(m_lastFocused != &m_right)->setFocus();
        else
            (m_lastFocused ? m_lastFocused.data() : &m_left)->tableView()->setFocus();
    });
    connect(&m_aligner, &PanelAligner::rowsRebuilt, this, &ComparisonViews::showFilterCount);
    // With Align off each panel filters its own folder, and says so when it shows another.
    for (FilePanel* panel : {&m_left, &m_right}) {
        connect(panel->tableModel(), &QAbstractItemModel::modelReset, this,
                &ComparisonViews::showFilterCount);
        connect(panel->tableModel(), &QAbstractItemModel::layoutChanged, this,
                &ComparisonViews::showFilterCount);
    }
    connect(m_treeViews, &TreeViewPair::filterCountChanged, this,
            &ComparisonViews::showFilterCount);
    // Focus that moves outside both panels, to the filter or the differences table for instance,
    // changes nothing, so m_lastFocused still names the side the user worked in last.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        for (FilePanel* panel : {&m_left, &m_right}) {
            if (now && panel->isAncestorOf(now))
                m_lastFocused = panel;
        }
    });
}

void ComparisonViews::connectCommands(WindowCommands& commands) {
    m_commands = &commands;
    // A false result from step() tells the commands that this view did not handle the step.
    commands.setStepper([this](bool forward) { return step(forward); });
    // The Differences table's keys for the actions of its context menu, on both sides of a row.
    const std::pair<QKeySequence, std::function<void()>> differenceKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_C),
         [this, &commands] { commands.copyPaths(selectedDifferencePaths(), false); }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
         [this, &commands] { commands.copyPaths(selectedDifferencePaths(), true); }},
        {QKeySequence(Qt::CTRL | Qt::Key_D),
         [this, &commands] {
             if (const trees::DifferenceRow* row = m_differences->currentDifference())
                 commands.comparePath(row->path);
         }},
        {WindowCommands::markKey(),
         [this, &commands] {
             if (const trees::DifferenceRow* row = m_differences->currentDifference())
                 commands.markPath(row->path);
         }},
        {WindowCommands::compareWithMarkedKey(),
         [this, &commands] {
             if (const trees::DifferenceRow* row = m_differences->currentDifference())
                 commands.comparePathWithMarked(row->path);
         }},
    };
    for (const auto& [sequence, run] : differenceKeys) {
        // With WidgetShortcut the keys work only while the table itself has the focus, so the same
        // sequences can serve the tree views below. The commands are the receiver of the
        // connection, so it ends with them and the captured reference is not used afterwards.
        auto* shortcut = new QShortcut(sequence, m_differences);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, &commands, run);
    }
    for (FilePanel* panel : {&m_left, &m_right}) {
        const std::pair<QKeySequence, std::function<void()>> keys[] = {
            {QKeySequence(Qt::CTRL | Qt::Key_C),
             [&commands, panel] { commands.copySelectedPaths(panel, false); }},
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
             [&commands, panel] { commands.copySelectedPaths(panel, true); }},
            {QKeySequence(Qt::CTRL | Qt::Key_D),
             [&commands, panel] { commands.compareSelected(panel); }},
            {WindowCommands::markKey(), [&commands, panel] { commands.markSelected(panel); }},
            {WindowCommands::compareWithMarkedKey(),
             [&commands, panel] { commands.compareSelectedWithMarked(panel); }},
        };
        for (const auto& [sequence, run] : keys) {
            // Each tree view acts through the panel of its own side, so a key pressed in the right
            // tree works on the right panel's selection.
            auto* shortcut = new QShortcut(sequence, m_treeViews->view(panel == &m_left));
            shortcut->setContext(Qt::WidgetShortcut);
            connect(shortcut, &QShortcut::activated, &commands, run);
        }
    }
}

// Handles the step in the Differences view, and in the Tree view once there is a comparison.
// Otherwise it returns false and moves nothing.
bool ComparisonViews::step(bool forward) {
    if (m_view == ViewChoice::Differences) {
        stepDifferences(forward);
        return true;
    }
    if (m_view == ViewChoice::Tree && m_states.diff()) {
        stepTree(forward);
        return true;
    }
    return false;
}

void ComparisonViews::stepDifferences(bool forward) {
    // The view lists nothing else: the walk is its rows, in the order shown.
    DifferencesView& view = *m_differences;
    const int rows = view.model()->rowCount();
    if (rows == 0) {
        emit noteRequested(QStringLiteral("No differences to visit"));
        return;
    }
    // Without a current row the walk starts just outside the list: -1 leads forward to row 0, and
    // `rows` leads back to the last row.
    const int current =
        view.currentIndex().isValid() ? view.currentIndex().row() : (forward ? -1 : rows);
    // Adding `rows` keeps the remainder from going negative. With 5 rows, back from row 0 gives
    // (-1 + 5) % 5 = 4, and forward from row 4 gives (5 + 5) % 5 = 0.
    const int next = ((forward ? current + 1 : current - 1) + rows) % rows;
    view.setCurrentIndex(view.model()->index(next, 0));
    view.setFocus();
    // Equality counts as wrapping, so a list with one row says so when the step lands on the same
    // row again. A start from outside the list does not count.
    if ((forward && next <= current) || (!forward && next >= current))
        emit noteRequested(forward ? QStringLiteral("Wrapped to the first difference")
                                   : QStringLiteral("Wrapped to the last difference"));
}

void ComparisonViews::stepTree(bool forward) {
    const std::vector<DifferenceTarget> targets = differenceTargets(m_states, m_options.show());
    if (targets.empty()) {
        emit noteRequested(QStringLiteral("No differences to visit"));
        return;
    }
    // From the current row; before the first row when there is none.
    std::string key;
    // Stays true for the empty key and for a path the tree has no row for.
    bool isDirectory = true;
    if (const std::optional<std::string> path = m_treeViews->currentPath()) {
        key = *path;
        if (const std::optional<std::size_t> row = m_treeViews->tree()->rowOf(key))
            isDirectory = m_treeViews->tree()->rows()[*row].isExpandable(); // as rows pair
    }
    bool wrapped = false;
    const int index = stepDifference(targets, key, isDirectory, forward, &wrapped);
    const DifferenceTarget& target = targets[static_cast<std::size_t>(index)];
    // The side that was focused shows it if it has it, else the other side.
    const bool wasLeft = m_lastFocused != &m_right;
    // The side changes only when it must: from the left, a target only on the right gives false
    // and moves the focus there; a target on both sides stays where the focus was.
    const bool left = wasLeft ? target.onLeft || !target.onRight : !target.onRight;
    m_treeViews->reveal(target.key);
    m_treeViews->view(left)->setFocus();
    if (wrapped)
        emit noteRequested(forward ? QStringLiteral("Wrapped to the first difference")
                                   : QStringLiteral("Wrapped to the last difference"));
}

std::vector<std::string> ComparisonViews::selectedDifferencePaths() const {
    // The selected rows in the order shown; the current row when none is selected.
    std::vector<std::string> paths;
    QModelIndexList rows = m_differences->selectionModel()->selectedRows();
    // selectedRows() promises no order, and the paths are copied and listed as the table shows
    // them.
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    const std::vector<trees::DifferenceRow>& listed = m_differences->differencesModel().rows();
    for (const QModelIndex& index : rows)
        paths.push_back(listed[static_cast<std::size_t>(index.row())].path);
    if (paths.empty()) {
        if (const trees::DifferenceRow* current = m_differences->currentDifference())
            paths.push_back(current->path);
    }
    return paths;
}

// Builds the menu for the selected rows, owned by the table. Before connectCommands() has run, it
// holds just the entry that shows the row in the panels.
QMenu* ComparisonViews::differencesMenu() {
    // The menu acts first on the row clicked, the current one.
    std::vector<std::string> paths = selectedDifferencePaths();
    if (const trees::DifferenceRow* current = m_differences->currentDifference()) {
        // Only the current path moves: a, b, c with c current becomes c, a, b. If the current row
        // is not among the selected ones, the order stays as it is.
        std::stable_partition(paths.begin(), paths.end(),
                              [current](const std::string& path) { return path == current->path; });
    }
    QMenu* menu =
        m_commands ? m_commands->pathsMenu(m_differences, paths) : new QMenu(m_differences);
    // Null when the menu is empty; inserting before a null action appends, so both cases work
    // below.
    QAction* first = menu->actions().value(0);
    QAction* show =
        new QAction(m_panelView == ViewChoice::Tree ? QStringLiteral("Show in the tree")
                                                    : QStringLiteral("Show in the folders"),
                    menu);
    // Shows the key beside the entry. The widget context keeps this action from taking Return in
    // the rest of the window.
    show->setShortcut(QKeySequence(Qt::Key_Return));
    show->setShortcutVisibleInContextMenu(true);
    show->setShortcutContext(Qt::WidgetShortcut);
    show->setEnabled(!paths.empty());
    // The action keeps its own copy, since the list may be refreshed while the menu is open and a
    // pointer to a row would not outlast that.
    const std::string path = paths.empty() ? std::string() : paths.front();
    connect(show, &QAction::triggered, this, [this, path] { revealDifference(path); });
    menu->insertAction(first, show);
    menu->insertSeparator(first);
    return menu;
}

void ComparisonViews::showDifferencesMenu(const QPoint& at) {
    QMenu* menu = differencesMenu();
    // popup() returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(m_differences->viewport()->mapToGlobal(at));
}

QWidget* ComparisonViews::area() const {
    return m_area;
}

void ComparisonViews::addMenuEntries(QMenu* menu) {
    auto* group = new QActionGroup(this);
    const std::pair<ViewChoice, const char*> choices[] = {
        {ViewChoice::Folders, "Folders"},
        {ViewChoice::Tree, "Tree"},
        {ViewChoice::Differences, "Differences"},
    };
    QMenu* views = menu->addMenu(QStringLiteral("View"));
    for (const auto& [view, text] : choices) {
        QAction* action = views->addAction(QString::fromLatin1(text));
        action->setCheckable(true);
        action->setChecked(view == m_view);
        group->addAction(action);
        // triggered comes from the user's choice and not from setChecked(), so setView() can tick
        // the entry without being called again.
        connect(action, &QAction::triggered, this, [this, view = view] { setView(view); });
        m_viewActions[static_cast<int>(view)] = action;
    }
    m_expandDifferences = menu->addAction(QStringLiteral("Expand differences"));
    m_expandDifferences->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    m_expandDifferences->setShortcutContext(Qt::WindowShortcut);
    m_expandDifferences->setToolTip(
        QStringLiteral("In the tree, open every folder that holds a difference and no other"));
    // The menu is not shown while the key is pressed: the area carries the shortcut.
    m_area->addAction(m_expandDifferences);
    connect(m_expandDifferences, &QAction::triggered, this, [this] {
        // The view comes first: the tree is made active before its folders are opened and it takes
        // the focus.
        setView(ViewChoice::Tree);
        m_treeViews->expandDifferences();
        m_treeViews->view(m_lastFocused != &m_right)->setFocus();
    });
}

void ComparisonViews::setSettings(Settings* settings) {
    m_settings = settings;
    if (!m_settings)
        return;
    // With nothing stored, the present view stays; a name that fits no view gives Folders.
    // setView() then writes the resulting name back, replacing the one that did not fit.
    const QString name = m_settings->value(viewKey, nameOf(m_view)).toString();
    setView(viewNamed(name).value_or(ViewChoice::Folders));
}

void ComparisonViews::update(std::shared_ptr<const trees::DirectoryTree> leftTree,
                             std::shared_ptr<const trees::DirectoryTree> rightTree,
                             trees::StateView states, const DisplayOptions& options) {
    // These are set before refreshDifferences(), which reads them. The trees are copied here
    // because the parameters are moved on to the tree views below.
    m_leftTree = leftTree;
    m_rightTree = rightTree;
    m_states = states;
    m_options = options;
    m_treeViews->update(std::move(leftTree), std::move(rightTree), std::move(states), options);
    refreshDifferences();
}

// For new states over the same trees and options, as when file contents have been read.
void ComparisonViews::refreshStates(const trees::StateView& states) {
    m_states = states;
    m_treeViews->refreshStates(states);
    refreshDifferences();
}

// The selected entry's path as the views share it, or empty when there is none. The folders answer
// for the panel focused last, with the first of its selected entries, and give nothing unless that
// panel has a tree loaded. The entry's own path goes through alignedPathOf(), since the two sides
// may spell a paired entry differently.
std::string ComparisonViews::selectedPath() const {
    switch (m_view) {
    case ViewChoice::Differences:
        if (const trees::DifferenceRow* row = m_differences->currentDifference())
            return row->path;
        return {};
    case ViewChoice::Tree:
        return m_treeViews->currentPath().value_or(std::string());
    case ViewChoice::Folders:
        break;
    }
    FilePanel* panel = m_lastFocused ? m_lastFocused.data() : &m_left;
    const std::vector<const trees::FileSystemEntry*> entries = panel->selectedEntries();
    const auto* loaded = std::get_if<LoadedStatus>(&panel->status());
    if (entries.empty() || !loaded)
        return {};
    return trees::alignedPathOf(m_states.diff().get(), *loaded->tree, *entries.front());
}

// Ticking the menu entry and storing the name come before the early return, so they happen even
// when the view stays the same.
void ComparisonViews::setView(ViewChoice view) {
    if (m_viewActions[static_cast<int>(view)])
        m_viewActions[static_cast<int>(view)]->setChecked(true);
    if (m_settings)
        m_settings->setValue(viewKey, nameOf(view));
    if (view == m_view)
        return;
    // Must be read before m_view changes, because selectedPath() answers for the view m_view
    // names.
    const std::string selected = selectedPath();
    // Remembers whether Folders or Tree was left, so that revealDifference() can return there from
    // the differences.
    if (m_view != ViewChoice::Differences)
        m_panelView = m_view;
    m_view = view;
    m_treeViews->setActive(m_view == ViewChoice::Tree);
    m_area->setCurrentIndex(m_view == ViewChoice::Differences ? 1 : 0);
    // The table is not kept up to date while another view is shown, so it is filled now, before
    // selectPath() looks for the row.
    refreshDifferences();
    showFilterCount();
    if (selected.empty())
        return;
    if (m_view == ViewChoice::Differences) {
        m_differences->selectPath(selected);
        m_differences->setFocus();
    } else {
        // m_view is no longer Differences here, so this call does not switch the view again.
        revealDifference(selected);
    }
}

// Shows the entry at `path` in the tree or the folders, leaving the Differences view first if it
// is the one shown.
void ComparisonViews::revealDifference(const std::string& path) {
    // setView() reveals the table's current row on its way; the path asked for is revealed after
    // that and so has the last word.
    if (m_view == ViewChoice::Differences)
        setView(m_panelView);
    if (m_view == ViewChoice::Tree) {
        m_treeViews->reveal(path);
        m_treeViews->view(m_lastFocused != &m_right)->setFocus();
        return;
    }
    // The side that has the entry shows it; aligned, the other follows. Paths are named as the
    // rows name them, so a side may spell its own entry otherwise.
    const auto treeIn = [](const FilePanel& panel) -> const trees::DirectoryTree* {
        const auto* loaded = std::get_if<LoadedStatus>(&panel.status());
        return loaded ? loaded->tree.get() : nullptr;
    };
    const trees::AlignedEntries entries =
        trees::alignedEntriesAt(m_states.diff().get(), treeIn(m_left), treeIn(m_right), path);
    // The left side is tried first. A side that lacks the entry or cannot reveal it leaves the
    // turn to the other, and if neither can, the focus stays where it is.
    for (FilePanel* panel : {&m_left, &m_right}) {
        const trees::FileSystemEntry* entry = panel == &m_left ? entries.left : entries.right;
        if (entry && panel->revealEntry(entry)) {
            panel->tableView()->setFocus();
            return;
        }
    }
}

// Gives the new filter to the aligned rows, the trees and the differences, and counts last, once
// they have all taken it.
void ComparisonViews::applyNameFilter() {
    const trees::NameFilter& filter = m_quickFilter->filter();
    m_aligner.setNameFilter(filter);
    m_treeViews->setNameFilter(filter);
    refreshDifferences();
    showFilterCount();
}

// Takes the count from the view in use. Aligned panels share their rows, so those are counted
// once, as 0 while there are none. Independent panels are added up: 3 hidden on the left and 2 on
// the right make 5.
void ComparisonViews::showFilterCount() {
    std::size_t hidden = 0;
    if (m_view == ViewChoice::Differences)
        hidden = m_differences->hiddenByFilter();
    else if (m_view == ViewChoice::Tree)
        hidden = m_treeViews->hiddenByFilter();
    else if (m_aligner.isEnabled())
        hidden = m_aligner.rows() ? m_aligner.rows()->hiddenByFilter : 0;
    else
        hidden = m_left.tableModel()->hiddenByFilter() + m_right.tableModel()->hiddenByFilter();
    emit filterNoteChanged(m_quickFilter->hiddenNote(hidden));
}

void ComparisonViews::refreshDifferences() {
    // Saves building a list nobody sees; setView() calls this again on entering the view.
    if (m_view != ViewChoice::Differences)
        return;
    // States that do not compare the two trees held now are replaced by an empty view, so the
    // table lists no rows from another comparison.
    const bool compares = m_states.compares(m_leftTree.get(), m_rightTree.get());
    m_differences->list(compares ? m_states : trees::StateView(), m_options.show(),
                        m_quickFilter->filter());
}

} // namespace duoscope::ui

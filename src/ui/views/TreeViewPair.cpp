/*
 * Keeps one aligned tree shown in two views, one per panel, with a row of one view always facing
 * the same row of the other. Layout requests copy their input to a worker, and the finished tree
 * is swapped into both models at once; opening a folder fetches only its rows and inserts them.
 * Closing a folder changes the shown tree directly, then restarts any work that began from the old
 * rows. A generation number is taken with each request and compared when its result returns, so an
 * outdated result is dropped. Current row, selection, scrolling and column widths are passed from
 * either view to the other through signals.
 */
#include "ui/views/TreeViewPair.h"

#include "ui/Background.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/FilePanel.h"
#include "ui/views/AlignedTreeView.h"
#include "ui/views/TreeSideModel.h"

#include <QHeaderView>
#include <QScrollBar>
#include <string_view>
#include <unordered_set>
#include <utility>

namespace duoscope::ui {

// The models are children of this object, but the views start without a parent: a panel takes them
// over when they are first shown, and the destructor deletes those that never were.
TreeViewPair::TreeViewPair(FilePanel& left, FilePanel& right, Appearance& appearance,
                           QObject* parent)
    : QObject(parent)
    , m_left(left)
    , m_right(right)
    , m_leftModel(new TreeSideModel(true, this))
    , m_rightModel(new TreeSideModel(false, this))
    , m_leftView(new AlignedTreeView(appearance, *m_leftModel))
    , m_rightView(new AlignedTreeView(appearance, *m_rightModel)) {
    m_leftView->setAccessibleName(QStringLiteral("Left tree"));
    m_rightView->setAccessibleName(QStringLiteral("Right tree"));
    connectView(m_leftView, m_left);
    connectView(m_rightView, m_right);
}

TreeViewPair::~TreeViewPair() {
    // The views belong to the panels once shown; the ones never shown go with this object.
    for (AlignedTreeView* view : {m_leftView.data(), m_rightView.data()}) {
        // The pointer is null when a panel has already deleted its view. A view without a parent
        // is deleted here, before the QObject base deletes the models it refers to.
        if (view && !view->parent())
            delete view;
    }
}

void TreeViewPair::connectView(AlignedTreeView* view, FilePanel& panel) {
    connect(view, &AlignedTreeView::expandRequested, this, &TreeViewPair::expand);
    connect(view, &AlignedTreeView::collapseRequested, this, &TreeViewPair::collapse);
    connect(view, &AlignedTreeView::expandAllRequested, this, &TreeViewPair::expandAll);
    connect(view, &AlignedTreeView::parentRequested, this, [this](int row) {
        if (!m_tree)
            return;
        // A row at the top level has no parent row, so the current row then stays where it is.
        if (const std::optional<std::size_t> parent =
                m_tree->parentRow(static_cast<std::size_t>(row)))
            setCurrentRow(static_cast<int>(*parent));
    });
    connect(view, &AlignedTreeView::upRequested, this, [this] {
        // Up in a tree: to the folder holding the current row, and closing it.
        const int row = m_leftView->currentIndex().row();
        if (!m_tree || row < 0)
            return;
        if (const std::optional<std::size_t> parent =
                m_tree->parentRow(static_cast<std::size_t>(row))) {
            // The parent becomes current before it is closed, so the current row is not among the
            // rows being removed.
            setCurrentRow(static_cast<int>(*parent));
            collapse(static_cast<int>(*parent));
        }
    });
    connect(view, &AlignedTreeView::fileActivated, this, [&panel, view](int row) {
        // A gap has no entry on this side, so activating it emits nothing.
        if (const trees::FileSystemEntry* entry = view->sideModel().entryAt(row))
            emit panel.fileActivated(entry);
    });
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, view](const QModelIndex& current) { followCurrent(view, current.row()); });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, view] { followSelection(view); });
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, view](int value) {
        AlignedTreeView* other = view == m_leftView ? m_rightView.data() : m_leftView.data();
        // Setting the other bar makes it signal back here; the comparison ends that exchange once
        // both values agree.
        if (other->verticalScrollBar()->value() != value)
            other->verticalScrollBar()->setValue(value);
    });
    connect(view->header(), &QHeaderView::sectionClicked, this, &TreeViewPair::onHeaderClicked);
    connect(view->header(), &QHeaderView::sectionResized, this,
            [this, view](int section, int, int size) {
                AlignedTreeView* other =
                    view == m_leftView ? m_rightView.data() : m_leftView.data();
                // A stretched section takes its width from its own view, so it is not forced to
                // the other side's width. The size comparison stops the two headers from answering
                // each other.
                if (other->header()->sectionSize(section) != size &&
                    other->header()->sectionResizeMode(section) != QHeaderView::Stretch)
                    other->header()->resizeSection(section, size);
            });
}

namespace {

// The folders above `path`.
void addAncestors(std::unordered_set<std::string>& open, std::string_view path) {
    // For "a/b/c.txt" the slashes at 1 and 3 add "a" and "a/b". The path itself is not added, and
    // a name without a slash adds nothing.
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', slash + 1))
        open.emplace(path.substr(0, slash));
}

} // namespace

void TreeViewPair::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    // Leaving the view keeps the tree and its rows. Changes that arrive meanwhile only set
    // m_stale, so coming back costs one layout at most, and none if nothing changed.
    if (m_active) {
        // Rows still true to the trees, states and switches are shown again as they were left.
        if (m_stale || (!m_tree && !m_pendingLayout))
            requestLayout(Layout::Rebuild);
        m_left.setAlternateView(m_leftView, [this](int row) { return m_leftModel->entryAt(row); });
        m_right.setAlternateView(m_rightView,
                                 [this](int row) { return m_rightModel->entryAt(row); });
    } else {
        m_left.setAlternateView(nullptr);
        m_right.setAlternateView(nullptr);
    }
}

void TreeViewPair::update(std::shared_ptr<const trees::DirectoryTree> leftTree,
                          std::shared_ptr<const trees::DirectoryTree> rightTree,
                          trees::StateView states, const DisplayOptions& options) {
    // Compared before the members are overwritten below. Equal input counts as the same only if a
    // tree exists or is on its way; otherwise the first call with unchanged defaults would never
    // lay anything out.
    const bool same = leftTree == m_leftTree && rightTree == m_rightTree && states == m_states &&
                      options.show() == m_options.show() && (m_tree || m_pendingLayout);
    m_leftTree = std::move(leftTree);
    m_rightTree = std::move(rightTree);
    m_states = std::move(states);
    m_options = options;
    if (same)
        return;
    if (m_active)
        requestLayout(Layout::Rebuild);
    else
        m_stale = true;
}

void TreeViewPair::setNameFilter(trees::NameFilter filter) {
    if (filter == m_filter)
        return;
    m_filter = std::move(filter);
    if (m_active)
        requestLayout(Layout::Rebuild);
    else
        m_stale = true;
}

TreeViewPair::Keep TreeViewPair::shownKeep() const {
    const trees::ShowSwitches show = m_options.show();
    const bool compared = m_states.compares(m_leftTree.get(), m_rightTree.get());
    // An empty Keep means that no row is left out on account of its state; startLayout tests for
    // it before calling it.
    if (!compared || show.showsAll())
        return {};
    // A row stays when a side it has is shown, as in the folders.
    return [states = m_states, show](const trees::TreeRow& row) {
        for (const trees::FileSystemEntry* side : {row.left, row.right}) {
            if (side == nullptr)
                continue;
            // An entry without a state is passed on as nullopt, so the switches decide about it
            // too. The lambda holds its own copies of states and switches because it runs on the
            // worker.
            const std::optional<trees::EntryState> state = states.stateOf(*side);
            if (show.shows(state ? std::optional(state->state) : std::nullopt))
                return true;
        }
        return false;
    };
}

void TreeViewPair::requestLayout(Layout layout, std::string folder) {
    // A request builds on the one still pending. A Rebuild asked for while ExpandAll waits thus
    // stays an ExpandAll, now with the newest trees, states and filter.
    Request request = m_pendingLayout.value_or(Request{});
    if (layout == Layout::ExpandAll) {
        // The folder is also the row to make current. It was taken from a visible row, so nothing
        // above it needs opening.
        request = {layout, folder, folder, false};
    } else if (layout == Layout::ExpandDifferences) {
        // The row revealed last stays current if a difference shows it, without opening more.
        request.layout = layout;
        request.openToCurrent = false;
    }
    startLayout(std::move(request));
}

void TreeViewPair::startLayout(Request request) {
    // The request stays stored until its result is shown, so that later requests can build on it
    // and restartPending can run it again.
    m_pendingLayout = request;
    m_stale = false;
    const std::uint64_t generation = ++m_generation;
    // Everything the rows follow, copied or shared, so the worker reads nothing of this object.
    struct Input {
        std::shared_ptr<const trees::DirectoryTree> left;
        std::shared_ptr<const trees::DirectoryTree> right;
        trees::StateView states;
        trees::RowSort sort;
        Keep shown;
        trees::NameFilter filter;
        std::unordered_set<std::string> expanded;
    };
    // The open folders come from the tree now shown, so a folder opened or closed after this point
    // is not in the copy. That is why collapse restarts a pending layout.
    Input input{m_leftTree,
                m_rightTree,
                m_states,
                m_sort,
                shownKeep(),
                m_filter,
                m_tree ? m_tree->expandedPaths() : std::unordered_set<std::string>()};
    if (request.current && request.openToCurrent)
        addAncestors(input.expanded, *request.current);
    // The counter is shared with the worker rather than read through this object, so the worker
    // can still check it if this object is gone.
    m_newestLayout->store(generation);
    runThenCallback(
        this,
        [input = std::move(input), request, newest = m_newestLayout, generation]() mutable {
            Laid laid;
            // The result returned here has no OwnedTree, which showLaid could not take. It never
            // gets there: the newer layout also raised m_generation, so the callback drops it.
            if (newest->load() != generation)
                return laid; // superseded: its result would be dropped
            laid.owned = std::make_shared<OwnedTree>();
            // Without trees the result still has an OwnedTree, but its tree is null, and the
            // models then show nothing.
            if (!input.left && !input.right)
                return laid;
            auto& tree = laid.owned->tree;
            // The tree uses the name order stored beside it, so the two are kept in one object.
            // The order is declared first there and therefore outlives the tree.
            tree = std::make_unique<trees::AlignedTree>(input.left, input.right, input.states,
                                                        laid.owned->order);
            tree->setSort(input.sort);
            if (input.filter.isEmpty()) {
                tree->setKeep(input.shown);
            } else {
                // With a filter set, a row must pass both tests: the show switches, if they
                // restrict anything, and the name.
                tree->setKeep([shown = input.shown, filter = input.filter](const auto& row) {
                    return (!shown || shown(row)) && filter.matches(row.entry().name());
                });
            }
            tree->setExpandedPaths(std::move(input.expanded));
            switch (request.layout) {
            case Layout::Rebuild:
                tree->rebuild();
                break;
            case Layout::ExpandDifferences:
                tree->expandDifferences();
                break;
            case Layout::ExpandAll:
                tree->rebuild();
                // The folder can only be looked up once the rows exist. If it is no longer among
                // them, the result is a plain rebuild.
                if (const std::optional<std::size_t> row = tree->rowOf(request.folder))
                    tree->expandAll(*row);
                break;
            }
            if (request.current && request.openToCurrent)
                tree->reveal(*request.current);
            if (!input.filter.isEmpty()) {
                // The same rows without the filter: what they show beyond it is hidden.
                std::unique_ptr<trees::AlignedTree> unfiltered = tree->withOrder(laid.owned->order);
                unfiltered->setKeep(input.shown);
                unfiltered->rebuild();
                const std::size_t all = unfiltered->rows().size();
                // With 120 rows unfiltered and 45 shown, 75 are hidden. The comparison keeps the
                // unsigned subtraction from wrapping.
                laid.hidden = all > tree->rows().size() ? all - tree->rows().size() : 0;
            }
            return laid;
        },
        [this, generation, request](Laid laid) {
            if (generation == m_generation)
                showLaid(request, std::move(laid));
        },
        Urgency::Awaited);
}

void TreeViewPair::showLaid(const Request& request, Laid laid) {
    m_pendingLayout.reset();
    // The path and the scroll position must be read before the swap, while the current index still
    // refers to the old tree's rows.
    const std::optional<std::string> current = currentPath();
    const int scroll = m_leftView->verticalScrollBar()->value();
    // Both models begin their reset before the old tree is let go. Until setTree they still point
    // to it, so nothing may ask them for rows in between.
    m_leftModel->beginReshape();
    m_rightModel->beginReshape();
    // The rows left go on the worker: freeing hundreds of thousands of them takes a while.
    startInBackground([old = std::exchange(m_owned, std::move(laid.owned))] {});
    m_tree = m_owned->tree.get();
    m_leftModel->setTree(m_tree);
    m_rightModel->setTree(m_tree);
    m_leftModel->endReshape();
    m_rightModel->endReshape();
    // Drops a count still running for the old rows; the number that came with this layout replaces
    // it.
    ++m_countGeneration;
    m_hiddenByFilter = laid.hidden;
    emit filterCountChanged();
    // The row asked for, else the one current before, in the same place where it stays.
    const std::optional<std::string>& wanted = request.current;
    std::optional<std::size_t> row;
    if (m_tree && wanted)
        row = m_tree->rowOf(*wanted);
    if (m_tree && !row && current)
        row = m_tree->rowOf(*current);
    // After expanding differences there may be no earlier current row to return to, so the first
    // row becomes current.
    if (!row && m_tree && request.layout == Layout::ExpandDifferences && !m_tree->rows().empty())
        row = 0;
    if (row)
        setCurrentRow(static_cast<int>(*row));
    // Restored last, because setCurrentRow scrolls to its row. Only the left bar is set; the right
    // one follows through its valueChanged connection.
    if (!wanted && request.layout == Layout::Rebuild)
        m_leftView->verticalScrollBar()->setValue(scroll);
    // An open that waited for this layout starts now. In that case settled comes later, from the
    // open itself.
    if (m_pendingOpen)
        startOpen(*m_pendingOpen);
    else
        emit settled();
}

void TreeViewPair::startOpen(std::string path) {
    m_pendingOpen = path;
    if (m_pendingLayout)
        return; // opened once the new rows are there
    // One open is awaited at a time: a newer one replaces the stored path, and the new generation
    // drops the result of the earlier one.
    const std::uint64_t generation = ++m_generation;
    const std::optional<std::size_t> row = m_tree ? m_tree->rowOf(path) : std::nullopt;
    // The folder may have vanished with the latest layout. Nothing is awaited then, so settled is
    // still emitted.
    if (!row) {
        m_pendingOpen.reset();
        emit settled();
        return;
    }
    auto owned = std::make_shared<OwnedTree>();
    // The worker gets its own tree and name order, and a copy of the folder's row, so the shown
    // tree can change while it runs.
    owned->tree = m_tree->withOrder(owned->order);
    runThenCallback(
        this,
        [owned, folder = m_tree->rows()[*row], path]() {
            return Opened{path, owned->tree->rowsUnder(folder, path)};
        },
        [this, generation](Opened opened) {
            if (generation == m_generation)
                showOpened(std::move(opened));
        },
        Urgency::Awaited);
}

void TreeViewPair::showOpened(Opened opened) {
    m_pendingOpen.reset();
    const std::optional<std::size_t> at = m_tree ? m_tree->rowOf(opened.path) : std::nullopt;
    // Rows are inserted only under a folder that is still there and still closed; otherwise they
    // would appear twice.
    if (at && !m_tree->rows()[*at].expanded) {
        const int row = static_cast<int>(*at);
        ++m_generation;
        if (!opened.rows.empty()) {
            // Both models read the same rows: each hears of them before and after they come.
            const int count = static_cast<int>(opened.rows.size());
            // With the folder in row 4 and three new rows, both models announce rows 5 to 7. An
            // empty folder skips this, since Qt's insert range cannot be empty.
            m_leftModel->beginInsert(row + 1, count);
            m_rightModel->beginInsert(row + 1, count);
            m_tree->insertBelow(*at, opened.rows);
            m_leftModel->endInsert();
            m_rightModel->endInsert();
        } else {
            m_tree->insertBelow(*at, opened.rows);
        }
        // The folder's own row is repainted as well, since its expanded state changed even if no
        // rows came.
        m_leftModel->rowChanged(row);
        m_rightModel->rowChanged(row);
        countHidden();
    }
    emit settled();
}

void TreeViewPair::restartPending() {
    ++m_generation;
    // A pending layout goes first. A pending open stays stored and is started by showLaid.
    if (m_pendingLayout)
        startLayout(*m_pendingLayout);
    else if (m_pendingOpen)
        startOpen(*m_pendingOpen);
}

void TreeViewPair::countHidden() {
    // Counts have a generation of their own, so starting one does not make a layout or an open
    // under way stale.
    const std::uint64_t generation = ++m_countGeneration;
    if (!m_tree || m_filter.isEmpty()) {
        m_hiddenByFilter = 0;
        emit filterCountChanged();
        return;
    }
    auto unfiltered = std::make_shared<OwnedTree>();
    unfiltered->tree = m_tree->withOrder(unfiltered->order);
    // Only the switches are applied here, not the name filter, so the difference from the shown
    // rows is what the filter alone hides.
    unfiltered->tree->setKeep(shownKeep());
    runThenCallback(
        this,
        [unfiltered, shown = m_tree->rows().size()] {
            unfiltered->tree->rebuild();
            const std::size_t all = unfiltered->tree->rows().size();
            return all > shown ? all - shown : 0;
        },
        [this, generation](std::size_t hidden) {
            if (generation != m_countGeneration)
                return;
            m_hiddenByFilter = hidden;
            emit filterCountChanged();
        });
}

void TreeViewPair::refreshStates(const trees::StateView& states) {
    m_states = states;
    if (!m_active) {
        m_stale = true;
        return;
    }
    // Rows can stay in place only if states decide neither which rows are shown nor their order.
    // Otherwise a full layout is needed.
    if (!m_tree || !m_options.show().showsAll() || m_sort.column == trees::SortColumn::Status) {
        requestLayout(Layout::Rebuild); // rows may come, go or move with their states
        return;
    }
    // The tree takes the new states before pending work restarts, because startOpen derives the
    // worker's tree from this one.
    m_tree->setStates(m_states);
    restartPending();
    m_leftModel->statesChanged();
    m_rightModel->statesChanged();
}

void TreeViewPair::expand(int row) {
    if (!m_tree || row < 0 || static_cast<std::size_t>(row) >= m_tree->rows().size())
        return;
    const trees::TreeRow& folder = m_tree->rows()[static_cast<std::size_t>(row)];
    if (folder.expanded || !folder.isExpandable())
        return;
    // The folder is passed on by path, because its row number may change before the rows are
    // ready.
    startOpen(m_tree->pathOf(static_cast<std::size_t>(row)));
}

void TreeViewPair::collapse(int row) {
    if (!m_tree || row < 0 || static_cast<std::size_t>(row) >= m_tree->rows().size() ||
        !m_tree->rows()[static_cast<std::size_t>(row)].expanded)
        return;
    // Counted before the tree changes, because the models must announce the removal first. Row 2
    // with five rows below it removes rows 3 to 7; with none there is no range to announce.
    const auto count = static_cast<int>(m_tree->rowsBelow(static_cast<std::size_t>(row)));
    if (count > 0) {
        m_leftModel->beginRemove(row + 1, count);
        m_rightModel->beginRemove(row + 1, count);
    }
    m_tree->collapse(static_cast<std::size_t>(row));
    if (count > 0) {
        m_leftModel->endRemove();
        m_rightModel->endRemove();
    }
    m_leftModel->rowChanged(row);
    m_rightModel->rowChanged(row);
    // A pending open of a folder inside the closed one now finds no row and simply ends.
    restartPending();
    countHidden();
}

void TreeViewPair::expandAll(int row) {
    if (!m_tree || row < 0 || static_cast<std::size_t>(row) >= m_tree->rows().size())
        return;
    requestLayout(Layout::ExpandAll, m_tree->pathOf(static_cast<std::size_t>(row)));
}

void TreeViewPair::expandDifferences() {
    requestLayout(Layout::ExpandDifferences);
}

void TreeViewPair::reveal(const std::string& path) {
    // Shown already: made current at once; else once the folders above it are open.
    if (!m_pendingLayout && m_tree) {
        if (const std::optional<std::size_t> row = m_tree->rowOf(path)) {
            setCurrentRow(static_cast<int>(*row));
            return;
        }
    }
    // Revealing changes only the row to make current and keeps the kind of layout pending. An
    // ExpandAll under way still opens its folder, but the revealed path becomes current.
    Request request = m_pendingLayout.value_or(Request{});
    request.current = path;
    request.openToCurrent = true;
    startLayout(std::move(request));
}

std::optional<std::string> TreeViewPair::currentPath() const {
    // The left view can answer for both, since followCurrent keeps the current rows equal. An
    // invalid index gives row -1 and so no path.
    const int row = m_leftView->currentIndex().row();
    if (!m_tree || row < 0 || static_cast<std::size_t>(row) >= m_tree->rows().size())
        return std::nullopt;
    return m_tree->pathOf(static_cast<std::size_t>(row));
}

void TreeViewPair::setCurrentRow(int row) {
    for (AlignedTreeView* view : {m_leftView.data(), m_rightView.data()}) {
        const QModelIndex index = view->model()->index(row, 0);
        view->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
        view->scrollTo(index);
    }
}

void TreeViewPair::followCurrent(AlignedTreeView* from, int row) {
    if (m_applying)
        return;
    m_applying = true;
    AlignedTreeView* other = from == m_leftView ? m_rightView.data() : m_leftView.data();
    // NoUpdate moves only the current row; the selection is carried over separately by
    // followSelection.
    if (other->currentIndex().row() != row)
        other->selectionModel()->setCurrentIndex(other->model()->index(row, 0),
                                                 QItemSelectionModel::NoUpdate);
    m_applying = false;
}

void TreeViewPair::followSelection(AlignedTreeView* from) {
    if (m_applying)
        return;
    // While set, the signals that the other view sends in reply are ignored, so the change is not
    // passed back.
    m_applying = true;
    AlignedTreeView* other = from == m_leftView ? m_rightView.data() : m_leftView.data();
    QItemSelection selection;
    // Each selected row is rebuilt as a range from the first to the last column, because an index
    // of one model cannot be used with the other.
    for (const QModelIndex& index : from->selectionModel()->selectedRows())
        selection.select(other->model()->index(index.row(), 0),
                         other->model()->index(index.row(), other->model()->columnCount() - 1));
    other->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_applying = false;
}

void TreeViewPair::onHeaderClicked(int section) {
    // The section number is used directly as the sort column, so the header's sections and
    // SortColumn must keep the same order.
    const auto column = static_cast<trees::SortColumn>(section);
    // First click: ascending; second: reversed; third: the name order again.
    m_sortClicks = column == m_sort.column && !m_sort.isNameOrder() ? m_sortClicks % 3 + 1 : 1;
    // The rows are already in ascending name order, so a first click on Name goes straight to
    // descending. The next click gives 2 % 3 + 1 = 3, which restores the name order.
    if (column == trees::SortColumn::Name && m_sort.isNameOrder())
        m_sortClicks = 2;
    if (m_sortClicks == 3)
        m_sort = {};
    else
        m_sort = {column, m_sortClicks == 2};
    for (AlignedTreeView* view : {m_leftView.data(), m_rightView.data()}) {
        view->header()->setSortIndicatorShown(!m_sort.isNameOrder());
        view->header()->setSortIndicator(section, m_sort.descending ? Qt::DescendingOrder
                                                                    : Qt::AscendingOrder);
    }
    // The cycle has ended, so the count returns to zero along with the default order.
    if (m_sort.isNameOrder())
        m_sortClicks = 0;
    requestLayout(Layout::Rebuild);
}

} // namespace duoscope::ui

#include "ui/views/TreeViewPair.h"

#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/FilePanel.h"
#include "ui/views/AlignedTreeView.h"
#include "ui/views/TreeSideModel.h"

#include <QHeaderView>
#include <QScrollBar>

namespace duoscope::ui {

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
            setCurrentRow(static_cast<int>(*parent));
            collapse(static_cast<int>(*parent));
        }
    });
    connect(view, &AlignedTreeView::fileActivated, this, [&panel, view](int row) {
        if (const trees::FileSystemEntry* entry = view->sideModel().entryAt(row))
            emit panel.fileActivated(entry);
    });
    connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this, view](const QModelIndex& current) { followCurrent(view, current.row()); });
    connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this, view] { followSelection(view); });
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, view](int value) {
        AlignedTreeView* other = view == m_leftView ? m_rightView.data() : m_leftView.data();
        if (other->verticalScrollBar()->value() != value)
            other->verticalScrollBar()->setValue(value);
    });
    connect(view->header(), &QHeaderView::sectionClicked, this, &TreeViewPair::onHeaderClicked);
    connect(view->header(), &QHeaderView::sectionResized, this,
            [this, view](int section, int, int size) {
                AlignedTreeView* other =
                    view == m_leftView ? m_rightView.data() : m_leftView.data();
                if (other->header()->sectionSize(section) != size &&
                    other->header()->sectionResizeMode(section) != QHeaderView::Stretch)
                    other->header()->resizeSection(section, size);
            });
}

void TreeViewPair::setActive(bool active) {
    if (active == m_active)
        return;
    m_active = active;
    if (m_active) {
        // Rows still true to the trees, states and switches are shown again as they were left.
        if (m_stale || !m_tree)
            build();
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
    const bool same = leftTree == m_leftTree && rightTree == m_rightTree && states == m_states &&
                      options.show() == m_options.show() && m_tree;
    m_leftTree = std::move(leftTree);
    m_rightTree = std::move(rightTree);
    m_states = std::move(states);
    m_options = options;
    if (same)
        return;
    if (m_active)
        build();
    else
        m_stale = true;
}

void TreeViewPair::setNameFilter(trees::NameFilter filter) {
    if (filter == m_filter)
        return;
    m_filter = std::move(filter);
    if (m_active)
        build();
    else
        m_stale = true;
}

void TreeViewPair::applyKeep() {
    if (!m_tree)
        return;
    const trees::ShowSwitches show = m_options.show();
    const bool switches = m_tree->states().diff() && !show.showsAll();
    m_shown = {};
    if (!switches && m_filter.isEmpty()) {
        m_tree->setKeep({});
        return;
    }
    // A row stays when a side it has is shown, as in the folders.
    const Keep shown = [states = m_tree->states(), show, switches](const trees::TreeRow& row) {
        if (!switches)
            return true;
        for (const trees::FileSystemEntry* side : {row.left, row.right}) {
            if (side == nullptr)
                continue;
            const std::optional<trees::EntryState> state = states.stateOf(*side);
            if (show.shows(state ? std::optional(state->state) : std::nullopt))
                return true;
        }
        return false;
    };
    m_shown = shown;
    if (m_filter.isEmpty()) {
        m_tree->setKeep(shown);
        return;
    }
    m_tree->setKeep([shown, filter = m_filter](const trees::TreeRow& row) {
        return shown(row) && filter.matches(row.entry().name());
    });
}

void TreeViewPair::countFiltered() {
    std::size_t hidden = 0;
    if (m_tree && !m_filter.isEmpty()) {
        // The same tree without the filter: what it shows beyond the filtered rows is hidden.
        trees::AlignedTree unfiltered(m_leftTree, m_rightTree, m_tree->states(), m_order);
        unfiltered.setSort(m_sort);
        unfiltered.setKeep(m_shown);
        unfiltered.setExpandedPaths(m_tree->expandedPaths());
        unfiltered.rebuild();
        if (unfiltered.rows().size() > m_tree->rows().size())
            hidden = unfiltered.rows().size() - m_tree->rows().size();
    }
    m_hiddenByFilter = hidden;
    emit filterCountChanged();
}

void TreeViewPair::build() {
    const std::optional<std::string> current = currentPath();
    const int scroll = m_leftView->verticalScrollBar()->value();
    if (m_tree)
        m_expanded = m_tree->expandedPaths();
    m_leftModel->beginReshape();
    m_rightModel->beginReshape();
    m_tree.reset();
    if (m_leftTree || m_rightTree) {
        m_tree = std::make_unique<trees::AlignedTree>(m_leftTree, m_rightTree, m_states, m_order);
        m_tree->setSort(m_sort);
        applyKeep();
        m_tree->setExpandedPaths(m_expanded);
        m_tree->rebuild();
    }
    m_leftModel->setTree(m_tree.get());
    m_rightModel->setTree(m_tree.get());
    m_leftModel->endReshape();
    m_rightModel->endReshape();
    m_stale = false;
    countFiltered();
    if (current) {
        if (const std::optional<std::size_t> row = m_tree ? m_tree->rowOf(*current) : std::nullopt)
            setCurrentRow(static_cast<int>(*row));
    }
    m_leftView->verticalScrollBar()->setValue(scroll);
}

void TreeViewPair::refreshStates(const trees::StateView& states) {
    m_states = states;
    if (!m_active || !m_tree) {
        m_stale = true;
        return;
    }
    m_tree->setStates(m_states);
    if (!m_options.show().showsAll() || m_sort.column == trees::SortColumn::Status) {
        build(); // rows may come, go or move with their states
        return;
    }
    m_leftModel->statesChanged();
    m_rightModel->statesChanged();
}

void TreeViewPair::expand(int row) {
    if (!m_tree || row < 0 || static_cast<std::size_t>(row) >= m_tree->rows().size())
        return;
    const std::vector<trees::TreeRow> rows = m_tree->rowsOpening(static_cast<std::size_t>(row));
    m_leftModel->rowChanged(row);
    m_rightModel->rowChanged(row);
    if (rows.empty())
        return;
    // Both models read the same rows: each hears of them before and after they come.
    const int count = static_cast<int>(rows.size());
    m_leftModel->beginInsert(row + 1, count);
    m_rightModel->beginInsert(row + 1, count);
    m_tree->insertBelow(static_cast<std::size_t>(row), rows);
    m_leftModel->endInsert();
    m_rightModel->endInsert();
    countFiltered();
}

void TreeViewPair::collapse(int row) {
    if (!m_tree || row < 0 || static_cast<std::size_t>(row) >= m_tree->rows().size() ||
        !m_tree->rows()[static_cast<std::size_t>(row)].expanded)
        return;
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
    countFiltered();
}

void TreeViewPair::expandAll(int row) {
    if (!m_tree || row < 0)
        return;
    const std::string path = m_tree->pathOf(static_cast<std::size_t>(row));
    m_leftModel->beginReshape();
    m_rightModel->beginReshape();
    m_tree->expandAll(static_cast<std::size_t>(row));
    m_leftModel->endReshape();
    m_rightModel->endReshape();
    countFiltered();
    if (const std::optional<std::size_t> at = m_tree->rowOf(path))
        setCurrentRow(static_cast<int>(*at));
}

void TreeViewPair::expandDifferences() {
    if (!m_tree)
        return;
    const std::optional<std::string> current = currentPath();
    m_leftModel->beginReshape();
    m_rightModel->beginReshape();
    m_tree->expandDifferences();
    m_leftModel->endReshape();
    m_rightModel->endReshape();
    countFiltered();
    std::optional<std::size_t> row = current ? m_tree->rowOf(*current) : std::nullopt;
    if (!row && !m_tree->rows().empty())
        row = 0;
    if (row)
        setCurrentRow(static_cast<int>(*row));
}

bool TreeViewPair::reveal(const std::string& path) {
    if (!m_tree)
        return false;
    m_leftModel->beginReshape();
    m_rightModel->beginReshape();
    const std::optional<std::size_t> row = m_tree->reveal(path);
    m_leftModel->endReshape();
    m_rightModel->endReshape();
    countFiltered();
    if (!row)
        return false;
    setCurrentRow(static_cast<int>(*row));
    return true;
}

std::optional<std::string> TreeViewPair::currentPath() const {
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
    if (other->currentIndex().row() != row)
        other->selectionModel()->setCurrentIndex(other->model()->index(row, 0),
                                                 QItemSelectionModel::NoUpdate);
    m_applying = false;
}

void TreeViewPair::followSelection(AlignedTreeView* from) {
    if (m_applying)
        return;
    m_applying = true;
    AlignedTreeView* other = from == m_leftView ? m_rightView.data() : m_leftView.data();
    QItemSelection selection;
    for (const QModelIndex& index : from->selectionModel()->selectedRows())
        selection.select(other->model()->index(index.row(), 0),
                         other->model()->index(index.row(), other->model()->columnCount() - 1));
    other->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_applying = false;
}

void TreeViewPair::onHeaderClicked(int section) {
    const auto column = static_cast<trees::SortColumn>(section);
    // First click: ascending; second: reversed; third: the name order again.
    m_sortClicks = column == m_sort.column && !m_sort.isNameOrder() ? m_sortClicks % 3 + 1 : 1;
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
    if (m_sort.isNameOrder())
        m_sortClicks = 0;
    build();
}

} // namespace duoscope::ui

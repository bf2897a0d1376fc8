#include "ui/window/PanelAligner.h"

#include "host/Paths.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/FilePanel.h"

#include <algorithm>

namespace duoscope::ui {
namespace {

// Whether `ancestor` lies above `place`; if so, `child` gets the name right below it on the way.
bool isAncestor(const std::string& ancestor, const std::string& place, std::string& child) {
    if (ancestor.size() >= place.size())
        return false;
    std::size_t start = 0;
    if (!ancestor.empty()) {
        if (place.compare(0, ancestor.size(), ancestor) != 0 || place[ancestor.size()] != '/')
            return false;
        start = ancestor.size() + 1;
    }
    const std::size_t end = place.find('/', start);
    child = place.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return true;
}

} // namespace

PanelAligner::PanelAligner(FilePanel& left, FilePanel& right, QObject* parent)
    : QObject(parent)
    , m_left(left)
    , m_right(right) {
    for (FilePanel* panel : {&m_left, &m_right}) {
        connect(panel, &FilePanel::alignedMoveRequested, this,
                [this](const QByteArray& place) { moveTo(place.toStdString()); });
        connectView(*panel);
    }
}

void PanelAligner::connectView(FilePanel& panel) {
    FilePanel* from = &panel;
    connect(from, &FilePanel::currentRowChanged, this,
            [this, from](int row, int column) { followCurrent(from, row, column); });
    // Tables set the current row before they select it, so the selection follows on its own.
    connect(from, &FilePanel::rowSelectionChanged, this, [this, from] { followSelection(from); });
    connect(from, &FilePanel::rowsScrolled, this,
            [this, from](int pixels) { followScroll(from, pixels); });
    connect(from, &FilePanel::rowsScrolledSideways, this, [this, from](int pixels) {
        if (!m_enabled || m_applying || !showsRows(from))
            return;
        m_applying = true;
        if (FilePanel* other = partnerShowingRows(from))
            other->scrollRowsSidewaysTo(pixels);
        m_applying = false;
    });
    connect(from, &FilePanel::columnResized, this,
            [this, from](int column, int width) { followColumn(from, column, width); });
    connect(from, &FilePanel::columnClicked, this, &PanelAligner::onHeaderClicked);
}

void PanelAligner::setEnabled(bool enabled, const std::string& place) {
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    m_current.reset();
    m_top.reset();
    if (!enabled) {
        m_rows.reset();
        m_left.setAligned(nullptr, true);
        m_right.setAligned(nullptr, false);
        return;
    }
    m_place = place;
    rebuild(true);
}

void PanelAligner::update(std::shared_ptr<const trees::DirectoryTree> leftTree,
                          std::shared_ptr<const trees::DirectoryTree> rightTree,
                          trees::StateView states, const DisplayOptions& options) {
    m_leftTree = std::move(leftTree);
    m_rightTree = std::move(rightTree);
    m_states = std::move(states);
    m_options = options;
    update();
}

void PanelAligner::update() {
    if (m_enabled)
        rebuild(false);
}

void PanelAligner::refreshStates(const trees::StateView& states) {
    m_states = states;
    // Only the show switches make rows come and go with states, and only the Status order moves
    // them; otherwise the tables look again.
    if (!m_enabled || (m_options.show().showsAll() && m_sort.column != trees::SortColumn::Status))
        return;
    rebuild(true);
}

void PanelAligner::moveTo(std::string place) {
    if (!m_enabled)
        return;
    // A panel names the place as its own tree spells it; the rows spell it their way.
    place = alignedFoldersAt(place, m_leftTree.get(), m_rightTree.get(), m_states).place;
    std::string child;
    const bool up = isAncestor(place, m_place, child);
    m_place = std::move(place);
    // Up selects the folder it came from; elsewhere the new place starts at its top.
    m_top.reset();
    m_current.reset();
    if (up) {
        m_current = Mark{child, 0, 0};
        m_currentSelected = true;
    }
    rebuild(true);
    emit placeChanged();
}

void PanelAligner::rebuild(bool force) {
    const auto& leftTree = m_leftTree;
    const auto& rightTree = m_rightTree;
    // The place stays where a tree has it; otherwise both go to its nearest parent that one has.
    // A new name rule may spell it otherwise.
    AlignedFolders folders = alignedFoldersAt(m_place, leftTree.get(), rightTree.get(), m_states);
    while (!folders.place.empty() && !folders.left && !folders.right)
        folders = alignedFoldersAt(host::parentPath(folders.place), leftTree.get(), rightTree.get(),
                                   m_states);
    const std::string place = std::move(folders.place);
    const bool moved = place != m_place;
    if (moved) {
        std::string child;
        if (isAncestor(place, m_place, child)) {
            m_current = Mark{child, 0, 0};
            m_currentSelected = true;
            m_top.reset();
        }
        m_place = place;
    }
    const bool sameShow = m_rows && m_options.show() == m_lastShow;
    const bool sameStates =
        m_rows && (m_rows->states.diff() == m_states.diff() ||
                   (!m_rows->states.diff() && !m_states.compares(leftTree.get(), rightTree.get())));
    if (!force && sameShow && sameStates && m_rows->place == m_place &&
        m_rows->leftTree == leftTree && m_rows->rightTree == rightTree)
        return;
    m_lastShow = m_options.show();
    m_rows = buildAlignedRows(m_place, leftTree, rightTree, m_states, m_lastShow, m_order, m_filter,
                              m_sort);
    restore();
    emit rowsRebuilt();
    if (moved)
        emit placeChanged();
}

void PanelAligner::setNameFilter(trees::NameFilter filter) {
    if (filter == m_filter)
        return;
    m_filter = std::move(filter);
    orderPanels();
    if (m_enabled)
        rebuild(true);
}

void PanelAligner::orderPanels() {
    // Each panel keeps the order for the time it shows a folder's own rows (Align off).
    for (FilePanel* panel : {&m_left, &m_right})
        panel->setRowOrder(m_sort, m_filter);
}

void PanelAligner::onHeaderClicked(int section) {
    const auto column = static_cast<trees::SortColumn>(section);
    // First click: that column ascending; second: reversed; third: the name order again.
    if (column == m_sort.column && !m_sort.isNameOrder())
        m_sortClicks = m_sortClicks % 3 + 1;
    else
        m_sortClicks = column == trees::SortColumn::Name ? 2 : 1;
    m_sort = m_sortClicks == 3 ? trees::RowSort{} : trees::RowSort{column, m_sortClicks == 2};
    if (m_sort.isNameOrder())
        m_sortClicks = 0;
    const std::optional<Qt::SortOrder> order =
        m_sort.isNameOrder()
            ? std::nullopt
            : std::optional(m_sort.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    for (FilePanel* panel : {&m_left, &m_right})
        panel->showSortOrder(section, order);
    orderPanels();
    if (m_enabled)
        rebuild(true);
}

void PanelAligner::restore() {
    m_applying = true;
    m_left.setAligned(m_rows, true);
    m_right.setAligned(m_rows, false);
    equalizeColumns();
    const std::optional<int> current = rowOf(m_current);
    const std::optional<int> top = rowOf(m_top);
    for (FilePanel* panel : {&m_left, &m_right}) {
        if (!showsRows(panel))
            continue;
        panel->layOutRows();
        if (top)
            panel->scrollRowsTo(*top * panel->rowHeight() + (m_top ? m_top->offset : 0));
        if (current) {
            panel->setCurrentRow(*current, 0, m_currentSelected);
            if (!top)
                panel->scrollToRow(*current);
        }
    }
    // What was restored is remembered against the new rows.
    if (current)
        m_current = markOf(*current);
    if (top)
        m_top = markOf(*top, m_top ? m_top->offset : 0);
    m_applying = false;
}

std::optional<int> PanelAligner::rowOf(const std::optional<Mark>& mark) const {
    if (!mark || !m_rows)
        return std::nullopt;
    // By name; a name gone from the rows gives way to whatever now stands at its position.
    const std::size_t position =
        m_rows->positionOf(mark->name)
            .value_or(std::min(mark->position, m_rows->all.empty() ? 0 : m_rows->all.size() - 1));
    return m_rows->shownRowNear(position);
}

std::optional<PanelAligner::Mark> PanelAligner::markOf(int shownRow, int offset) const {
    if (!m_rows || shownRow < 0 || static_cast<std::size_t>(shownRow) >= m_rows->shown.size())
        return std::nullopt;
    return Mark{std::string(m_rows->shownName(shownRow)),
                m_rows->shown[static_cast<std::size_t>(shownRow)], offset};
}

bool PanelAligner::showsRows(const FilePanel* panel) const {
    return panel->showsRows(m_rows);
}

FilePanel* PanelAligner::partnerShowingRows(const FilePanel* panel) const {
    FilePanel* partner = panel == &m_left ? &m_right : &m_left;
    return showsRows(partner) ? partner : nullptr;
}

void PanelAligner::followCurrent(FilePanel* from, int row, int column) {
    if (!m_enabled || m_applying || !showsRows(from))
        return;
    m_currentSelected = from->isRowSelected(row) || from->isGapRow(row);
    m_current = markOf(row);
    m_applying = true;
    // The partner row is selected with it; a gap has no selection of its own.
    if (FilePanel* other = partnerShowingRows(from))
        other->setCurrentRow(row, column, m_currentSelected);
    m_applying = false;
}

void PanelAligner::followSelection(FilePanel* from) {
    if (!m_enabled || m_applying || !showsRows(from))
        return;
    const std::vector<int> selected = from->selectedRows();
    if (selected.size() != 1)
        return; // nothing selected: a gap row's partner keeps what the current row gave it
    const int row = selected.front();
    m_current = markOf(row);
    m_currentSelected = true;
    m_applying = true;
    if (FilePanel* other = partnerShowingRows(from))
        other->setCurrentRow(row, 0, true);
    m_applying = false;
}

void PanelAligner::followScroll(FilePanel* from, int pixels) {
    if (!m_enabled || m_applying || !showsRows(from))
        return;
    const int rowHeight = std::max(1, from->rowHeight());
    m_top = markOf(pixels / rowHeight, pixels % rowHeight);
    m_applying = true;
    if (FilePanel* other = partnerShowingRows(from))
        other->scrollRowsTo(pixels);
    m_applying = false;
}

void PanelAligner::followColumn(FilePanel* from, int column, int width) {
    if (!m_enabled || m_applying || !showsRows(from) || from->columnStretches(column))
        return;
    m_applying = true;
    if (FilePanel* other = partnerShowingRows(from))
        other->setColumnWidth(column, width);
    m_applying = false;
}

void PanelAligner::equalizeColumns() {
    if (!showsRows(&m_left) || !showsRows(&m_right))
        return;
    for (int column = 0; column < DirectoryTableModel::ColumnCount; ++column) {
        if (m_left.columnStretches(column))
            continue;
        const int width = std::max(m_left.columnWidth(column), m_right.columnWidth(column));
        m_left.setColumnWidth(column, width);
        m_right.setColumnWidth(column, width);
    }
}

} // namespace duoscope::ui

/*
 * Presents a list of differences between two directory trees as a sortable table. setRows() takes
 * the rows together with the state view that data() and toolTip() consult for marks, notes and
 * tool tips, so both have to describe the same comparison. A row may lack its left or its right
 * entry but not both, since the code falls back from the left one to the right one and
 * dereferences it. Cells are worked out on each call, while sort() reorders the rows in place and
 * carries persistent indexes along by each row's tree order.
 */
#include "ui/views/DifferencesModel.h"

#include "ui/panels/AttributeMarks.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/EntryFormat.h"
#include "ui/panels/EntryToolTips.h"
#include "ui/panels/ToolTipText.h"
#include "ui/panels/Utf8.h"

namespace duoscope::ui {

namespace {

// Gives null for a missing entry as well as for one that is not a file, so both leave the size
// cell empty.
const trees::FileEntry* fileOf(const trees::FileSystemEntry* entry) {
    return entry != nullptr ? entry->asFile() : nullptr;
}

} // namespace

DifferencesModel::DifferencesModel(QObject* parent)
    : QAbstractTableModel(parent) {}

// `column` and `order` tell how the rows are already sorted, not how they should be. The model
// keeps its own sort choice across updates: rows that come by path ascending while size descending
// is chosen are sorted again here, inside the reset, so views see only the final order. When both
// agree the sorting is skipped.
void DifferencesModel::setRows(trees::StateView states, std::vector<trees::DifferenceRow> rows,
                               int column, Qt::SortOrder order) {
    beginResetModel();
    m_states = std::move(states);
    m_rows = std::move(rows);
    if (m_sortColumn != column || m_sortOrder != order) {
        trees::sortDifferences(m_rows, static_cast<trees::DifferenceColumn>(m_sortColumn),
                               m_sortOrder == Qt::DescendingOrder);
    }
    endResetModel();
}

// The rows follow whichever column is sorted, so the path is searched from the top and compared
// byte for byte; -1 means that no row has it.
int DifferencesModel::rowOf(std::string_view path) const {
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (m_rows[row].path == path)
            return static_cast<int>(row);
    }
    return -1;
}

int DifferencesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int DifferencesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant DifferencesModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const trees::DifferenceRow& row = m_rows[static_cast<std::size_t>(index.row())];
    const int column = index.column();
    const bool leftSide = column == LeftSizeColumn || column == LeftTimeColumn;
    // Only the size and time columns use this entry; it is null when that side has none, and the
    // cell then stays empty.
    const trees::FileSystemEntry* side = leftSide ? row.left : row.right;
    const EntryFormat& format = EntryFormat::shared();
    // What differs in a changed pair of files, seen from the left.
    const auto marks = [&] {
        // The left entry is dereferenced below, so a row without one gets no marks, nor does a
        // model without a comparison. As a lambda, this runs only for the roles and columns that
        // ask for it.
        if (row.left == nullptr || !m_states.diff())
            return AttributeMarks{};
        return attributeMarks(*row.left, row.right, *m_states.diff(), true,
                              row.state == trees::DiffState::Changed);
    };
    const bool sizeColumn = column == LeftSizeColumn || column == RightSizeColumn;
    const bool timeColumn = column == LeftTimeColumn || column == RightTimeColumn;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (column) {
        case PathColumn:
            return fromUtf8(row.path);
        case StateColumn:
            return QString::fromLatin1(text(row.state));
        case SidesColumn:
            return QString::fromLatin1(trees::sidesOf(row));
        case KindColumn:
            return QString::fromLatin1(trees::kindsOf(row.left, row.right));
        case LeftSizeColumn:
        case RightSizeColumn:
            if (const trees::FileEntry* file = fileOf(side))
                return format.size(file->size());
            return {};
        case LeftTimeColumn:
        case RightTimeColumn: {
            if (side == nullptr)
                return {};
            QString text = format.time(side->modifiedTime());
            // The newer side of a time difference carries a mark.
            const AttributeMarks marked = marks();
            // Both time cells of a row get the same marks, so matching `newer` against the cell's
            // own side lets at most one of them carry the sign.
            if (marked.time && marked.newer == leftSide)
                text += QString::fromUtf16(newerMark);
            return text;
        }
        default:
            return {};
        }
    case Qt::FontRole:
        if ((sizeColumn && marks().size) || (timeColumn && marks().time))
            return markedFont();
        return {};
    case Qt::ToolTipRole:
        return toolTip(row, column);
    case Qt::TextAlignmentRole:
        // Cells take the alignment of their header, which keeps the two in line.
        return headerData(column, Qt::Horizontal, role);
    case DirectoryTableModel::StateRole:
        return QVariant::fromValue(row.state);
    case DirectoryTableModel::NoteRole: {
        const std::optional<trees::EntryState> state =
            m_states.stateOf(row.left != nullptr ? *row.left : *row.right);
        return state ? QVariant::fromValue(state->note) : QVariant();
    }
    case DiffersRole:
        // The same test as for the marked font, so the role and the font agree.
        return (sizeColumn && marks().size) || (timeColumn && marks().time);
    default:
        return {};
    }
}

QString DifferencesModel::toolTip(const trees::DifferenceRow& row, int column) const {
    // The trees are reached through the comparison, so there are no tool tips without one.
    if (!m_states.diff())
        return {};
    // The left entry speaks for the row when there is one. The tree is chosen by the same test, so
    // that entry and tree come from the same side.
    const trees::FileSystemEntry& entry = row.left != nullptr ? *row.left : *row.right;
    const trees::DirectoryTree& tree =
        row.left != nullptr ? *m_states.diff()->left() : *m_states.diff()->right();
    switch (column) {
    case PathColumn:
        return plainToolTip(exactText(row.path));
    case StateColumn:
        if (const std::optional<trees::EntryState> state = m_states.stateOf(entry))
            return plainToolTip(statusToolTip(tree, entry, *state, m_states));
        return {};
    case LeftSizeColumn:
    case RightSizeColumn:
    case LeftTimeColumn:
    case RightTimeColumn:
        // Marks compare two entries, so a row with a single side has nothing to explain here.
        if (row.left == nullptr || row.right == nullptr)
            return {};
        return markToolTip(attributeMarks(*row.left, row.right, *m_states.diff(), true,
                                          row.state == trees::DiffState::Changed),
                           column == LeftSizeColumn || column == RightSizeColumn);
    default:
        return {};
    }
}

QVariant DifferencesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::TextAlignmentRole) {
        // A range test that relies on the two size columns being neighbours; a column placed
        // between them would be right-aligned too.
        const bool numbers = section >= LeftSizeColumn && section <= RightSizeColumn;
        return QVariant::fromValue(
            Qt::Alignment((numbers ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case PathColumn:
        return QStringLiteral("Path");
    case StateColumn:
        return QStringLiteral("Status");
    case SidesColumn:
        return QStringLiteral("Sides");
    case KindColumn:
        return QStringLiteral("Kind");
    case LeftSizeColumn:
        return QStringLiteral("Left size");
    case RightSizeColumn:
        return QStringLiteral("Right size");
    case LeftTimeColumn:
        return QStringLiteral("Left time");
    case RightTimeColumn:
        return QStringLiteral("Right time");
    default:
        return {};
    }
}

// Sorts in place and keeps persistent indexes, such as a view's selection, on their entries. Each
// index's tree order is noted before the sort and looked up afterwards: if tree orders 0, 1, 2 end
// up as 2, 0, 1, the lookup table is 1, 2, 0, and an index on tree order 2 moves to row 0. A
// column out of range, such as -1, leaves the order as it is.
void DifferencesModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    // Remembered for setRows(), which brings later rows into the same order.
    m_sortColumn = column;
    m_sortOrder = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Read after the signal, because views may create persistent indexes in answer to it, and
    // before the sort, while the row numbers still fit the rows.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::uint32_t> orderBefore;
    for (const QModelIndex& index : before)
        orderBefore.push_back(m_rows[static_cast<std::size_t>(index.row())].treeOrder);
    trees::sortDifferences(m_rows, static_cast<trees::DifferenceColumn>(column),
                           order == Qt::DescendingOrder);
    if (!before.isEmpty()) {
        // Tree orders serve as positions in this table, so they have to be unique and smaller than
        // the number of rows.
        std::vector<int> rowOfTreeOrder(m_rows.size());
        for (std::size_t row = 0; row < m_rows.size(); ++row)
            rowOfTreeOrder[m_rows[row].treeOrder] = static_cast<int>(row);
        QModelIndexList after;
        for (qsizetype at = 0; at < before.size(); ++at)
            after.push_back(index(rowOfTreeOrder[orderBefore[static_cast<std::size_t>(at)]],
                                  before[at].column()));
        changePersistentIndexList(before, after);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

} // namespace duoscope::ui

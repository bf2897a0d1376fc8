/*
 * Serves one side of an aligned pair of trees as a flat table. Each row stands for one row of the
 * AlignedTree, and m_leftSide picks its left or right entry, so models of both sides over one tree
 * pair up by row number; where a side has no entry, the row is a gap. Nothing is copied: data()
 * reads the tree and its states at each call, and statesChanged() tells views to read again.
 * Columns and most roles are those of DirectoryTableModel, while depth and expansion have roles of
 * their own.
 */
#include "ui/views/TreeSideModel.h"

#include "ui/panels/AttributeMarks.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/EntryFormat.h"
#include "ui/panels/EntryToolTips.h"
#include "ui/panels/ToolTipText.h"
#include "ui/panels/Utf8.h"

namespace duoscope::ui {

namespace {

using Columns = DirectoryTableModel;

// Null for a folder as well as for a missing entry, so callers test one pointer.
const trees::FileEntry* fileOf(const trees::FileSystemEntry* entry) {
    return entry != nullptr ? entry->asFile() : nullptr;
}

} // namespace

TreeSideModel::TreeSideModel(bool leftSide, QObject* parent)
    : QAbstractTableModel(parent)
    , m_leftSide(leftSide) {}

// Only the pointer is kept, so the tree must live as long as the model may be asked for rows; null
// makes the model empty.
void TreeSideModel::setTree(const trees::AlignedTree* tree) {
    m_tree = tree;
}

void TreeSideModel::statesChanged() {
    // Without rows there is no last index to name. The signal covers every cell but leaves the
    // rows in place, so the selection stays.
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

// Null means a gap as well as a row out of range.
const trees::FileSystemEntry* TreeSideModel::entryAt(int row) const {
    if (!m_tree || row < 0 || row >= rowCount())
        return nullptr;
    const trees::TreeRow& at = m_tree->rows()[static_cast<std::size_t>(row)];
    return m_leftSide ? at.left : at.right;
}

int TreeSideModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_tree ? 0 : static_cast<int>(m_tree->rows().size());
}

int TreeSideModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns::ColumnCount;
}

Qt::ItemFlags TreeSideModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A gap is there to keep the rows paired; it cannot be chosen.
    if (entryAt(index.row()) == nullptr)
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QVariant TreeSideModel::data(const QModelIndex& index, int role) const {
    // An index may be older than the tree now set, so its row is checked against the present
    // count.
    if (!index.isValid() || !m_tree || index.row() >= rowCount())
        return {};
    const trees::TreeRow& row = m_tree->rows()[static_cast<std::size_t>(index.row())];
    // These belong to the row and not to one side's entry, so they are answered before the gap
    // test, for gaps too. Depth counts from 0: a top row is said as "level 1".
    switch (role) {
    case DepthRole:
        return static_cast<int>(row.depth);
    case ExpandableRole:
        return row.isExpandable();
    case ExpandedRole:
        return row.expanded;
    case Qt::AccessibleDescriptionRole:
        // Screen readers have the folders' states from the cells; the depth is said in words.
        if (index.column() == Columns::NameColumn)
            return QStringLiteral("level %1").arg(row.depth + 1);
        return {};
    default:
        break;
    }
    const trees::FileSystemEntry* entry = m_leftSide ? row.left : row.right;
    if (entry == nullptr) {
        if (role == Columns::GapRole)
            return true;
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return QString();
        return {};
    }
    const trees::FileEntry* file = fileOf(entry);
    const trees::StateView& states = m_tree->states();
    const std::optional<trees::EntryState> state = states.stateOf(*entry);
    // A lambda, so that only the cells and roles that use the marks work them out. They are looked
    // up just for a Changed entry under a comparison; otherwise a default AttributeMarks comes
    // back.
    const auto marks = [&] {
        const bool changed = state && state->state == trees::DiffState::Changed;
        if (!states.diff() || !changed)
            return AttributeMarks{};
        return attributeMarks(*entry, m_leftSide ? row.right : row.left, *states.diff(), m_leftSide,
                              changed);
    };
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (column) {
        case Columns::NameColumn:
            return fromUtf8(entry->name());
        case Columns::StatusColumn:
            // An entry for which stateOf() has no state shows a dash.
            return state ? fromUtf8(text(state->state)) : QStringLiteral("-");
        case Columns::SizeColumn:
            return file ? EntryFormat::shared().size(file->size()) : QString();
        case Columns::TimeColumn: {
            QString text = EntryFormat::shared().time(entry->modifiedTime());
            if (marks().newer)
                text += QString::fromUtf16(newerMark);
            return text;
        }
        default:
            return {};
        }
    case Qt::FontRole:
        if ((column == Columns::SizeColumn && marks().size) ||
            (column == Columns::TimeColumn && marks().time))
            return markedFont();
        return {};
    case Qt::ToolTipRole: {
        const trees::DirectoryTree& tree = m_leftSide ? *m_tree->leftTree() : *m_tree->rightTree();
        if (column == Columns::NameColumn)
            return plainToolTip(nameToolTip(tree, *entry, states));
        if (column == Columns::StatusColumn && state)
            return plainToolTip(statusToolTip(tree, *entry, *state, states));
        if (column == Columns::SizeColumn || column == Columns::TimeColumn)
            return markToolTip(marks(), column == Columns::SizeColumn);
        return {};
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(
            (column == Columns::SizeColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Columns::GapRole:
        return false;
    case Columns::SkippedRole:
        // A folder is judged by its own flags, anything else by its state's note; without a state
        // it does not count as skipped.
        if (const trees::DirectoryEntry* directory = entry->asDirectory())
            return directory->isUnread() || directory->isRepeat();
        return state && state->note == trees::StateNote::ContentUnreadable;
    case Columns::NoteRole:
        // An invalid value tells whoever reads the role that there is no state.
        return state ? QVariant::fromValue(state->note) : QVariant();
    case Columns::IsDirectoryRole:
        return entry->isDirectory();
    case Columns::StateRole:
        return state ? QVariant::fromValue(state->state) : QVariant();
    case Columns::SizeRole:
        return file ? QVariant::fromValue<qulonglong>(file->size()) : QVariant();
    case Columns::TimeRole:
        return QVariant::fromValue<qulonglong>(static_cast<qulonglong>(entry->modifiedTime()));
    default:
        return {};
    }
}

QVariant TreeSideModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal)
        return {};
    // The same alignment as data() gives the cells, so that the Size title stands at the right
    // edge over its numbers.
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::Alignment(
            (section == Columns::SizeColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case Columns::NameColumn:
        return QStringLiteral("Name");
    case Columns::StatusColumn:
        return QStringLiteral("Status");
    case Columns::SizeColumn:
        return QStringLiteral("Size");
    case Columns::TimeColumn:
        return QStringLiteral("Time");
    default:
        return {};
    }
}

} // namespace duoscope::ui

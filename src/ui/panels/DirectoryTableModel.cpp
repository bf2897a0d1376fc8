/*
 * Turns one directory, or one side of two paired directories, into table rows that hold an index
 * into the directory's own lists and the comparison state found for that entry. Another folder or
 * another pairing resets the model, while new states, order or filter for the same folder are
 * applied in place so that persistent indexes survive. rebuildRows fills m_rows from the tree,
 * states and options stored beforehand, and data() formats a cell from its row on request. Row
 * indexes mean something only together with m_directory, so a new directory and its rows are set
 * within one reset.
 */
#include "ui/panels/DirectoryTableModel.h"

#include "trees/AttributeText.h"
#include "ui/panels/AlignedRows.h"
#include "ui/panels/AttributeMarks.h"
#include "ui/panels/EntryFormat.h"
#include "ui/panels/EntryToolTips.h"
#include "ui/panels/ToolTipText.h"
#include "ui/panels/Utf8.h"

#include <algorithm>

namespace duoscope::ui {

DirectoryTableModel::DirectoryTableModel(QObject* parent)
    : QAbstractTableModel(parent) {}

void DirectoryTableModel::setContent(std::shared_ptr<const trees::DirectoryTree> tree,
                                     const trees::DirectoryEntry* directory,
                                     const trees::StateView& states,
                                     const DisplayOptions& options) {
    // The same folder with other states or show switches: its rows are looked up again in place
    // (rows come and go without a reset), so the view keeps its selection and scroll.
    if (!m_aligned && tree && tree == m_tree && directory == m_directory) {
        // This has to be worked out before the two assignments below, which overwrite what it
        // compares. Options that differ in something other than the show switches leave the rows
        // as they are.
        const bool sameRows = states == m_states && options.show() == m_options.show();
        m_options = options; // what the tooltips read
        m_states = states;
        if (!sameRows)
            refreshStates();
        return;
    }
    beginResetModel();
    // Dropped before rebuildRows runs, which lays out paired rows whenever m_aligned is set.
    m_aligned.reset();
    m_tree = std::move(tree);
    // Without a tree no directory pointer is kept, and rebuildRows then yields no rows.
    m_directory = m_tree ? directory : nullptr;
    m_states = states;
    m_options = options;
    rebuildRows();
    endResetModel();
}

void DirectoryTableModel::setAlignedContent(std::shared_ptr<const AlignedRows> rows,
                                            bool leftSide) {
    if (!rows) {
        clear();
        return;
    }
    // The show switches are already applied to the rows.
    if (rows == m_aligned && leftSide == m_alignedLeft)
        return;
    // The same rows again with other states (the comparison arrived, or switches that hid
    // nothing): looked up in place, so the view keeps its rows, selection and scroll.
    if (showsSameRows(*rows, leftSide)) {
        // The states are copied before rows is moved from, and the largest size is taken after,
        // since largestAlignedSize reads m_aligned.
        m_states = rows->states;
        m_aligned = std::move(rows);
        m_largestSize = largestAlignedSize();
        lookUpPairedStates();
        // All columns are announced, because the marks on Size and Time come from the comparison
        // as well as the status text.
        if (!m_rows.empty())
            emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
        return;
    }
    beginResetModel();
    m_tree = rows->tree(leftSide);
    m_directory = rows->directory(leftSide);
    m_states = rows->states;
    m_aligned = std::move(rows);
    // rebuildRows reads both m_aligned and m_alignedLeft, so they are in place before it runs.
    m_alignedLeft = leftSide;
    rebuildRows();
    endResetModel();
}

void DirectoryTableModel::lookUpPairedStates() {
    for (Row& row : m_rows) {
        // A gap keeps its empty state: it has no entry to look up.
        if (!row.gap && m_directory)
            row.state = m_states.stateOf(entryOf(row));
    }
}

// Compares the gap flag, index and kind of each row, but not its state. Because the tree and
// directory pointers are equal, equal indexes mean the same entry. A side without a directory
// counts as all gaps, the same rule that rebuildAlignedRows follows; the two must agree, or
// unchanged rows would be taken for different ones.
bool DirectoryTableModel::showsSameRows(const AlignedRows& rows, bool leftSide) const {
    if (!m_aligned || leftSide != m_alignedLeft || rows.tree(leftSide) != m_tree ||
        rows.directory(leftSide) != m_directory || rows.shown.size() != m_rows.size())
        return false;
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        const trees::PairedSlot slot = rows.slot(static_cast<int>(row), leftSide);
        const Row& shown = m_rows[row];
        const bool gap = slot.isGap() || !m_directory;
        if (gap != shown.gap)
            return false;
        // The kind matters as well as the index: folder 3 and file 3 are different entries.
        if (!gap && (slot.index() != shown.index || slot.isDirectory() != shown.isDirectory))
            return false;
    }
    return true;
}

bool DirectoryTableModel::isGap(int row) const {
    // The negative test comes first, since the cast would turn -1 into a huge row number.
    return row >= 0 && static_cast<std::size_t>(row) < m_rows.size() && m_rows[row].gap;
}

void DirectoryTableModel::clear() {
    // Nothing shown already: no reset, so a view keeps nothing to lay out again.
    if (!m_tree && !m_aligned && m_rows.empty() && !m_states.diff())
        return;
    // The null tree sends setContent down its reset path. The options, row order and filter stay
    // for the next folder.
    setContent(nullptr, nullptr, {}, m_options);
}

void DirectoryTableModel::setStates(const trees::StateView& states) {
    if (states.diff() != m_states.diff()) {
        // Another comparison: the rows are laid out anew (aligned rows come with their own).
        if (m_aligned)
            return;
        // While a tree is shown, passing the same tree and directory takes setContent's in-place
        // path, so no reset follows.
        setContent(m_tree, m_directory, states, m_options);
        return;
    }
    m_states = states;
    refreshStates();
}

void DirectoryTableModel::refreshStates() {
    if (m_aligned) {
        // Paired rows stay as the aligner laid them out; only their states are looked up again.
        lookUpPairedStates();
        if (!m_rows.empty())
            emit dataChanged(index(0, StatusColumn), index(rowCount() - 1, StatusColumn));
        return;
    }
    relayoutRows();
}

void DirectoryTableModel::setRowOrder(const trees::RowSort& sort, const trees::NameFilter& filter) {
    if (sort == m_sort && filter == m_filter)
        return;
    m_sort = sort;
    m_filter = filter;
    // For paired rows the order and filter are only stored; they take effect when a folder's own
    // rows are next built.
    if (!m_aligned)
        relayoutRows();
}

// Notes the kind and list index behind each persistent index, rebuilds the rows, then searches for
// the same pair. If file 4 moves from row 9 to row 2, an index on row 9, column 1 becomes row 2,
// column 1; if file 4 is now hidden, the index becomes invalid. This is for a folder's own rows
// only: gap rows all hold index 0 and could not be told apart.
void DirectoryTableModel::relayoutRows() {
    if (!m_directory)
        return;
    // Rows are identified by entry, so the view's current row and selection stay where they were.
    emit layoutAboutToBeChanged();
    // Read after the signal above, because selection models may create persistent indexes of their
    // own in response to it.
    const QModelIndexList before = persistentIndexList();
    // Copied out now, since rebuildRows replaces m_rows and the old row numbers then lead to other
    // entries.
    std::vector<std::pair<bool, std::uint32_t>> identities;
    identities.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        identities.emplace_back(m_rows[static_cast<std::size_t>(index.row())].isDirectory,
                                m_rows[static_cast<std::size_t>(index.row())].index);
    rebuildRows();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& row) {
            return row.isDirectory == identities[static_cast<std::size_t>(i)].first &&
                   row.index == identities[static_cast<std::size_t>(i)].second;
        });
        // A hidden entry still takes a place in the list, because changePersistentIndexList
        // matches the two lists by position.
        after.append(found == m_rows.end()
                         ? QModelIndex()
                         : index(static_cast<int>(found - m_rows.begin()), before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged();
}

// Emits nothing itself, so callers wrap it in a model reset or a layout change. A folder's own
// entry must pass the show switches first and the name filter second, and only those stopped by
// the filter are counted: of 10 entries, 3 hidden by the switches and 2 by the filter leave 5 rows
// and a count of 2.
void DirectoryTableModel::rebuildRows() {
    m_rows.clear();
    m_largestSize = 0;
    m_hiddenByFilter = 0;
    if (m_aligned) {
        rebuildAlignedRows();
        return;
    }
    if (!m_directory)
        return;
    const auto directories = m_directory->directories();
    const auto files = m_directory->files();
    m_rows.reserve(directories.size() + files.size());

    const trees::ShowSwitches show = m_options.show();
    const auto add = [&](const trees::FileSystemEntry& entry, std::size_t index, bool isDirectory) {
        // The comparison's own index of the entry: its state found without forming its path.
        const std::optional<trees::EntryState> state = m_states.stateOf(entry);
        if (!show.shows(state ? std::optional(state->state) : std::nullopt))
            return;
        if (!m_filter.isEmpty() && !m_filter.matches(entry.name())) {
            ++m_hiddenByFilter;
            return;
        }
        m_rows.push_back({static_cast<std::uint32_t>(index), isDirectory, state});
    };
    for (std::size_t i = 0; i < directories.size(); ++i)
        add(directories[i], i, true);
    // Taken between the two loops, this is the number of visible folders and also the position of
    // the first file: with 3 folders, files start at row 3.
    const std::size_t folders = m_rows.size();
    for (std::size_t i = 0; i < files.size(); ++i) {
        // Measured before the file is put to the switches and the filter, so the largest size
        // stays the same as rows are hidden or shown.
        m_largestSize = std::max(m_largestSize, files[i].size());
        add(files[i], i, false);
    }
    // The rows were added in the directory's own order, which serves as the name order.
    if (m_sort.isNameOrder())
        return;
    const std::vector<std::uint32_t> order = trees::sortedPositions(
        m_rows.size(), folders, m_sort, m_states,
        [this](std::size_t at) -> const trees::FileSystemEntry& { return entryOf(m_rows[at]); });
    // The order holds positions in the unsorted m_rows: 2, 0, 1 puts the old row 2 first. A second
    // vector is filled because writing in place would overwrite rows still to be read.
    std::vector<Row> sorted;
    sorted.reserve(m_rows.size());
    for (const std::uint32_t at : order)
        sorted.push_back(m_rows[at]);
    m_rows = std::move(sorted);
}

// Adds one row for each shown slot, gaps included, and asks neither the name filter nor the sort,
// because each row must stand level with the same row of the other table.
void DirectoryTableModel::rebuildAlignedRows() {
    m_largestSize = largestAlignedSize();
    const std::size_t count = m_aligned->shown.size();
    m_rows.reserve(count);
    for (std::size_t row = 0; row < count; ++row) {
        const trees::PairedSlot slot = m_aligned->slot(static_cast<int>(row), m_alignedLeft);
        if (slot.isGap() || !m_directory) {
            // The index 0 is only a filler. Readers must test gap before calling entryOf, which
            // would otherwise take this row for the first file or go through a null m_directory.
            m_rows.push_back({0, false, std::nullopt, true});
            continue;
        }
        const std::optional<trees::EntryState> state = m_states.stateOf(slot.entryIn(*m_directory));
        m_rows.push_back({slot.index(), slot.isDirectory(), state, false});
    }
}

// Needs m_aligned to be set. A side without the folder is null and is passed over; largest files
// of 900 and 12000 bytes give 12000 for both tables.
std::uint64_t DirectoryTableModel::largestAlignedSize() const {
    // Both sides' largest size: the two tables of the pair lay their columns out alike.
    std::uint64_t largest = 0;
    for (const trees::DirectoryEntry* directory : {m_aligned->left, m_aligned->right}) {
        if (!directory)
            continue;
        for (const trees::FileEntry& file : directory->files())
            largest = std::max(largest, file.size());
    }
    return largest;
}

// The row must not be a gap, and its index is not checked here. The reference leads into the
// directory's lists, not into m_rows, so it outlasts a rebuild of the rows.
const trees::FileSystemEntry& DirectoryTableModel::entryOf(const Row& row) const {
    if (row.isDirectory)
        return m_directory->directories()[row.index];
    return m_directory->files()[row.index];
}

const trees::DirectoryEntry* DirectoryTableModel::directoryAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size() || !m_rows[row].isDirectory ||
        m_rows[row].gap)
        return nullptr;
    return &m_directory->directories()[m_rows[row].index];
}

// A gap gives null as well, so only isGap tells it from a row out of range.
const trees::FileSystemEntry* DirectoryTableModel::entryAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= m_rows.size() || m_rows[row].gap)
        return nullptr;
    return &entryOf(m_rows[row]);
}

// Compares addresses, so an entry of the same name in another tree is not found, and null gives
// -1.
int DirectoryTableModel::rowOf(const trees::FileSystemEntry* entry) const {
    for (std::size_t row = 0; row < m_rows.size(); ++row) {
        if (!m_rows[row].gap && &entryOf(m_rows[row]) == entry)
            return static_cast<int>(row);
    }
    return -1;
}

int DirectoryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int DirectoryTableModel::columnCount(const QModelIndex& parent) const {
    // ModeColumn has the same value as ColumnCount, 4, so one more column makes it the last: 5
    // columns, numbered 0 to 4.
    return parent.isValid() ? 0 : ColumnCount + (showsModes() ? 1 : 0);
}

bool DirectoryTableModel::showsModes() const {
    return m_tree && m_tree->listingDetail().attributes;
}

QVariant DirectoryTableModel::data(const QModelIndex& index, int role) const {
    // Also turns away indexes of another model or out of range, so the row access below needs no
    // bounds test.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    if (row.gap) {
        // A gap shows nothing, to the eye and to a screen reader alike.
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString();
        case GapRole:
            return true;
        case IsDirectoryRole:
            return false;
        default:
            return {};
        }
    }
    const trees::FileSystemEntry& entry = entryOf(row);
    // Which of Size and Time differ from the other side, for the cells that show them.
    const auto marks = [&] {
        const trees::TreeDiff* diff = m_states.diff().get();
        const bool changed = row.state && row.state->state == trees::DiffState::Changed;
        if (diff == nullptr || !changed || row.isDirectory)
            return AttributeMarks{};
        // The side is taken from the comparison, since m_alignedLeft is kept up only for paired
        // rows.
        return attributeMarks(entry, diff->counterpartOf(entry), *diff, diff->left() == m_tree,
                              changed);
    };

    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        switch (index.column()) {
        case NameColumn:
            return fromUtf8(entry.name());
        case StatusColumn:
            return row.state ? fromUtf8(text(row.state->state)) : QStringLiteral("-");
        case SizeColumn:
            // The cast holds because entryOf takes a row that is not a directory from files().
            return row.isDirectory ? QString()
                                   : EntryFormat::shared().size(
                                         static_cast<const trees::FileEntry&>(entry).size());
        case TimeColumn: {
            const EntryFormat& format = EntryFormat::shared();
            QString time = format.time(entry.modifiedTime(), m_timeStyle);
            if (marks().newer)
                time += QString::fromUtf16(newerMark);
            return time;
        }
        case ModeColumn:
            // The index check lets this column through only while showsModes() holds, so m_tree is
            // set. An entry without attributes leaves the cell empty.
            if (const std::optional<host::EntryAttributes> attributes = m_tree->attributesOf(entry))
                return QString::fromStdString(trees::modeText(entry, *attributes));
            return {};
        }
        return {};
    case Qt::ToolTipRole:
        // Narrow columns elide long names: the tooltip tells the whole name, with the exact bytes
        // of one that is not UTF-8.
        if (index.column() == NameColumn)
            return plainToolTip(nameToolTip(*m_tree, entry, m_states));
        if (index.column() == StatusColumn && row.state)
            return plainToolTip(statusToolTip(*m_tree, entry, *row.state, m_states));
        if (index.column() == TimeColumn && m_timeStyle != EntryFormat::TimeStyle::Full) {
            // The cell writes a shorter time: the tooltip has it whole.
            const QString full = EntryFormat::shared().time(entry.modifiedTime());
            const QString mark = markToolTip(marks(), false);
            return mark.isEmpty() ? full : full + u'\n' + mark;
        }
        // A Time cell gets here only in the Full style, where it already shows the whole time and
        // just the mark is left to explain.
        if (index.column() == SizeColumn || index.column() == TimeColumn)
            return markToolTip(marks(), index.column() == SizeColumn);
        return {};
    case Qt::FontRole:
        if ((index.column() == SizeColumn && marks().size) ||
            (index.column() == TimeColumn && marks().time))
            return markedFont();
        return {};
    case Qt::TextAlignmentRole:
        // Cells take their heading's alignment, so the two always line up.
        return headerData(index.column(), Qt::Horizontal, role);
    case GapRole:
        return false;
    case SkippedRole:
        if (const trees::DirectoryEntry* directory = entry.asDirectory())
            return directory->isUnread() || directory->isRepeat();
        // A file whose contents could not be read is as unread as such a folder.
        return row.state && row.state->note == trees::StateNote::ContentUnreadable;
    case NoteRole:
        return row.state ? QVariant::fromValue(row.state->note) : QVariant();
    case IsDirectoryRole:
        return row.isDirectory;
    case StateRole:
        return row.state ? QVariant::fromValue(row.state->state) : QVariant();
    case SizeRole:
        if (row.isDirectory)
            return {};
        return QVariant::fromValue<qulonglong>(static_cast<const trees::FileEntry&>(entry).size());
    case TimeRole:
        return QVariant::fromValue<qlonglong>(entry.modifiedTime());
    default:
        return {};
    }
}

QVariant DirectoryTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The bound moves with showsModes(): section 4 has a heading only while the Mode column
    // exists.
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        switch (section) {
        case NameColumn:
            return QStringLiteral("Name");
        case StatusColumn:
            return QStringLiteral("Status");
        case SizeColumn:
            return QStringLiteral("Size");
        case TimeColumn:
            return QStringLiteral("Time");
        case ModeColumn:
            return QStringLiteral("Mode");
        }
        return {};
    case Qt::TextAlignmentRole:
        switch (section) {
        case StatusColumn:
            return int(Qt::AlignCenter);
        case SizeColumn:
            return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        }
    default:
        return {};
    }
}

// A gap stays enabled, so it can still be made the current row.
Qt::ItemFlags DirectoryTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // A gap has no selection of its own.
    if (isGap(index.row()))
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool DirectoryTableModel::marksSizes() const {
    return m_states.diff() && m_states.diff()->compareSize();
}

bool DirectoryTableModel::marksTimes() const {
    return m_states.diff() && m_states.diff()->compareTime();
}

void DirectoryTableModel::setTimeStyle(EntryFormat::TimeStyle style) {
    // An unchanged style must stay silent: the view sets it each time it fits its columns, and a
    // dataChanged for the Time column makes it drop its cached texts.
    if (style == m_timeStyle)
        return;
    m_timeStyle = style;
    if (!m_rows.empty())
        emit dataChanged(index(0, TimeColumn), index(rowCount() - 1, TimeColumn));
}

} // namespace duoscope::ui

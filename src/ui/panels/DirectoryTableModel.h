// The table of one directory of a loaded tree: its sub-directories, then its files, each with its
// state in the current comparison, less the rows that the display options hide.
#pragma once

#include "trees/DirectoryTree.h"
#include "trees/NameFilter.h"
#include "trees/RowSort.h"
#include "trees/StateView.h"
#include "ui/panels/DisplayOptions.h"
#include "ui/panels/EntryFormat.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace duoscope::ui {

struct AlignedRows;

class DirectoryTableModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // ColumnCount counts the columns always shown; the Mode column follows them only while the
    // tree keeps permissions (showsModes()).
    enum Column {
        NameColumn,
        StatusColumn,
        SizeColumn,
        TimeColumn,
        ColumnCount,
        ModeColumn = ColumnCount
    };

    enum Role {
        IsDirectoryRole = Qt::UserRole + 1, // bool
        StateRole,                          // trees::DiffState, invalid without a state
        SizeRole,                           // qulonglong, files only
        TimeRole,                           // qlonglong, seconds since the epoch
        GapRole,                            // bool: a row where this side lacks the entry
        SkippedRole, // bool: a folder left empty, unread or a repeat, or a file not read
        NoteRole,    // trees::StateNote: what the state leaves open
    };

    explicit DirectoryTableModel(QObject* parent = nullptr);

    // Shows `directory` of `tree` with the states of `states` and hides rows as `options` say.
    // Rows are rebuilt only when one of these differs from what is shown; a view of the same
    // comparison only looks the states up again (see refreshStates).
    void setContent(std::shared_ptr<const trees::DirectoryTree> tree,
                    const trees::DirectoryEntry* directory, const trees::StateView& states,
                    const DisplayOptions& options);
    // Shows one side (`leftSide` or the right) of the paired rows of both panels: row for row
    // what the other table shows, with gap rows where this side lacks the entry. The rows are
    // already filtered by the show switches; their states are those of the rows' view.
    void setAlignedContent(std::shared_ptr<const AlignedRows> rows, bool leftSide);
    // Shows no rows and lets go of the tree and comparison.
    void clear();
    // The states shown: a view of the same comparison is taken in place (refreshStates), another
    // comparison rebuilds the rows.
    void setStates(const trees::StateView& states);
    const trees::StateView& states() const { return m_states; }
    // Looks the states up again after they changed in place (contents read): rows keep their
    // place, and rows that the show switches now hide or show come and go without a reset.
    void refreshStates();

    // The order and the quick filter of a folder's own rows (aligned rows come with theirs): the
    // rows are laid out again in place, the current row and the selection kept.
    void setRowOrder(const trees::RowSort& sort, const trees::NameFilter& filter);
    // How many of a folder's own rows the quick filter hides.
    std::size_t hiddenByFilter() const { return m_hiddenByFilter; }

    // The paired rows shown, or null outside aligned mode.
    const std::shared_ptr<const AlignedRows>& alignedRows() const { return m_aligned; }
    // Whether `row` is a gap: a row of the other side that this one lacks.
    bool isGap(int row) const;

    const trees::DirectoryEntry* directory() const { return m_directory; }

    // Returns the largest file size in the directory, shown or not, so the Size column can fit it;
    // for paired rows, in both sides' directories.
    std::uint64_t largestSize() const { return m_largestSize; }
    // Whether the Mode column is shown: the tree was loaded with attributes.
    bool showsModes() const;
    // Whether sizes or times that differ may be drawn bold (and the newer time marked): the
    // comparison shown looks at them.
    bool marksSizes() const;
    bool marksTimes() const;
    // How the Time column writes its times: shorter in a narrow table, the full text then in the
    // cell's tooltip.
    void setTimeStyle(EntryFormat::TimeStyle style);
    EntryFormat::TimeStyle timeStyle() const { return m_timeStyle; }

    // Returns the sub-directory shown in `row`, or null for a file row or a row out of range.
    const trees::DirectoryEntry* directoryAt(int row) const;
    // Returns the entry shown in `row`, or null for a row out of range.
    const trees::FileSystemEntry* entryAt(int row) const;
    // Returns the row that shows `entry`, or -1 when no row does.
    int rowOf(const trees::FileSystemEntry* entry) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Row {
        std::uint32_t index; // into the directory's directories() or files()
        bool isDirectory;
        std::optional<trees::EntryState> state;
        bool gap = false;
    };

    void rebuildRows();
    // Looks the states of the paired rows shown up again in m_states.
    void lookUpPairedStates();
    // Whether `rows` would show exactly the rows shown now, on `leftSide`.
    bool showsSameRows(const AlignedRows& rows, bool leftSide) const;
    void rebuildAlignedRows();
    std::uint64_t largestAlignedSize() const;
    // Rebuilds a folder's own rows, keeping every persistent index on its entry.
    void relayoutRows();
    const trees::FileSystemEntry& entryOf(const Row& row) const;

    std::shared_ptr<const trees::DirectoryTree> m_tree;
    const trees::DirectoryEntry* m_directory = nullptr;
    trees::StateView m_states;
    DisplayOptions m_options;
    std::shared_ptr<const AlignedRows> m_aligned;
    bool m_alignedLeft = true;
    std::vector<Row> m_rows;
    std::uint64_t m_largestSize = 0;
    EntryFormat::TimeStyle m_timeStyle = EntryFormat::TimeStyle::Full;
    trees::RowSort m_sort;
    trees::NameFilter m_filter;
    std::size_t m_hiddenByFilter = 0;
};

} // namespace duoscope::ui

Q_DECLARE_METATYPE(duoscope::trees::DiffState)
Q_DECLARE_METATYPE(duoscope::trees::StateNote)

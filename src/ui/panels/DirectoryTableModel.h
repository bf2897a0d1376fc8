// The table of one directory of a loaded tree: its sub-directories, then its files, each with its
// state in the current comparison, less the rows that the display options hide.
#pragma once

#include "trees/DirectoryTree.h"
#include "trees/TreeDiff.h"
#include "ui/panels/DisplayOptions.h"
#include "ui/panels/StateOverlay.h"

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
        TimeRole,                           // qulonglong, seconds since the epoch
        GapRole,                            // bool: a row where this side lacks the entry
        SkippedRole,                        // bool: a folder left empty, unread or a repeat
    };

    explicit DirectoryTableModel(QObject* parent = nullptr);

    // Shows `directory` of `tree` with the states of `diff` (may be null) and hides rows as
    // `options` say. Rows are rebuilt only when one of these differs from what is shown.
    void setContent(std::shared_ptr<const trees::DirectoryTree> tree,
                    const trees::DirectoryEntry* directory,
                    std::shared_ptr<const trees::TreeDiff> diff, const DisplayOptions& options);
    // Shows one side (`leftSide` or the right) of the paired rows of both panels: row for row
    // what the other table shows, with gap rows where this side lacks the entry. The rows are
    // already filtered by the show switches.
    void setAlignedContent(std::shared_ptr<const AlignedRows> rows, bool leftSide);
    // Shows no rows and lets go of the tree and comparison.
    void clear();
    // States that replace the comparison's where they decide (null: none). Not owned.
    void setOverlay(const StateOverlay* overlay);
    // Looks the states up again after the overlay changed in place: rows keep their place, and
    // rows that the show switches now hide or show come and go without a reset.
    void refreshStates();

    // The paired rows shown, or null outside aligned mode.
    const std::shared_ptr<const AlignedRows>& alignedRows() const { return m_aligned; }
    // Whether `row` is a gap: a row of the other side that this one lacks.
    bool isGap(int row) const;

    const trees::DirectoryEntry* directory() const { return m_directory; }

    // Returns the largest file size in the directory, shown or not, so the Size column can fit it.
    std::uint64_t largestSize() const { return m_largestSize; }
    // Whether the Mode column is shown: the tree was loaded with attributes.
    bool showsModes() const;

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
        std::optional<trees::DiffState> state;
        bool gap = false;
    };

    void rebuildRows();
    void rebuildAlignedRows();
    QString nameToolTip(const trees::FileSystemEntry& entry) const;
    QString statusToolTip(const trees::FileSystemEntry& entry,
                          std::optional<trees::DiffState> state) const;
    std::optional<trees::DiffState> lookUp(const trees::FileSystemEntry& entry) const;
    const trees::FileSystemEntry& entryOf(const Row& row) const;

    std::shared_ptr<const trees::DirectoryTree> m_tree;
    const trees::DirectoryEntry* m_directory = nullptr;
    std::shared_ptr<const trees::TreeDiff> m_diff;
    const StateOverlay* m_overlay = nullptr;
    DisplayOptions m_options;
    std::shared_ptr<const AlignedRows> m_aligned;
    bool m_alignedLeft = true;
    std::vector<Row> m_rows;
    std::uint64_t m_largestSize = 0;
};

} // namespace duoscope::ui

Q_DECLARE_METATYPE(duoscope::trees::DiffState)

// One side of the Tree view: the rows of an AlignedTree as this side has them, with gaps where it
// lacks an entry, under the folder table's columns and roles so the same delegate paints them.
#pragma once

#include "trees/AlignedTree.h"

#include <QAbstractTableModel>

namespace duoscope::ui {

class TreeSideModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Role {
        DepthRole = Qt::UserRole + 40, // int: levels below the roots
        ExpandableRole,                // bool: a folder on either side
        ExpandedRole,                  // bool: its folder is open
    };

    TreeSideModel(bool leftSide, QObject* parent = nullptr);

    // Shows `tree` (null: nothing); the rows and their states are read from it as it stands
    // whenever asked. Call between beginReshape() and endReshape().
    void setTree(const trees::AlignedTree* tree);
    const trees::AlignedTree* tree() const { return m_tree; }
    bool isLeftSide() const { return m_leftSide; }
    // The entry this side shows in `row`, or null for a gap.
    const trees::FileSystemEntry* entryAt(int row) const;

    // Tell the views what the tree did to its rows.
    void beginReshape() { beginResetModel(); }
    void endReshape() { endResetModel(); }
    void beginInsert(int first, int count) { beginInsertRows({}, first, first + count - 1); }
    void endInsert() { endInsertRows(); }
    void beginRemove(int first, int count) { beginRemoveRows({}, first, first + count - 1); }
    void endRemove() { endRemoveRows(); }
    void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }
    void statesChanged();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool m_leftSide;
    const trees::AlignedTree* m_tree = nullptr;
};

} // namespace duoscope::ui

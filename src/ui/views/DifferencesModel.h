// The Differences view's table: every difference of the comparison, one row each, as
// trees::listDifferences lists them, sortable by any column.
#pragma once

#include "trees/DifferenceList.h"
#include "trees/StateView.h"

#include <QAbstractTableModel>
#include <memory>
#include <vector>

namespace duoscope::ui {

class DifferencesModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        PathColumn,
        StateColumn,
        SidesColumn,
        KindColumn,
        LeftSizeColumn,
        RightSizeColumn,
        LeftTimeColumn,
        RightTimeColumn,
        ColumnCount
    };
    // Beside these, the Status cells answer the folder table's StateRole and NoteRole, so its
    // delegate draws their tags.
    enum Role {
        DiffersRole = Qt::UserRole + 40, // bool: the Size or Time cell holds what differs
    };

    explicit DifferencesModel(QObject* parent = nullptr);

    // Shows `rows` listed from `states`, sorted by `column` in `order`; sorted again when another
    // order was chosen since.
    void setRows(trees::StateView states, std::vector<trees::DifferenceRow> rows,
                 int column = PathColumn, Qt::SortOrder order = Qt::AscendingOrder);
    int sortColumn() const { return m_sortColumn; }
    Qt::SortOrder sortOrder() const { return m_sortOrder; }
    const trees::StateView& states() const { return m_states; }
    const std::vector<trees::DifferenceRow>& rows() const { return m_rows; }
    // Returns the row showing `path`, or -1.
    int rowOf(std::string_view path) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    QString toolTip(const trees::DifferenceRow& row, int column) const;

    trees::StateView m_states;
    std::vector<trees::DifferenceRow> m_rows;
    int m_sortColumn = PathColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

} // namespace duoscope::ui

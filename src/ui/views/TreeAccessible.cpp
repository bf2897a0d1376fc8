/*
 * Describes an AlignedTreeView to screen readers through Qt's accessibility interfaces. The
 * installed factory makes a TreeView for the view, which creates TreeCell objects on demand and
 * keeps their ids by child number; QAccessible owns the cells until dropCells() has them deleted.
 * Children are numbered row by row with the header row first, and cell(), child() and
 * indexOfChild() must agree on that numbering. What a cell says is read from the view and its
 * model at each call, so a cell stores little more than its place.
 */
#include "ui/views/TreeAccessible.h"

#include "ui/panels/DirectoryTableModel.h"
#include "ui/views/AlignedTreeView.h"
#include "ui/views/TreeSideModel.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace duoscope::ui {

namespace {

// A cell of the view, or of its header row (`index` invalid, `column` given).
class TreeCell final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    // A header cell is made with an invalid index, which is what isHeader() tests; `column` is
    // used for such a cell alone.
    TreeCell(AlignedTreeView* view, const QModelIndex& index, int column)
        : m_view(view)
        , m_index(index)
        , m_column(column) {}

    bool isHeader() const { return !m_index.isValid(); }

    bool isValid() const override {
        // The view must still exist, as m_view turns null when it is destroyed, and the index must
        // belong to the model the view has now.
        return m_view && (isHeader() ? m_column < m_view->model()->columnCount()
                                     : m_index.model() == m_view->model());
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        // Qt's cache gives back the same TreeView for the view, which indexOfChild() relies on
        // when it compares a cell's parent with itself.
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        if (!isValid())
            return {};
        if (isHeader()) {
            return t == QAccessible::Name
                       ? m_view->model()->headerData(m_column, Qt::Horizontal).toString()
                       : QString();
        }
        switch (t) {
        case QAccessible::Name: {
            // The model's text for screen readers goes first, and the displayed text stands in
            // when that is empty.
            const QString text = m_index.data(Qt::AccessibleTextRole).toString();
            return text.isEmpty() ? m_index.data(Qt::DisplayRole).toString() : text;
        }
        case QAccessible::Description:
            return m_index.data(Qt::AccessibleDescriptionRole).toString();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid())
            return {};
        if (isHeader()) {
            QHeaderView* header = m_view->header();
            // sectionViewportPosition() already counts the horizontal scroll, so only the
            // viewport's place on the screen is added.
            const QRect at(header->sectionViewportPosition(m_column), 0,
                           header->sectionSize(m_column), header->height());
            return at.translated(header->viewport()->mapToGlobal(QPoint(0, 0)));
        }
        return m_view->visualRect(m_index).translated(
            m_view->viewport()->mapToGlobal(QPoint(0, 0)));
    }

    QAccessible::Role role() const override {
        return isHeader() ? QAccessible::ColumnHeader : QAccessible::TreeItem;
    }

    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        if (isHeader())
            return state;
        const QRect shown = m_view->viewport()->rect();
        // A row scrolled out of sight does not overlap the viewport; it remains a child and is
        // merely told as invisible.
        state.invisible = !shown.intersects(m_view->visualRect(m_index));
        // Gaps in TreeSideModel lack the selectable flag, so their cells offer neither selection
        // nor focus.
        if (m_index.flags() & Qt::ItemIsSelectable) {
            state.selectable = true;
            state.focusable = true;
            state.multiSelectable = true;
            state.selected = m_view->selectionModel()->isSelected(m_index);
            // Focus is told by row, so each selectable cell of the current row has it while the
            // view has the keyboard focus.
            state.focused = m_view->hasFocus() && m_view->currentIndex().row() == m_index.row();
        }
        // A folder's first cell opens and closes it.
        if (m_index.column() == 0 && m_index.data(TreeSideModel::ExpandableRole).toBool()) {
            state.expandable = true;
            const bool expanded = m_index.data(TreeSideModel::ExpandedRole).toBool();
            state.expanded = expanded;
            state.collapsed = !expanded;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface)
            return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override {
        return isValid() && !isHeader() && m_view->selectionModel()->isSelected(m_index);
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return isHeader() ? m_column : m_index.column(); }
    // The header's row is -1, which makes its cells come out as children 0 to columns() - 1.
    int rowIndex() const override { return isHeader() ? -1 : m_index.row(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<AlignedTreeView> m_view;
    QPersistentModelIndex m_index;
    int m_column;
};

// The view: a tree whose children are the header row's cells, then each row's cells, as Qt
// numbers the children of a tree view (so its focus events name the right child).
class TreeView final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TreeView(AlignedTreeView* view)
        : QAccessibleWidget(view, QAccessible::Tree) {
        // Cells name rows by number: when rows come, go or move, they are made anew.
        QAbstractItemModel* model = view->model();
        const auto drop = [this] { dropCells(); };
        m_watches << QObject::connect(model, &QAbstractItemModel::modelReset, view, drop)
                  << QObject::connect(model, &QAbstractItemModel::layoutChanged, view, drop)
                  << QObject::connect(model, &QAbstractItemModel::rowsInserted, view, drop)
                  << QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, drop);
    }
    // The connections have the view as their context while the lambda uses this object, so they
    // must be cut here: the view may live longer.
    ~TreeView() override {
        for (const QMetaObject::Connection& watch : m_watches)
            QObject::disconnect(watch);
        dropCells();
    }

    AlignedTreeView* view() const { return static_cast<AlignedTreeView*>(widget()); }
    int columns() const { return view()->model()->columnCount(); }

    // `row` -1 asks for the header row. The key is the child number: with 4 columns, row 1 and
    // column 1 give (1 + 1) * 4 + 1 = 9, and child(9) turns that back into row 9 / 4 - 1 = 1 and
    // column 9 % 4 = 1.
    QAccessibleInterface* cell(int row, int column) const {
        if (column < 0 || column >= columns() || row < -1 || row >= rowCount())
            return nullptr;
        const qint64 key = (static_cast<qint64>(row) + 1) * columns() + column;
        if (const auto known = m_cells.constFind(key); known != m_cells.constEnd())
            return QAccessible::accessibleInterface(*known);
        const QModelIndex index = row < 0 ? QModelIndex() : view()->model()->index(row, column);
        auto* made = new TreeCell(view(), index, column);
        // Registering hands the cell to QAccessible and gives the id to find it by. A second
        // request for the same place then gets the same object, until the cells are dropped.
        m_cells.insert(key, QAccessible::registerAccessibleInterface(made));
        return made;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface)
            return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // One row more than the model has, for the header: 5 rows of 4 columns make 24 children.
    int childCount() const override { return (rowCount() + 1) * columns(); }
    QAccessibleInterface* child(int at) const override {
        if (at < 0 || at >= childCount())
            return nullptr;
        return cell(at / columns() - 1, at % columns());
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        // tableCellInterface() is not const, hence the cast. A child that is no table cell, or
        // that belongs to another view, has no number here.
        const auto* cellOf = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
        if (!cellOf || child->parent() != this)
            return -1;
        return (cellOf->rowIndex() + 1) * columns() + cellOf->columnIndex();
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point comes in screen coordinates, while indexAt() wants those of the viewport.
        const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = view()->indexAt(at);
        return index.isValid() ? cell(index.row(), index.column()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex current = view()->currentIndex();
        return current.isValid() ? cell(current.row(), current.column()) : nullptr;
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        // The table interface counts the model's rows alone; the header's cells are reached as
        // children or through columnHeaderCells().
        return row >= 0 ? cell(row, column) : nullptr;
    }
    int columnCount() const override { return columns(); }
    int rowCount() const override { return view()->model()->rowCount(); }
    QString columnDescription(int column) const override {
        return view()->model()->headerData(column, Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedCellCount() const override {
        return static_cast<int>(view()->selectionModel()->selectedIndexes().size());
    }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        for (const QModelIndex& index : view()->selectionModel()->selectedIndexes())
            cells << cell(index.row(), index.column());
        return cells;
    }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override {
        // selectedRows() counts a row only when all its columns are selected.
        return static_cast<int>(view()->selectionModel()->selectedRows().size());
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (const QModelIndex& index : view()->selectionModel()->selectedRows())
            rows << index.row();
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return view()->selectionModel()->isRowSelected(row, {});
    }
    bool selectRow(int row) override {
        const QModelIndex index = view()->model()->index(row, 0);
        if (!index.isValid() || !(index.flags() & Qt::ItemIsSelectable))
            return false;
        // Replaces the whole selection by this row and makes it current. A gap does not get this
        // far, since it is not selectable.
        view()->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
        return true;
    }
    bool unselectRow(int row) override {
        const QModelIndex index = view()->model()->index(row, 0);
        if (!index.isValid())
            return false;
        // The current row stays where it is; only the selection changes.
        view()->selectionModel()->select(index,
                                         QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override { dropCells(); }

private:
    // Const because the cells are a cache that const lookups fill. Pointers handed out before are
    // dead after this, so a caller has to ask for the child again.
    void dropCells() const {
        for (const QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
        m_cells.clear();
    }

    mutable QHash<qint64, QAccessible::Id> m_cells; // by child number
    QList<QMetaObject::Connection> m_watches;
};

// Defined down here because it needs TreeView complete. Row -1 gives the header's cell over the
// same column.
QList<QAccessibleInterface*> TreeCell::columnHeaderCells() const {
    if (!isValid() || isHeader())
        return {};
    const auto* tree = dynamic_cast<const TreeView*>(parent());
    return tree ? QList<QAccessibleInterface*>{tree->cell(-1, m_index.column())}
                : QList<QAccessibleInterface*>{};
}

QAccessibleInterface* treeFactory(const QString& className, QObject* object) {
    // Qt asks with the object's class names one after another, from its own up through its base
    // classes; null leaves the answer to another factory or a later name.
    if (className != QLatin1String(AlignedTreeView::staticMetaObject.className()))
        return nullptr;
    auto* view = qobject_cast<AlignedTreeView*>(object);
    return view ? new TreeView(view) : nullptr;
}

} // namespace

void installTreeAccessibility() {
    QAccessible::installFactory(treeFactory); // a factory installed already is not added again
}

} // namespace duoscope::ui

/*
 * Draws flat table rows as a tree and turns keys and clicks into requests. Depth, expandability
 * and the open state are read from the model through its roles, and neither the delegate nor the
 * view changes them. Opening or closing only emits a signal with the row number, so the picture
 * changes once the model does. The delegate and expanderRect() work out the expander's place from
 * the same depth and indentation and must stay in agreement, or clicks would miss what is painted.
 */
#include "ui/views/AlignedTreeView.h"

#include "ui/look/Metrics.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/EntryDelegate.h"
#include "ui/views/TreeAccessible.h"
#include "ui/views/TreeSideModel.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace duoscope::ui {

namespace {

// Paints the Name cell indented by depth, behind the style's expander, and leaves the rest of the
// row to the folder table's delegate.
class IndentingDelegate final : public QStyledItemDelegate {
public:
    // The view becomes the delegate's parent, and a QObject parent has to be non-const; apart from
    // that the delegate only reads the view.
    IndentingDelegate(EntryDelegate& entries, const AlignedTreeView& view)
        : QStyledItemDelegate(const_cast<AlignedTreeView*>(&view))
        , m_entries(entries)
        , m_view(view) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (index.column() != DirectoryTableModel::NameColumn) {
            m_entries.paint(painter, option, index);
            return;
        }
        const int indent = m_view.indentation();
        const int depth = index.data(TreeSideModel::DepthRole).toInt();
        QStyleOptionViewItem rest = option;
        // The content starts one level further in than the depth, which leaves a slot for the
        // expander: with an indentation of 16, depth 2 puts the expander at 32 and the content at
        // 48. In a narrow column the left edge stops at the cell's last pixel, so the rectangle
        // does not turn inside out.
        rest.rect.setLeft(std::min(option.rect.right(), option.rect.left() + (depth + 1) * indent));
        // The indentation takes the row's background and selection, then the expander.
        QStyleOptionViewItem margin = option;
        margin.rect.setRight(rest.rect.left() - 1);
        // The margin starts as a copy of the cell's option, so its text is taken out to leave only
        // the panel.
        margin.text.clear();
        margin.features &= ~QStyleOptionViewItem::HasDisplay;
        m_view.style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &margin, painter, &m_view);
        m_entries.paint(painter, rest, index);
        // The same two conditions as in expanderRect(), so an expander is painted just where a
        // click can find one.
        if (!index.data(DirectoryTableModel::GapRole).toBool() &&
            index.data(TreeSideModel::ExpandableRole).toBool()) {
            QStyleOption branch;
            branch.rect = QRect(option.rect.left() + depth * indent, option.rect.top(), indent,
                                option.rect.height());
            branch.palette = option.palette;
            branch.state = QStyle::State_Item | QStyle::State_Children;
            if (index.data(TreeSideModel::ExpandedRole).toBool())
                branch.state |= QStyle::State_Open;
            m_view.style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branch, painter, &m_view);
        }
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return m_entries.sizeHint(option, index);
    }

private:
    // Created by the view and owned by it as a child, not by this delegate.
    EntryDelegate& m_entries;
    const AlignedTreeView& m_view;
};

} // namespace

AlignedTreeView::AlignedTreeView(Appearance& appearance, TreeSideModel& model, QWidget* parent)
    : QTableView(parent)
    , m_model(model)
    , m_entries(new EntryDelegate(appearance, this)) {
    installTreeAccessibility();
    setModel(&m_model);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // Tab moves the focus on to the next widget instead of from cell to cell.
    setTabKeyNavigation(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setItemDelegate(new IndentingDelegate(*m_entries, *this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Leaves the row height to applyMetrics() rather than to a lower bound taken from the style or
    // the font.
    verticalHeader()->setMinimumSectionSize(1);
    header()->setHighlightSections(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header()->setStretchLastSection(false);
    // Name takes the width left over by the columns that applyMetrics() sizes.
    header()->setSectionResizeMode(DirectoryTableModel::NameColumn, QHeaderView::Stretch);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    applyMetrics();
    // Cached texts are dropped on a reset, when rows come or go and when data changes, so that
    // painting does not reuse a text from before the change.
    connect(&m_model, &QAbstractItemModel::modelReset, this,
            [this] { m_entries->clearTextCache(); });
    connect(&m_model, &QAbstractItemModel::rowsInserted, this,
            [this] { m_entries->clearTextCache(); });
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this,
            [this] { m_entries->clearTextCache(); });
    connect(&m_model, &QAbstractItemModel::dataChanged, this,
            [this] { m_entries->clearTextCache(); });
}

// Derives row height, indentation and column widths from the current font. A font height of 16
// gives an indentation of 16, 96 pixels each for status and size, and 176 for the time; with a
// very small font the indentation stays at 12. Widths set by hand are overwritten whenever this
// runs.
void AlignedTreeView::applyMetrics() {
    const int em = fontMetrics().height();
    m_indentation = std::max(12, em);
    verticalHeader()->setDefaultSectionSize(EntryDelegate::rowHeight(font()));
    header()->resizeSection(DirectoryTableModel::StatusColumn, em * 6);
    header()->resizeSection(DirectoryTableModel::SizeColumn, em * 6);
    header()->resizeSection(DirectoryTableModel::TimeColumn, em * 11);
}

void AlignedTreeView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        applyMetrics();
}

// Starts from the cell's visual rectangle, so scrolling is already accounted for. An invalid row,
// a gap or a row that cannot expand gives an empty rectangle, which contains no point, so
// mousePressEvent() needs no test of its own for these.
QRect AlignedTreeView::expanderRect(int row) const {
    const QModelIndex index = m_model.index(row, DirectoryTableModel::NameColumn);
    if (!index.isValid() || !index.data(TreeSideModel::ExpandableRole).toBool() ||
        index.data(DirectoryTableModel::GapRole).toBool())
        return {};
    const QRect cell = visualRect(index);
    const int depth = index.data(TreeSideModel::DepthRole).toInt();
    return QRect(cell.left() + depth * indentation(), cell.top(), indentation(), cell.height());
}

// Callers first make sure that the row can expand; a row that is not open would otherwise ask to
// be opened, whatever it is.
void AlignedTreeView::toggle(int row) {
    if (m_model.index(row, 0).data(TreeSideModel::ExpandedRole).toBool())
        emit collapseRequested(row);
    else
        emit expandRequested(row);
}

QModelIndex AlignedTreeView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Home and End go to the first and the last row, as in any tree, not along the row.
    const int rows = m_model.rowCount();
    if ((action == MoveHome || action == MoveEnd) && rows > 0)
        return m_model.index(action == MoveHome ? 0 : rows - 1, 0);
    return QTableView::moveCursor(action, modifiers);
}

void AlignedTreeView::keyPressEvent(QKeyEvent* event) {
    // -1 stands for no current row and keeps the model from being asked about one.
    const int row = currentIndex().isValid() ? currentIndex().row() : -1;
    const bool expandable =
        row >= 0 && m_model.index(row, 0).data(TreeSideModel::ExpandableRole).toBool();
    const bool expanded =
        row >= 0 && m_model.index(row, 0).data(TreeSideModel::ExpandedRole).toBool();
    // Keys on the numeric pad carry an extra flag; without it their arrows and Enter match like
    // the main ones.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier && row >= 0) {
        switch (event->key()) {
        // On an open folder Right steps to the row below. On a file or on the last row nothing
        // happens, yet the key is still taken, so that the table does not move the cursor along
        // the columns.
        case Qt::Key_Right:
            if (expandable && !expanded)
                emit expandRequested(row);
            else if (expanded && row + 1 < m_model.rowCount())
                setCurrentIndex(m_model.index(row + 1, 0));
            event->accept();
            return;
        case Qt::Key_Left:
            if (expanded)
                emit collapseRequested(row);
            else
                emit parentRequested(row);
            event->accept();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (expandable)
                toggle(row);
            else
                emit fileActivated(row);
            event->accept();
            return;
        case Qt::Key_Backspace:
            emit upRequested();
            event->accept();
            return;
        default:
            break;
        }
    }
    // Compared by the typed text, not by key code, so the asterisk works from the numeric pad as
    // well as with Shift on whichever key the keyboard layout has it.
    if (event->text() == QStringLiteral("*") && row >= 0) {
        emit expandAllRequested(row);
        event->accept();
        return;
    }
    // Needs no current row, and has to come before the base class, which would take Up as a cursor
    // movement.
    if (event->key() == Qt::Key_Up && modifiers == Qt::AltModifier) {
        emit upRequested();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void AlignedTreeView::mousePressEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && event->button() == Qt::LeftButton &&
        expanderRect(index.row()).contains(event->position().toPoint())) {
        // The row is made current before the request goes out, because handling the request can
        // insert or remove rows and so change what the row number means.
        setCurrentIndex(m_model.index(index.row(), 0));
        toggle(index.row());
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

// The second of two quick clicks arrives here rather than as a press, so on an expander it toggles
// once more, as a separate click would.
void AlignedTreeView::mouseDoubleClickEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || event->button() != Qt::LeftButton) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    if (index.data(TreeSideModel::ExpandableRole).toBool())
        toggle(index.row());
    else if (!index.data(DirectoryTableModel::GapRole).toBool())
        emit fileActivated(index.row());
    event->accept();
}

} // namespace duoscope::ui

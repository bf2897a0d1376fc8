#include "ui/panels/DirectoryTableView.h"

#include "ui/look/Appearance.h"
#include "ui/look/Metrics.h"
#include "ui/look/Palette.h"
#include "ui/look/Tag.h"
#include "ui/panels/AlignedRows.h"
#include "ui/panels/AttributeMarks.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/EntryDelegate.h"
#include "ui/panels/EntryFormat.h"

#include <QCursor>
#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdint>

namespace duoscope::ui {

DirectoryTableView::DirectoryTableView(Appearance& appearance, DirectoryTableModel& model,
                                       QWidget* parent)
    : QTableView(parent)
    , m_appearance(appearance)
    , m_model(model)
    , m_delegate(new EntryDelegate(appearance, this)) {
    setModel(&m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Tab leaves the table for the next part of the window instead of walking its cells.
    setTabKeyNavigation(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setSortingEnabled(false);
    setCornerButtonEnabled(false);
    setMouseTracking(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);

    // Every row has the same height, so a huge directory costs nothing per row to lay out.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setMinimumSectionSize(1);

    QHeaderView* header = horizontalHeader();
    header->setHighlightSections(false);
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    setFont(smallFont());
    applyMetrics();
    connect(&appearance, &Appearance::darkModeChanged, this, [this] { viewport()->update(); });
    // The delegate keeps the texts of painted rows: whatever moves rows or changes them drops
    // them.
    connect(&m_model, &QAbstractItemModel::layoutChanged, m_delegate,
            &EntryDelegate::clearTextCache);
    connect(&m_model, &QAbstractItemModel::rowsInserted, m_delegate,
            &EntryDelegate::clearTextCache);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, m_delegate, &EntryDelegate::clearTextCache);
    // States change often while contents are checked; the Status cell keeps no text.
    connect(&m_model, &QAbstractItemModel::dataChanged, m_delegate,
            [this](const QModelIndex& from, const QModelIndex& to) {
                if (from.column() != DirectoryTableModel::StatusColumn ||
                    to.column() != DirectoryTableModel::StatusColumn)
                    m_delegate->clearTextCache();
            });
    // Rows changed in place (no reset) may need other widths: another comparison marks sizes or
    // times it did not, or the other side of paired rows brings a larger size.
    const auto refitIfInputsChanged = [this] {
        if (m_fittedFor != fitInputs())
            fitColumns();
    };
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, refitIfInputsChanged);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, refitIfInputsChanged);
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_delegate->clearTextCache();
        m_pressedLink = QPersistentModelIndex();
        fitColumns();
        scrollToTop();
        if (m_model.rowCount() > 0)
            selectionModel()->setCurrentIndex(m_model.index(0, 0), QItemSelectionModel::NoUpdate);
    });
}

void DirectoryTableView::applyMetrics() {
    m_delegate->clearTextCache();
    const QFont& tableFont = font();
    verticalHeader()->setDefaultSectionSize(EntryDelegate::rowHeight(tableFont));
    QFont headerFont = tableFont;
    headerFont.setBold(true);
    horizontalHeader()->setFont(headerFont);

    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(QFontMetrics(tableFont).horizontalAdvance(u'M') * 3);
    for (int column : {DirectoryTableModel::StatusColumn, DirectoryTableModel::SizeColumn,
                       DirectoryTableModel::TimeColumn, DirectoryTableModel::ModeColumn}) {
        if (column < m_model.columnCount())
            header->setSectionResizeMode(column, QHeaderView::Interactive);
    }
    fitColumns();
}

void DirectoryTableView::fitColumns() {
    // Widths come from sample texts and the directory's largest size, never from the rows, so a
    // directory of any size costs the same to show. Where the comparison marks sizes or times that
    // differ (bold, the newer time with its mark), theirs are measured so.
    using TimeStyle = EntryFormat::TimeStyle;
    const QFont& tableFont = font();
    QFont boldFont = tableFont;
    boldFont.setBold(true);
    const QFontMetrics metrics(tableFont);
    const QFontMetrics boldMetrics(boldFont);
    const QFontMetrics headerMetrics(horizontalHeader()->font());
    const int roomyPadding = 2 * std::max(2, QFontInfo(tableFont).pixelSize() / 2) + 2;
    const int narrowPadding = 6;
    const EntryFormat& format = EntryFormat::shared();
    // Two-digit month, day and hour, and the afternoon marker where the locale has one.
    const std::int64_t wideTime =
        QDateTime(QDate(2099, 12, 28), QTime(12, 59, 59), Qt::LocalTime).toSecsSinceEpoch();
    const int statusText = tagSize(tableFont, QStringLiteral("unchanged")).width();
    const bool marksSizes = m_model.marksSizes();
    const bool marksTimes = m_model.marksTimes();
    m_fittedFor = fitInputs();
    const int sizeText =
        (marksSizes ? boldMetrics : metrics).horizontalAdvance(format.size(m_model.largestSize()));
    const int modeText = metrics.horizontalAdvance(QStringLiteral("drwxr-xr-x"));

    // As the table narrows, Size and Time give way before the names: a shorter time, then
    // narrower cells, then a time without its year.
    struct Fit {
        TimeStyle time;
        int padding;
    };
    const Fit fits[] = {{TimeStyle::Full, roomyPadding},
                        {TimeStyle::Compact, roomyPadding},
                        {TimeStyle::Compact, narrowPadding},
                        {TimeStyle::Brief, narrowPadding}};
    const int nameFloor = nameColumnFloor();
    const int room = viewport()->width();
    ColumnWidths widths;
    TimeStyle timeStyle = TimeStyle::Full;
    for (const Fit& fit : fits) {
        const auto width = [&](const QString& heading, int text) {
            return std::max(headerMetrics.horizontalAdvance(heading), text) + fit.padding;
        };
        timeStyle = fit.time;
        const int timeText = marksTimes
                                 ? boldMetrics.horizontalAdvance(format.time(wideTime, timeStyle) +
                                                                 QString::fromUtf16(newerMark))
                                 : metrics.horizontalAdvance(format.time(wideTime, timeStyle));
        widths.status = width(QStringLiteral("Status"), statusText);
        widths.size = width(QStringLiteral("Size"), sizeText);
        widths.time = width(QStringLiteral("Time"), timeText);
        widths.mode = m_model.showsModes() ? width(QStringLiteral("Mode"), modeText) : 0;
        widths.smallestSize = headerMetrics.horizontalAdvance(QStringLiteral("Size")) + fit.padding;
        widths.smallestTime = headerMetrics.horizontalAdvance(QStringLiteral("Time")) + fit.padding;
        if (room - widths.fixed() >= nameFloor)
            break;
    }
    // Still short of room: Time and Size give up what the names need, down to their headings,
    // their texts elided, before the names shrink below the floor.
    if (const int missing = nameFloor - (room - widths.fixed()); missing > 0) {
        const int fromTime = std::min(missing, widths.time - widths.smallestTime);
        widths.time -= fromTime;
        widths.size -= std::min(missing - fromTime, widths.size - widths.smallestSize);
    }
    m_model.setTimeStyle(timeStyle);

    QHeaderView* header = horizontalHeader();
    header->resizeSection(DirectoryTableModel::StatusColumn, widths.status);
    header->resizeSection(DirectoryTableModel::SizeColumn, widths.size);
    header->resizeSection(DirectoryTableModel::TimeColumn, widths.time);
    if (m_model.showsModes()) {
        header->setSectionResizeMode(DirectoryTableModel::ModeColumn, QHeaderView::Interactive);
        header->resizeSection(DirectoryTableModel::ModeColumn, widths.mode);
    }
    m_fixedColumnsWidth = widths.fixed();
    m_gaveWay = timeStyle != TimeStyle::Full;
    fitNameColumn();
}

DirectoryTableView::FitInputs DirectoryTableView::fitInputs() const {
    return {m_model.largestSize(), m_model.marksSizes(), m_model.marksTimes(),
            m_model.showsModes()};
}

int DirectoryTableView::nameColumnFloor() const {
    // About sixteen characters: most names can still be told apart.
    return QFontMetrics(font()).averageCharWidth() * 16;
}

// The name column takes what the others leave, long names elided (the tooltip tells them whole),
// but never less than its floor: below that the table scrolls sideways rather than cutting every
// name short.
void DirectoryTableView::fitNameColumn() {
    const int nameMinimum = nameColumnFloor();
    QHeaderView* header = horizontalHeader();
    if (viewport()->width() - m_fixedColumnsWidth >= nameMinimum) {
        header->setSectionResizeMode(DirectoryTableModel::NameColumn, QHeaderView::Stretch);
        return;
    }
    header->setSectionResizeMode(DirectoryTableModel::NameColumn, QHeaderView::Interactive);
    header->resizeSection(DirectoryTableModel::NameColumn, nameMinimum);
}

void DirectoryTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    // The other columns give way to the names only while the table is too narrow for all of
    // them, and take their room back as it widens; otherwise a width the user gave a column stays.
    if (m_gaveWay || viewport()->width() - m_fixedColumnsWidth < nameColumnFloor())
        fitColumns();
    else
        fitNameColumn();
}

void DirectoryTableView::setPlaceholder(const QString& text) {
    if (text == m_placeholder)
        return;
    m_placeholder = text;
    viewport()->update();
}

// Rows here are never spanned, hidden or gridded, so the table paints its cells itself: one option
// changed in place for every cell, where the base class copies one per cell, which allocates while
// an application palette is set. With the delegate's cached texts a repaint allocates nothing per
// row.
void DirectoryTableView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    const QHeaderView* rows = verticalHeader();
    const QHeaderView* columns = horizontalHeader();
    if (rows->count() > 0 && columns->count() > 0)
        paintCells(painter, event->region());
    if (m_placeholder.isEmpty() || m_model.rowCount() > 0)
        return;
    painter.setPen(roleTextColor(ColorRole::Danger, m_appearance.darkMode()));
    const int margin = emPixels(0.5);
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
}

void DirectoryTableView::paintCells(QPainter& painter, const QRegion& region) {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QHeaderView* rows = verticalHeader();
    const QHeaderView* columns = horizontalHeader();
    const bool rightToLeft = isRightToLeft();
    const bool alternate = alternatingRowColors();
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QModelIndex hover = viewport()->underMouse()
                                  ? indexAt(viewport()->mapFromGlobal(QCursor::pos()))
                                  : QModelIndex();
    // As the base class does: enabled items in the normal colour group. A table without the
    // keyboard draws its selection as an inactive one, so the two sides show which one keys act on.
    if (!hasFocus() && !viewport()->hasFocus())
        option.state &= ~QStyle::State_Active;
    if (option.state & QStyle::State_Enabled) {
        option.palette.setCurrentColorGroup(
            option.state & QStyle::State_Active ? QPalette::Normal : QPalette::Inactive);
    }
    const QStyle::State baseState = option.state;
    QStyle* style = this->style();
    QAbstractItemDelegate* delegate = itemDelegate();
    const QItemSelectionModel* selection = selectionModel();

    const int lastY = rows->length() - rows->offset() - 1;
    const int lastX = columns->length() - columns->offset() - (rightToLeft ? 0 : 1);
    for (QRect dirty : region) {
        dirty.setBottom(std::min(dirty.bottom(), lastY));
        if (rightToLeft)
            dirty.setLeft(std::max(dirty.left(), viewport()->width() - lastX));
        else
            dirty.setRight(std::min(dirty.right(), lastX));
        if (!dirty.isValid())
            continue;
        int left = columns->visualIndexAt(dirty.left());
        int right = columns->visualIndexAt(dirty.right());
        if (rightToLeft)
            std::swap(left, right);
        left = left < 0 ? 0 : left;
        right = right < 0 ? columns->count() - 1 : right;
        const int top = rows->visualIndexAt(dirty.top());
        int bottom = rows->visualIndexAt(dirty.bottom());
        bottom = bottom < 0 ? rows->count() - 1 : bottom;
        if (top < 0 || top > bottom)
            continue;
        for (int visualRow = top; visualRow <= bottom; ++visualRow) {
            const int row = rows->logicalIndex(visualRow);
            const int y = rowViewportPosition(row);
            const int height = rowHeight(row);
            if (alternate && (visualRow & 1))
                option.features |= QStyleOptionViewItem::Alternate;
            else
                option.features &= ~QStyleOptionViewItem::Alternate;
            for (int visualColumn = left; visualColumn <= right; ++visualColumn) {
                const int column = columns->logicalIndex(visualColumn);
                if (columns->isSectionHidden(column))
                    continue;
                const QModelIndex index = m_model.index(row, column);
                if (!index.isValid())
                    continue;
                option.rect = QRect(columnViewportPosition(column), y, columnWidth(column), height);
                option.state = baseState;
                if (selection && selection->isSelected(index))
                    option.state |= QStyle::State_Selected;
                if (index == hover)
                    option.state |= QStyle::State_MouseOver;
                if (focus && index == current)
                    option.state |= QStyle::State_HasFocus;
                style->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
                delegate->paint(&painter, option, index);
            }
        }
    }
}

QRect DirectoryTableView::linkRectAt(int row) const {
    const QModelIndex index = m_model.index(row, DirectoryTableModel::NameColumn);
    if (!index.isValid())
        return {};
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    return m_delegate->linkRect(option, index);
}

bool DirectoryTableView::overLink(const QPoint& position, QModelIndex* index) const {
    const QModelIndex at = indexAt(position);
    if (!at.isValid() || at.column() != DirectoryTableModel::NameColumn)
        return false;
    if (!linkRectAt(at.row()).contains(position))
        return false;
    if (index)
        *index = at;
    return true;
}

void DirectoryTableView::mousePressEvent(QMouseEvent* event) {
    QModelIndex link;
    m_clickOpened = false;
    m_pressedLink =
        event->button() == Qt::LeftButton && overLink(event->position().toPoint(), &link)
            ? QPersistentModelIndex(link)
            : QPersistentModelIndex();
    QTableView::mousePressEvent(event);
}

void DirectoryTableView::mouseReleaseEvent(QMouseEvent* event) {
    const QPersistentModelIndex pressed = m_pressedLink;
    m_pressedLink = QPersistentModelIndex();
    QTableView::mouseReleaseEvent(event);
    // A reset since the press invalidates the persistent index, so a click never lands on a row
    // of a directory that was not shown when it began.
    QModelIndex released;
    if (event->button() == Qt::LeftButton && pressed.isValid() &&
        overLink(event->position().toPoint(), &released) && released == pressed) {
        m_clickOpened = true;
        emit directoryActivated(released.row());
    }
}

void DirectoryTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of a double click already opened the directory; the second one must not
    // open whatever now lies under the pointer. A file row is compared or opened.
    m_pressedLink = QPersistentModelIndex();
    event->accept();
    // Aligned rows open from any cell of a directory row; a file row is compared or opened.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && !m_clickOpened && m_model.alignedRows() &&
        at.isValid() && m_model.directoryAt(at.row()))
        emit directoryActivated(at.row());
    m_clickOpened = false;
    if (event->button() == Qt::LeftButton && at.isValid() && !m_model.directoryAt(at.row()) &&
        m_model.entryAt(at.row()))
        emit fileActivated(at.row());
}

void DirectoryTableView::mouseMoveEvent(QMouseEvent* event) {
    if (overLink(event->position().toPoint()))
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
    QTableView::mouseMoveEvent(event);
}

void DirectoryTableView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        const QModelIndex current = currentIndex();
        if (current.isValid() && m_model.directoryAt(current.row())) {
            emit directoryActivated(current.row());
            event->accept();
            return;
        }
        if (current.isValid() && m_model.entryAt(current.row())) {
            emit fileActivated(current.row());
            event->accept();
            return;
        }
    }
    if ((event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) ||
        (event->key() == Qt::Key_Up && event->modifiers() == Qt::AltModifier)) {
        emit upRequested();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

QModelIndex DirectoryTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    // Home and End go to the first and the last row, as in any file list, not along the row.
    const int rows = m_model.rowCount();
    if ((action == MoveHome || action == MoveEnd) && rows > 0) {
        return m_model.index(action == MoveHome ? 0 : rows - 1,
                             std::max(0, currentIndex().column()));
    }
    return QTableView::moveCursor(action, modifiers);
}

void DirectoryTableView::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void DirectoryTableView::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

void DirectoryTableView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyMetrics();
    else if (event->type() == QEvent::LocaleChange)
        m_delegate->clearTextCache();
}

} // namespace duoscope::ui

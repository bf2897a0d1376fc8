#include "ui/panels/DirectoryTableView.h"

#include "ui/look/Appearance.h"
#include "ui/look/Metrics.h"
#include "ui/look/Palette.h"
#include "ui/look/Tag.h"
#include "ui/panels/AlignedRows.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/EntryDelegate.h"
#include "ui/panels/EntryFormat.h"

#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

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
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_pressedLink = QPersistentModelIndex();
        fitColumns();
        scrollToTop();
        if (m_model.rowCount() > 0)
            selectionModel()->setCurrentIndex(m_model.index(0, 0), QItemSelectionModel::NoUpdate);
    });
}

void DirectoryTableView::applyMetrics() {
    const QFont& tableFont = font();
    verticalHeader()->setDefaultSectionSize(EntryDelegate::rowHeight(tableFont));
    QFont headerFont = tableFont;
    headerFont.setBold(true);
    horizontalHeader()->setFont(headerFont);

    QHeaderView* header = horizontalHeader();
    header->setMinimumSectionSize(QFontMetrics(tableFont).horizontalAdvance(u'M') * 3);
    for (int column : {DirectoryTableModel::StatusColumn, DirectoryTableModel::SizeColumn,
                       DirectoryTableModel::TimeColumn})
        header->setSectionResizeMode(column, QHeaderView::Interactive);
    fitColumns();
}

void DirectoryTableView::fitColumns() {
    // Widths come from sample texts and the directory's largest size, never from the rows, so a
    // directory of any size costs the same to show.
    const QFont& tableFont = font();
    const QFontMetrics metrics(tableFont);
    const QFontMetrics headerMetrics(horizontalHeader()->font());
    const int padding = 2 * std::max(2, QFontInfo(tableFont).pixelSize() / 2) + 2;
    const EntryFormat& format = EntryFormat::shared();
    const auto fit = [&](const QString& heading, int contentWidth) {
        return std::max(headerMetrics.horizontalAdvance(heading), contentWidth) + padding;
    };
    const int statusWidth =
        fit(QStringLiteral("Status"), tagSize(tableFont, QStringLiteral("unchanged")).width());
    const int sizeWidth =
        fit(QStringLiteral("Size"), metrics.horizontalAdvance(format.size(m_model.largestSize())));
    // Two-digit month, day and hour, and the afternoon marker where the locale has one.
    const QDateTime wideTime(QDate(2099, 12, 28), QTime(12, 59, 59), Qt::LocalTime);
    const int timeWidth = fit(QStringLiteral("Time"),
                              metrics.horizontalAdvance(format.time(static_cast<std::uint64_t>(
                                  std::max<qint64>(0, wideTime.toSecsSinceEpoch())))));

    QHeaderView* header = horizontalHeader();
    header->resizeSection(DirectoryTableModel::StatusColumn, statusWidth);
    header->resizeSection(DirectoryTableModel::SizeColumn, sizeWidth);
    header->resizeSection(DirectoryTableModel::TimeColumn, timeWidth);
    m_fixedColumnsWidth = statusWidth + sizeWidth + timeWidth;
    fitNameColumn();
}

// The name column takes what the others leave, long names elided (the tooltip tells them whole),
// but never less than a few characters: below that the table scrolls sideways rather than cutting
// every name short. At the window's default size every column fits whole.
void DirectoryTableView::fitNameColumn() {
    const int nameMinimum = QFontMetrics(font()).averageCharWidth() * 8;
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
    fitNameColumn();
}

void DirectoryTableView::setPlaceholder(const QString& text) {
    if (text == m_placeholder)
        return;
    m_placeholder = text;
    viewport()->update();
}

void DirectoryTableView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    if (m_placeholder.isEmpty() || m_model.rowCount() > 0)
        return;
    QPainter painter(viewport());
    painter.setPen(roleTextColor(ColorRole::Danger, m_appearance.darkMode()));
    const int margin = emPixels(0.5);
    painter.drawText(viewport()->rect().adjusted(margin, margin, -margin, -margin),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, m_placeholder);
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

void DirectoryTableView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyMetrics();
}

} // namespace duoscope::ui

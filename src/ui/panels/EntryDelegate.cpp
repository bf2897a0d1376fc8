#include "ui/panels/EntryDelegate.h"

#include "ui/look/Appearance.h"
#include "ui/look/Icons.h"
#include "ui/look/Palette.h"
#include "ui/look/Tag.h"
#include "ui/panels/DirectoryTableModel.h"

#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace duoscope::ui {

namespace {

const QString folderIcon = QStringLiteral("folder");
const QString fileIcon = QStringLiteral("file-zipper");
const QString badgeIcon = QStringLiteral("triangle-exclamation");

// The folder with a warning badge at its lower right, cut free of the folder by a thin gap so it
// reads on any row background.
QPixmap badged(const QPixmap& folder, bool dark) {
    const qreal ratio = folder.devicePixelRatio();
    const QSizeF logical = folder.deviceIndependentSize();
    const int badgeHeight = std::max(4, static_cast<int>(std::lround(logical.height() * 0.62)));
    const QSize badgeSize = faSizeForHeight(badgeIcon, IconStyle::Solid, badgeHeight);
    const QPixmap badge =
        faIcon(badgeIcon, IconStyle::Solid, roleTextColor(ColorRole::Danger, dark))
            .pixmap(badgeSize, ratio);
    const qreal gap = std::max(1.0, logical.height() / 12);
    const QRectF badgeRect(logical.width() - badgeSize.width(), logical.height() - badgeHeight,
                           badgeSize.width(), badgeHeight);
    QPixmap result = folder;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    const QPixmap cut = faIcon(badgeIcon, IconStyle::Solid, Qt::black)
                            .pixmap((badgeRect.size() + QSizeF(2 * gap, 2 * gap)).toSize(), ratio);
    painter.drawPixmap(badgeRect.topLeft() - QPointF(gap, gap), cut);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawPixmap(badgeRect.topLeft(), badge);
    return result;
}

int iconHeightFor(const QFont& font) {
    return std::max(8, static_cast<int>(std::lround(QFontInfo(font).pixelSize() * 1.0)));
}

// Cell padding: narrow cells, a quarter and a half of the font size.
int verticalPadding(const QFont& font) {
    return std::max(1, QFontInfo(font).pixelSize() / 6);
}
int horizontalPadding(const QFont& font) {
    return std::max(2, QFontInfo(font).pixelSize() / 2);
}

// The colour role of each state's style token ("is-white", "is-warning", "is-success").
ColorRole colorRoleOf(trees::DiffState state) {
    switch (state) {
    case trees::DiffState::Unchanged:
        return ColorRole::White;
    case trees::DiffState::Changed:
        return ColorRole::Warning;
    case trees::DiffState::Extra:
        return ColorRole::Success;
    }
    return ColorRole::White;
}

} // namespace

EntryDelegate::EntryDelegate(Appearance& appearance, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_appearance(appearance) {}

int EntryDelegate::rowHeight(const QFont& font) {
    return tagSize(font, QStringLiteral("unchanged")).height() + 2 * verticalPadding(font);
}

QSize EntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(rowHeight(option.font));
    if (index.column() == DirectoryTableModel::StatusColumn)
        size.setWidth(tagSize(option.font, QStringLiteral("unchanged")).width() +
                      2 * horizontalPadding(option.font));
    return size;
}

EntryDelegate::NameLayout EntryDelegate::nameLayout(const QStyleOptionViewItem& option) const {
    const int padding = horizontalPadding(option.font);
    const int height = iconHeightFor(option.font);
    // Every icon gets the same box, so names line up whatever the icon's aspect.
    const int boxWidth = static_cast<int>(std::lround(height * 1.25));
    const QRect cell = option.rect.adjusted(padding, 0, -padding, 0);
    NameLayout layout;
    layout.icon = QRect(cell.left(), cell.top() + (cell.height() - height) / 2, boxWidth, height);
    layout.text = cell.adjusted(boxWidth + padding / 2, 0, 0, 0);
    return layout;
}

QRect EntryDelegate::linkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.column() != DirectoryTableModel::NameColumn ||
        !index.data(DirectoryTableModel::IsDirectoryRole).toBool())
        return {};
    const NameLayout layout = nameLayout(option);
    const QString name = index.data(Qt::DisplayRole).toString();
    const int textWidth =
        std::min(layout.text.width(), option.fontMetrics.horizontalAdvance(name) + 1);
    QRect text = layout.text;
    text.setWidth(std::max(0, textWidth));
    return layout.icon.united(text) & option.rect;
}

const QPixmap& EntryDelegate::iconPixmap(bool isDirectory, bool skipped, int height,
                                         qreal devicePixelRatio) const {
    const bool dark = m_appearance.darkMode();
    if (m_folderPixmap.isNull() || dark != m_pixmapsDark || devicePixelRatio != m_pixmapsRatio ||
        height != m_pixmapsHeight) {
        const auto draw = [&](const QString& name, ColorRole role) {
            const QSize size = faSizeForHeight(name, IconStyle::Solid, height);
            return faIcon(name, IconStyle::Solid, roleTextColor(role, dark))
                .pixmap(size, devicePixelRatio);
        };
        m_folderPixmap = draw(folderIcon, ColorRole::Warning);
        m_filePixmap = draw(fileIcon, ColorRole::Info);
        m_skippedFolderPixmap = badged(m_folderPixmap, dark);
        m_pixmapsDark = dark;
        m_pixmapsRatio = devicePixelRatio;
        m_pixmapsHeight = height;
    }
    if (!isDirectory)
        return m_filePixmap;
    return skipped ? m_skippedFolderPixmap : m_folderPixmap;
}

QColor EntryDelegate::gapColor(bool darkMode) {
    const SchemeColors scheme = schemeColors(darkMode);
    QColor quiet = scheme.background;
    const QColor muted = scheme.mutedText;
    // A faint wash of the muted text colour: the row reads as absent without drawing the eye.
    const auto mix = [](int a, int b) { return (a * 82 + b * 18) / 100; };
    quiet.setRgb(mix(quiet.red(), muted.red()), mix(quiet.green(), muted.green()),
                 mix(quiet.blue(), muted.blue()));
    return quiet;
}

void EntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    if (index.data(DirectoryTableModel::GapRole).toBool()) {
        painter->fillRect(option.rect, gapColor(m_appearance.darkMode()));
        return;
    }
    switch (index.column()) {
    case DirectoryTableModel::NameColumn:
        paintName(painter, option, index);
        return;
    case DirectoryTableModel::StatusColumn:
        paintStatus(painter, option, index);
        return;
    default: {
        // Draw the background over the whole cell, the text inside the padding.
        QStyleOptionViewItem cell = option;
        const QString text = paintCellWithoutText(painter, option, index, cell);
        const int padding = horizontalPadding(option.font);
        const QRect textRect = option.rect.adjusted(padding, 0, -padding, 0);
        painter->save();
        painter->setPen(cell.palette.color(
            cell.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(textRect, int(cell.displayAlignment) | Qt::TextSingleLine,
                          cell.fontMetrics.elidedText(text, Qt::ElideRight, textRect.width()));
        painter->restore();
        return;
    }
    }
}

QString EntryDelegate::paintCellWithoutText(QPainter* painter, const QStyleOptionViewItem& option,
                                            const QModelIndex& index,
                                            QStyleOptionViewItem& cell) const {
    initStyleOption(&cell, index);
    QString text = std::move(cell.text);
    cell.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    return text;
}

void EntryDelegate::paintName(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    const QString name = paintCellWithoutText(painter, option, index, cell);

    const bool isDirectory = index.data(DirectoryTableModel::IsDirectoryRole).toBool();
    const NameLayout layout = nameLayout(option);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const bool skipped = isDirectory && index.data(DirectoryTableModel::SkippedRole).toBool();
    const QPixmap& pixmap = iconPixmap(isDirectory, skipped, layout.icon.height(), ratio);
    const QSizeF logical = pixmap.deviceIndependentSize();
    const QPointF topLeft(layout.icon.left() + (layout.icon.width() - logical.width()) / 2,
                          layout.icon.top() + (layout.icon.height() - logical.height()) / 2);
    painter->drawPixmap(topLeft, pixmap);

    const bool selected = cell.state & QStyle::State_Selected;
    QPalette::ColorRole textRole = QPalette::Text;
    if (selected)
        textRole = QPalette::HighlightedText;
    else if (isDirectory)
        textRole = QPalette::Link;
    painter->save();
    painter->setPen(cell.palette.color(textRole));
    painter->drawText(layout.text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      cell.fontMetrics.elidedText(name, Qt::ElideRight, layout.text.width()));
    painter->restore();
}

void EntryDelegate::paintStatus(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const QVariant state = index.data(DirectoryTableModel::StateRole);
    if (!state.isValid()) {
        // No state: the plain "-" text.
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem cell = option;
    const QString text = paintCellWithoutText(painter, option, index, cell);

    const QSize natural = tagSize(option.font, text);
    const int padding = horizontalPadding(option.font) / 2;
    QRect tag(QPoint(0, 0), natural.boundedTo(option.rect.size() - QSize(2 * padding, 2)));
    tag.moveCenter(option.rect.center());
    painter->save();
    painter->setFont(option.font);
    painter->setClipRect(option.rect);
    paintTag(
        *painter, tag, text,
        roleColors(colorRoleOf(state.value<trees::DiffState>()), false, m_appearance.darkMode()));
    painter->restore();
}

} // namespace duoscope::ui

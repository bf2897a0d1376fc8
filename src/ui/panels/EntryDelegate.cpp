/*
 * Paints the cells of a directory table: an icon with a name, a state tag, or plain text. paint()
 * fills gap rows at once and otherwise picks the painter by column, which draws the background
 * first and the content over it. The drawing reuses caches filled on demand from const methods:
 * laid-out texts by row and column, icon pixmaps, tag pixmaps and pens. Pixmaps are redrawn when
 * their inputs change, but texts are checked only by row, generation and width, so
 * clearTextCache() has to follow a change of content or font.
 */
#include "ui/panels/EntryDelegate.h"

#include "ui/look/Appearance.h"
#include "ui/look/Icons.h"
#include "ui/look/Palette.h"
#include "ui/look/Tag.h"
#include "ui/panels/DirectoryTableModel.h"

#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace duoscope::ui {

namespace {

const QString folderIcon = QStringLiteral("folder");
const QString fileIcon = QStringLiteral("file-zipper");
const QString badgeIcon = QStringLiteral("triangle-exclamation");

bool isSelected(const QStyleOptionViewItem& option) {
    return option.state & QStyle::State_Selected;
}

// The colour of plain text in a cell, on the highlight when the row is selected.
QPalette::ColorRole textRoleOf(const QStyleOptionViewItem& option) {
    return isSelected(option) ? QPalette::HighlightedText : QPalette::Text;
}

// The folder with a warning badge at its lower right, cut free of the folder by a thin gap so it
// reads on any row background.
QPixmap badged(const QPixmap& folder, bool dark) {
    const qreal ratio = folder.devicePixelRatio();
    const QSizeF logical = folder.deviceIndependentSize();
    // For a folder 16 high the badge is round(9.92) = 10 high and starts at y = 6; the gap is 16 /
    // 12, about 1.33, so the cut shape is about 2.67 larger than the badge in each direction.
    const int badgeHeight = std::max(4, static_cast<int>(std::lround(logical.height() * 0.62)));
    const QSize badgeSize = faSizeForHeight(badgeIcon, IconStyle::Solid, badgeHeight);
    const QPixmap badge =
        faIcon(badgeIcon, IconStyle::Solid, roleTextColor(ColorRole::Danger, dark))
            .pixmap(badgeSize, ratio);
    const qreal gap = std::max(1.0, logical.height() / 12);
    const QRectF badgeRect(logical.width() - badgeSize.width(), logical.height() - badgeHeight,
                           badgeSize.width(), badgeHeight);
    // Painting goes to a copy; QPixmap shares its data until written to, so the plain icon passed
    // in stays as it was.
    QPixmap result = folder;
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    // DestinationOut erases the icon wherever the cut shape is opaque, so only the shape's alpha
    // matters, not its black. The mode must go back to SourceOver before the badge is drawn, or
    // the badge would erase as well.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    const QPixmap cut = faIcon(badgeIcon, IconStyle::Solid, Qt::black)
                            .pixmap((badgeRect.size() + QSizeF(2 * gap, 2 * gap)).toSize(), ratio);
    painter.drawPixmap(badgeRect.topLeft() - QPointF(gap, gap), cut);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawPixmap(badgeRect.topLeft(), badge);
    return result;
}

int iconHeightFor(const QFont& font) {
    // QFontInfo gives the resolved pixel size, while QFont::pixelSize() returns -1 for a font set
    // in points. The lower bound of 8 keeps the icon visible with tiny fonts.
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
    // Reached only by a value that matches no case above; it is then shown like an unchanged
    // entry.
    return ColorRole::White;
}

// Enough slots for the rows of a tall window, so a repaint finds every visible row laid out.
constexpr std::size_t cachedRows = 512;

} // namespace

EntryDelegate::EntryDelegate(Appearance& appearance, QObject* parent)
    : QStyledItemDelegate(parent)
    , m_appearance(appearance)
    , m_rows(cachedRows)
    , m_noState(QStringLiteral("-")) {
    m_noState.setTextFormat(Qt::PlainText);
}

// Call this when the text or font of a row changes while its number and column widths stay the
// same, since cellText() would not notice. Raising the counter outdates every slot at once without
// walking through them.
void EntryDelegate::clearTextCache() {
    // Slots of an older generation count as empty; their memory is reused.
    ++m_generation;
}

// The height depends on the font alone, so rows of one font come out equally high whatever they
// hold; sizeHint() puts it in place of the base class's height.
int EntryDelegate::rowHeight(const QFont& font) {
    return tagSize(font, QStringLiteral("unchanged")).height() + 2 * verticalPadding(font);
}

QSize EntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(rowHeight(option.font));
    // The width is that of a fixed tag text rather than of the row's own state, so the hint does
    // not vary from row to row.
    if (index.column() == DirectoryTableModel::StatusColumn)
        size.setWidth(tagSize(option.font, QStringLiteral("unchanged")).width() +
                      2 * horizontalPadding(option.font));
    return size;
}

// Painting and linkRect() both take their geometry from here, so the clickable area follows what
// is drawn. With a 16 pixel font and a cell 200 wide starting at 0, the padding is 8, the icon box
// spans 8 to 28, and the text starts at 32 and is 160 wide.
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

// The link covers the icon and the name as far as it reaches, not the empty rest of the cell.
// Files and other columns give an empty rectangle.
QRect EntryDelegate::linkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.column() != DirectoryTableModel::NameColumn ||
        !index.data(DirectoryTableModel::IsDirectoryRole).toBool())
        return {};
    const NameLayout layout = nameLayout(option);
    const QString name = index.data(Qt::DisplayRole).toString();
    // A name too long for the column is drawn elided, so its link ends where the text area ends.
    const int textWidth =
        std::min(layout.text.width(), option.fontMetrics.horizontalAdvance(name) + 1);
    QRect text = layout.text;
    // In a very narrow column the text area has a negative width, hence the clamp to 0; the
    // intersection below then trims an icon box that sticks out of the cell.
    text.setWidth(std::max(0, textWidth));
    return layout.icon.united(text) & option.rect;
}

// The returned reference points into the cache, so use it before the next call, which may redraw
// the pixmap behind it.
const QPixmap& EntryDelegate::iconPixmap(bool isDirectory, bool skipped, bool selected,
                                         const QColor& selectedColor, int height,
                                         qreal devicePixelRatio) const {
    const bool dark = m_appearance.darkMode();
    const auto draw = [&](const QString& name, const QColor& color) {
        const QSize size = faSizeForHeight(name, IconStyle::Solid, height);
        return faIcon(name, IconStyle::Solid, color).pixmap(size, devicePixelRatio);
    };
    // The four common pixmaps are redrawn together when the mode, pixel ratio or height differs
    // from the last call; a null folder pixmap means nothing has been drawn yet.
    if (m_folderPixmap.isNull() || dark != m_pixmapsDark || devicePixelRatio != m_pixmapsRatio ||
        height != m_pixmapsHeight) {
        m_folderPixmap = draw(folderIcon, roleTextColor(ColorRole::Warning, dark));
        m_filePixmap = draw(fileIcon, roleTextColor(ColorRole::Info, dark));
        m_skippedFolderPixmap = badged(m_folderPixmap, dark);
        m_skippedFilePixmap = badged(m_filePixmap, dark);
        // The selected icon is otherwise checked only by colour, so it must be dropped here or it
        // would keep the old height and ratio.
        m_selectedFilePixmap = QPixmap();
        m_pixmapsDark = dark;
        m_pixmapsRatio = devicePixelRatio;
        m_pixmapsHeight = height;
    }
    if (isDirectory)
        return skipped ? m_skippedFolderPixmap : m_folderPixmap;
    // The badge wins over the selection: only a plain file icon takes the highlight's text colour,
    // while folders and skipped entries keep their own.
    if (skipped)
        return m_skippedFilePixmap;
    if (!selected)
        return m_filePixmap;
    if (m_selectedFilePixmap.isNull() || selectedColor != m_selectedFileColor) {
        m_selectedFilePixmap = draw(fileIcon, selectedColor);
        m_selectedFileColor = selectedColor;
    }
    return m_selectedFilePixmap;
}

QColor EntryDelegate::gapColor(bool darkMode) {
    const SchemeColors scheme = schemeColors(darkMode);
    QColor quiet = scheme.background;
    const QColor muted = scheme.mutedText;
    // A faint wash of the muted text colour: the row reads as absent without drawing the eye.
    const auto mix = [](int a, int b) { return (a * 82 + b * 18) / 100; };
    // Each channel is 82 parts background and 18 parts muted text: 255 and 122 give (20910 + 2196)
    // / 100 = 231.
    quiet.setRgb(mix(quiet.red(), muted.red()), mix(quiet.green(), muted.green()),
                 mix(quiet.blue(), muted.blue()));
    return quiet;
}

// The pens form a small ring: a colour not found overwrites the slot filled longest ago, even if
// that pen was used recently. The reference holds only until its slot is overwritten, so hand it
// to the painter at once.
const QPen& EntryDelegate::penFor(const QColor& color) const {
    for (const QPen& pen : m_pens) {
        if (pen.color() == color)
            return pen;
    }
    QPen& pen = m_pens[m_nextPen];
    m_nextPen = (m_nextPen + 1) % m_pens.size();
    pen = QPen(color);
    return pen;
}

const QStaticText& EntryDelegate::cellText(QPainter* painter, const QStyleOptionViewItem& option,
                                           const QModelIndex& index, int width) const {
    // Rows 512 apart share a slot: rows 3 and 515 both land in slot 3, and whichever is painted
    // last keeps it. Up to 512 adjacent rows never collide.
    CachedRow& slot = m_rows[static_cast<std::size_t>(index.row()) % m_rows.size()];
    if (slot.row != index.row() || slot.generation != m_generation) {
        slot.row = index.row();
        slot.generation = m_generation;
        for (CachedText& cell : slot.cells)
            cell.width = -1;
    }
    CachedText& cell = slot.cells[static_cast<std::size_t>(index.column()) % slot.cells.size()];
    if (cell.width != width) {
        const QString text = index.data(Qt::DisplayRole).toString();
        // Without the plain format, QStaticText would guess, and a name that looks like markup
        // could be drawn as rich text.
        cell.text.setTextFormat(Qt::PlainText);
        cell.text.setText(option.fontMetrics.elidedText(text, Qt::ElideRight, width));
        // The text is elided with the option's metrics but laid out in the painter's font, so a
        // caller must set both to the same font first.
        cell.text.prepare(QTransform(), painter->font());
        cell.width = width;
    }
    return cell.text;
}

// The widget's own style comes first, so a style set on the view alone is respected; the
// application's style serves an option without a widget.
void EntryDelegate::paintBackground(QPainter* painter, const QStyleOptionViewItem& option) {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, painter, widget);
}

void EntryDelegate::drawText(QPainter* painter, const QStyleOptionViewItem& option,
                             const QRect& rect, const QStaticText& text, Qt::Alignment alignment,
                             QPalette::ColorRole role) const {
    const QSizeF size = text.size();
    qreal x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() + 1 - size.width();
    else if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - size.width()) / 2;
    // The font's height is used instead of the text's own, so texts in one font sit on the same
    // baseline across a row.
    const qreal y = rect.top() + (rect.height() - option.fontMetrics.height()) / 2.0;
    const QPen previous = painter->pen();
    painter->setPen(penFor(option.palette.color(role)));
    painter->drawStaticText(QPointF(x, y), text);
    painter->setPen(previous);
}

void EntryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    // Everything here reuses what earlier paints laid out, so repainting rows allocates nothing.
    if (index.data(DirectoryTableModel::GapRole).toBool()) {
        // The gap test comes before the choice of column, so such a row gets the wash in each
        // column and shows neither text nor highlight.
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
        // The background over the whole cell, the text inside the padding.
        paintBackground(painter, option);
        const int padding = horizontalPadding(option.font);
        const QRect textRect = option.rect.adjusted(padding, 0, -padding, 0);
        const Qt::Alignment alignment =
            index.column() == DirectoryTableModel::SizeColumn ? Qt::AlignRight : Qt::AlignLeft;
        // A cell that holds what differs in a changed pair comes in the model's (bold) font.
        const QVariant marked = index.data(Qt::FontRole);
        if (marked.isValid()) {
            // The copy carries the marked font into cellText(), which then elides with that font's
            // wider or narrower metrics; the caller's option stays unchanged.
            QStyleOptionViewItem bold = option;
            // resolve() takes whatever the model's font leaves unset, such as family or size, from
            // the view's font.
            bold.font = marked.value<QFont>().resolve(option.font);
            bold.fontMetrics = QFontMetrics(bold.font);
            painter->save();
            painter->setFont(bold.font);
            drawText(painter, bold, textRect, cellText(painter, bold, index, textRect.width()),
                     alignment, textRoleOf(option));
            painter->restore();
            return;
        }
        drawText(painter, option, textRect, cellText(painter, option, index, textRect.width()),
                 alignment, textRoleOf(option));
        return;
    }
    }
}

void EntryDelegate::paintName(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    paintBackground(painter, option);

    const bool isDirectory = index.data(DirectoryTableModel::IsDirectoryRole).toBool();
    const NameLayout layout = nameLayout(option);
    // Icons are rendered for the target's pixel density so they stay sharp on scaled screens; a
    // painter without a device counts as 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const bool skipped = index.data(DirectoryTableModel::SkippedRole).toBool();
    const bool selected = isSelected(option);
    const QPixmap& pixmap =
        iconPixmap(isDirectory, skipped, selected, option.palette.color(QPalette::HighlightedText),
                   layout.icon.height(), ratio);
    // A pixmap's plain size is in device pixels, so centring needs the logical one: 40 pixels at
    // ratio 2 take up 20.
    const QSizeF logical = pixmap.deviceIndependentSize();
    const QPointF topLeft(layout.icon.left() + (layout.icon.width() - logical.width()) / 2,
                          layout.icon.top() + (layout.icon.height() - logical.height()) / 2);
    painter->drawPixmap(topLeft, pixmap);

    // Folder names read as links, except on the highlight.
    const QPalette::ColorRole textRole =
        !selected && isDirectory ? QPalette::Link : textRoleOf(option);
    // The width is clamped to 0 because a column narrower than the icon and padding would give a
    // negative one.
    drawText(painter, option, layout.text,
             cellText(painter, option, index, std::max(0, layout.text.width())), Qt::AlignLeft,
             textRole);
}

const QPixmap& EntryDelegate::tagPixmap(int state, bool outlined, const QFont& font, QSize bounds,
                                        qreal ratio) const {
    const bool dark = m_appearance.darkMode();
    constexpr int states = 3;
    // The whole set is drawn for one combination of mode, ratio, bounds and font. Cells of equal
    // size and font share it, while a change in any of these redraws every tag.
    if (dark != m_tagsDark || ratio != m_tagsRatio || bounds != m_tagsBounds ||
        font != m_tagsFont || m_tags[0].isNull()) {
        for (int each = 0; each < static_cast<int>(m_tags.size()); ++each) {
            const auto diffState = static_cast<trees::DiffState>(each % states);
            const QString text = QString::fromLatin1(trees::text(diffState));
            // In a narrowed column the tag shrinks to the cell instead of spilling over its
            // neighbours.
            const QSize size = tagSize(font, text).boundedTo(bounds);
            // Rounding up keeps the last partial pixel: a width of 33 at ratio 1.5 needs 49.5, so
            // 50 are allocated.
            QPixmap pixmap(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                                 static_cast<int>(std::ceil(size.height() * ratio))));
            pixmap.setDevicePixelRatio(ratio);
            // A new QPixmap has undefined content, so it must be cleared before painting. The
            // ratio is set before the painter opens, so the tag is drawn in logical units.
            pixmap.fill(Qt::transparent);
            QPainter tagPainter(&pixmap);
            tagPainter.setFont(font);
            const RoleColors filled = roleColors(colorRoleOf(diffState), false, dark);
            // Not checked: only the outline in the state's colour, so it never reads as settled.
            const RoleColors colors = each < states
                                          ? filled
                                          : RoleColors{Qt::transparent, schemeColors(dark).text,
                                                       diffState == trees::DiffState::Unchanged
                                                           ? schemeColors(dark).mutedText
                                                           : filled.background};
            paintTag(tagPainter, QRect(QPoint(0, 0), size), text, colors);
            m_tags[static_cast<std::size_t>(each)] = pixmap;
        }
        m_tagsDark = dark;
        m_tagsRatio = ratio;
        m_tagsBounds = bounds;
        m_tagsFont = font;
    }
    // Filled tags come first and outlined ones three places later: state 1 is in slot 1, or in
    // slot 4 when outlined.
    const int slot = state % states + (outlined ? states : 0);
    return m_tags[static_cast<std::size_t>(slot)];
}

void EntryDelegate::paintStatus(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    paintBackground(painter, option);
    const QVariant state = index.data(DirectoryTableModel::StateRole);
    if (!state.isValid()) {
        // No state: the plain "-" text.
        if (painter->font() != m_noStateFont) {
            // The layout is kept between cells and renewed only when the painter's font differs
            // from the last one.
            m_noState.prepare(QTransform(), painter->font());
            m_noStateFont = painter->font();
        }
        drawText(painter, option, option.rect, m_noState, Qt::AlignHCenter, textRoleOf(option));
        return;
    }
    const int padding = horizontalPadding(option.font) / 2;
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QVariant note = index.data(DirectoryTableModel::NoteRole);
    // EntryState decides which notes mean unknown content, so a temporary one is built around the
    // note with a default state. An entry without a note gets the filled tag.
    const bool notChecked =
        note.isValid() && trees::EntryState{{}, note.value<trees::StateNote>()}.contentUnknown();
    const QPixmap& tag = tagPixmap(static_cast<int>(state.value<trees::DiffState>()), notChecked,
                                   option.font, option.rect.size() - QSize(2 * padding, 2), ratio);
    const QSizeF size = tag.deviceIndependentSize();
    painter->drawPixmap(QPointF(option.rect.left() + (option.rect.width() - size.width()) / 2,
                                option.rect.top() + (option.rect.height() - size.height()) / 2),
                        tag);
}

} // namespace duoscope::ui

// Paints the cells of a directory table: the name with its folder or file icon, the Status tag.
#pragma once

#include <QPen>
#include <QPixmap>
#include <QStaticText>
#include <QStyledItemDelegate>
#include <array>
#include <cstdint>
#include <vector>

namespace duoscope::ui {

class Appearance;

class EntryDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit EntryDelegate(Appearance& appearance, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Returns the quiet background of a gap row, where this side lacks the other side's entry.
    static QColor gapColor(bool darkMode);

    // Returns the height of every row for `font`: a Status tag with a little room around it.
    static int rowHeight(const QFont& font);

    // Returns the area of a directory's name cell that acts as a link: its icon and its name.
    // Empty for other cells.
    QRect linkRect(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // Forgets the laid-out cell texts: the rows, their texts or the font changed.
    void clearTextCache();

private:
    struct NameLayout {
        QRect icon;
        QRect text;
    };
    // A cell's text, elided to `width` and laid out once, so repainting a row allocates nothing.
    struct CachedText {
        QStaticText text;
        int width = -1;
    };
    struct CachedRow {
        int row = -1;
        std::uint64_t generation = 0;
        std::array<CachedText, 4> cells;
    };

    NameLayout nameLayout(const QStyleOptionViewItem& option) const;
    // The folder icon, with a warning badge for a folder left empty (`skipped`), or the file icon;
    // on a selected row the file icon takes `selectedColor`, since its own blue would vanish into
    // the highlight.
    const QPixmap& iconPixmap(bool isDirectory, bool skipped, bool selected,
                              const QColor& selectedColor, int height,
                              qreal devicePixelRatio) const;
    // The text of `index` laid out in `painter`'s font, elided to `width`.
    const QStaticText& cellText(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index, int width) const;
    // The Status tag of `state` (a DiffState) at its natural size within `bounds`: filled, or
    // outlined where the contents behind it were not checked.
    const QPixmap& tagPixmap(int state, bool outlined, const QFont& font, QSize bounds,
                             qreal ratio) const;
    // Draws the cell's background and selection.
    static void paintBackground(QPainter* painter, const QStyleOptionViewItem& option);
    // Draws `text` in `rect` (vertically centred; at the left, centre or right) in `role`'s colour.
    void drawText(QPainter* painter, const QStyleOptionViewItem& option, const QRect& rect,
                  const QStaticText& text, Qt::Alignment alignment, QPalette::ColorRole role) const;
    const QPen& penFor(const QColor& color) const;
    void paintName(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const;
    void paintStatus(QPainter* painter, const QStyleOptionViewItem& option,
                     const QModelIndex& index) const;

    Appearance& m_appearance;
    // The icons, drawn once per scheme and pixel ratio rather than once per cell.
    mutable QPixmap m_folderPixmap;
    mutable QPixmap m_filePixmap;
    mutable QPixmap m_selectedFilePixmap;
    mutable QColor m_selectedFileColor;
    mutable QPixmap m_skippedFolderPixmap;
    mutable QPixmap m_skippedFilePixmap;
    mutable bool m_pixmapsDark = false;
    mutable qreal m_pixmapsRatio = 0;
    mutable int m_pixmapsHeight = 0;
    // The three Status tags filled, then outlined, drawn once per scheme, size and pixel ratio.
    mutable std::array<QPixmap, 6> m_tags;
    mutable bool m_tagsDark = false;
    mutable qreal m_tagsRatio = 0;
    mutable QSize m_tagsBounds;
    mutable QFont m_tagsFont;
    // The texts of recently painted rows, each in the slot of its row number modulo the size.
    mutable std::vector<CachedRow> m_rows;
    std::uint64_t m_generation = 1;
    mutable QStaticText m_noState;
    mutable QFont m_noStateFont;
    // A pen per text colour in use, kept so that setting one shares rather than allocates.
    mutable std::array<QPen, 6> m_pens;
    mutable std::size_t m_nextPen = 0;
};

} // namespace duoscope::ui

// Paints the cells of a directory table: the name with its folder or file icon, the Status tag.
#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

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

private:
    struct NameLayout {
        QRect icon;
        QRect text;
    };
    NameLayout nameLayout(const QStyleOptionViewItem& option) const;
    // The folder icon, with a warning badge for a folder left empty (`skipped`), or the file icon.
    const QPixmap& iconPixmap(bool isDirectory, bool skipped, int height,
                              qreal devicePixelRatio) const;
    // Draws the cell's background and selection without its text, and returns that text.
    QString paintCellWithoutText(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index, QStyleOptionViewItem& cell) const;
    void paintName(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const;
    void paintStatus(QPainter* painter, const QStyleOptionViewItem& option,
                     const QModelIndex& index) const;

    Appearance& m_appearance;
    // The icons, drawn once per scheme and pixel ratio rather than once per cell.
    mutable QPixmap m_folderPixmap;
    mutable QPixmap m_filePixmap;
    mutable QPixmap m_skippedFolderPixmap;
    mutable bool m_pixmapsDark = false;
    mutable qreal m_pixmapsRatio = 0;
    mutable int m_pixmapsHeight = 0;
};

} // namespace duoscope::ui

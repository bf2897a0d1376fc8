// The table of a file panel: uniform rows, striped, small font; directory names act as links.
#pragma once

#include <QPersistentModelIndex>
#include <QTableView>
#include <cstdint>

class QPainter;
class QRegion;

namespace duoscope::ui {

class Appearance;
class DirectoryTableModel;
class EntryDelegate;

class DirectoryTableView final : public QTableView {
    Q_OBJECT

public:
    DirectoryTableView(Appearance& appearance, DirectoryTableModel& model,
                       QWidget* parent = nullptr);

    DirectoryTableModel& tableModel() const { return m_model; }

    // A text shown in place of the rows while there are none (empty: nothing).
    void setPlaceholder(const QString& text);
    const QString& placeholder() const { return m_placeholder; }

    // Returns the rectangle of the link in the name cell of `row` (empty for a file row), in
    // viewport coordinates.
    QRect linkRectAt(int row) const;

signals:
    // The user opened the directory in `row`: one click on its name, or Enter on its row (aligned,
    // also a double click anywhere on its row).
    void directoryActivated(int row);
    // Enter or a double click on the file in `row`.
    void fileActivated(int row);
    // Backspace or Alt+Up: the parent folder.
    void upRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintCells(QPainter& painter, const QRegion& region);
    void applyMetrics();
    void fitColumns();
    void fitNameColumn();
    int nameColumnFloor() const;
    bool overLink(const QPoint& position, QModelIndex* index = nullptr) const;

    Appearance& m_appearance;
    DirectoryTableModel& m_model;
    EntryDelegate* m_delegate;
    QPersistentModelIndex m_pressedLink;
    bool m_clickOpened = false; // the click before a double click opened a directory
    // The widths of the columns beside Name, and the least Size and Time may shrink to.
    struct ColumnWidths {
        int status = 0;
        int size = 0;
        int time = 0;
        int mode = 0;
        int smallestSize = 0;
        int smallestTime = 0;
        int fixed() const { return status + size + time + mode; }
    };
    int m_fixedColumnsWidth = 0; // every column but Name
    bool m_gaveWay = false;      // the last fit made Size and Time narrower than they like
    // What the column widths depend on besides the width: the last fit's, to fit again when
    // rows change in place.
    struct FitInputs {
        std::uint64_t largestSize = 0;
        bool marksSizes = false;
        bool marksTimes = false;
        bool showsModes = false;
        friend bool operator==(const FitInputs&, const FitInputs&) = default;
    };
    FitInputs fitInputs() const;
    FitInputs m_fittedFor;
    QString m_placeholder;
};

} // namespace duoscope::ui

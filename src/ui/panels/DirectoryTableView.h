// The table of a file panel: uniform rows, striped, small font; directory names act as links.
#pragma once

#include <QPersistentModelIndex>
#include <QTableView>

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
    bool overLink(const QPoint& position, QModelIndex* index = nullptr) const;

    Appearance& m_appearance;
    DirectoryTableModel& m_model;
    EntryDelegate* m_delegate;
    QPersistentModelIndex m_pressedLink;
    bool m_clickOpened = false;  // the click before a double click opened a directory
    int m_fixedColumnsWidth = 0; // Status, Size and Time together
    QString m_placeholder;
};

} // namespace duoscope::ui

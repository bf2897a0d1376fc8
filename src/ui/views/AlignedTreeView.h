// One side of the Tree view: a tree table whose rows are a TreeSideModel, indented with the
// style's own expanders; opening and closing are asked of whoever keeps both sides in step. The
// rows are flat for Qt (a table of uniform rows), so that hundreds of thousands of them lay out
// at once; screen readers still read a tree (TreeAccessible.h).
#pragma once

#include <QTableView>

namespace duoscope::ui {

class Appearance;
class EntryDelegate;
class TreeSideModel;

class AlignedTreeView final : public QTableView {
    Q_OBJECT

public:
    AlignedTreeView(Appearance& appearance, TreeSideModel& model, QWidget* parent = nullptr);

    TreeSideModel& sideModel() const { return m_model; }
    QHeaderView* header() const { return horizontalHeader(); }
    // The width of one level of folders.
    int indentation() const { return m_indentation; }
    // The rectangle of the expander of `row`, in viewport coordinates (empty without one).
    QRect expanderRect(int row) const;

signals:
    // Right (on a closed folder), a click on the expander or a double click on a folder.
    void expandRequested(int row);
    // Left (on an open folder), a click on the expander or a double click on an open folder.
    void collapseRequested(int row);
    // `*`: the folder and everything below it.
    void expandAllRequested(int row);
    // Left on a row that is not an open folder: its parent folder's row.
    void parentRequested(int row);
    // Enter or a double click on a file.
    void fileActivated(int row);
    // Backspace or Alt+Up.
    void upRequested();

protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void toggle(int row);
    void applyMetrics();

    TreeSideModel& m_model;
    EntryDelegate* m_entries;
    int m_indentation = 0;
};

} // namespace duoscope::ui

// Keeps the two file panels aligned: both in one relative directory, their rows paired, their
// scrolling, selection, current row and column widths shared, and the place kept by path.
#pragma once

#include "trees/NameOrder.h"
#include "trees/StateView.h"
#include "ui/panels/AlignedRows.h"
#include "ui/panels/DisplayOptions.h"

#include <QObject>
#include <memory>
#include <optional>
#include <string>

namespace duoscope::ui {

class FilePanel;

class PanelAligner final : public QObject {
    Q_OBJECT

public:
    PanelAligner(FilePanel& left, FilePanel& right, QObject* parent = nullptr);

    // Turns aligned mode on, in `place` (or its nearest parent that a tree has), or off, leaving
    // each panel with its own rows where it stands.
    void setEnabled(bool enabled, const std::string& place = {});
    bool isEnabled() const { return m_enabled; }

    // Brings the rows up to date with the trees the panels reported last, their `states` and the
    // show switches of `options`, keeping the place, the current row and the scroll position by
    // path. A tree new to the rows joins the place, or both panels move to the place's nearest
    // parent that a tree has.
    void update(std::shared_ptr<const trees::DirectoryTree> leftTree,
                std::shared_ptr<const trees::DirectoryTree> rightTree, trees::StateView states,
                const DisplayOptions& options);
    void update();
    // Takes in states of the same comparison that changed (contents read): where the show
    // switches follow states, the rows again, keeping the place and the current row. The panels
    // take the states themselves.
    void refreshStates(const trees::StateView& states);
    // The quick filter and the column order, applied to the rows from now on, aligned or not.
    void setNameFilter(trees::NameFilter filter);
    const trees::RowSort& sort() const { return m_sort; }

    // The relative path (bytes) both panels stand in.
    const std::string& place() const { return m_place; }
    const std::shared_ptr<const AlignedRows>& rows() const { return m_rows; }

signals:
    // After both panels moved to another place.
    void placeChanged();
    // After the rows were built again (the filter's count may have changed).
    void rowsRebuilt();

private:
    // A row remembered by its name, with its position in the rows it was seen in.
    struct Mark {
        std::string name;
        std::size_t position = 0;
        int offset = 0; // pixels scrolled into the row, for the top row
    };

    void moveTo(std::string place);
    void rebuild(bool force);
    void restore();
    std::optional<int> rowOf(const std::optional<Mark>& mark) const;
    std::optional<Mark> markOf(int shownRow, int offset = 0) const;
    // Whether `panel` shows the rows, and the other panel when it does.
    bool showsRows(const FilePanel* panel) const;
    FilePanel* partnerShowingRows(const FilePanel* panel) const;
    void connectView(FilePanel& panel);
    void followCurrent(FilePanel* from, int row, int column);
    void followSelection(FilePanel* from);
    void followScroll(FilePanel* from, int pixels);
    void followColumn(FilePanel* from, int column, int width);
    void equalizeColumns();
    void onHeaderClicked(int section);
    void orderPanels();

    FilePanel& m_left;
    FilePanel& m_right;
    bool m_enabled = false;
    std::string m_place;
    std::shared_ptr<const trees::DirectoryTree> m_leftTree;
    std::shared_ptr<const trees::DirectoryTree> m_rightTree;
    trees::StateView m_states;
    DisplayOptions m_options;
    trees::ShowSwitches m_lastShow; // the switches the rows were built with
    std::shared_ptr<const AlignedRows> m_rows;
    trees::NameOrder m_order;
    trees::NameFilter m_filter;
    trees::RowSort m_sort;
    int m_sortClicks = 0;

    std::optional<Mark> m_current;
    bool m_currentSelected = false;
    std::optional<Mark> m_top;
    // While set, the views' signals come from this object's own changes.
    bool m_applying = false;
};

} // namespace duoscope::ui

// The Differences view: one sortable table of every difference across both trees.
#pragma once

#include "trees/DifferenceList.h"

#include <QTableView>

namespace duoscope::ui {

class Appearance;
class DifferencesModel;

// A click on a header sorts by that column, a second one reverses, a third restores the trees'
// order. Enter or a double click asks for the row to be shown in the folders.
class DifferencesView final : public QTableView {
    Q_OBJECT

public:
    explicit DifferencesView(Appearance& appearance, QWidget* parent = nullptr);

    DifferencesModel& differencesModel() const { return *m_model; }
    // The row under the cursor, or null.
    const trees::DifferenceRow* currentDifference() const;

signals:
    // Enter or a double click on the row of `row` (a row of the model).
    void revealRequested(const trees::DifferenceRow& row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onHeaderClicked(int section);

    DifferencesModel* m_model;
    int m_sortColumn = 0;
    int m_clicks = 0; // on the same header: 1 ascending, 2 descending, then back to the path
};

} // namespace duoscope::ui

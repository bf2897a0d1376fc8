// The Differences view: one sortable table of every difference across both trees.
#pragma once

#include "trees/DifferenceList.h"
#include "trees/NameFilter.h"
#include "trees/ShowSwitches.h"
#include "trees/StateView.h"

#include <QTableView>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // Lists on a worker the differences that `states` hold (none without a comparison), those
    // `show` shows and whose name `filter` matches, sorted as chosen; they replace the rows in
    // one swap, the current row kept. A newer listing supersedes one under way; the same one
    // again is not listed anew.
    void list(trees::StateView states, trees::ShowSwitches show, trees::NameFilter filter);
    bool isListing() const { return m_listing; }
    // How many rows the filter hid from the listing shown.
    std::size_t hiddenByFilter() const { return m_hiddenByFilter; }
    // Makes the row of `path` current, now or once the listing under way is shown.
    void selectPath(const std::string& path);

signals:
    // Enter or a double click on the row of `row` (a row of the model).
    void revealRequested(const trees::DifferenceRow& row);
    // A listing was shown.
    void listed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onHeaderClicked(int section);
    struct Listing {
        std::vector<trees::DifferenceRow> rows;
        std::size_t hidden = 0;
        int column = 0;
        Qt::SortOrder order = Qt::AscendingOrder;
    };
    void showListing(trees::StateView states, Listing listing);

    DifferencesModel* m_model;
    // What the rows shown or being listed come from.
    struct Source {
        trees::StateView states;
        trees::ShowSwitches show;
        trees::NameFilter filter;
        friend bool operator==(const Source&, const Source&) = default;
    };
    std::optional<Source> m_source;
    // The newest listing asked for; shared with the worker, which skips one superseded before it
    // started.
    std::shared_ptr<std::atomic<std::uint64_t>> m_generation =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    bool m_listing = false;
    std::size_t m_hiddenByFilter = 0;
    std::optional<std::string> m_wanted; // made current when the listing is shown
    int m_sortColumn = 0;
    int m_clicks = 0; // on the same header: 1 ascending, 2 descending, then back to the path
};

} // namespace duoscope::ui

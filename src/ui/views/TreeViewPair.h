// The Tree view: both panels show the trees from their roots as one aligned tree, opened, closed,
// scrolled, selected and ordered in step. Rows are laid out on a worker and handed to both models
// in one swap, the current row and the place kept; a newer layout supersedes one under way.
#pragma once

#include "trees/AlignedTree.h"
#include "trees/NameFilter.h"
#include "trees/NameOrder.h"
#include "trees/StateView.h"
#include "ui/panels/DisplayOptions.h"

#include <QObject>
#include <QPointer>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace duoscope::ui {

class AlignedTreeView;
class Appearance;
class FilePanel;
class TreeSideModel;

class TreeViewPair final : public QObject {
    Q_OBJECT

public:
    TreeViewPair(FilePanel& left, FilePanel& right, Appearance& appearance,
                 QObject* parent = nullptr);
    ~TreeViewPair() override;

    // Shows the tree in both panels, or gives them back their folder tables.
    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Brings the rows up to date with the trees, their states and the show switches, keeping the
    // open folders, the current row and the scroll position (once laid out).
    void update(std::shared_ptr<const trees::DirectoryTree> leftTree,
                std::shared_ptr<const trees::DirectoryTree> rightTree, trees::StateView states,
                const DisplayOptions& options);
    // Takes in states of the same comparison that changed (contents read).
    void refreshStates(const trees::StateView& states);
    // The quick filter: rows whose name does not match go, but not the folders above a match.
    void setNameFilter(trees::NameFilter filter);
    // How many rows the name filter hides now.
    std::size_t hiddenByFilter() const { return m_hiddenByFilter; }
    // Whether rows are being laid out for the views.
    bool isBusy() const { return m_pendingLayout.has_value() || m_pendingOpen.has_value(); }

    // Opening, opening everything below, "Expand differences" (exactly the folders that hold a
    // difference) and revealing take effect when their rows are ready; closing at once.
    void expand(int row);
    void collapse(int row);
    void expandAll(int row);
    void expandDifferences();
    // Opens the folders above `path` and makes its row the current one on both sides.
    void reveal(const std::string& path);
    // The relative path of the current row, or nothing.
    std::optional<std::string> currentPath() const;

    const trees::AlignedTree* tree() const { return m_tree; }
    AlignedTreeView* view(bool left) const { return left ? m_leftView.data() : m_rightView.data(); }

signals:
    // After the rows changed: the number the filter hides may have changed.
    void filterCountChanged();
    // Rows laid out on the worker were shown and none are awaited any more.
    void settled();

private:
    using Keep = trees::AlignedTree::Keep;
    enum class Layout { Rebuild, ExpandDifferences, ExpandAll };
    // What the worker is asked to lay out: all rows again, then the row to make current.
    struct Request {
        Layout layout = Layout::Rebuild;
        std::string folder;                 // for ExpandAll
        std::optional<std::string> current; // else the current row stays
        bool openToCurrent = false;         // the folders above it are opened
    };
    // A laid-out tree with the name order it uses, which goes with it.
    struct OwnedTree {
        trees::NameOrder order;
        std::unique_ptr<trees::AlignedTree> tree;
    };
    struct Laid {
        std::shared_ptr<OwnedTree> owned;
        std::size_t hidden = 0;
    };
    struct Opened {
        std::string path;
        std::vector<trees::TreeRow> rows;
    };

    // Starts laying out every row (a Rebuild never replaces a layout of another kind pending).
    void requestLayout(Layout layout, std::string folder = {});
    void startLayout(Request request);
    void showLaid(const Request& request, Laid laid);
    void startOpen(std::string path);
    void showOpened(Opened opened);
    // After the rows changed here: work under way started from the old ones, so it starts again.
    void restartPending();
    void countHidden();
    Keep shownKeep() const;
    void setCurrentRow(int row);
    void connectView(AlignedTreeView* view, FilePanel& panel);
    void followCurrent(AlignedTreeView* from, int row);
    void followSelection(AlignedTreeView* from);
    void onHeaderClicked(int section);

    FilePanel& m_left;
    FilePanel& m_right;
    TreeSideModel* m_leftModel;
    TreeSideModel* m_rightModel;
    // The panels own the views once shown, and may go first.
    QPointer<AlignedTreeView> m_leftView;
    QPointer<AlignedTreeView> m_rightView;
    bool m_active = false;
    bool m_stale = true; // the rows no longer follow the trees, states, switches or filter
    std::shared_ptr<const trees::DirectoryTree> m_leftTree;
    std::shared_ptr<const trees::DirectoryTree> m_rightTree;
    trees::StateView m_states;
    DisplayOptions m_options;
    std::shared_ptr<OwnedTree> m_owned;
    trees::AlignedTree* m_tree = nullptr; // m_owned's
    trees::RowSort m_sort;
    trees::NameFilter m_filter;
    std::size_t m_hiddenByFilter = 0;
    // Every change of the rows, and every request, makes older results stale.
    std::uint64_t m_generation = 0;
    // The generation of the newest layout asked for, so that a worker skips one superseded before
    // it started.
    std::shared_ptr<std::atomic<std::uint64_t>> m_newestLayout =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::uint64_t m_countGeneration = 0;
    std::optional<Request> m_pendingLayout;
    std::optional<std::string> m_pendingOpen; // a folder to open, after the layout pending
    int m_sortClicks = 0;
    bool m_applying = false;
};

} // namespace duoscope::ui

// The Tree view: both panels show the trees from their roots as one aligned tree, opened, closed,
// scrolled, selected and ordered in step.
#pragma once

#include "trees/AlignedTree.h"
#include "trees/NameFilter.h"
#include "trees/NameOrder.h"
#include "trees/StateView.h"
#include "ui/panels/DisplayOptions.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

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
    // open folders, the current row and the scroll position.
    void update(std::shared_ptr<const trees::DirectoryTree> leftTree,
                std::shared_ptr<const trees::DirectoryTree> rightTree, trees::StateView states,
                const DisplayOptions& options);
    // Takes in states of the same comparison that changed (contents read).
    void refreshStates(const trees::StateView& states);
    // The quick filter: rows whose name does not match go, but not the folders above a match.
    void setNameFilter(trees::NameFilter filter);
    // How many rows the name filter hides now.
    std::size_t hiddenByFilter() const { return m_hiddenByFilter; }

    void expand(int row);
    void collapse(int row);
    void expandAll(int row);
    // Opens exactly the folders that hold a difference ("Expand differences").
    void expandDifferences();
    // Opens the folders above `path` and makes its row the current one on both sides.
    bool reveal(const std::string& path);
    // The relative path of the current row, or nothing.
    std::optional<std::string> currentPath() const;

    const trees::AlignedTree* tree() const { return m_tree.get(); }
    AlignedTreeView* view(bool left) const { return left ? m_leftView.data() : m_rightView.data(); }

signals:
    // After the rows changed: the number the filter hides may have changed.
    void filterCountChanged();

private:
    using Keep = trees::AlignedTree::Keep;
    void build();
    void setCurrentRow(int row);
    void connectView(AlignedTreeView* view, FilePanel& panel);
    void followCurrent(AlignedTreeView* from, int row);
    void followSelection(AlignedTreeView* from);
    void onHeaderClicked(int section);
    void applyKeep();
    void countFiltered();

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
    trees::NameOrder m_order;
    std::unique_ptr<trees::AlignedTree> m_tree;
    std::unordered_set<std::string> m_expanded; // kept across rebuilds of the tree
    trees::RowSort m_sort;
    trees::NameFilter m_filter;
    std::size_t m_hiddenByFilter = 0;
    trees::AlignedTree::Keep m_shown; // the show switches' part of the rows kept
    int m_sortClicks = 0;
    bool m_applying = false;
};

} // namespace duoscope::ui

// The comparison of the two trees the panels hold, and the states laid over it: one owner for the
// size/time comparison, its rebuilds (on the UI thread for small trees, on a worker for large
// ones) and the content check that reads its pairs.
#pragma once

#include "trees/CompareRules.h"
#include "trees/DirectoryTree.h"
#include "trees/StateView.h"
#include "trees/TimeTolerance.h"
#include "trees/TreeDiff.h"

#include <QObject>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace duoscope::ui {

class ContentSession;

class Comparison final : public QObject {
    Q_OBJECT

public:
    explicit Comparison(QObject* parent = nullptr);

    // Comparisons of trees with more entries than this together are built on a worker thread,
    // while there is no comparison; smaller ones at once.
    void setWorkerThreshold(std::size_t entries) { m_workerThreshold = entries; }

    // The tree of one side (null: none); false when it is the one held already.
    bool setTree(bool left, std::shared_ptr<const trees::DirectoryTree> tree);
    // Exchanges the two trees and compares again.
    void swapSides();
    // What files are compared by; a change compares again.
    void setCompared(bool size, bool time);
    // How far apart two times may be under Time; a change compares again when Time is on.
    void setTolerance(trees::TimeTolerance tolerance);
    // What else the comparison looks at (names, permissions, owner); a change compares again.
    void setRules(trees::CompareRules rules);

    const std::shared_ptr<const trees::DirectoryTree>& leftTree() const { return m_left; }
    const std::shared_ptr<const trees::DirectoryTree>& rightTree() const { return m_right; }
    // The comparison (null while there is none, or while a large one is built).
    const std::shared_ptr<const trees::TreeDiff>& diff() const { return m_diff; }
    // What state each entry has now: the comparison with the contents read laid over it.
    trees::StateView states() const;
    // Whether both sides hold a tree, so a comparison is there or on its way.
    bool comparing() const { return m_left && m_right; }
    // The contents laid over the comparison while "Content" is on.
    ContentSession& content() const { return *m_content; }

signals:
    // After each replacement of the comparison (null included); the content check has it already.
    void diffChanged();

private:
    void rebuild();
    void publish(std::shared_ptr<const trees::TreeDiff> diff);

    std::shared_ptr<const trees::DirectoryTree> m_left;
    std::shared_ptr<const trees::DirectoryTree> m_right;
    std::shared_ptr<const trees::TreeDiff> m_diff;
    bool m_compareSize = true;
    bool m_compareTime = false;
    trees::TimeTolerance m_tolerance;
    trees::CompareRules m_rules;
    std::uint64_t m_generation = 0;
    std::size_t m_workerThreshold = 400'000;
    ContentSession* m_content;
};

} // namespace duoscope::ui

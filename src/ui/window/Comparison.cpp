/*
 * Holds the two trees and the settings they are compared by, and turns changes to them into a new
 * TreeDiff. The setters drop values that change nothing; the rest goes to rebuild(), which builds
 * the diff at once or away from the UI thread. All results pass through publish(), which replaces
 * m_diff, hands it to the content session and then emits diffChanged. m_generation tells the
 * result of the latest rebuild from late ones.
 */
#include "ui/window/Comparison.h"

#include "ui/Background.h"
#include "ui/Log.h"
#include "ui/window/ContentSession.h"

#include <exception>
#include <utility>

namespace duoscope::ui {
namespace {

// The outcome of building a comparison away from the UI thread.
struct DiffOutcome {
    std::shared_ptr<const trees::TreeDiff> diff;
    QString error;
};

// Works on its arguments alone, so it can run on a worker while the Comparison changes. An
// exception becomes a null diff with its text, which rebuild() logs.
DiffOutcome buildDiff(std::shared_ptr<const trees::DirectoryTree> left,
                      std::shared_ptr<const trees::DirectoryTree> right, bool compareSize,
                      bool compareTime, trees::TimeTolerance tolerance, trees::CompareRules rules) {
    try {
        return {std::make_shared<const trees::TreeDiff>(std::move(left), std::move(right),
                                                        compareSize, compareTime, tolerance, rules),
                {}};
    } catch (const std::exception& error) {
        return {nullptr, QString::fromUtf8(error.what())};
    }
}

} // namespace

Comparison::Comparison(QObject* parent)
    : QObject(parent)
    , m_content(new ContentSession(this)) {}

bool Comparison::setTree(bool left, std::shared_ptr<const trees::DirectoryTree> tree) {
    // Trees are told apart by pointer: a reloaded tree with equal contents still counts as new.
    auto& held = left ? m_left : m_right;
    if (held == tree)
        return false;
    held = std::move(tree);
    rebuild();
    return true;
}

void Comparison::swapSides() {
    std::swap(m_left, m_right);
    rebuild();
}

void Comparison::setCompared(bool size, bool time) {
    if (size == m_compareSize && time == m_compareTime)
        return;
    m_compareSize = size;
    m_compareTime = time;
    rebuild();
}

void Comparison::setTolerance(trees::TimeTolerance tolerance) {
    if (tolerance == m_tolerance)
        return;
    // Kept even while Time is off, so that the rebuild on switching Time on uses it.
    m_tolerance = tolerance;
    // Only Time reads the tolerance.
    if (m_compareTime)
        rebuild();
}

void Comparison::setRules(trees::CompareRules rules) {
    if (rules == m_rules)
        return;
    m_rules = rules;
    rebuild();
}

trees::StateView Comparison::states() const {
    return m_content->stateView();
}

void Comparison::rebuild() {
    // Raised before the check for a missing side, so that closing a side also outdates a build
    // still running.
    const std::uint64_t generation = ++m_generation;
    if (!m_left || !m_right) {
        publish(nullptr);
        return;
    }
    const std::size_t entries = m_left->entryMap().size() + m_right->entryMap().size();
    // Both sides count together: at a threshold of 400,000, trees of 250,000 and 150,000 entries
    // are built here, and one entry more goes to the worker.
    if (entries <= m_workerThreshold) {
        DiffOutcome outcome =
            buildDiff(m_left, m_right, m_compareSize, m_compareTime, m_tolerance, m_rules);
        if (!outcome.diff)
            qCWarning(lcDuoscope, "%s", qUtf8Printable(outcome.error));
        publish(std::move(outcome.diff));
        return;
    }
    // Large trees: no states until the new comparison is ready.
    publish(nullptr);
    runThenCallback(
        this,
        [left = m_left, right = m_right, compareSize = m_compareSize, compareTime = m_compareTime,
         tolerance = m_tolerance, rules = m_rules] {
            return buildDiff(left, right, compareSize, compareTime, tolerance, rules);
        },
        [this, generation](DiffOutcome outcome) {
            if (generation != m_generation)
                return; // a later change has started another comparison
            if (!outcome.diff)
                qCWarning(lcDuoscope, "%s", qUtf8Printable(outcome.error));
            publish(std::move(outcome.diff));
        });
}

void Comparison::publish(std::shared_ptr<const trees::TreeDiff> diff) {
    // Null after null is not announced, so repeated changes during a long build emit diffChanged
    // for the first null only.
    if (!diff && !m_diff)
        return;
    m_diff = std::move(diff);
    m_content->setDiff(m_diff);
    emit diffChanged();
}

} // namespace duoscope::ui

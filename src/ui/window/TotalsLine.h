// The line between the header bar and the panels: what the comparison found, or its verdict.
#pragma once

#include "trees/TreeDiff.h"
#include "ui/panels/DisplayOptions.h"
#include "ui/window/DiffTotals.h"

#include <QLabel>
#include <QTimer>
#include <memory>
#include <optional>

namespace duoscope::ui {

class PlatformServices;

class TotalsLine final : public QLabel {
    Q_OBJECT

public:
    explicit TotalsLine(PlatformServices& platform, QWidget* parent = nullptr);

    // The comparison to count (null while there is none); `comparing` says one is on its way.
    // Counting runs on a worker thread; the line reads "Comparing…" meanwhile.
    void setDiff(std::shared_ptr<const trees::TreeDiff> diff, bool comparing);
    void setOptions(const DisplayOptions& options);
    // Shows `note` after the totals for a few seconds (the wrap of next/previous difference).
    void showNote(const QString& note);

    const std::optional<DiffTotals>& totals() const { return m_totals; }
    // Whether counting is still running.
    bool counting() const { return m_counting; }

signals:
    // After the line changed its text.
    void updated();

private:
    void render();
    void showUnread();

    PlatformServices& m_platform;
    std::shared_ptr<const trees::TreeDiff> m_diff;
    bool m_comparing = false;
    bool m_counting = false;
    std::uint64_t m_generation = 0;
    DisplayOptions m_options;
    std::optional<DiffTotals> m_totals;
    QString m_note;
    QTimer m_noteTimer;
};

} // namespace duoscope::ui

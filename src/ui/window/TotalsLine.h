// The line between the header bar and the panels: what the comparison found, or its verdict (in
// the words of totalsText), and while contents are read, the check's progress. It counts on a
// worker thread, again as contents are read, at most every recountIntervalMs.
#pragma once

#include "trees/TreeDiff.h"
#include "ui/panels/DisplayOptions.h"
#include "ui/window/DiffTotals.h"
#include "ui/window/TotalsText.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace duoscope::ui {

class ContentProgress;
class ContentSession;
class PlatformServices;

class TotalsLine final : public QWidget {
    Q_OBJECT

public:
    explicit TotalsLine(PlatformServices& platform, QWidget* parent = nullptr);

    // The comparison to count (null while there is none); `comparing` says one is on its way.
    // Counting runs on a worker thread; the line reads "Comparing…" meanwhile.
    void setDiff(std::shared_ptr<const trees::TreeDiff> diff, bool comparing);
    // The window's content check, whose states the counts follow and whose figures the line shows.
    void setContentSession(ContentSession* session);
    void setOptions(const DisplayOptions& options);
    // Shows `note` after the totals for a few seconds (the wrap of next/previous difference).
    void showNote(const QString& note);
    // Shows `note` after the totals until it is replaced (the rows the quick filter hides).
    void setFilterNote(const QString& note);

    // The totals' text (rich text: the unread counts are links).
    QString text() const;
    const std::optional<DiffTotals>& totals() const { return m_totals; }
    // Whether counting is still running or due.
    bool counting() const;

    // The pieces, for tests.
    QLabel* label() const { return m_label; }
    ContentProgress* contentProgress() const { return m_progress; }
    QLabel* progressLabel() const;
    QPushButton* cancelButton() const;
    QPushButton* readRestButton() const;

    // The shortest time between the starts of two counts while contents are read.
    static constexpr int recountIntervalMs = 500;

signals:
    // After the line changed its text.
    void updated();
    // A link of the text was activated ("unread": the list of what could not be read).
    void linkActivated(const QString& link);

private:
    ContentPhase contentPhase() const;
    void onContentStates();
    void onContentProgress();
    void scheduleRecount(bool urgent);
    void recount();
    void render();
    void showUnread();

    PlatformServices& m_platform;
    ContentSession* m_session = nullptr;
    std::shared_ptr<const trees::TreeDiff> m_diff;
    bool m_comparing = false;
    bool m_counting = false;
    bool m_recountWanted = false;
    bool m_recountUrgent = false;
    QTimer m_recountTimer;
    QElapsedTimer m_sinceCount; // since the last count started
    qint64 m_lastCountMs = 0;   // how long it took
    std::uint64_t m_generation = 0;
    DisplayOptions m_options;
    std::optional<DiffTotals> m_totals;
    // Whether m_totals were counted with every content known (or Content off).
    bool m_totalsSettled = false;
    ContentPhase m_phase = ContentPhase::Off;
    QString m_note;
    QString m_filterNote;
    QTimer m_noteTimer;
    QLabel* m_label;
    ContentProgress* m_progress;
};

} // namespace duoscope::ui

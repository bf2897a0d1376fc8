/*
 * Shows the totals of the current comparison in one line of rich text, beside the progress of the
 * content check. Setters and session signals update the members and call render(), which builds
 * the whole text anew from them. Counting runs on the background pool: recount() hands it a
 * snapshot, and the callback stores the totals and renders again. m_generation tells a current
 * result from an outdated one, while m_counting, m_recountWanted and the recount timer keep
 * changes that arrive during or soon after a count from starting one each.
 */
#include "ui/window/TotalsLine.h"

#include "ui/Background.h"
#include "ui/Log.h"
#include "ui/PlatformServices.h"
#include "ui/look/Metrics.h"
#include "ui/window/ContentProgress.h"
#include "ui/window/ContentSession.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace duoscope::ui {

TotalsLine::TotalsLine(PlatformServices& platform, QWidget* parent)
    : QWidget(parent)
    , m_platform(platform)
    , m_label(new QLabel)
    , m_progress(new ContentProgress) {
    auto* row = new QHBoxLayout(this);
    const int unit = emPixels(1);
    row->setContentsMargins(unit, 0, unit, emPixels(0.5));
    row->setSpacing(emPixels(0.5));
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_label->setTextFormat(Qt::RichText);
    m_label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_label->setFont(smallFont());
    // With the Ignored policy a long text does not force the window to grow wider.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_label->setAccessibleName(QStringLiteral("Totals"));
    row->addWidget(m_label, 1);

    row->addWidget(m_progress);
    setMinimumHeight(m_progress->minimumHeight() + emPixels(0.5));

    m_noteTimer.setSingleShot(true);
    m_noteTimer.setInterval(5000);
    connect(&m_noteTimer, &QTimer::timeout, this, [this] {
        m_note.clear();
        render();
    });
    m_recountTimer.setSingleShot(true);
    connect(&m_recountTimer, &QTimer::timeout, this, &TotalsLine::recount);
    connect(m_label, &QLabel::linkActivated, this, &TotalsLine::linkActivated);
    // Only "unread" is handled here; other links are left to whoever else listens to
    // linkActivated.
    connect(this, &TotalsLine::linkActivated, this, [this](const QString& link) {
        if (link == QStringLiteral("unread"))
            showUnread();
    });
    render();
}

QLabel* TotalsLine::progressLabel() const {
    return m_progress->label();
}

QPushButton* TotalsLine::cancelButton() const {
    return m_progress->cancelButton();
}

QPushButton* TotalsLine::readRestButton() const {
    return m_progress->readRestButton();
}

QString TotalsLine::text() const {
    return m_label->text();
}

bool TotalsLine::counting() const {
    // Also true while a recount is queued or waiting for its timer, and while a comparison has no
    // totals yet, as when the content check has no overlay for it.
    return m_counting || m_recountWanted || m_recountTimer.isActive() || (m_diff && !m_totals);
}

void TotalsLine::setContentSession(ContentSession* session) {
    // The session must not be null, since it is connected to right away; until it is set,
    // contentPhase() answers Off.
    m_session = session;
    connect(session, &ContentSession::statesChanged, this, &TotalsLine::onContentStates);
    connect(session, &ContentSession::progressChanged, this, &TotalsLine::onContentProgress);
    m_progress->setContentSession(session);
    m_phase = contentPhase();
    m_progress->render(m_phase, m_diff != nullptr);
}

void TotalsLine::setDiff(std::shared_ptr<const trees::TreeDiff> diff, bool comparing) {
    if (diff == m_diff && comparing == m_comparing)
        return;
    const bool newDiff = diff != m_diff;
    m_diff = std::move(diff);
    m_comparing = comparing;
    if (newDiff) {
        // Counts of another comparison are not shown, not even for a moment.
        m_totals.reset();
        m_phase = contentPhase();
        m_recountWanted = false;
        m_recountTimer.stop();
        // Raising the generation makes the callback of a running count drop its result. That
        // callback then leaves m_counting alone, so the flag is cleared here.
        ++m_generation;
        m_counting = false;
        if (m_diff)
            recount();
        m_progress->render(m_phase, m_diff != nullptr);
    }
    render();
}

void TotalsLine::setOptions(const DisplayOptions& options) {
    if (options == m_options)
        return;
    m_options = options;
    render();
}

void TotalsLine::setFilterNote(const QString& note) {
    if (note == m_filterNote)
        return;
    m_filterNote = note;
    render();
}

void TotalsLine::showNote(const QString& note) {
    m_note = note;
    // Starting the timer again restarts it, so a second note gets its full five seconds.
    m_noteTimer.start();
    render();
}

ContentPhase TotalsLine::contentPhase() const {
    if (!m_session || !m_session->isEnabled())
        return ContentPhase::Off;
    const trees::ContentOverlay* overlay = m_session->overlay();
    // An overlay made for another comparison says nothing about this one, so the phase stays
    // Checking until the session has one whose diff is the very object held here.
    if (m_session->isRunning() || !overlay || !m_diff || &overlay->diff() != m_diff.get())
        return ContentPhase::Checking;
    return m_session->isComplete() ? ContentPhase::Complete : ContentPhase::Cancelled;
}

void TotalsLine::onContentStates() {
    if (m_diff)
        scheduleRecount(false);
}

void TotalsLine::onContentProgress() {
    const ContentPhase phase = contentPhase();
    if (phase != m_phase) {
        m_phase = phase;
        // The check started, ended or was switched: the counts must say so without delay.
        if (m_diff)
            scheduleRecount(true);
        render();
    }
    m_progress->render(m_phase, m_diff != nullptr);
}

void TotalsLine::scheduleRecount(bool urgent) {
    // One count runs at a time. Changes that come meanwhile merge into a single further count,
    // which is urgent if any of them was.
    if (m_counting) {
        m_recountWanted = true;
        m_recountUrgent = m_recountUrgent || urgent;
        return;
    }
    // Counting large trees takes a while: a count never takes more than a third of the time.
    const qint64 interval = std::max<qint64>(recountIntervalMs, 3 * m_lastCountMs);
    // Time is measured from the start of the last count. If that took 800 ms and recountIntervalMs
    // is below 2400, the interval is 2400 ms; a change after 900 ms then starts the timer for the
    // remaining 1500. Before the first count there is nothing to wait for.
    const qint64 elapsed = m_sinceCount.isValid() ? m_sinceCount.elapsed() : interval;
    if (urgent || elapsed >= interval) {
        recount();
    } else if (!m_recountTimer.isActive()) {
        m_recountTimer.start(static_cast<int>(interval - elapsed));
    }
}

void TotalsLine::recount() {
    m_recountTimer.stop();
    m_recountWanted = false;
    m_recountUrgent = false;
    if (!m_diff)
        return;
    const ContentPhase phase = contentPhase();
    // The overlay changes in place on this thread: the count reads a copy of it.
    std::shared_ptr<const trees::ContentOverlay> overlay;
    if (phase != ContentPhase::Off && m_session->overlay() &&
        &m_session->overlay()->diff() == m_diff.get())
        overlay = std::make_shared<const trees::ContentOverlay>(*m_session->overlay());
    if (phase != ContentPhase::Off && !overlay) {
        // Counts by size and time would be wrong under Content: they wait for its pairs.
        m_totals.reset();
        render();
        return;
    }
    // Fixed when the count starts, so it describes the snapshot that was counted even if the phase
    // changes before the result arrives.
    const bool settled =
        phase == ContentPhase::Off ||
        (overlay && (phase == ContentPhase::Complete || phase == ContentPhase::Cancelled));
    const std::uint64_t generation = ++m_generation;
    m_counting = true;
    m_sinceCount.start();
    // On the background pool, which quitting never waits for.
    runThenCallback(
        this,
        [states = trees::StateView(m_diff, overlay, phase == ContentPhase::Checking)] {
            // The worker uses only the captured view and none of this widget's members, which
            // belong to the widget's own thread.
            return countDiffTotals(states);
        },
        [this, generation, settled](DiffTotals totals) {
            // An outdated result returns before touching m_counting, because the flag may already
            // belong to a newer count.
            if (generation != m_generation)
                return;
            m_counting = false;
            m_lastCountMs = m_sinceCount.elapsed();
            m_totals = std::move(totals);
            m_totalsSettled = settled;
            // This comes after m_counting is cleared, or the request would merely be queued again,
            // and after m_lastCountMs is set, so the wait reflects the count just finished.
            if (m_recountWanted)
                scheduleRecount(m_recountUrgent);
            render();
        });
}

void TotalsLine::render() {
    TotalsState state;
    // Points into m_totals, so the state is good only within this call.
    state.totals = m_totals ? &*m_totals : nullptr;
    state.hasDiff = m_diff != nullptr;
    state.comparing = m_comparing;
    state.comparedBySize = m_diff && m_diff->compareSize();
    state.comparedByTime = m_diff && m_diff->compareTime();
    state.linksAsLinks = m_diff && !m_diff->left()->listingDetail().followLinks;
    if (m_diff)
        state.rules = m_diff->rules();
    state.phase = m_phase;
    state.settled = m_totalsSettled;
    state.options = m_options;
    // If either note is empty, joining them gives just the other; the dash appears only when both
    // are there.
    state.note = m_filterNote.isEmpty() || m_note.isEmpty()
                     ? m_filterNote + m_note
                     : m_filterNote + QStringLiteral(" — ") + m_note;
    const TotalsText said = totalsText(state);
    m_label->setText(said.text);
    setToolTip(said.toolTip);
    m_label->setAccessibleDescription(said.toolTip);
    emit updated();
}

void TotalsLine::showUnread() {
    // The link may be followed after the totals were reset for a new comparison; there is nothing
    // to list then.
    if (!m_totals)
        return;
    QStringList sections;
    QStringList folders;
    QStringList files;
    // Exact bytes, escaped: no name can pass for another or break the list into lines of its own.
    for (const auto& [side, totals] : {std::pair{QStringLiteral("left"), &m_totals->left},
                                       std::pair{QStringLiteral("right"), &m_totals->right}}) {
        for (const std::string& path : totals->unreadFolders)
            folders << QStringLiteral("%1: %2").arg(side, printablePath(path));
        for (const UnreadFile& file : totals->unreadFiles) {
            files << QStringLiteral("%1: %2 (%3)")
                         .arg(side, printablePath(file.path), QString::fromStdString(file.error));
        }
    }
    if (!folders.isEmpty())
        sections << QStringLiteral("Folders that could not be read:\n\n") + folders.join(u'\n');
    if (!files.isEmpty())
        sections << QStringLiteral("Files that could not be read:\n\n") + files.join(u'\n');
    // With nothing unread on either side, no box is shown.
    if (!sections.isEmpty())
        m_platform.showMessage(window(), sections.join(QStringLiteral("\n\n")));
}

} // namespace duoscope::ui

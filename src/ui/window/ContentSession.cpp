/*
 * Runs the comparison by content from the UI thread while the reading happens elsewhere. setDiff()
 * and setEnabled() lead to prepare(), which builds results and overlay in the background; its
 * callback installs them and starts the check. A timer then moves finished pairs into the overlay
 * until the check ends or is stopped. The results outlive overlay and check, so reading can
 * resume, and m_generation tells a late callback that its work is outdated.
 */
#include "ui/window/ContentSession.h"

#include "ui/Background.h"
#include "ui/panels/Utf8.h"

namespace duoscope::ui {

namespace {

// Often enough that the figures move at least twice a second.
constexpr int pollMilliseconds = 200;

std::size_t pendingCount(const trees::ContentResults& results) {
    std::size_t pending = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The comparison adds 0 or 1: Pending, decided, Pending gives 2.
        pending += results.state(i) == trees::ContentState::Pending;
    }
    return pending;
}

} // namespace

struct ContentSession::Prepared {
    std::shared_ptr<trees::ContentResults> results;
    std::shared_ptr<trees::ContentOverlay> overlay;
    std::optional<std::size_t> pairsToRead; // set when the results are new
};

ContentSession::ContentSession(QObject* parent)
    : QObject(parent) {
    m_poll.setInterval(pollMilliseconds);
    connect(&m_poll, &QTimer::timeout, this, &ContentSession::poll);
}

ContentSession::~ContentSession() {
    // stopCheck() would also emit signals, which a session being destroyed should not do.
    if (m_check) {
        m_check->cancel();
    }
}

void ContentSession::setDiff(std::shared_ptr<const trees::TreeDiff> diff) {
    if (diff == m_diff) {
        return;
    }
    m_diff = std::move(diff);
    // A new diff over the same pairs keeps the results, and a check already running goes on; only
    // the overlay is built again.
    const bool samePairs = m_diff && m_results && m_results->pairsAs(*m_diff);
    if (!samePairs) {
        // Other trees or another name rule: what was read belongs to pairs no longer compared.
        stopCheck(false);
        m_results.reset();
        m_cancelled = false;
        m_cancelledWhilePreparing = false;
        m_pairsToRead = 0;
    }
    const bool hadOverlay = m_overlay != nullptr;
    m_overlay.reset();
    ++m_generation;
    if (hadOverlay) {
        emit statesChanged();
    }
    prepare();
}

void ContentSession::setEnabled(bool enabled) {
    if (enabled == m_enabled) {
        return;
    }
    m_enabled = enabled;
    // Drops a listing still under way, whose callback would otherwise install an overlay after
    // Content went off.
    ++m_generation;
    if (!enabled) {
        m_cancelledWhilePreparing = false;
        // The results stay, so switching on again starts a check for what is still pending, even
        // after a Cancel.
        stopCheck(m_check != nullptr);
        m_overlay.reset();
        emit statesChanged();
        emit progressChanged();
        return;
    }
    prepare();
}

void ContentSession::cancel() {
    if (isPreparing()) {
        // Listing a large comparison's pairs takes a while: the check then does not start.
        m_cancelledWhilePreparing = true;
        // The other flag is cleared when the listing arrives; this one stays, so wasCancelled()
        // holds until a check starts or other pairs come in.
        m_cancelled = true;
        emit progressChanged();
        return;
    }
    if (!m_check) {
        return;
    }
    stopCheck(true);
    // Unread pairs change their note even if nothing more was read, because stateView() passes on
    // whether a check exists.
    emit statesChanged();
}

void ContentSession::readRest() {
    if (!m_enabled || !m_overlay || m_check) {
        return;
    }
    startCheck();
    emit statesChanged();
    emit progressChanged();
}

void ContentSession::prepare() {
    if (!m_enabled || !m_diff) {
        return;
    }
    // Listing the pairs and laying the overlay are linear in the trees: off the UI thread.
    const std::uint64_t generation = m_generation;
    // The work holds its own shared pointers and touches no member, so setDiff() may replace them
    // meanwhile.
    runThenCallback(
        this,
        [diff = m_diff, results = m_results]() mutable {
            // Stays empty for reused results, where a count would give only the rest: with 4 of 10
            // pairs read it would turn the total into 6.
            std::optional<std::size_t> pairsToRead;
            if (!results) {
                results = trees::ContentResults::create(*diff);
                pairsToRead = pendingCount(*results);
            }
            auto overlay = std::make_shared<trees::ContentOverlay>(diff, results);
            return Prepared{std::move(results), std::move(overlay), pairsToRead};
        },
        [this, generation](Prepared prepared) {
            // If generation 4 was captured and setDiff() has since made it 5, this result is
            // dropped.
            if (generation != m_generation) {
                return;
            }
            m_results = std::move(prepared.results);
            m_overlay = std::move(prepared.overlay);
            if (prepared.pairsToRead) {
                m_pairsToRead = *prepared.pairsToRead;
            }
            // Comes before the signals, so that their receivers already see the check running.
            if (!m_cancelledWhilePreparing) {
                startCheck();
            }
            m_cancelledWhilePreparing = false;
            emit statesChanged();
            emit progressChanged();
        });
    // Tells at once that listing has begun, since isPreparing() is now true.
    emit progressChanged();
}

void ContentSession::startCheck() {
    if (m_check || !m_results) {
        return;
    }
    if (pendingCount(*m_results) == 0) {
        return;
    }
    m_cancelled = false;
    m_check = std::make_unique<trees::ContentCheck>(
        m_results, trees::ContentCheck::Options{m_threads, nullptr, {}, {}});
    m_lastProgress = m_check->progress();
    m_poll.start();
}

void ContentSession::poll() {
    if (!m_check) {
        m_poll.stop();
        return;
    }
    // Asked before takeDone(): the other way round, the last pairs could finish in between, reach
    // the overlay only through stopCheck() and go without statesChanged().
    const bool finished = m_check->finished();
    const std::vector<std::uint32_t> done = m_check->takeDone();
    m_lastProgress = m_check->progress();
    if (m_overlay && !done.empty()) {
        m_overlay->update(done);
    }
    if (finished) {
        stopCheck(false);
    }
    if (!done.empty()) {
        emit statesChanged();
    }
    emit progressChanged();
}

// Without a check this does nothing, and m_cancelled keeps its value. Emitting statesChanged() is
// left to the callers.
void ContentSession::stopCheck(bool cancelled) {
    if (!m_check) {
        return;
    }
    m_check->cancel();
    // Collects pairs finished since the last poll, which would be missing from the overlay once
    // the check is gone.
    const std::vector<std::uint32_t> done = m_check->takeDone();
    if (m_overlay && !done.empty()) {
        m_overlay->update(done);
    }
    // progress() falls back on this copy after the reset.
    m_lastProgress = m_check->progress();
    // The threads keep only their own share of the state; nothing here waits for them.
    m_check.reset();
    m_poll.stop();
    m_cancelled = cancelled;
    emit progressChanged();
}

bool ContentSession::isComplete() const {
    if (!m_enabled || !m_overlay || m_check) {
        return false;
    }
    // Unreadable pairs count as decided. An overlay is installed together with its results, so
    // m_results is set here.
    return pendingCount(*m_results) == 0;
}

trees::ContentProgress ContentSession::progress() const {
    return m_check ? m_check->progress() : m_lastProgress;
}

std::size_t ContentSession::pairsNotRead() const {
    return m_results ? pendingCount(*m_results) : 0;
}

trees::StateView ContentSession::stateView() const {
    // With no overlay, when Content is off or pairs are being listed, the view rests on the diff
    // alone.
    return trees::StateView(m_diff, m_enabled ? m_overlay : nullptr, m_check != nullptr);
}

ContentNote ContentSession::noteOf(const trees::FileSystemEntry& entry) const {
    const std::optional<trees::EntryState> state = stateView().stateOf(entry);
    // An entry without a state is treated like one without a note.
    switch (state ? state->note : trees::StateNote::None) {
    case trees::StateNote::ContentChecking:
        return ContentNote::Checking;
    case trees::StateNote::ContentNotChecked:
        return ContentNote::NotChecked;
    case trees::StateNote::ContentUnreadable:
        return ContentNote::Unreadable;
    case trees::StateNote::None:
    case trees::StateNote::NotCompared:
    case trees::StateNote::ContentHashed:
        break;
    }
    return ContentNote::None;
}

QString ContentSession::noteText(const trees::FileSystemEntry& entry) const {
    if (noteOf(entry) == ContentNote::None) {
        return {};
    }
    return fromUtf8(stateView().noteText(entry));
}

std::size_t ContentSession::unreadableCount() const {
    std::size_t count = 0;
    // Without results the loop does not run and the count is 0.
    for (std::size_t i = 0; m_results && i < m_results->size(); ++i) {
        count += m_results->state(i) == trees::ContentState::Unreadable;
    }
    return count;
}

} // namespace duoscope::ui

// The window's comparison by content: reads the pairs of the current comparison on worker threads
// and keeps an overlay of their states up to date on the UI thread.
#pragma once

#include "trees/ContentCheck.h"
#include "trees/ContentOverlay.h"
#include "trees/ContentResults.h"
#include "trees/StateView.h"
#include "trees/TreeDiff.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

namespace duoscope::ui {

// What the window knows about the contents of one file pair.
enum class ContentNote {
    None,       // not a pair, Content off, or decided
    Checking,   // waiting to be read, the check running
    NotChecked, // not read: the check was cancelled
    Unreadable, // could not be read: see ContentSession::noteText
};

// Results are kept for as long as both trees are the same objects, so switching Content or the
// comparison switches off and on again reads nothing again; a new tree on either side drops them.
// Cancel stops the check at once (its threads stop after their current block), or keeps it from
// starting while the pairs are still being listed, and leaves the pairs not read marked "contents
// not checked"; readRest() reads them later.
class ContentSession final : public QObject {
    Q_OBJECT

public:
    explicit ContentSession(QObject* parent = nullptr);
    ~ContentSession() override;

    // The comparison that contents are laid over (null: none).
    void setDiff(std::shared_ptr<const trees::TreeDiff> diff);
    // The "Content" switch.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }
    void cancel();
    // After a Cancel: reads the pairs left unread.
    void readRest();
    // Reader threads per check; 0 lets the check choose.
    void setThreads(unsigned threads) { m_threads = threads; }

    // The overlay of the current comparison, once its pairs are listed; null while Content is off.
    const trees::ContentOverlay* overlay() const { return m_overlay.get(); }
    // Whether pairs are being read now.
    bool isRunning() const { return m_check != nullptr; }
    // Whether Content is on and the pairs are still being listed, before reading starts.
    bool isPreparing() const { return m_enabled && m_diff && !m_overlay; }
    // Whether a check ended by Cancel left pairs unread.
    bool wasCancelled() const { return m_cancelled; }
    // Whether Content is on and every pair of the comparison is decided.
    bool isComplete() const;
    trees::ContentProgress progress() const;
    // Pairs that need reading (same size, regular on both sides), and of those, the ones not read.
    std::size_t pairsToRead() const { return m_pairsToRead; }
    std::size_t pairsNotRead() const;

    ContentNote noteOf(const trees::FileSystemEntry& entry) const;
    // The note as the Status tooltip shows it ("checking contents", "contents not checked", the
    // read error), or empty.
    QString noteText(const trees::FileSystemEntry& entry) const;
    // Pairs that could not be read.
    std::size_t unreadableCount() const;

    // The states of the comparison now: the overlay's while Content is on and its pairs are
    // listed, the comparison's otherwise.
    trees::StateView stateView() const;

signals:
    // States of the overlay changed in place, the overlay came or went, or reading stopped.
    void statesChanged();
    // The check's figures moved, it started, or it ended.
    void progressChanged();

private:
    struct Prepared;
    void prepare();
    void startCheck();
    void poll();
    void stopCheck(bool cancelled);

    bool m_enabled = false;
    bool m_cancelled = false;
    bool m_cancelledWhilePreparing = false;
    std::size_t m_pairsToRead = 0;
    unsigned m_threads = 0;
    std::uint64_t m_generation = 0;
    std::shared_ptr<const trees::TreeDiff> m_diff;
    std::shared_ptr<trees::ContentResults> m_results;
    std::shared_ptr<trees::ContentOverlay> m_overlay;
    std::unique_ptr<trees::ContentCheck> m_check;
    trees::ContentProgress m_lastProgress;
    QTimer m_poll;
};

} // namespace duoscope::ui

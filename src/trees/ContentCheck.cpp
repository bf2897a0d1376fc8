#include "trees/ContentCheck.h"

#include "host/FileHashes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace duoscope::trees {

namespace {

// Runs of neighbouring pairs keep each worker in one directory, where files are found by name; a
// run ends early once it holds enough bytes, so that no small pair waits behind a large one.
constexpr std::size_t runPairs = 32;
constexpr std::uint64_t runBytes = 4 * 1024 * 1024;
// A pair larger than this is read in pieces, by as many workers as are free.
constexpr std::uint64_t pieceBytes = 32 * 1024 * 1024;
constexpr std::uint64_t sharedAbove = 2 * pieceBytes;

// What the pieces of one large pair found so far.
struct LargePair {
    std::uint32_t index = 0;
    std::size_t piecesLeft = 0;
    std::atomic<bool> decided{false}; // a piece found what decides the pair: skip the rest
    host::ContentOutcome outcome{host::ContentVerdict::Equal, -1, {}};
};

// One piece of a large pair: `span` of large pair `pair`.
struct Piece {
    std::size_t pair = 0;
    host::ContentSpan span;
    std::uint64_t listedBytes = 0; // what the piece counts for in the figures
};

} // namespace

struct ContentCheck::Shared {
    std::shared_ptr<ContentResults> results;
    host::ContentIoCounts* counts = nullptr;
    std::function<void()> finished;
    std::function<void(std::uint32_t)> beforeHandOff;
    std::size_t pairsTotal = 0;
    std::uint64_t bytesTotal = 0;
    // Small pairs, in tree order, and the runs they are claimed in (each the end of one run); all
    // runs are claimed before any piece of a large pair.
    std::vector<std::uint32_t> small;
    std::vector<std::size_t> runEnds;
    std::unique_ptr<LargePair[]> large;
    std::vector<Piece> pieces;
    std::atomic<std::size_t> next{0}; // the next run, then (past the runs) the next piece
    std::atomic<bool> cancel{false};
    // The figures count shares of pairs: a pair read here is one share, a pair hashed where its
    // files are two, one for each side's sum, so that they move as either side's sums arrive.
    std::size_t sharesPerPair = 1;
    std::atomic<std::size_t> sharesDone{0};
    std::atomic<std::uint64_t> bytesOfDoneShares{0};
    // Bytes compared so far of the pair or piece each worker is reading.
    std::unique_ptr<std::atomic<std::uint64_t>[]> inFlight;
    unsigned threads = 0;

    // Guards the hand-over of results (see cancel()), the pieces' findings and the end.
    mutable std::mutex mutex;
    mutable std::condition_variable stopped;
    unsigned running = 0;
    std::vector<std::uint32_t> done;

    // Pairs compared by hashes (a side on another machine), one thread per side: each side's sums
    // by position in `hashed`, and which sides gave theirs (bit 0 and 1), or `decidedBit`.
    static constexpr std::uint8_t decidedBit = 4;
    std::vector<std::uint32_t> hashed;
    std::array<std::vector<host::Sha256>, 2> sums;
    std::vector<std::uint8_t> hashedSides;
    std::size_t undecided = 0;
    // Ends both sides' hashing: set by cancel(), and once every pair is decided, as when a side
    // that failed as a whole leaves nothing for the other side's sums to decide.
    std::atomic<bool> stopHashing{false};

    // Sets pair `index` from `outcome` and hands it over; called with `mutex` held, not cancelled.
    // `notChecked`: an Unreadable outcome says why the side was not looked at.
    void publish(std::uint32_t index, const host::ContentOutcome& outcome,
                 bool notChecked = false) {
        switch (outcome.verdict) {
        case host::ContentVerdict::Equal:
            results->set(index, ContentState::Equal);
            break;
        case host::ContentVerdict::Different:
            results->set(index, ContentState::Different);
            break;
        case host::ContentVerdict::NotRegular:
            results->set(index, ContentState::NotRegular);
            break;
        case host::ContentVerdict::Unreadable:
            results->set(index, ContentState::Unreadable,
                         ContentFailure{outcome.failedSide,
                                        outcome.failedSide == 0 ? results->leftPath(index)
                                                                : results->rightPath(index),
                                        outcome.error, notChecked});
            break;
        case host::ContentVerdict::Cancelled:
            return;
        }
        done.push_back(index);
    }

    // Counts `shares` shares of pair `index` as done.
    void countShares(std::uint32_t index, std::size_t shares) {
        sharesDone.fetch_add(shares, std::memory_order_relaxed);
        bytesOfDoneShares.fetch_add(shares * results->pair(index).left->size(),
                                    std::memory_order_relaxed);
    }

    // Called by each thread as it stops: the last one ends the check.
    void threadEnded() {
        bool last = false;
        {
            const std::lock_guard lock(mutex);
            last = --running == 0;
        }
        if (last) {
            if (finished) {
                finished();
            }
            stopped.notify_all();
        }
    }
};

ContentCheck::ContentCheck(std::shared_ptr<ContentResults> results, Options options)
    : m_shared(std::make_shared<Shared>()) {
    Shared& shared = *m_shared;
    shared.results = std::move(results);
    shared.counts = options.counts;
    shared.finished = std::move(options.finished);
    shared.beforeHandOff = std::move(options.beforeHandOff);
    if (shared.results->byHashes()) {
        startHashing();
        return;
    }
    std::vector<std::uint32_t> large;
    std::uint64_t bytesInRun = 0;
    for (std::size_t i = 0; i < shared.results->size(); ++i) {
        if (shared.results->state(i) != ContentState::Pending) {
            continue;
        }
        const std::uint64_t size = shared.results->pair(i).left->size();
        ++shared.pairsTotal;
        shared.bytesTotal += size;
        if (size > sharedAbove) {
            large.push_back(static_cast<std::uint32_t>(i));
            continue;
        }
        shared.small.push_back(static_cast<std::uint32_t>(i));
        bytesInRun += size;
        const std::size_t runStart = shared.runEnds.empty() ? 0 : shared.runEnds.back();
        if (shared.small.size() - runStart == runPairs || bytesInRun >= runBytes) {
            shared.runEnds.push_back(shared.small.size());
            bytesInRun = 0;
        }
    }
    if (shared.runEnds.empty() ? !shared.small.empty()
                               : shared.runEnds.back() != shared.small.size()) {
        shared.runEnds.push_back(shared.small.size());
    }
    shared.large = std::make_unique<LargePair[]>(large.size());
    for (std::size_t l = 0; l < large.size(); ++l) {
        LargePair& pair = shared.large[l];
        pair.index = large[l];
        const std::uint64_t size = shared.results->pair(pair.index).left->size();
        for (std::uint64_t offset = 0; offset < size; offset += pieceBytes) {
            const bool last = size - offset <= pieceBytes;
            // The last piece goes on to the real end, should the files have grown.
            shared.pieces.push_back(
                {l, {offset, last ? UINT64_MAX : pieceBytes}, std::min(pieceBytes, size - offset)});
            ++pair.piecesLeft;
        }
    }
    // At least four: reading from a disk, as opposed to the page cache, gains from requests in
    // parallel even on few processors.
    unsigned threads =
        options.threads != 0 ? options.threads : std::max(4u, std::thread::hardware_concurrency());
    threads = std::clamp<unsigned>(threads, 1, 64);
    threads = static_cast<unsigned>(
        std::min<std::size_t>(threads, shared.runEnds.size() + shared.pieces.size()));
    shared.inFlight = std::make_unique<std::atomic<std::uint64_t>[]>(std::max(threads, 1u));
    shared.running = threads;
    shared.threads = threads;
    if (threads == 0) {
        if (shared.finished) {
            shared.finished();
        }
        return;
    }
    for (unsigned worker = 0; worker < threads; ++worker) {
        std::thread(work, m_shared, worker).detach();
    }
}

ContentCheck::~ContentCheck() {
    cancel();
}

void ContentCheck::work(const std::shared_ptr<Shared>& sharedPointer, std::size_t worker) {
    Shared& shared = *sharedPointer;
    ContentResults& results = *shared.results;
    host::FileContentComparer comparer;
    std::atomic<std::uint64_t>& inFlight = shared.inFlight[worker];
    const host::ContentControl control{&shared.cancel, &inFlight, shared.counts};
    const auto isCancelled = [&shared] { return shared.cancel.load(std::memory_order_relaxed); };
    while (!isCancelled()) {
        const std::size_t claimed = shared.next.fetch_add(1, std::memory_order_relaxed);
        if (claimed < shared.runEnds.size()) {
            const std::size_t end = shared.runEnds[claimed];
            for (std::size_t at = claimed == 0 ? 0 : shared.runEnds[claimed - 1];
                 at < end && !isCancelled(); ++at) {
                const std::uint32_t index = shared.small[at];
                inFlight.store(0, std::memory_order_relaxed);
                const host::ContentOutcome outcome = comparer.compareListed(
                    results.leftListed(index).file(), results.rightListed(index).file(), control);
                if (outcome.verdict == host::ContentVerdict::Cancelled) {
                    break;
                }
                if (shared.beforeHandOff) {
                    shared.beforeHandOff(index);
                }
                // Set and handed over under the lock that cancel() takes: after a Cancel the pair
                // stays Pending, never set where no one would take it.
                const std::lock_guard lock(shared.mutex);
                if (isCancelled()) {
                    break;
                }
                shared.publish(index, outcome);
                // A pair that ended early counts whole, so the figures reach their totals.
                shared.countShares(index, 1);
                inFlight.store(0, std::memory_order_relaxed);
            }
            continue;
        }
        const std::size_t pieceAt = claimed - shared.runEnds.size();
        if (pieceAt >= shared.pieces.size()) {
            break;
        }
        const Piece& piece = shared.pieces[pieceAt];
        LargePair& pair = shared.large[piece.pair];
        std::optional<host::ContentOutcome> outcome;
        if (!pair.decided.load(std::memory_order_relaxed)) {
            inFlight.store(0, std::memory_order_relaxed);
            outcome =
                comparer.compareListed(results.leftListed(pair.index).file(),
                                       results.rightListed(pair.index).file(), control, piece.span);
            if (outcome->verdict == host::ContentVerdict::Cancelled) {
                break;
            }
        }
        if (shared.beforeHandOff) {
            shared.beforeHandOff(pair.index);
        }
        const std::lock_guard lock(shared.mutex);
        if (isCancelled()) {
            break;
        }
        // The first piece that finds a difference or a failure decides the pair.
        if (outcome && outcome->verdict != host::ContentVerdict::Equal &&
            !pair.decided.load(std::memory_order_relaxed)) {
            pair.outcome = *outcome;
            pair.decided.store(true, std::memory_order_relaxed);
        }
        shared.bytesOfDoneShares.fetch_add(piece.listedBytes, std::memory_order_relaxed);
        inFlight.store(0, std::memory_order_relaxed);
        if (--pair.piecesLeft == 0) {
            shared.publish(pair.index, pair.outcome);
            shared.sharesDone.fetch_add(1, std::memory_order_relaxed);
        }
    }
    inFlight.store(0, std::memory_order_relaxed);
    shared.threadEnded();
}

void ContentCheck::startHashing() {
    Shared& shared = *m_shared;
    for (std::size_t i = 0; i < shared.results->size(); ++i) {
        if (shared.results->state(i) == ContentState::Pending) {
            shared.hashed.push_back(static_cast<std::uint32_t>(i));
            shared.bytesTotal += shared.results->pair(i).left->size();
        }
    }
    shared.pairsTotal = shared.hashed.size();
    shared.undecided = shared.hashed.size();
    shared.sharesPerPair = 2;
    shared.sums[0].resize(shared.hashed.size());
    shared.sums[1].resize(shared.hashed.size());
    shared.hashedSides.resize(shared.hashed.size());
    const unsigned threads = shared.hashed.empty() ? 0 : 2;
    shared.inFlight = std::make_unique<std::atomic<std::uint64_t>[]>(2);
    shared.running = threads;
    shared.threads = threads;
    if (threads == 0) {
        if (shared.finished) {
            shared.finished();
        }
        return;
    }
    for (int side = 0; side < 2; ++side) {
        std::thread(hashSide, m_shared, side).detach();
    }
}

void ContentCheck::hashSide(const std::shared_ptr<Shared>& sharedPointer, int side) {
    Shared& shared = *sharedPointer;
    const ContentResults& results = *shared.results;
    const DirectoryTree& tree = side == 0 ? *results.left() : *results.right();
    const host::SideReach* remote = tree.remoteSide();
    const host::HashPlace place{remote != nullptr ? remote->name.path : tree.rootPath(), remote};
    const auto isCancelled = [&shared] { return shared.cancel.load(std::memory_order_relaxed); };
    // Decides pair `at` of `hashed`, unless the other side did; called with the lock held.
    const auto decide = [&shared](std::size_t at, const host::ContentOutcome& outcome,
                                  bool notChecked) {
        const std::uint32_t index = shared.hashed[at];
        // A side whose sum came counted already; the pair now counts whole.
        const int sumsCounted = std::popcount(static_cast<unsigned>(shared.hashedSides[at]));
        shared.hashedSides[at] = Shared::decidedBit;
        shared.publish(index, outcome, notChecked);
        shared.countShares(index, static_cast<std::size_t>(2 - sumsCounted));
        if (--shared.undecided == 0) {
            shared.stopHashing.store(true, std::memory_order_relaxed);
        }
    };
    // A file of this machine is hashed only as the one its listing saw, as a file read here is:
    // opened the listing's way (no link put in its place is followed, a FIFO is never read) and
    // the same file, looked at before it is handed to sha256sum and again once its sum is in.
    host::FileContentComparer looker;
    const auto asListed = [&](std::size_t at) {
        const std::uint32_t index = shared.hashed[at];
        const ListedPath listed =
            side == 0 ? results.leftListed(index) : results.rightListed(index);
        const host::ListedFile file = listed.file();
        host::ContentOutcome outcome = looker.compareListed(file, file);
        outcome.failedSide = side;
        return outcome;
    };
    const auto refuse = [&](std::size_t at, const host::ContentOutcome& outcome) {
        const std::lock_guard lock(shared.mutex);
        if (!isCancelled() && (shared.hashedSides[at] & Shared::decidedBit) == 0) {
            decide(at, outcome, false);
        }
    };
    std::vector<host::FileToHash> files;
    std::vector<std::size_t> positions; // of each file in `hashed`
    files.reserve(shared.hashed.size());
    positions.reserve(shared.hashed.size());
    for (std::size_t at = 0;
         at < shared.hashed.size() && !shared.stopHashing.load(std::memory_order_relaxed); ++at) {
        if (remote == nullptr) {
            if (const host::ContentOutcome outcome = asListed(at);
                outcome.verdict != host::ContentVerdict::Equal) {
                refuse(at, outcome);
                continue;
            }
        }
        const ContentPair& pair = results.pair(shared.hashed[at]);
        const FileEntry& file = side == 0 ? *pair.left : *pair.right;
        files.push_back({tree.relativePathOf(file), file.size()});
        positions.push_back(at);
    }
    host::HashEvents events;
    events.hashed = [&](std::size_t file, const host::Sha256& sum) {
        const std::size_t at = positions[file];
        if (shared.beforeHandOff) {
            shared.beforeHandOff(shared.hashed[at]);
        }
        if (remote == nullptr) {
            if (const host::ContentOutcome outcome = asListed(at);
                outcome.verdict != host::ContentVerdict::Equal) {
                refuse(at, outcome);
                return;
            }
        }
        const std::lock_guard lock(shared.mutex);
        if (isCancelled() || (shared.hashedSides[at] & Shared::decidedBit) != 0) {
            return;
        }
        shared.sums[side][at] = sum;
        if (shared.hashedSides[at] == 0) {
            // The other side's sum is still to come: this one counts as half the pair.
            shared.hashedSides[at] = static_cast<std::uint8_t>(1u << side);
            shared.countShares(shared.hashed[at], 1);
        } else {
            decide(at,
                   {shared.sums[0][at] == shared.sums[1][at] ? host::ContentVerdict::Equal
                                                             : host::ContentVerdict::Different,
                    -1,
                    {}},
                   false);
        }
    };
    events.failed = [&](std::size_t file, std::string error) {
        const std::size_t at = positions[file];
        const std::lock_guard lock(shared.mutex);
        if (isCancelled() || (shared.hashedSides[at] & Shared::decidedBit) != 0) {
            return;
        }
        decide(at, {host::ContentVerdict::Unreadable, side, std::move(error)}, false);
    };
    const std::string failure = host::hashFiles(place, files, events, &shared.stopHashing);
    if (!failure.empty()) {
        // Pairs this side did not report can no longer be decided: not checked, and why. (Ended
        // by `stopHashing`, this side leaves none: cancelled, or every pair decided.)
        const std::lock_guard lock(shared.mutex);
        for (std::size_t at = 0; at < shared.hashed.size() && !isCancelled(); ++at) {
            if ((shared.hashedSides[at] & (Shared::decidedBit | (1u << side))) == 0) {
                decide(at, {host::ContentVerdict::Unreadable, side, failure}, true);
            }
        }
    }
    shared.threadEnded();
}

void ContentCheck::cancel() {
    // Taken so that no worker is between its look at the flag and its hand-over.
    const std::lock_guard lock(m_shared->mutex);
    m_shared->cancel.store(true, std::memory_order_relaxed);
    m_shared->stopHashing.store(true, std::memory_order_relaxed);
}

bool ContentCheck::cancelled() const {
    return m_shared->cancel.load(std::memory_order_relaxed);
}

bool ContentCheck::finished() const {
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->running == 0;
}

void ContentCheck::wait() const {
    std::unique_lock lock(m_shared->mutex);
    m_shared->stopped.wait(lock, [this] { return m_shared->running == 0; });
}

bool ContentCheck::waitFor(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(m_shared->mutex);
    return m_shared->stopped.wait_for(lock, timeout, [this] { return m_shared->running == 0; });
}

ContentProgress ContentCheck::progress() const {
    const Shared& shared = *m_shared;
    ContentProgress progress;
    progress.filesTotal = shared.pairsTotal;
    progress.bytesTotal = shared.bytesTotal;
    progress.filesDone = shared.sharesDone.load(std::memory_order_relaxed) / shared.sharesPerPair;
    std::uint64_t bytes = shared.bytesOfDoneShares.load(std::memory_order_relaxed);
    for (unsigned worker = 0; worker < shared.threads; ++worker) {
        bytes += shared.inFlight[worker].load(std::memory_order_relaxed);
    }
    progress.bytesDone = std::min(bytes / shared.sharesPerPair, progress.bytesTotal);
    return progress;
}

std::vector<std::uint32_t> ContentCheck::takeDone() {
    const std::lock_guard lock(m_shared->mutex);
    std::vector<std::uint32_t> done;
    done.swap(m_shared->done);
    return done;
}

} // namespace duoscope::trees

#include "trees/ContentCheck.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace duoscope::trees {

struct ContentCheck::Shared {
    std::shared_ptr<ContentResults> results;
    host::ContentIoCounts* counts = nullptr;
    std::function<void()> finished;
    std::vector<std::uint32_t> pending; // pairs to read, in tree order
    std::uint64_t bytesTotal = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> cancel{false};
    std::atomic<std::size_t> filesDone{0};
    std::atomic<std::uint64_t> bytesOfDoneFiles{0};
    // Bytes compared so far of the pair each worker is reading.
    std::unique_ptr<std::atomic<std::uint64_t>[]> inFlight;
    unsigned threads = 0;

    mutable std::mutex mutex;
    mutable std::condition_variable stopped;
    unsigned running = 0;
    std::vector<std::uint32_t> done;
};

ContentCheck::ContentCheck(std::shared_ptr<ContentResults> results, Options options)
    : m_shared(std::make_shared<Shared>()) {
    Shared& shared = *m_shared;
    shared.results = std::move(results);
    shared.counts = options.counts;
    shared.finished = std::move(options.finished);
    for (std::size_t i = 0; i < shared.results->size(); ++i) {
        if (shared.results->state(i) == ContentState::Pending) {
            shared.pending.push_back(static_cast<std::uint32_t>(i));
            shared.bytesTotal += shared.results->pair(i).left->size();
        }
    }
    // At least four: reading from a disk, as opposed to the page cache, gains from requests in
    // parallel even on few processors.
    unsigned threads =
        options.threads != 0 ? options.threads : std::max(4u, std::thread::hardware_concurrency());
    threads = std::clamp<unsigned>(threads, 1, 64);
    threads = static_cast<unsigned>(std::min<std::size_t>(threads, shared.pending.size()));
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
    // Runs of neighbouring pairs keep each worker in one directory, where files are found by name.
    constexpr std::size_t run = 32;
    std::size_t at = 0;
    std::size_t end = 0;
    for (;; ++at) {
        if (shared.cancel.load(std::memory_order_relaxed)) {
            break;
        }
        if (at == end) {
            at = shared.next.fetch_add(run, std::memory_order_relaxed);
            end = std::min(at + run, shared.pending.size());
            if (at >= shared.pending.size()) {
                break;
            }
        }
        const std::uint32_t index = shared.pending[at];
        const std::string leftPath = results.leftPath(index);
        const std::string rightPath = results.rightPath(index);
        inFlight.store(0, std::memory_order_relaxed);
        const host::ContentOutcome outcome = comparer.compareListed(leftPath, rightPath, control);
        if (outcome.verdict == host::ContentVerdict::Cancelled) {
            break;
        }
        switch (outcome.verdict) {
        case host::ContentVerdict::Equal:
            results.set(index, ContentState::Equal);
            break;
        case host::ContentVerdict::Different:
            results.set(index, ContentState::Different);
            break;
        case host::ContentVerdict::NotRegular:
            results.set(index, ContentState::NotRegular);
            break;
        case host::ContentVerdict::Unreadable:
            results.set(index, ContentState::Unreadable,
                        ContentFailure{outcome.failedSide,
                                       outcome.failedSide == 0 ? leftPath : rightPath,
                                       outcome.error});
            break;
        case host::ContentVerdict::Cancelled:
            break;
        }
        // A pair that ended early counts whole, so the figures reach their totals.
        shared.bytesOfDoneFiles.fetch_add(results.pair(index).left->size(),
                                          std::memory_order_relaxed);
        inFlight.store(0, std::memory_order_relaxed);
        shared.filesDone.fetch_add(1, std::memory_order_relaxed);
        const std::lock_guard lock(shared.mutex);
        shared.done.push_back(index);
    }
    inFlight.store(0, std::memory_order_relaxed);
    bool last = false;
    {
        const std::lock_guard lock(shared.mutex);
        last = --shared.running == 0;
    }
    if (last) {
        if (shared.finished) {
            shared.finished();
        }
        shared.stopped.notify_all();
    }
}

void ContentCheck::cancel() {
    m_shared->cancel.store(true, std::memory_order_relaxed);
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
    progress.filesTotal = shared.pending.size();
    progress.bytesTotal = shared.bytesTotal;
    progress.filesDone = shared.filesDone.load(std::memory_order_relaxed);
    progress.bytesDone = shared.bytesOfDoneFiles.load(std::memory_order_relaxed);
    for (unsigned worker = 0; worker < shared.threads; ++worker) {
        progress.bytesDone += shared.inFlight[worker].load(std::memory_order_relaxed);
    }
    progress.bytesDone = std::min(progress.bytesDone, progress.bytesTotal);
    return progress;
}

std::vector<std::uint32_t> ContentCheck::takeDone() {
    const std::lock_guard lock(m_shared->mutex);
    std::vector<std::uint32_t> done;
    done.swap(m_shared->done);
    return done;
}

} // namespace duoscope::trees

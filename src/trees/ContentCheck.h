// Reads the pending pairs of a ContentResults on worker threads, with progress and a cancel.
#pragma once

#include "host/FileContents.h"
#include "trees/ContentResults.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace duoscope::trees {

// Figures of a running check: the pairs it reads and their bytes (one side's), done and in all.
// A pair hashed where its files are counts half once one side's sum is in.
struct ContentProgress {
    std::size_t filesDone = 0;
    std::size_t filesTotal = 0;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
};

// One run over the pairs still Pending when it starts. The threads are plain and detached: they
// hold what they need, so dropping the check never waits for a read; cancel() (also called by the
// destructor) makes each stop after its current block, leaving the pairs it did not finish
// Pending. A pair's state is set and handed over (see takeDone) together, and never once cancel()
// has returned: a pair read to its end as Cancel lands stays Pending rather than being set where
// no one takes it. Small pairs are read first, in runs of neighbours; then each large pair in
// pieces that every free worker shares, so that all are busy and no small pair waits behind a
// large one. Where a side is on another machine (ContentResults::byHashes), each side's files are
// hashed where they are instead, by one thread per side (see host::hashFiles): the figures count
// each side's sum as half its pair, cancel() also ends their ssh and sha256sum children at once,
// and so does every pair being decided (a side that fails as a whole decides all the pairs whose
// sum it did not give), so that no side hashes on for nothing.
class ContentCheck {
public:
    struct Options {
        unsigned threads = 0;                    // 0: one per processor
        host::ContentIoCounts* counts = nullptr; // what was opened and read, for tests
        std::function<void()> finished;          // called once, on a worker thread, at the end
        // Called on a worker once a pair (or a piece of a large one) is read, before its result
        // is handed over; for tests that force an interleaving.
        std::function<void(std::uint32_t pair)> beforeHandOff;
    };

    ContentCheck(std::shared_ptr<ContentResults> results, Options options);
    ~ContentCheck();
    ContentCheck(const ContentCheck&) = delete;
    ContentCheck& operator=(const ContentCheck&) = delete;

    // Once this returns no more results are set; takeDone() then gives every one that was.
    void cancel();
    bool cancelled() const;
    // Whether every thread has stopped, after finishing or being cancelled.
    bool finished() const;
    // Blocks until finished(); for headless callers.
    void wait() const;
    // Blocks until finished() or until `timeout` has passed; returns finished().
    bool waitFor(std::chrono::milliseconds timeout) const;
    ContentProgress progress() const;
    // The pairs whose state was set since the last call, in the order they were set.
    std::vector<std::uint32_t> takeDone();

private:
    struct Shared;
    static void work(const std::shared_ptr<Shared>& shared, std::size_t worker);
    // Pairs with a side on another machine: one thread per side hashes its files where they are.
    void startHashing();
    static void hashSide(const std::shared_ptr<Shared>& shared, int side);

    std::shared_ptr<Shared> m_shared;
};

} // namespace duoscope::trees

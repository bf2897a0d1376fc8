// A listing source fed by a stream of complete directories (a remote walk, a snapshot being
// read): the loader asks for a directory and waits until the stream has passed it.
#pragma once

#include "host/ListingSource.h"
#include "host/WaitingDirectories.h"
#include "host/WalkRecords.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace duoscope::host {

class StreamedListingSource final : public ListingSource {
public:
    // `root` is the root as named (host:path, a snapshot's own root); the loader's paths are it
    // followed by relative paths.
    explicit StreamedListingSource(std::string root);

    // The producer's side, from one thread: a directory the stream has passed, and the end of
    // the stream (`failure` empty when it ended well).
    void add(WalkedDirectory&& directory);
    // Several at once: the loader is woken once for them all.
    void add(std::vector<WalkedDirectory>&& directories);
    void finish(std::string failure);
    // Ends every wait at once; what is asked for after it fails.
    void cancel();

    // The loader's side.
    PathResult rootOf(std::string_view path) override;
    ListingOutcome list(const ListingRequest& request, Listing& out) override;

    // Why the stream failed ("" while it has not); the load is then void as a whole.
    std::string failure() const;
    bool cancelled() const { return m_cancelled.load(); }

private:
    const std::string m_root;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    WaitingDirectories m_ready;
    bool m_finished = false;
    std::string m_failure;
    std::atomic<bool> m_cancelled{false};
};

} // namespace duoscope::host

// A listing source fed by a stream of complete directories (a remote walk, a snapshot being
// read): the loader asks for a directory and waits until the stream has passed it.
#pragma once

#include "host/ListingSource.h"
#include "host/WalkRecords.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>

namespace duoscope::host {

class StreamedListingSource final : public ListingSource {
public:
    // `root` is the root as named (host:path, a snapshot's own root); the loader's paths are it
    // followed by relative paths.
    explicit StreamedListingSource(std::string root);

    // The producer's side, from one thread: a directory the stream has passed, and the end of
    // the stream (`failure` empty when it ended well).
    void add(WalkedDirectory&& directory);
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
    // A directory waits packed, in one block with its path and error: with find's order most
    // wait until the stream has ended, so what each costs beside its entries counts. The block
    // is the path (which holds no NUL), a NUL, the error's bytes, then the packed listing; the
    // set finds a block by its path.
    struct PathOfBlock {
        using is_transparent = void;
        static std::string_view of(std::string_view block) {
            return block.substr(0, block.find('\0'));
        }
        std::size_t operator()(std::string_view block) const {
            return std::hash<std::string_view>()(of(block));
        }
        bool operator()(std::string_view left, std::string_view right) const {
            return of(left) == of(right);
        }
    };

    const std::string m_root;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unordered_set<std::string, PathOfBlock, PathOfBlock> m_ready;
    bool m_finished = false;
    std::string m_failure;
    std::atomic<bool> m_cancelled{false};
};

} // namespace duoscope::host

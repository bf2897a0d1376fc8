/*
 * The stream's thread adds directories, and the loader's thread blocks in list() until its
 * directory, the end, a failure or a cancel turns up. Both meet in m_ready under m_mutex, and
 * m_changed wakes the loader. Listings wait packed and are unpacked as they are taken.
 */
#include "host/StreamedListingSource.h"

#include "host/PackedListing.h"

#include <cerrno>

namespace duoscope::host {

StreamedListingSource::StreamedListingSource(std::string root)
    : m_root(std::move(root)) {}

void StreamedListingSource::add(WalkedDirectory&& directory) {
    std::vector<WalkedDirectory> one;
    one.push_back(std::move(directory));
    add(std::move(one));
}

void StreamedListingSource::add(std::vector<WalkedDirectory>&& directories) {
    std::vector<std::string> packed;
    packed.reserve(directories.size());
    // Packed before the lock is taken, so that the loader is not held up by the work.
    for (const WalkedDirectory& directory : directories) {
        packed.push_back(packListing(directory.listing));
    }
    {
        const std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < directories.size(); ++i) {
            m_ready.add(directories[i].path, packed[i], directories[i].error);
        }
    }
    m_changed.notify_all();
}

void StreamedListingSource::finish(std::string failure) {
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        m_ready.close();
        if (m_failure.empty()) {
            m_failure = std::move(failure);
        }
    }
    m_changed.notify_all();
}

void StreamedListingSource::cancel() {
    {
        const std::lock_guard lock(m_mutex);
        // Set under the lock although it is atomic; otherwise a loader between its test and its
        // wait could miss the wake-up.
        m_cancelled = true;
    }
    m_changed.notify_all();
}

std::string StreamedListingSource::failure() const {
    const std::lock_guard lock(m_mutex);
    return m_failure;
}

PathResult StreamedListingSource::rootOf(std::string_view) {
    return {m_root, {}};
}

ListingOutcome StreamedListingSource::list(const ListingRequest& request, Listing& out) {
    out.clear();
    std::string_view relative = request.fullPath;
    if (!relative.starts_with(m_root)) {
        return {EINVAL, -1};
    }
    // With the root "box:/srv", "box:/srv/a/b" is looked up as "a/b" and the root itself as "".
    relative.remove_prefix(m_root.size());
    if (relative.starts_with('/')) {
        relative.remove_prefix(1);
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Tested before the table, so that after a failure even directories already waiting are
        // not handed out.
        if (m_cancelled || !m_failure.empty()) {
            return {ECANCELED, -1};
        }
        // Handed over once: the loader lists each directory at most once.
        if (const std::optional<WaitingDirectories::Taken> taken = m_ready.take(relative)) {
            // The packed bytes stay mapped until done(), so the unpacking can run while the stream
            // adds more.
            lock.unlock();
            unpackListing(taken->packed, out);
            lock.lock();
            m_ready.done(taken->block);
            return {taken->error, -1};
        }
        // Comes after the table, since directories may still wait there when the stream has ended.
        if (m_finished) {
            return {ENOENT, -1};
        }
        m_changed.wait(lock);
    }
}

} // namespace duoscope::host

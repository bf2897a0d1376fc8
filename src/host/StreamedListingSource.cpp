#include "host/StreamedListingSource.h"

#include "host/PackedListing.h"

#include <cerrno>
#include <cstring>

namespace duoscope::host {

StreamedListingSource::StreamedListingSource(std::string root)
    : m_root(std::move(root)) {}

void StreamedListingSource::add(WalkedDirectory&& directory) {
    std::string block = std::move(directory.path);
    block.push_back('\0');
    block.append(reinterpret_cast<const char*>(&directory.error), sizeof directory.error);
    packListing(directory.listing, block);
    {
        const std::lock_guard lock(m_mutex);
        if (const auto found = m_ready.find(PathOfBlock::of(block)); found != m_ready.end()) {
            m_ready.erase(found);
        }
        m_ready.insert(std::move(block));
    }
    m_changed.notify_all();
}

void StreamedListingSource::finish(std::string failure) {
    {
        const std::lock_guard lock(m_mutex);
        m_finished = true;
        if (m_failure.empty()) {
            m_failure = std::move(failure);
        }
    }
    m_changed.notify_all();
}

void StreamedListingSource::cancel() {
    {
        const std::lock_guard lock(m_mutex);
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
    relative.remove_prefix(m_root.size());
    if (relative.starts_with('/')) {
        relative.remove_prefix(1);
    }
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_cancelled || !m_failure.empty()) {
            return {ECANCELED, -1};
        }
        const auto found = m_ready.find(relative);
        if (found != m_ready.end()) {
            // Handed over once: the loader lists each directory at most once.
            const auto node = m_ready.extract(found);
            lock.unlock();
            std::string_view block = node.value();
            block.remove_prefix(relative.size() + 1);
            int error = 0;
            std::memcpy(&error, block.data(), sizeof error);
            block.remove_prefix(sizeof error);
            unpackListing(block, out);
            return {error, -1};
        }
        if (m_finished) {
            return {ENOENT, -1};
        }
        m_changed.wait(lock);
    }
}

} // namespace duoscope::host

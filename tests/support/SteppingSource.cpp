/*
 * Stands in front of the host's own listing so that a test decides when each listing goes on and
 * how it ends. list() records the path, waits if it is held, then delays, fails, or fetches the
 * real entries and perhaps reverses them. Test and listing threads meet at m_mutex and m_changed,
 * while the delay is atomic and read outside the lock.
 */
#include "support/SteppingSource.h"

#include <algorithm>
#include <cerrno>
#include <thread>

namespace duoscope::testing {

SteppingSource::SteppingSource(bool holding, std::string heldPath)
    : m_holding(holding)
    , m_heldPath(std::move(heldPath)) {}

// Wakes listings that are still held, so that they do not sit out the one-minute limit.
SteppingSource::~SteppingSource() {
    releaseAll();
}

host::ListingOutcome SteppingSource::list(const host::ListingRequest& request, host::Listing& out) {
    const std::string path(request.fullPath);
    std::unique_lock lock(m_mutex);
    // Noted before any holding, so waitForListings() can count a listing that is still held.
    m_listed.push_back(path);
    if (m_flag && m_flag->load())
        ++m_listingsAfterFlag;
    m_changed.notify_all();
    if (m_heldPath.empty() || path.find(m_heldPath) != std::string::npos) {
        ++m_held;
        // Either the end of holding or a permit lets the thread go. With two threads held and one
        // releaseOne(), the first to wake takes the permit and the other goes back to waiting.
        m_changed.wait_for(lock, std::chrono::minutes(1),
                           [this] { return !m_holding || m_permits > 0; });
        --m_held;
        if (m_holding && m_permits > 0)
            --m_permits;
    }
    // Both answers are copied while the lock is held, because the sets may change once it is
    // dropped. Unlike the held path, these match the full path exactly.
    const bool fails = m_failing.contains(path);
    const bool reversed = m_reversed.contains(path);
    lock.unlock();
    if (const auto delay = m_delay.load(); delay.count() > 0)
        std::this_thread::sleep_for(delay);
    if (fails) {
        // The caller's listing is emptied so that entries from an earlier use do not survive the
        // failure.
        out.clear();
        return {EACCES, -1};
    }
    const host::ListingOutcome outcome = m_real.list(request, out);
    if (reversed)
        std::reverse(out.mutableEntries().begin(), out.mutableEntries().end());
    return outcome;
}

// Returns at once when enough listings have already started, and false after ten seconds.
bool SteppingSource::waitForListings(std::size_t count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10),
                              [&] { return m_listed.size() >= count; });
}

bool SteppingSource::holding() const {
    std::lock_guard lock(m_mutex);
    return m_holding && m_held > 0;
}

void SteppingSource::releaseOne() {
    std::lock_guard lock(m_mutex);
    ++m_permits;
    m_changed.notify_all();
}

void SteppingSource::releaseAll() {
    std::lock_guard lock(m_mutex);
    m_holding = false;
    m_changed.notify_all();
}

void SteppingSource::failListingsOf(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_failing.insert(path);
}

void SteppingSource::reverseListingsOf(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_reversed.insert(path);
}

std::vector<std::string> SteppingSource::listedPaths() const {
    std::lock_guard lock(m_mutex);
    return m_listed;
}

void SteppingSource::watchFlag(std::shared_ptr<const std::atomic<bool>> flag) {
    std::lock_guard lock(m_mutex);
    m_flag = std::move(flag);
}

std::size_t SteppingSource::listingsAfterFlag() const {
    std::lock_guard lock(m_mutex);
    return m_listingsAfterFlag;
}

} // namespace duoscope::testing

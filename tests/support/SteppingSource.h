// The host's listing with listings that a test can hold, release, fail, reorder, slow and count,
// by the full path of the directory listed.
#pragma once

#include "host/ListingSource.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace duoscope::testing {

// Lists through the host. Each listing is noted first; while holding is on, a listing whose full
// path contains the held path (every listing when it is empty) then waits until the test lets it
// go, at most a minute, so nothing hangs for good. Usable from test programs as well as tests.
class SteppingSource final : public host::ListingSource {
public:
    // Holding on or off, and the path below which listings are held (empty: every listing).
    explicit SteppingSource(bool holding = true, std::string heldPath = {});
    ~SteppingSource() override;

    host::ListingOutcome list(const host::ListingRequest& request, host::Listing& out) override;

    // Blocks the calling (test) thread until `count` listings have started; returns whether they
    // did within a few seconds.
    bool waitForListings(std::size_t count);
    // Whether a listing is being held at this moment.
    bool holding() const;
    // Lets one held listing go on.
    void releaseOne();
    // Stops holding and lets every held listing go on.
    void releaseAll();
    // The full paths of the listings started so far, in order.
    std::vector<std::string> listedPaths() const;
    // Makes the listing of the directory at `path` fail as an unreadable directory's does.
    void failListingsOf(const std::string& path);
    // Hands out the entries of the directory at `path` in the reverse of the system's order.
    void reverseListingsOf(const std::string& path);
    // Makes every listing take at least `delay`.
    void setDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    // Counts the listings that start while `flag` is set (see listingsAfterFlag).
    void watchFlag(std::shared_ptr<const std::atomic<bool>> flag);
    std::size_t listingsAfterFlag() const;

private:
    host::HostListingSource m_real;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding;
    std::string m_heldPath;
    std::size_t m_permits = 0;
    std::size_t m_held = 0;
    std::vector<std::string> m_listed;
    std::set<std::string> m_failing;
    std::set<std::string> m_reversed;
    std::atomic<std::chrono::milliseconds> m_delay{std::chrono::milliseconds(0)};
    std::shared_ptr<const std::atomic<bool>> m_flag;
    std::size_t m_listingsAfterFlag = 0;
};

} // namespace duoscope::testing

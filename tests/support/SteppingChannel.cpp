/*
 * Passes commands on to a real channel, and lets a test pause, fail, slow and count the
 * "read_directory" ones on the way. A listing is noted, perhaps held, perhaps delayed, and then
 * either failed or carried out. The control methods and invoke() share their state under m_mutex
 * and signal changes through m_changed, so the test has to drive them from another thread than the
 * one being held.
 */
#include "support/SteppingChannel.h"

#include <thread>

namespace duoscope::testing {

SteppingChannel::SteppingChannel(bool holding, std::string heldPath)
    : m_holding(holding)
    , m_heldPath(std::move(heldPath)) {}

SteppingChannel::~SteppingChannel() {
    releaseAll();
}

host::CommandOutcome SteppingChannel::invoke(std::string_view command, std::string_view argsJson) {
    if (command == "read_directory") {
        std::unique_lock lock(m_mutex);
        m_listed.emplace_back(argsJson);
        if (m_flag && m_flag->load())
            ++m_listingsAfterFlag;
        m_changed.notify_all();
        // The held path is matched anywhere in the JSON text, so "/a" also holds "/a/b" and "/ab".
        if (m_heldPath.empty() || argsJson.find(m_heldPath) != std::string_view::npos) {
            ++m_held;
            // Gives up after a minute, and the listing then goes on without a permit.
            m_changed.wait_for(lock, std::chrono::minutes(1),
                               [this] { return !m_holding || m_permits > 0; });
            --m_held;
            if (m_holding && m_permits > 0)
                --m_permits;
        }
        // The quotes make this a match of the whole string: failing "/a" leaves "/a/b" alone. It
        // is decided under the lock, since the test may change m_failing meanwhile.
        const bool fails =
            !m_failing.empty() && argsJson.find("\"" + m_failing + "\"") != std::string::npos;
        // The delay and the real listing run unlocked, so other listings and the test's calls are
        // not blocked by them.
        lock.unlock();
        if (const auto delay = m_delay.load(); delay.count() > 0)
            std::this_thread::sleep_for(delay);
        if (fails)
            return host::CommandOutcome::result(
                "\"Failed to read directory: Permission denied (os error 13)\"");
    }
    return m_real.invoke(command, argsJson);
}

std::optional<host::DirectoryIdentity> SteppingChannel::directoryIdentity(const std::string& path) {
    return m_real.directoryIdentity(path);
}

bool SteppingChannel::waitForListings(std::size_t count) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::seconds(10),
                              [&] { return m_listed.size() >= count; });
}

bool SteppingChannel::holding() const {
    std::lock_guard lock(m_mutex);
    return m_holding && m_held > 0;
}

// Permits add up: one given before a listing arrives is kept and lets a later one through.
void SteppingChannel::releaseOne() {
    std::lock_guard lock(m_mutex);
    ++m_permits;
    m_changed.notify_all();
}

void SteppingChannel::releaseAll() {
    std::lock_guard lock(m_mutex);
    m_holding = false;
    m_changed.notify_all();
}

void SteppingChannel::failListingsOf(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_failing = path;
}

std::vector<std::string> SteppingChannel::listedPaths() const {
    std::lock_guard lock(m_mutex);
    return m_listed;
}

void SteppingChannel::watchFlag(std::shared_ptr<const std::atomic<bool>> flag) {
    std::lock_guard lock(m_mutex);
    m_flag = std::move(flag);
}

std::size_t SteppingChannel::listingsAfterFlag() const {
    std::lock_guard lock(m_mutex);
    return m_listingsAfterFlag;
}

} // namespace duoscope::testing

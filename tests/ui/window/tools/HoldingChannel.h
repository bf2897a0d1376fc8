// A command channel that holds back the listing of directories under one path until released.
#pragma once

#include "host/HostCommandChannel.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace duoscope::testing {

// Lets a program show or test a panel in the middle of its load. A held call waits at most a
// minute, so nothing hangs for good.
class HoldingChannel final : public host::CommandChannel {
public:
    explicit HoldingChannel(std::string heldPath)
        : m_heldPath(std::move(heldPath)) {}

    host::CommandOutcome invoke(std::string_view command, std::string_view argsJson) override {
        if (!m_heldPath.empty() && argsJson.find(m_heldPath) != std::string_view::npos) {
            std::unique_lock lock(m_mutex);
            ++m_holding;
            m_released.wait_for(lock, std::chrono::seconds(60), [this] { return m_release; });
            --m_holding;
        }
        return m_host.invoke(command, argsJson);
    }

    std::optional<host::DirectoryIdentity> directoryIdentity(const std::string& path) override {
        return m_host.directoryIdentity(path);
    }

    // Whether a call is being held at this moment.
    bool holding() {
        std::lock_guard lock(m_mutex);
        return m_holding > 0;
    }

    void release() {
        std::lock_guard lock(m_mutex);
        m_release = true;
        m_released.notify_all();
    }

private:
    host::HostCommandChannel m_host;
    std::string m_heldPath;
    std::mutex m_mutex;
    std::condition_variable m_released;
    bool m_release = false;
    int m_holding = 0;
};

} // namespace duoscope::testing

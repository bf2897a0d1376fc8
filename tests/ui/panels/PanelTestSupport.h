// Shared pieces of the panel tests: a fixed locale, a channel whose listings a test can hold and
// release, a capture of the diagnostic log, and waiting on the event loop.
#pragma once

#include "host/CommandChannel.h"
#include "host/HostCommandChannel.h"
#include "trees/DirectoryTree.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace duoscope::ui::test {

// Runs the event loop until `done` holds or `timeoutMs` passes; returns whether it holds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);

// The real channel, except that while holding is on each read_directory waits, after noting its
// path, until the test releases it.
class SteppingChannel final : public host::CommandChannel {
public:
    explicit SteppingChannel(bool holding = true)
        : m_holding(holding) {}
    ~SteppingChannel() override { releaseAll(); }

    host::CommandOutcome invoke(std::string_view command, std::string_view argsJson) override;
    std::optional<host::DirectoryIdentity> directoryIdentity(const std::string& path) override;

    // Blocks the calling (test) thread until `count` listings have started; returns whether they
    // did within a few seconds.
    bool waitForListings(std::size_t count);
    // Lets one held listing go on.
    void releaseOne();
    // Stops holding and lets every held listing go on.
    void releaseAll();
    // The arguments of the listings started so far, in order.
    std::vector<std::string> listedPaths() const;
    // Makes the listing of `path` fail as an unreadable directory's does.
    void failListingsOf(const std::string& path);

private:
    host::HostCommandChannel m_real;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_holding;
    std::size_t m_permits = 0;
    std::vector<std::string> m_listed;
    std::string m_failing;
};

// Captures the lines that the diagnostic log writes while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    // Returns the lines that contain `part`.
    QStringList linesContaining(const QString& part) const;
    void clear();
};

// Loads `path` on the calling thread through the real channel; throws on failure.
std::shared_ptr<const trees::DirectoryTree> loadTree(const std::string& path);

} // namespace duoscope::ui::test

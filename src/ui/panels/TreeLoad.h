// Runs one directory-tree load on a worker thread and hands its progress and result back to the
// UI thread.
#pragma once

#include "host/CommandChannel.h"
#include "trees/DirectoryTree.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace duoscope::ui {

// Milliseconds on a steady clock; tests replace it to drive the progress throttle.
using ProgressClock = std::function<std::int64_t()>;

// Returns the process's steady clock in milliseconds.
std::int64_t steadyMilliseconds();

// The shortest time between two progress displays of one load.
inline constexpr std::int64_t progressIntervalMs = 500;

// Forwards to a channel until closed, after which every call is refused. A panel hands loads this
// instead of its channel, so a worker that outlives its panel stops calling the channel.
class GatedChannel final : public host::CommandChannel {
public:
    explicit GatedChannel(host::CommandChannel& channel)
        : m_channel(channel) {}

    void close() { m_open.store(false); }

    host::CommandOutcome invoke(std::string_view command, std::string_view argsJson) override;
    std::optional<host::DirectoryIdentity> directoryIdentity(const std::string& path) override;

private:
    host::CommandChannel& m_channel;
    std::atomic<bool> m_open{true};
};

// The signals of one running load. They are emitted on the worker thread; connect them queued,
// with the receiving widget as context, so nothing arrives once it is gone.
class LoadRelay final : public QObject {
    Q_OBJECT

signals:
    // The full path of the directory about to be listed, at most once per progress interval.
    void progressed(const QString& fullPath);
    // The load completed with a tree, or failed with `error` (tree null).
    void finished(std::shared_ptr<const trees::DirectoryTree> tree, const QString& error);
};

// Returns how many load workers are still running in the process, superseded and cancelled ones
// included. A process that quits while some are running should end without running its static
// destructors under them (std::_Exit).
int runningTreeLoads();

// Makes the relay for one load; connect to it, then pass it to startTreeLoad().
std::shared_ptr<LoadRelay> makeLoadRelay();

// Starts loading `path` on a detached worker thread that holds only shared state, so quitting
// never waits for it. The stop callback answers `cancel`; its progress is throttled by `clock`,
// whose first reading is taken here. `relay` reports progress and the result. Throws
// std::system_error when no thread can be started.
void startTreeLoad(std::shared_ptr<LoadRelay> relay, std::shared_ptr<host::CommandChannel> channel,
                   const QString& path, std::shared_ptr<std::atomic<bool>> cancel,
                   ProgressClock clock);

} // namespace duoscope::ui

// Runs one directory-tree load in the background and hands its progress and result back to the
// UI thread.
#pragma once

#include "host/ListingSource.h"
#include "trees/DirectoryTree.h"
#include "trees/IgnorePatterns.h"
#include "trees/SideLoad.h"

#include <QByteArray>
#include <QString>

class QObject;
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

// Forwards to a listing source until closed, after which every listing fails. A panel hands loads
// this instead of its source, so a worker that outlives its panel stops calling the source.
class GatedListingSource final : public host::ListingSource {
public:
    explicit GatedListingSource(host::ListingSource& source)
        : m_source(source) {}

    void close() { m_open.store(false); }

    host::ListingOutcome list(const host::ListingRequest& request, host::Listing& out) override;

private:
    host::ListingSource& m_source;
    std::atomic<bool> m_open{true};
};

// What a load reports, on the thread of the context it was started with.
struct LoadCallbacks {
    // What the load is at, at most once per progress interval: the full path of the directory
    // about to be listed, or for a remote side what has been received so far.
    std::function<void(const QString& progress)> progressed;
    // The load completed with a tree, or failed with `error` (tree null); `walk` says which walk
    // read it.
    std::function<void(std::shared_ptr<const trees::DirectoryTree> tree, const QString& error,
                       trees::SideWalk walk)>
        finished;
};

// Starts loading `path` (bytes) in the background (ui/Background.h), holding only shared state, so
// quitting never waits for it. A local folder is listed from `source`; a remote side (see
// host::SideName) is walked over the user's ssh (DUOSCOPE_RSH replaces it) without a terminal, so
// that ssh asks through SSH_ASKPASS; a snapshot file loads the tree saved in it. The stop callback
// answers `cancel`, which also ends a remote walk's ssh; its progress is throttled by `clock`,
// whose first reading is taken here. The callbacks run on `context`'s thread, and not at all once
// it is gone. What `ignore` matches is left out of the tree; `detail` says whether links are
// followed and attributes kept.
void startTreeLoad(QObject* context, std::shared_ptr<host::ListingSource> source,
                   const QByteArray& path, std::shared_ptr<std::atomic<bool>> cancel,
                   ProgressClock clock, LoadCallbacks callbacks,
                   trees::IgnorePatterns ignore = trees::IgnorePatterns(),
                   host::ListingDetail detail = {});

} // namespace duoscope::ui

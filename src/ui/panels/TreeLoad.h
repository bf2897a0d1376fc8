// Runs one directory-tree load in the background and hands its progress and result back to the
// UI thread.
#pragma once

#include "host/ListingSource.h"
#include "trees/DirectoryTree.h"
#include "trees/IgnorePatterns.h"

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
    // The full path of the directory about to be listed, at most once per progress interval.
    std::function<void(const QString& fullPath)> progressed;
    // The load completed with a tree, or failed with `error` (tree null).
    std::function<void(std::shared_ptr<const trees::DirectoryTree> tree, const QString& error)>
        finished;
};

// Starts loading `path` (bytes) in the background (ui/Background.h), holding only shared state, so
// quitting never waits for it. The stop callback answers `cancel`; its progress is throttled by
// `clock`, whose first reading is taken here. The callbacks run on `context`'s thread, and not at
// all once it is gone. What `ignore` matches is left out of the tree; `detail` says whether links
// are followed and attributes kept.
void startTreeLoad(QObject* context, std::shared_ptr<host::ListingSource> source,
                   const QByteArray& path, std::shared_ptr<std::atomic<bool>> cancel,
                   ProgressClock clock, LoadCallbacks callbacks,
                   trees::IgnorePatterns ignore = trees::IgnorePatterns(),
                   host::ListingDetail detail = {});

} // namespace duoscope::ui

// Work off the UI thread: one pool that quitting never waits for, and results handed back to a
// context object on its own thread.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace duoscope::ui {

// Carries calls from worker threads to one context object's thread. Calls posted once the context
// is gone, or still queued when it goes, are dropped with it.
class ContextPost {
public:
    // Made on the context's thread.
    explicit ContextPost(QObject* context);
    ~ContextPost();
    ContextPost(const ContextPost&) = delete;
    ContextPost& operator=(const ContextPost&) = delete;

    // From any thread: runs `call` later on the context's thread, unless the context is gone.
    void post(std::function<void()> call) const;

private:
    struct Target {
        std::mutex mutex;
        QObject* context;
    };
    std::shared_ptr<Target> m_target;
    QMetaObject::Connection m_watch;
};

// How soon work is wanted: in the background (reading, hashing), or by a person waiting to see its
// result (rows laid out for a view), which background work must not hold up.
enum class Urgency { Background, Awaited };

// Runs `job` on a pool at background priority, or at the ordinary one when Awaited. The pools are
// never waited for: quitting does not wait for their work, which must therefore hold only what it
// shares (by shared_ptr) or owns. `job` must not throw.
void startInBackground(std::function<void()> job, Urgency urgency = Urgency::Background);

// Returns how many background jobs are queued or running, superseded and cancelled ones included.
// A process that quits while some are running should end without running its static destructors
// under them (std::_Exit).
int runningBackgroundWork();

// Runs `work` in the background and then `done` with its result on `context`'s thread; nothing is
// called when the context is gone by then. `work` must not throw.
template <typename Work, typename Done>
void runThenCallback(QObject* context, Work work, Done done,
                     Urgency urgency = Urgency::Background) {
    using Result = std::invoke_result_t<Work&>;
    auto reply = std::make_shared<ContextPost>(context);
    startInBackground(
        [reply, work = std::move(work), done = std::move(done)]() mutable {
            auto result = std::make_shared<Result>(work());
            reply->post([done, result] { done(std::move(*result)); });
        },
        urgency);
}

} // namespace duoscope::ui

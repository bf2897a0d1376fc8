#include "ui/Background.h"

#include "host/ThreadPriority.h"

#include <QThreadPool>
#include <atomic>

namespace duoscope::ui {
namespace {

std::atomic<int> runningJobs{0};

// Never deleted, so nothing waits for its threads at exit (QThreadPool's destructor would, and so
// does the global instance's). A listing may block on a slow file system, so the pool grows
// rather than queue a load behind one that hangs.
QThreadPool& backgroundPool() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(64);
        return made;
    }();
    return *pool;
}

// Work a person waits for is bounded (no file system), and one job at a time is the rule.
QThreadPool& awaitedPool() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(2);
        return made;
    }();
    return *pool;
}

} // namespace

ContextPost::ContextPost(QObject* context)
    : m_target(std::make_shared<Target>()) {
    m_target->context = context;
    m_watch = QObject::connect(context, &QObject::destroyed, context, [target = m_target] {
        std::lock_guard lock(target->mutex);
        target->context = nullptr;
    });
}

ContextPost::~ContextPost() {
    QObject::disconnect(m_watch);
}

void ContextPost::post(std::function<void()> call) const {
    std::lock_guard lock(m_target->mutex);
    // Queued events of a context being destroyed go with it, so a call posted now is safe too.
    if (m_target->context)
        QMetaObject::invokeMethod(m_target->context, std::move(call), Qt::QueuedConnection);
}

void startInBackground(std::function<void()> job, Urgency urgency) {
    ++runningJobs;
    QThreadPool& pool = urgency == Urgency::Awaited ? awaitedPool() : backgroundPool();
    pool.start([job = std::move(job), urgency]() mutable {
        if (urgency == Urgency::Background) {
            thread_local const bool lowered = (host::lowerThisThreadsPriority(), true);
            (void)lowered;
        }
        {
            // What the job holds goes before it counts as ended.
            const std::function<void()> running = std::move(job);
            running();
        }
        --runningJobs;
    });
}

int runningBackgroundWork() {
    return runningJobs.load();
}

} // namespace duoscope::ui

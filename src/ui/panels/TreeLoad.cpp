#include "ui/panels/TreeLoad.h"

#include "ui/Log.h"

#include <exception>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace duoscope::ui {

std::int64_t steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

host::CommandOutcome GatedChannel::invoke(std::string_view command, std::string_view argsJson) {
    if (!m_open.load())
        return host::CommandOutcome::error("The panel that started this load is gone");
    return m_channel.invoke(command, argsJson);
}

std::optional<host::DirectoryIdentity> GatedChannel::directoryIdentity(const std::string& path) {
    if (!m_open.load())
        return std::nullopt;
    return m_channel.directoryIdentity(path);
}

namespace {

std::atomic<int> runningLoads{0};

// Everything the worker touches; shared, so it lives as long as the worker needs it.
struct LoadJob {
    std::shared_ptr<host::CommandChannel> channel;
    std::string path;
    std::shared_ptr<std::atomic<bool>> cancel;
    ProgressClock clock;
    std::int64_t lastProgressMs = 0; // touched by the worker only, once started
    std::shared_ptr<LoadRelay> relay;
};

void runLoad(const std::shared_ptr<LoadJob>& job) {
    const trees::StopCallback stop = [&job](const std::string& fullPath) {
        const std::int64_t now = job->clock();
        if (now - job->lastProgressMs > progressIntervalMs) {
            job->lastProgressMs = now;
            emit job->relay->progressed(QString::fromStdString(fullPath));
        }
        return job->cancel->load();
    };
    const trees::ErrorLog log = [](const std::string& line) {
        qCCritical(lcDuoscope).noquote() << QString::fromStdString(line);
    };

    trees::LoadResult result;
    try {
        result = trees::DirectoryTree::load(*job->channel, job->path, stop, log);
    } catch (const std::bad_alloc&) {
        result = {nullptr, "Not enough memory to hold this directory tree"};
    } catch (const std::exception& error) {
        result = {nullptr, error.what()};
    }
    if (!result.tree && result.error.empty())
        result.error = "The directory tree could not be loaded";
    emit job->relay->finished(std::move(result.tree), QString::fromStdString(result.error));
}

// Loading is background work: two loads keep both cores busy, and the UI thread must still get a
// core the moment it has input or painting to do. On Linux the nice value is per thread.
void lowerThisThreadsPriority() {
    constexpr int backgroundNice = 10;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), backgroundNice);
}

} // namespace

int runningTreeLoads() {
    return runningLoads.load();
}

std::shared_ptr<LoadRelay> makeLoadRelay() {
    auto relay = std::make_shared<LoadRelay>();
    // The relay is emitted from the worker and may be destroyed there; it takes no events.
    relay->moveToThread(nullptr);
    return relay;
}

void startTreeLoad(std::shared_ptr<LoadRelay> relay, std::shared_ptr<host::CommandChannel> channel,
                   const QString& path, std::shared_ptr<std::atomic<bool>> cancel,
                   ProgressClock clock) {
    auto job = std::make_shared<LoadJob>();
    job->channel = std::move(channel);
    job->path = path.toStdString();
    job->cancel = std::move(cancel);
    job->clock = clock ? std::move(clock) : ProgressClock(&steadyMilliseconds);
    job->lastProgressMs = job->clock();
    job->relay = std::move(relay);

    ++runningLoads;
    try {
        std::thread([job = std::move(job)]() mutable {
            lowerThisThreadsPriority();
            runLoad(job);
            job.reset();
            --runningLoads;
        }).detach();
    } catch (...) {
        --runningLoads;
        throw;
    }
}

} // namespace duoscope::ui

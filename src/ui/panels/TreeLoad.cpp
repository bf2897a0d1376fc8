#include "ui/panels/TreeLoad.h"

#include "ui/Background.h"
#include "ui/Log.h"
#include "ui/panels/Utf8.h"

#include <cerrno>
#include <exception>

namespace duoscope::ui {

std::int64_t steadyMilliseconds() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

host::ListingOutcome GatedListingSource::list(const host::ListingRequest& request,
                                              host::Listing& out) {
    if (!m_open.load()) {
        out.clear();
        return {ECANCELED, -1};
    }
    return m_source.list(request, out);
}

namespace {

// Everything the worker touches; shared, so it lives as long as the worker needs it.
struct LoadJob {
    std::shared_ptr<host::ListingSource> source;
    std::string path;
    std::shared_ptr<std::atomic<bool>> cancel;
    ProgressClock clock;
    std::int64_t lastProgressMs = 0; // touched by the worker only, once started
    std::shared_ptr<ContextPost> reply;
    LoadCallbacks callbacks;
    trees::IgnorePatterns ignore;
    host::ListingDetail detail;
};

void runLoad(const std::shared_ptr<LoadJob>& job) {
    const trees::StopCallback stop = [&job](const std::string& fullPath) {
        const std::int64_t now = job->clock();
        if (now - job->lastProgressMs > progressIntervalMs) {
            job->lastProgressMs = now;
            job->reply->post([progressed = job->callbacks.progressed, path = fromUtf8(fullPath)] {
                progressed(path);
            });
        }
        return job->cancel->load();
    };
    const trees::ErrorLog log = [](const std::string& line) {
        qCCritical(lcDuoscope).noquote() << QString::fromStdString(line);
    };

    trees::LoadResult result;
    try {
        result = trees::DirectoryTree::load(*job->source, job->path, stop, log, job->ignore,
                                            job->detail);
    } catch (const std::bad_alloc&) {
        result = {nullptr, "Not enough memory to hold this directory tree"};
    } catch (const std::exception& error) {
        result = {nullptr, error.what()};
    }
    if (!result.tree && result.error.empty())
        result.error = "The directory tree could not be loaded";
    job->reply->post([finished = job->callbacks.finished, tree = std::move(result.tree),
                      error = QString::fromStdString(result.error)] { finished(tree, error); });
}

} // namespace

void startTreeLoad(QObject* context, std::shared_ptr<host::ListingSource> source,
                   const QByteArray& path, std::shared_ptr<std::atomic<bool>> cancel,
                   ProgressClock clock, LoadCallbacks callbacks, trees::IgnorePatterns ignore,
                   host::ListingDetail detail) {
    auto job = std::make_shared<LoadJob>();
    job->source = std::move(source);
    job->path = path.toStdString();
    job->cancel = std::move(cancel);
    job->clock = clock ? std::move(clock) : ProgressClock(&steadyMilliseconds);
    job->lastProgressMs = job->clock();
    job->reply = std::make_shared<ContextPost>(context);
    job->callbacks = std::move(callbacks);
    job->ignore = std::move(ignore);
    job->detail = detail;
    startInBackground([job = std::move(job)] { runLoad(job); });
}

} // namespace duoscope::ui

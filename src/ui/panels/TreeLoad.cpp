#include "ui/panels/TreeLoad.h"

#include "host/RemoteWalk.h"
#include "host/SideName.h"
#include "ui/Background.h"
#include "ui/Log.h"
#include "ui/panels/Utf8.h"

#include <QLocale>
#include <QPointer>
#include <QTimer>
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
    // What `path` names, read from its text alone; nothing when it names no side.
    std::optional<host::SideName> side;
    std::shared_ptr<std::atomic<bool>> cancel;
    ProgressClock clock;
    std::int64_t lastProgressMs = 0; // touched by the worker only, once started
    std::shared_ptr<ContextPost> reply;
    LoadCallbacks callbacks;
    trees::IgnorePatterns ignore;
    host::ListingDetail detail;
    // What a remote walk has received, for its progress; null for other loads.
    std::shared_ptr<host::WalkCounters> received;
};

// Loads a side that is not a local folder: a remote one, or a snapshot file.
trees::SideLoadResult loadOtherSide(const LoadJob& job, const host::SideName& side,
                                    const trees::StopCallback& stop, const trees::ErrorLog& log) {
    trees::SideLoadOptions options;
    options.detail = job.detail;
    options.cancel = job.cancel.get();
    options.counters = job.received.get();
    if (side.isRemote()) {
        std::string error;
        std::optional<std::vector<std::string>> ssh = host::sshCommand({}, error);
        if (!ssh) {
            return {{nullptr, error}, trees::SideWalk::Find};
        }
        options.ssh = std::move(*ssh);
    }
    return trees::loadSide(side, stop, log, job.ignore, options);
}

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
    trees::SideWalk walk = trees::SideWalk::Local;
    try {
        const std::optional<host::SideName>& side = job->side;
        if (side && (side->isRemote() || trees::isSnapshotFile(side->path))) {
            trees::SideLoadResult loaded = loadOtherSide(*job, *side, stop, log);
            result = std::move(loaded.load);
            walk = loaded.walk;
        } else {
            result = trees::DirectoryTree::load(*job->source, job->path, stop, log, job->ignore,
                                                job->detail);
        }
    } catch (const std::bad_alloc&) {
        result = {nullptr, "Not enough memory to hold this directory tree"};
    } catch (const std::exception& error) {
        result = {nullptr, error.what()};
    }
    if (!result.tree && result.error.empty())
        result.error = "The directory tree could not be loaded";
    job->reply->post([finished = job->callbacks.finished, tree = std::move(result.tree),
                      error = QString::fromStdString(result.error),
                      walk] { finished(tree, error, walk); });
}

// What a remote walk has received so far, as the panel shows it while loading.
QString receivedText(const QString& path, const host::WalkCounters& received) {
    const QLocale locale;
    return QStringLiteral("%1 (%2 entries, %3 received)")
        .arg(path, locale.toString(static_cast<qulonglong>(received.entries.load())),
             locale.formattedDataSize(static_cast<qint64>(received.bytes.load())));
}

// Shows a remote walk's progress until the load finishes: the loader hears nothing of the stream
// until it has ended, so the counts are read here, on the context's thread.
void watchReceived(QObject* context, const std::shared_ptr<LoadJob>& job) {
    auto* timer = new QTimer(context);
    timer->setInterval(static_cast<int>(progressIntervalMs));
    const QString path = fromUtf8(QByteArray::fromStdString(job->path));
    QObject::connect(timer, &QTimer::timeout, timer,
                     [progressed = job->callbacks.progressed, received = job->received, path] {
                         progressed(receivedText(path, *received));
                     });
    job->callbacks.finished = [finished = std::move(job->callbacks.finished),
                               watch = QPointer<QTimer>(timer)](auto tree, const QString& error,
                                                                trees::SideWalk walk) {
        delete watch.data();
        finished(std::move(tree), error, walk);
    };
    timer->start();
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
    // Telling a remote name from a local one is a matter of its text alone.
    job->side = host::SideName::parse(job->path);
    if (job->side && job->side->isRemote()) {
        job->received = std::make_shared<host::WalkCounters>();
        watchReceived(context, job);
    }
    startInBackground([job = std::move(job)] { runLoad(job); });
}

} // namespace duoscope::ui

// duoscope-compare: loads two directory trees, compares them as the window does and prints every
// relative path with its state. Exit status 0 when nothing differs, 1 when something does, 2 on
// error (like diff).
#include "CompareReport.h"
#include "host/HostCommandChannel.h"
#include "trees/DirectoryTree.h"
#include "trees/TreeDiff.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace duoscope;
using Clock = std::chrono::steady_clock;

constexpr const char* usage =
    "usage: duoscope-compare [--time] [--no-size] [--json] [--stats] LEFT RIGHT\n"
    "\n"
    "Compares two directory trees and prints every relative path as\n"
    "state<TAB>sides<TAB>kind<TAB>path (state: unchanged, changed or extra; sides: L, R or LR;\n"
    "kind: file, dir, or file/dir and dir/file where the two sides differ in kind).\n"
    "\n"
    "  --time     also compare modification times of files\n"
    "  --no-size  do not compare sizes of files\n"
    "  --json     print the same as a JSON array of objects\n"
    "  --stats    print entries, load and comparison times and peak memory to standard error\n"
    "\n"
    "Exit status: 0 when nothing differs, 1 when something differs, 2 on error (a tree that\n"
    "cannot be loaded, or a directory that could not be read).\n";

struct Options {
    bool compareTime = false;
    bool compareSize = true;
    bool json = false;
    bool stats = false;
    std::string left;
    std::string right;
};

struct Side {
    Side(const char* label, std::string path)
        : label(label)
        , path(std::move(path)) {}

    const char* label;
    std::string path;
    std::atomic<std::size_t> directories{0};
    trees::LoadResult result;
    double seconds = 0;
};

// Lets the main thread wait for both loads while it refreshes the progress line.
struct Completion {
    std::mutex mutex;
    std::condition_variable changed;
    int finished = 0;
};

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::size_t peakMemoryBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoull(line.substr(6)) * 1024;
        }
    }
    return 0;
}

bool parseArguments(int argc, char** argv, Options& options) {
    std::vector<std::string> paths;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument == "--time") {
            options.compareTime = true;
        } else if (!optionsEnded && argument == "--no-size") {
            options.compareSize = false;
        } else if (!optionsEnded && argument == "--json") {
            options.json = true;
        } else if (!optionsEnded && argument == "--stats") {
            options.stats = true;
        } else if (!optionsEnded && (argument == "--help" || argument == "-h")) {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (!optionsEnded && argument.size() > 1 && argument[0] == '-') {
            std::fprintf(stderr, "duoscope-compare: unknown option '%s'\n\n%s", argv[i], usage);
            return false;
        } else {
            paths.emplace_back(argument);
        }
    }
    if (paths.size() != 2) {
        std::fprintf(stderr, "duoscope-compare: expected two directories, LEFT and RIGHT\n\n%s",
                     usage);
        return false;
    }
    options.left = paths[0];
    options.right = paths[1];
    return true;
}

void loadSide(host::CommandChannel& channel, Side& side, Completion& completion) {
    const Clock::time_point start = Clock::now();
    side.result =
        trees::DirectoryTree::load(channel, side.path,
                                   [&side](const std::string&) {
                                       side.directories.fetch_add(1, std::memory_order_relaxed);
                                       return false;
                                   },
                                   {});
    side.seconds = secondsSince(start);
    {
        std::lock_guard lock(completion.mutex);
        ++completion.finished;
    }
    completion.changed.notify_all();
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parseArguments(argc, argv, options)) {
        return 2;
    }
    try {
        host::HostCommandChannel channel;
        Side left("left", options.left);
        Side right("right", options.right);
        const Clock::time_point start = Clock::now();
        // Each tree loads on its own thread; the loads share nothing but the stateless channel.
        Completion completion;
        std::thread leftThread(loadSide, std::ref(channel), std::ref(left), std::ref(completion));
        std::thread rightThread(loadSide, std::ref(channel), std::ref(right), std::ref(completion));
        const bool progress = ::isatty(STDERR_FILENO) == 1;
        {
            std::unique_lock lock(completion.mutex);
            while (completion.finished < 2) {
                if (progress) {
                    std::fprintf(stderr, "\rLoading: %zu directories on the left, %zu on the right",
                                 left.directories.load(), right.directories.load());
                    std::fflush(stderr);
                }
                completion.changed.wait_for(lock, std::chrono::milliseconds(250));
            }
        }
        leftThread.join();
        rightThread.join();
        if (progress) {
            std::fputs("\r\033[K", stderr);
        }
        const double loadSeconds = secondsSince(start);

        bool failed = false;
        for (const Side* side : {&left, &right}) {
            if (!side->result.tree) {
                std::fprintf(stderr, "duoscope-compare: cannot load %s: %s\n", side->path.c_str(),
                             side->result.error.c_str());
                failed = true;
            }
        }
        if (failed) {
            return 2;
        }

        const Clock::time_point compareStart = Clock::now();
        const trees::TreeDiff diff(left.result.tree, right.result.tree, options.compareSize,
                                   options.compareTime);
        const double compareSeconds = secondsSince(compareStart);

        const Clock::time_point writeStart = Clock::now();
        compare::writeReport(stdout, diff,
                             options.json ? compare::ReportFormat::Json
                                          : compare::ReportFormat::Lines);
        const double writeSeconds = secondsSince(writeStart);
        if (std::ferror(stdout)) {
            std::fprintf(stderr, "duoscope-compare: cannot write the report: %s\n",
                         std::strerror(errno));
            return 2;
        }

        bool unread = false;
        for (const Side* side : {&left, &right}) {
            for (const trees::SkippedDirectory& skipped : side->result.tree->skippedDirectories()) {
                const bool cycle = skipped.reason == trees::SkippedDirectory::Reason::LinkCycle;
                unread = unread || !cycle;
                std::fprintf(stderr, "duoscope-compare: %s: %s %s: %s\n", side->label,
                             cycle ? "not read again" : "unread directory",
                             skipped.fullPath.c_str(), skipped.error.c_str());
            }
        }

        if (options.stats) {
            const std::size_t leftEntries = left.result.tree->entryMap().size();
            const std::size_t rightEntries = right.result.tree->entryMap().size();
            const std::size_t peak = peakMemoryBytes();
            std::fprintf(stderr,
                         "left entries: %zu\n"
                         "right entries: %zu\n"
                         "left load seconds: %.3f\n"
                         "right load seconds: %.3f\n"
                         "both loads seconds: %.3f\n"
                         "comparison milliseconds: %.1f\n"
                         "report seconds: %.3f\n"
                         "peak memory bytes: %zu\n"
                         "peak memory bytes per entry: %.1f\n",
                         leftEntries, rightEntries, left.seconds, right.seconds, loadSeconds,
                         compareSeconds * 1000, writeSeconds, peak,
                         static_cast<double>(peak) /
                             static_cast<double>(leftEntries + rightEntries));
        }
        if (unread) {
            return 2;
        }
        return diff.hasDifferences() ? 1 : 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "duoscope-compare: %s\n", error.what());
        return 2;
    }
}

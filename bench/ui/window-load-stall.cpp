// Measures how long the window's event loop stalls while both panels load a 1,000,000-entry tree
// and the comparison of the two is built. Prints figures; run under a display (or offscreen):
//   xvfb-run -a duoscope-bench-window-load-stall [ENTRIES] [TREE-DIRECTORY] [PANELS]
// PANELS is 2 (default: both panels load the tree, then compare) or 1 (the left panel alone).
// The generated tree is kept in TREE-DIRECTORY (default /tmp/duoscope-bench-tree-ENTRIES) and
// reused by later runs.
#include "GeneratedTree.h"
#include "host/ListingSource.h"
#include "ui/panels/FilePanel.h"
#include "ui/window/Comparison.h"
#include "ui/window/MainWindow.h"
#include "ui/window/QtPlatformServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

using namespace duoscope;

bool loaded(const ui::FilePanel* panel) {
    return std::holds_alternative<ui::LoadedStatus>(panel->status());
}

} // namespace

int main(int argc, char** argv) {
    const long entries = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const std::string root =
        argc > 2 ? argv[2] : "/tmp/duoscope-bench-tree-" + std::to_string(entries);
    if (!bench::makeTree(root, entries)) {
        std::perror("creating the tree");
        return 1;
    }

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    host::HostListingSource channel;
    const bool bothPanels = !(argc > 3 && std::atoi(argv[3]) == 1);
    ui::QtPlatformServices services(bothPanels ? std::vector<std::string>{"duoscope", root, root}
                                               : std::vector<std::string>{"duoscope", root});
    ui::MainWindow window(channel, services, QStringLiteral("https://duoscope.example"));
    services.setWindow(&window);
    window.resize(800, 600);

    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 loadStall = 0;
    qint64 loadStallAt = 0;
    // UI-thread CPU time used within the longest stall: near zero means the thread was waiting
    // (for a core, or a lock in the kernel), not working.
    double loadStallCpu = 0;
    double lastCpu = 0;
    qint64 diffStall = 0;
    qint64 loadStarted = -1;
    qint64 loadsDone = -1;
    qint64 diffDone = -1;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &window, [&] {
        const qint64 now = clock.elapsed();
        timespec cpuNow{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuNow);
        const double cpu = cpuNow.tv_sec * 1e3 + cpuNow.tv_nsec / 1e6;
        const bool loading =
            !loaded(window.leftPanel()) || (bothPanels && !loaded(window.rightPanel()));
        if (loadStarted < 0 &&
            !std::holds_alternative<ui::ClearStatus>(window.leftPanel()->status()))
            loadStarted = now;
        if (lastTick >= 0 && loadStarted >= 0) {
            const qint64 gap = now - lastTick;
            if (loading && gap > loadStall) {
                loadStall = gap;
                loadStallAt = now;
                loadStallCpu = cpu - lastCpu;
            } else if (!loading && diffDone < 0) {
                diffStall = std::max(diffStall, gap);
            }
        }
        lastTick = now;
        lastCpu = cpu;
        if (!loading && loadsDone < 0)
            loadsDone = now;
        if (!loading && (window.comparison().diff() || !bothPanels) && diffDone < 0) {
            diffDone = now;
            QTimer::singleShot(200, &app, &QCoreApplication::quit);
        }
    });
    clock.start();
    ticker.start();
    window.show();
    QTimer::singleShot(600'000, &app, &QCoreApplication::quit);
    QApplication::exec();

    const auto& left = std::get<ui::LoadedStatus>(window.leftPanel()->status()).tree;
    std::printf("entries per tree:                    %zu\n", left->entryMap().size());
    std::printf("%s loading, wall time:      %lld ms\n", bothPanels ? "both panels" : "one panel  ",
                loadsDone - loadStarted);
    std::printf("longest event-loop stall, loading:   %lld ms (at %lld ms; UI thread busy %.1f ms "
                "of it)\n",
                loadStall, loadStallAt - loadStarted, loadStallCpu);
    if (!bothPanels)
        return 0;

    // What the same comparison costs when built on the UI thread, for the threshold's sake.
    const auto& right = std::get<ui::LoadedStatus>(window.rightPanel()->status()).tree;
    const auto start = std::chrono::steady_clock::now();
    const trees::TreeDiff diff(left, right, true, false);
    const double diffMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("comparison ready after the loads:    %lld ms (worker)\n", diffDone - loadsDone);
    std::printf("longest event-loop stall, comparing: %lld ms\n", diffStall);
    std::printf("TreeDiff 2 x %zu on one thread:  %.1f ms\n", left->entryMap().size(), diffMs);
    return 0;
}

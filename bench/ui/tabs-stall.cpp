// Measures how long the window's event loop stalls while one tab loads two 1,000,000-entry trees
// and compares them, and a person browses another tab with the keyboard: Home, Down through the
// rows, Enter into a folder, Down again, Backspace out, a key every 20 ms, each sent to the focused
// widget as typed. Prints figures; run under a display (or offscreen):
//   xvfb-run -a duoscope-bench-tabs-stall [ENTRIES] [TREE-DIRECTORY] [BROWSED-ENTRIES]
// The generated trees are kept (default /tmp/duoscope-bench-tree-ENTRIES) and reused.
#include "GeneratedTree.h"
#include "host/ListingSource.h"
#include "ui/panels/FilePanel.h"
#include "ui/window/Comparison.h"
#include "ui/window/ComparisonTab.h"
#include "ui/window/MainWindow.h"
#include "ui/window/PanelAligner.h"
#include "ui/window/QtPlatformServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace duoscope;

bool compared(const ui::ComparisonTab* tab) {
    const auto loaded = [](const ui::FilePanel* panel) {
        return std::holds_alternative<ui::LoadedStatus>(panel->status());
    };
    return loaded(tab->leftPanel()) && loaded(tab->rightPanel()) && tab->comparison().diff();
}

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    const long entries = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const std::string large =
        argc > 2 ? argv[2] : "/tmp/duoscope-bench-tree-" + std::to_string(entries);
    const long browsedEntries = argc > 3 ? std::atol(argv[3]) : 20'000;
    const std::string small = "/tmp/duoscope-bench-tree-" + std::to_string(browsedEntries);
    if (!bench::makeTree(large, entries) || !bench::makeTree(small, browsedEntries)) {
        std::perror("creating the trees");
        return 1;
    }

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    host::HostListingSource channel;
    // The first tab compares the small tree with itself, as given on the command line.
    ui::QtPlatformServices services(std::vector<std::string>{"duoscope", small, small});
    ui::MainWindow window(channel, services, QStringLiteral("https://duoscope.example"));
    services.setWindow(&window);
    window.resize(1100, 700);

    QElapsedTimer clock;
    ui::ComparisonTab* browsed = nullptr;
    ui::ComparisonTab* loading = nullptr;
    qint64 loadStarted = -1;
    qint64 loadDone = -1;
    qint64 lastTick = -1;
    double lastCpu = 0;
    std::vector<qint64> gaps;
    qint64 longest = 0;
    qint64 longestAt = 0;
    double longestCpu = 0;
    int keys = 0;
    int moves = 0; // folders entered and left in the browsed tab
    std::string place;
    qint64 nextKey = 0;
    // Home, Down ×3, Enter, Down ×5, Backspace: into the same folder and out again, never onto
    // a file (whose Enter would start the diff tool).
    const Qt::Key cycle[] = {Qt::Key_Home,   Qt::Key_Down, Qt::Key_Down,     Qt::Key_Down,
                             Qt::Key_Return, Qt::Key_Down, Qt::Key_Down,     Qt::Key_Down,
                             Qt::Key_Down,   Qt::Key_Down, Qt::Key_Backspace};
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &window, [&] {
        const qint64 now = clock.elapsed();
        const double cpu = threadCpuMs();
        if (!browsed) {
            if (!window.startUpFinished() || !compared(window.currentTab()) ||
                !QApplication::focusWidget())
                return;
            // The first tab is ready: the large pair opens in a second tab, and the person goes
            // back to the first one by its key.
            browsed = window.currentTab();
            QObject::connect(browsed->leftPanel(), &ui::FilePanel::currentDirectoryChanged, &window,
                             [&moves] { ++moves; });
            loading = window.openComparison(QByteArray::fromStdString(large),
                                            QByteArray::fromStdString(large));
            loadStarted = now;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
            if (window.currentTab() != browsed) {
                std::fprintf(stderr, "Ctrl+PgUp did not go back to the first tab\n");
                QCoreApplication::exit(1);
            }
            lastTick = clock.elapsed();
            lastCpu = threadCpuMs();
            nextKey = lastTick;
            return;
        }
        if (loadDone >= 0)
            return;
        const qint64 gap = now - lastTick;
        gaps.push_back(gap);
        if (gap > longest) {
            longest = gap;
            longestAt = now - loadStarted;
            longestCpu = cpu - lastCpu;
        }
        if (compared(loading)) {
            loadDone = now;
            QTimer::singleShot(100, &app, &QCoreApplication::quit);
        } else if (now >= nextKey) {
            if (QWidget* focus = QApplication::focusWidget()) {
                QTest::keyClick(focus, cycle[keys % std::size(cycle)]);
                ++keys;
                // The panels are aligned: the aligner holds the folder both show.
                if (browsed->aligner().place() != place) {
                    place = browsed->aligner().place();
                    ++moves;
                }
            }
            nextKey = now + 20;
        }
        lastTick = clock.elapsed();
        lastCpu = threadCpuMs();
    });
    clock.start();
    ticker.start();
    window.show();
    window.activateWindow();
    QTimer::singleShot(600'000, &app, &QCoreApplication::quit);
    if (QApplication::exec() != 0 || loadDone < 0) {
        std::fprintf(stderr, "the second tab did not finish within the time allowed\n");
        return 1;
    }

    std::sort(gaps.begin(), gaps.end());
    const auto percentile = [&](double p) {
        return gaps[std::min(gaps.size() - 1, static_cast<std::size_t>(p * gaps.size()))];
    };
    const auto& tree = std::get<ui::LoadedStatus>(loading->leftPanel()->status()).tree;
    std::printf("entries per tree, loading tab:       %zu\n", tree->entryMap().size());
    std::printf("loads and comparison, wall time:     %lld ms\n", loadDone - loadStarted);
    std::printf("keys sent to the browsed tab:        %d (%d folders entered or left)\n", keys,
                moves);
    std::printf("event-loop gap, 99th percentile:     %lld ms\n", percentile(0.99));
    std::printf("longest event-loop stall:            %lld ms (at %lld ms; UI thread busy %.1f ms "
                "of it)\n",
                longest, longestAt, longestCpu);
    return 0;
}

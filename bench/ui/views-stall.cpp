// Measures how long the window's event loop stalls when a person switches views over a pair of
// about 1,000,000 entries a side made in memory (2 % of the files changed) with a folder "flat" of
// 200,000 files at the roots: switching to the Tree, "Expand differences", switching to the
// Differences and back to the Folders, and, in the tree, opening "flat" with the Right key (with
// the time to its first painted frame). Rows laid out on a worker are timed up to their showing
// ("rows ready after"). Prints figures; run under a display or offscreen:
//   QT_QPA_PLATFORM=offscreen duoscope-bench-views-stall [ENTRIES] [FLAT-FILES]
#include "bench/trees/GeneratedPair.h"
#include "ui/views/AlignedTreeView.h"
#include "ui/views/DifferencesView.h"
#include "ui/views/TreeViewPair.h"
#include "ui/window/Comparison.h"
#include "ui/window/ComparisonViews.h"
#include "ui/window/MainWindow.h"
#include "ui/window/QtPlatformServices.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace duoscope;

// The longest gap between the ticks of a 1 ms timer since the last reset.
class StallMeter final : public QObject {
public:
    StallMeter() {
        m_ticker.setTimerType(Qt::PreciseTimer);
        m_ticker.setInterval(1);
        connect(&m_ticker, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            if (m_lastTick >= 0)
                m_longest = std::max(m_longest, now - m_lastTick);
            m_lastTick = now;
        });
        m_clock.start();
        m_ticker.start();
    }
    void reset() {
        m_longest = 0;
        m_lastTick = m_clock.elapsed();
    }
    qint64 longest() const { return m_longest; }
    qint64 now() const { return m_clock.elapsed(); }

private:
    QTimer m_ticker;
    QElapsedTimer m_clock;
    qint64 m_lastTick = -1;
    qint64 m_longest = 0;
};

// Notes when `widget` is next painted.
class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget& widget, const StallMeter& meter)
        : QObject(&widget)
        , m_meter(meter) {
        widget.installEventFilter(this);
    }
    void arm() { m_at = -1; }
    qint64 at() const { return m_at; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_at < 0)
            m_at = m_meter.now();
        return QObject::eventFilter(watched, event);
    }

private:
    const StallMeter& m_meter;
    qint64 m_at = 0;
};

// One thing a person does.
struct Step {
    const char* what;
    std::function<void()> act;
};

} // namespace

int main(int argc, char** argv) {
    const std::size_t entries = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1'000'000;
    const std::size_t flatFiles = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200'000;
    bench::GeneratedPair pair(entries, 0.02, 20261216, flatFiles);
    std::printf("entries per tree: about %zu, \"flat\" holding %zu\n", pair.leftEntries(),
                flatFiles);

    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    ui::QtPlatformServices services(
        {"duoscope", bench::GeneratedPair::root(true), bench::GeneratedPair::root(false)});
    ui::MainWindow window(pair.source(), services, QStringLiteral("https://duoscope.example"));
    services.setWindow(&window);
    window.resize(1000, 700);
    window.show();

    StallMeter meter;
    ui::ComparisonViews& views = window.views();
    ui::AlignedTreeView* leftTree = views.treeViews().view(true);
    FirstPaint treePainted(*leftTree->viewport(), meter);
    qint64 readyAt = -1; // when the last rows of a step were shown
    const auto noteReady = [&] { readyAt = meter.now(); };
    QObject::connect(&views.treeViews(), &ui::TreeViewPair::settled, &window, noteReady);
    QObject::connect(views.differencesView(), &ui::DifferencesView::listed, &window, noteReady);
    const auto pressRight = [&] {
        QWidget* focus = QApplication::focusWidget();
        QCoreApplication::postEvent(focus ? focus : leftTree,
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, {}));
    };
    const std::vector<Step> steps = {
        {"switch to Tree", [&] { views.viewAction(ui::ViewChoice::Tree)->trigger(); }},
        {"Expand differences (Ctrl+E)", [&] { views.expandDifferencesAction()->trigger(); }},
        {"switch to Differences",
         [&] { views.viewAction(ui::ViewChoice::Differences)->trigger(); }},
        {"switch to Folders", [&] { views.viewAction(ui::ViewChoice::Folders)->trigger(); }},
        {"switch to Tree again", [&] { views.viewAction(ui::ViewChoice::Tree)->trigger(); }},
        {"select \"flat\" in the tree",
         [&] {
             // Closed first, so that Right opens it: it holds differences.
             ui::TreeViewPair& tree = views.treeViews();
             if (const std::optional<std::size_t> row = tree.tree()->rowOf("flat"))
                 tree.collapse(static_cast<int>(*row));
             tree.reveal("flat");
             leftTree->setFocus();
         }},
        {"open \"flat\" (Right key)",
         [&] {
             treePainted.arm();
             pressRight();
         }},
    };

    std::size_t next = 0;
    qint64 stepStarted = 0;
    qint64 compared = -1;
    QTimer poll;
    poll.setInterval(20);
    const int settleMs = 600;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (compared < 0) {
            if (!window.comparison().diff())
                return;
            compared = meter.now();
            std::printf("comparison ready after %lld ms\n", static_cast<long long>(compared));
            stepStarted = -settleMs; // let the first one start at once
        }
        if (meter.now() - stepStarted < settleMs)
            return;
        if (next > 0) {
            const Step& done = steps[next - 1];
            std::printf("%-32s longest event-loop stall %4lld ms", done.what,
                        static_cast<long long>(meter.longest()));
            if (readyAt >= stepStarted)
                std::printf(", rows ready after %4lld ms",
                            static_cast<long long>(readyAt - stepStarted));
            std::printf("\n");
            if (next == steps.size())
                std::printf("%-32s first frame after %4lld ms\n", "  \"flat\" painted",
                            static_cast<long long>(
                                treePainted.at() < 0 ? -1 : treePainted.at() - stepStarted));
        }
        if (next == steps.size()) {
            poll.stop();
            QCoreApplication::quit();
            return;
        }
        meter.reset();
        stepStarted = meter.now();
        readyAt = -1;
        steps[next++].act();
    });
    poll.start();
    QTimer::singleShot(600'000, &app, &QCoreApplication::quit);
    QApplication::exec();
    std::printf("tree rows at the end: %d\n", leftTree->model()->rowCount());
    return 0;
}

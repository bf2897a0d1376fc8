// Measures how long a file panel takes from entering a directory of 200,000 files to the first
// frame painted with its rows, with and without a comparison, and how long a scroll takes to paint;
// then the same entering for two aligned panels, whose rows pair both sides' entries, when most
// names match and when none do, and the allocations made while painting rows.
// Usage: duoscope-bench-panel-open [files] (default 200000). Prints one line per figure.
#include "host/ListingSource.h"
#include "trees/TreeDiff.h"
#include "ui/PlatformServices.h"
#include "ui/look/Appearance.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/FilePanel.h"
#include "ui/window/PanelAligner.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace duoscope;

// Every allocation of the process, counted, so a paint can be checked for allocations per row:
// malloc and its kin, which Qt's containers and strings call directly, and through them new. Under
// a sanitizer, which owns malloc, only new is counted.
namespace {
// Constant-initialised, so it is valid even for allocations made before the program's own
// initialisers run. Atomic because several threads may allocate at once.
std::atomic<std::uint64_t> allocations{0};
}

#if defined(__SANITIZE_ADDRESS__)
// The library's array and nothrow forms of new forward to this one by default, so they are counted
// as well.
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, but new must return a usable pointer for size 0, so one byte is
    // asked for instead.
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}
// Replaced together with new, because memory taken from malloc has to go back through free.
void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}
// Printed beside the figures, since counts that cover only new cannot be compared with those of a
// build that also counts malloc.
constexpr const char* countedAllocations = "operator new only";
#else
extern "C" {
// glibc's own allocator under its internal names. The replacements below forward to these, as
// calling malloc from inside malloc would recurse without end. free is not replaced: glibc's own
// one releases what these return.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
// Counts one per call, even when the block is resized in place.
void* realloc(void* memory, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(memory, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_memalign(alignment, size);
}
// Reports failure by its return value rather than through errno, unlike the functions above.
int posix_memalign(void** memory, std::size_t alignment, std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    *memory = __libc_memalign(alignment, size);
    return *memory != nullptr ? 0 : ENOMEM;
}
}
constexpr const char* countedAllocations = "malloc, realloc and new";
#endif

namespace {

// Only the panel's picker is ever asked for, and never here.
class NoPlatform final : public ui::PlatformServices {
public:
    ui::ServiceResult<QString> applicationVersion() override { return absent<QString>(); }
    ui::ServiceResult<QString> applicationName() override { return absent<QString>(); }
    ui::ServiceResult<ui::Done> setWindowTitle(const QString&) override {
        return absent<ui::Done>();
    }
    // The void methods that take a callback drop it uncalled, so code waiting for an answer from
    // one of them would wait forever. The methods with a result fail at once through absent().
    void windowTheme(ui::Completion<std::optional<ui::WindowTheme>>) override {}
    ui::ServiceResult<ui::Done>
    subscribeThemeChanges(QObject*, std::function<void(ui::WindowTheme)>) override {
        return absent<ui::Done>();
    }
    ui::ServiceResult<host::CommandLineMatches> commandLineMatches() override {
        return absent<host::CommandLineMatches>();
    }
    void showMessage(QWidget*, const QString&) override {}
    void openDirectory(QWidget*, const QString&, const QString&,
                       std::function<void(std::optional<QString>)>) override {}
    void saveFile(QWidget*, const QString&, const QString&,
                  std::function<void(std::optional<QString>)>) override {}
    void latestVersion(const QString&, const QString&, QObject*,
                       std::function<void(std::optional<QString>)>) override {}

private:
    // A panel asks for none of these.
    template <typename T>
    static ui::ServiceResult<T> absent() {
        return ui::ServiceResult<T>::failure(QStringLiteral("not in this benchmark"));
    }
};

// Notes when the watched widget has finished painting.
class PaintWatch final : public QObject {
public:
    // Set after a paint and not cleared here: whoever waits for a frame must reset it before
    // causing one.
    bool painted = false;

protected:
    // A filter normally runs before the widget sees the event, which would be too early to call a
    // frame finished. So this one sends the paint event again itself, gets control back once the
    // widget has drawn, and returns true to stop the first delivery from painting a second time.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        // The event sent again passes this same filter. The flag makes that inner call return
        // false and let the event through to the widget; without it the filter would send the
        // event over and over.
        m_inside = true;
        // Through the whole chain, the scroll area's own filter included.
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        painted = true;
        return true;
    }

private:
    bool m_inside = false;
};

// Names "file-<i>.dat"; with `renameEvery` > 0, every such file is named "<prefix>-<i>.dat"
// instead; with `prefix` alone, every file is.
void makeFiles(const std::string& directory, int count, const std::string& prefix = "file",
               int renameEvery = 1) {
    std::string path;
    for (int i = 0; i < count; ++i) {
        // With `renameEvery` 100, files 0, 100, 200 and so on take the prefix: 2,000 of 200,000.
        // The default of 1 picks every file, which changes nothing while the prefix is "file" too.
        const bool renamed = renameEvery > 0 && i % renameEvery == 0;
        path = directory + "/" + (renamed ? prefix : std::string("file")) + "-" +
               std::to_string(i) + ".dat";
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
        // Every seventh file is extended to i bytes (7, 14, 21, ...) without writing data; the
        // others stay empty. The size depends on i alone, so files of the same name have the same
        // size in whichever directory they are made.
        if (i % 7 == 0 && ::ftruncate(fd, i) != 0)
            std::perror("ftruncate");
        ::close(fd);
    }
}

// Runs the event loop of this thread until `done` holds, because paints and queued signals are
// delivered only while events are processed. The condition is tested before the clock, so one that
// already holds returns true without handling any event. The default limit is ten minutes.
bool waitFor(const std::function<bool()>& done, qint64 timeoutMs = 600'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

// Returns the milliseconds from `act` to the end of the next paint of the watched rows.
double timeToFirstPaint(PaintWatch& watch, const std::function<void()>& act) {
    // Paints still pending from the step before are handled first. If they came after the flag is
    // cleared, one of them could end the timing early.
    QCoreApplication::processEvents();
    watch.painted = false;
    QElapsedTimer timer;
    timer.start();
    act();
    // `act` has to change what the rows show: without a paint the wait runs for ten seconds and
    // the program ends.
    if (!waitFor([&] { return watch.painted; }, 10'000)) {
        std::fprintf(stderr, "no frame was painted\n");
        std::exit(1);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// In milliseconds. summarise() fills the fields by position, so their order here must match its
// return statement.
struct Figures {
    double best = 1e300;
    double worst = 0;
    double median = 0;
};

// Takes a copy because it sorts. There must be at least one sample, as front() and back() need an
// element. For an even count the median is the upper of the two middle samples: index 10 of 20.
Figures summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples.front(), samples.back(), samples[samples.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    // Line buffering makes each figure appear as soon as it is printed, also when the output goes
    // to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Has to happen before the QApplication is constructed, since that is when Qt chooses its
    // platform plugin.
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // An argument that is not a number parses as 0 and is raised to 1.
    const int fileCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200'000;
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("duoscope.info=false"));

    // Deleted with everything below it when main returns. The directories for the aligned panels
    // are made inside it later.
    QTemporaryDir root;
    const std::string big = root.path().toStdString() + "/big";
    ::mkdir(big.c_str(), 0755);
    QElapsedTimer setup;
    setup.start();
    makeFiles(big, fileCount);
    std::printf("fixture: %d files made in %.0f ms\n", fileCount,
                static_cast<double>(setup.elapsed()));

    // These three are declared before the panels that are handed them, so they are destroyed after
    // the panels.
    host::HostListingSource channel;
    NoPlatform platform;
    ui::Appearance appearance;
    ui::FilePanel left(QStringLiteral("Left"), channel, platform, appearance);
    ui::FilePanel right(QStringLiteral("Right"), channel, platform, appearance);
    std::shared_ptr<const trees::DirectoryTree> leftTree;
    std::shared_ptr<const trees::DirectoryTree> rightTree;
    // The signal stores each tree as its panel finishes loading, and the wait below polls both
    // pointers until they are set.
    QObject::connect(&left, &ui::FilePanel::loaded, &left, [&](auto tree) { leftTree = tree; });
    QObject::connect(&right, &ui::FilePanel::loaded, &right, [&](auto tree) { rightTree = tree; });

    QElapsedTimer load;
    load.start();
    // Both panels load the same directory, so the comparison made from these trees later finds two
    // equal sides.
    left.setPath(root.path().toUtf8());
    right.setPath(root.path().toUtf8());
    if (!waitFor([&] { return leftTree && rightTree; })) {
        std::fprintf(stderr, "the trees did not load\n");
        return 1;
    }
    // The one entry beyond the files is the directory "big" itself.
    std::printf("load: both trees of %d entries in %.0f ms\n", fileCount + 1,
                static_cast<double>(load.elapsed()));

    left.resize(900, 700);
    left.show();
    waitFor([&] { return left.isVisible(); });
    ui::DirectoryTableView& view = *left.tableView();
    PaintWatch watch;
    // A scroll area draws its rows on the viewport, so that is the widget to watch. Qt calls the
    // filter installed last first, so this one runs ahead of those already on the viewport.
    view.viewport()->installEventFilter(&watch);

    // Expects the panel at the top, where "big" is the only entry and therefore row 0, and leaves
    // it there again.
    const auto measureEntering = [&](const char* label) {
        std::vector<double> samples;
        for (int round = 0; round < 7; ++round) {
            samples.push_back(timeToFirstPaint(watch, [&] { left.openRow(0); }));
            // Read right after the timed step, so a paint that came with another number of rows
            // ends the run instead of entering the figures.
            if (left.tableModel()->rowCount() != fileCount) {
                std::fprintf(stderr, "expected %d rows, got %d\n", fileCount,
                             left.tableModel()->rowCount());
                std::exit(1);
            }
            // Going up is waited for but not recorded; its paint must be over before the next
            // round starts its clock.
            timeToFirstPaint(watch, [&] { left.goUp(); });
        }
        const Figures figures = summarise(samples);
        std::printf("enter %d files %s: first frame after %.1f ms (median), best %.1f, worst %.1f "
                    "(target < 100 ms)\n",
                    fileCount, label, figures.median, figures.best, figures.worst);
    };

    measureEntering("without a comparison");
    // Made after the first series, because once the panel has its states nothing here takes them
    // away again.
    auto diff = std::make_shared<trees::TreeDiff>(leftTree, rightTree, true, false);
    left.setStates(trees::StateView(diff));
    measureEntering("with a comparison");

    // Scrolling: jumps across the directory and single pages, each to its painted frame.
    left.openRow(0);
    // Views may put off their layout until events run, and the targets below are computed from the
    // scroll bar's range.
    QCoreApplication::processEvents();
    QScrollBar& bar = *view.verticalScrollBar();
    std::vector<double> jumps;
    std::vector<double> pages;
    // Since 7 and 20 share no factor, (step * 7) % 20 takes each value from 0 to 19 once, in the
    // order 7, 14, 1, 8 and so on. Dividing by 19 spreads them over the whole range: step 17 gives
    // 19, the bottom, and step 20 gives 0, the top.
    for (int step = 1; step <= 20; ++step) {
        // Every jump lands somewhere else, so every one paints.
        const int target = bar.minimum() + (bar.maximum() - bar.minimum()) * ((step * 7) % 20) / 19;
        // Setting the value the bar already has paints nothing, and the wait for a frame would
        // then end the program. Targets can coincide when the range is short.
        if (target != bar.value())
            jumps.push_back(timeToFirstPaint(watch, [&] { bar.setValue(target); }));
    }
    if (bar.value() != bar.minimum())
        timeToFirstPaint(watch, [&] { bar.setValue(bar.minimum()); });
    // Starts at the top, and each step must still move the bar to cause a paint, so the directory
    // needs more than twenty pages of rows.
    for (int step = 0; step < 20; ++step) {
        pages.push_back(timeToFirstPaint(
            watch, [&] { bar.triggerAction(QAbstractSlider::SliderPageStepAdd); }));
    }
    const Figures jump = summarise(jumps);
    const Figures page = summarise(pages);
    std::printf("scroll jump: painted after %.1f ms (median), worst %.1f\n", jump.median,
                jump.worst);
    std::printf("scroll page: painted after %.1f ms (median), worst %.1f\n", page.median,
                page.worst);
    // Hidden so that its paints do not add to the times and allocation counts of the aligned
    // panels.
    left.hide();
    left.goUp();

    // Aligned: two panels side by side, entering the big directory on both sides at once.
    const auto makeSide = [&](const char* name, const std::string& prefix, int renameEvery) {
        // Gives the side its own root with "big" directly below, at the same relative path as on
        // the left, so that the two directories correspond.
        const std::string side = root.path().toStdString() + "/" + name;
        ::mkdir(side.c_str(), 0755);
        ::mkdir((side + "/big").c_str(), 0755);
        makeFiles(side + "/big", fileCount, prefix, renameEvery);
        return QString::fromStdString(side);
    };
    setup.restart();
    // For 200,000 files, 2,000 are renamed here and 198,000 match the left, so both sides together
    // have 202,000 distinct names. On the side made next no name matches, which gives 400,000.
    const QString mostlySame = makeSide("mostly-same", "renamed", 100);
    const QString allOther = makeSide("all-other", "other", 1);
    std::printf("fixture: two more sides of %d files in %.0f ms\n", fileCount,
                static_cast<double>(setup.elapsed()));

    // Must be declared before the two panels. The layout makes them children of this widget, and a
    // panel destroyed first takes itself off its parent; a parent destroyed first would try to
    // delete objects that live on the stack.
    QWidget pair;
    auto* columns = new QHBoxLayout(&pair);
    ui::FilePanel alignedLeft(QStringLiteral("Left"), channel, platform, appearance);
    ui::FilePanel alignedRight(QStringLiteral("Right"), channel, platform, appearance);
    columns->addWidget(&alignedLeft);
    columns->addWidget(&alignedRight);
    ui::PanelAligner aligner(alignedLeft, alignedRight);
    std::shared_ptr<const trees::DirectoryTree> pairLeft;
    std::shared_ptr<const trees::DirectoryTree> pairRight;
    QObject::connect(&alignedLeft, &ui::FilePanel::loaded, &alignedLeft,
                     [&](auto tree) { pairLeft = tree; });
    QObject::connect(&alignedRight, &ui::FilePanel::loaded, &alignedRight,
                     [&](auto tree) { pairRight = tree; });
    // The left side is loaded once and serves both measurements; only the right side is replaced
    // between them.
    alignedLeft.setPath(root.path().toUtf8());
    pair.resize(1600, 700);
    pair.show();
    PaintWatch leftWatch;
    PaintWatch rightWatch;
    alignedLeft.tableView()->viewport()->installEventFilter(&leftWatch);
    alignedRight.tableView()->viewport()->installEventFilter(&rightWatch);

    const auto measureAligned = [&](const QString& rightRoot, const char* label) {
        // Cleared first, or the wait below would be satisfied at once by the tree of the previous
        // side.
        pairRight.reset();
        alignedRight.setPath(rightRoot.toUtf8());
        if (!waitFor([&] { return pairLeft && pairRight; })) {
            std::fprintf(stderr, "the trees did not load\n");
            std::exit(1);
        }
        auto comparison = std::make_shared<trees::TreeDiff>(pairLeft, pairRight, true, false);
        aligner.update(pairLeft, pairRight, trees::StateView(comparison), ui::DisplayOptions{});
        aligner.setEnabled(true);
        QCoreApplication::processEvents();
        // Row 0 will not do here: the left root was loaded after the other two sides were made
        // inside it, so "big" is no longer its only directory.
        int bigRow = -1;
        for (int row = 0; row < alignedLeft.tableModel()->rowCount(); ++row) {
            const trees::DirectoryEntry* directory = alignedLeft.tableModel()->directoryAt(row);
            if (directory && directory->name() == "big")
                bigRow = row;
        }
        std::vector<double> samples;
        std::size_t rows = 0;
        for (int round = 0; round < 7; ++round) {
            // Lets paints left from going up in the previous round happen before the flags are
            // cleared and the clock starts.
            QCoreApplication::processEvents();
            leftWatch.painted = rightWatch.painted = false;
            QElapsedTimer timer;
            timer.start();
            // Only the left panel is told to open the row, and the aligner has to take the right
            // one along. The time therefore ends when the later of the two has painted, and the
            // place is checked afterwards.
            alignedLeft.openRow(bigRow);
            if (!waitFor([&] { return leftWatch.painted && rightWatch.painted; }, 10'000)) {
                std::fprintf(stderr, "no frame was painted\n");
                std::exit(1);
            }
            samples.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            // Read while the panels are still inside the directory, before goUp() changes what is
            // shown.
            rows = aligner.rows() ? aligner.rows()->shown.size() : 0;
            if (aligner.place() != "big") {
                std::fprintf(stderr, "the panels did not enter the directory\n");
                std::exit(1);
            }
            alignedLeft.goUp();
            waitFor([&] { return leftWatch.painted && rightWatch.painted; }, 10'000);
        }
        const Figures figures = summarise(samples);
        // The printed target hangs on the label: one that starts with "most" gets 100 ms, any
        // other 250. Rewording the labels in the calls below can change it.
        std::printf("aligned: enter %d files on both sides, %s (%zu rows): first frame after %.1f "
                    "ms (median), best %.1f, worst %.1f (target < %d ms)\n",
                    fileCount, label, rows, figures.median, figures.best, figures.worst,
                    std::string_view(label).starts_with("most") ? 100 : 250);
        // Alignment stays off while the next side loads, until update() has been given the new
        // pair of trees.
        aligner.setEnabled(false);
    };
    measureAligned(mostlySame, "most names matching");
    measureAligned(allOther, "no name matching");

    // Allocations while painting rows: page by page through the aligned big directory.
    aligner.setEnabled(true);
    // update() is not called again, so the aligner still pairs the trees of the last measurement,
    // the ones in which no file name matches.
    for (int row = 0; row < alignedLeft.tableModel()->rowCount(); ++row) {
        const trees::DirectoryEntry* directory = alignedLeft.tableModel()->directoryAt(row);
        if (directory && directory->name() == "big")
            alignedLeft.openRow(row);
    }
    QCoreApplication::processEvents();
    QScrollBar& alignedBar = *alignedLeft.tableView()->verticalScrollBar();
    // Counts whole rows only: a viewport of 650 pixels with rows of 24 gives 27, although part of
    // a 28th shows. The lower bound of 1 avoids dividing by zero.
    const int visibleRows = alignedLeft.tableView()->viewport()->height() /
                            std::max(1, alignedLeft.tableView()->rowHeight(0));
    std::uint64_t paintedRows = 0;
    std::uint64_t allocated = 0;
    for (int step = 0; step < 20; ++step) {
        leftWatch.painted = rightWatch.painted = false;
        // The counter is shared by the whole process, so the difference also takes in the
        // scrolling, the event handling and any other thread, not the drawing of rows alone.
        const std::uint64_t before = allocations.load();
        alignedBar.triggerAction(QAbstractSlider::SliderPageStepAdd);
        waitFor([&] { return leftWatch.painted && rightWatch.painted; }, 10'000);
        allocated += allocations.load() - before;
        // Twice the visible rows, because both panels draw a page.
        paintedRows += 2 * static_cast<std::uint64_t>(visibleRows);
    }
    std::printf("aligned, paging down: %.1f allocations per painted row (%llu rows painted, "
                "%s)\n",
                static_cast<double>(allocated) /
                    static_cast<double>(std::max<std::uint64_t>(1, paintedRows)),
                static_cast<unsigned long long>(paintedRows), countedAllocations);

    // Steady state: the same rows painted again, as hovering, selecting and exposing do.
    paintedRows = 0;
    allocated = 0;
    for (int round = 0; round < 20; ++round) {
        const std::uint64_t before = allocations.load();
        // repaint() draws before it returns, unlike update(), so no events need to be processed
        // between the two readings of the counter.
        alignedLeft.tableView()->viewport()->repaint();
        alignedRight.tableView()->viewport()->repaint();
        allocated += allocations.load() - before;
        paintedRows += 2 * static_cast<std::uint64_t>(visibleRows);
    }
    std::printf("aligned, repainting: %.2f allocations per painted row (%llu rows painted, %s)\n",
                static_cast<double>(allocated) /
                    static_cast<double>(std::max<std::uint64_t>(1, paintedRows)),
                static_cast<unsigned long long>(paintedRows), countedAllocations);
    // What a repaint costs whatever its size (painter, regions) against what each row adds: the
    // same repaint over one row and over all of them.
    const auto repaintCost = [&](const QRect& area) {
        // Averages ten repaints of the left panel alone, which evens out allocations that do not
        // occur in each of them.
        std::uint64_t total = 0;
        for (int round = 0; round < 10; ++round) {
            const std::uint64_t before = allocations.load();
            alignedLeft.tableView()->viewport()->repaint(area);
            total += allocations.load() - before;
        }
        return static_cast<double>(total) / 10;
    };
    QWidget& leftViewport = *alignedLeft.tableView()->viewport();
    const int rowHeight = std::max(1, alignedLeft.tableView()->rowHeight(0));
    const double oneRow = repaintCost(QRect(0, 0, leftViewport.width(), rowHeight));
    const double allRows = repaintCost(leftViewport.rect());
    // The subtraction cancels the cost that does not depend on the area. If one row takes 50
    // allocations and all 27 take 206, each further row adds (206 - 50) / 26 = 6. The first figure
    // printed is the one-row repaint, so it contains that row's own share.
    std::printf("aligned, repainting: %.1f allocations per repaint, %.2f per row beyond the first "
                "(%d rows)\n",
                oneRow, (allRows - oneRow) / std::max(1, visibleRows - 1), visibleRows);
    return 0;
}

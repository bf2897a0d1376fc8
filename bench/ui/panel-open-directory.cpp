// Measures how long a file panel takes from entering a directory of 200,000 files to the first
// frame painted with its rows, with and without a comparison, and how long a scroll takes to paint.
// Usage: duoscope-bench-panel-open [files] (default 200000). Prints one line per figure.
#include "host/HostCommandChannel.h"
#include "trees/TreeDiff.h"
#include "ui/look/Appearance.h"
#include "ui/panels/DirectoryTableModel.h"
#include "ui/panels/DirectoryTableView.h"
#include "ui/panels/FilePanel.h"
#include "ui/PlatformServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QScrollBar>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace duoscope;

namespace {

// Only the panel's picker is ever asked for, and never here.
class NoPlatform final : public ui::PlatformServices {
public:
    void applicationVersion(ui::Completion<QString>) override {}
    void applicationName(ui::Completion<QString>) override {}
    void setWindowTitle(const QString&, ui::Completion<ui::Done>) override {}
    void windowTheme(ui::Completion<std::optional<ui::WindowTheme>>) override {}
    void subscribeThemeChanges(QObject*, std::function<void(ui::WindowTheme)>,
                               ui::Completion<ui::Done>) override {}
    void commandLineMatches(ui::Completion<host::CommandLineMatches>) override {}
    void showMessage(QWidget*, const QString&) override {}
    void openDirectory(QWidget*, const QString&, const QString&,
                       std::function<void(std::optional<QString>)>) override {}
    QNetworkAccessManager& network() override { return m_network; }

private:
    QNetworkAccessManager m_network;
};

// Notes when the watched widget has finished painting.
class PaintWatch final : public QObject {
public:
    bool painted = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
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

void makeFiles(const std::string& directory, int count) {
    std::string path;
    for (int i = 0; i < count; ++i) {
        path = directory + "/file-" + std::to_string(i) + ".dat";
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            std::exit(1);
        }
        if (i % 7 == 0 && ::ftruncate(fd, i) != 0)
            std::perror("ftruncate");
        ::close(fd);
    }
}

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
    QCoreApplication::processEvents();
    watch.painted = false;
    QElapsedTimer timer;
    timer.start();
    act();
    if (!waitFor([&] { return watch.painted; }, 10'000)) {
        std::fprintf(stderr, "no frame was painted\n");
        std::exit(1);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

struct Figures {
    double best = 1e300;
    double worst = 0;
    double median = 0;
};

Figures summarise(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples.front(), samples.back(), samples[samples.size() / 2]};
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (!std::getenv("QT_QPA_PLATFORM") && !std::getenv("DISPLAY"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const int fileCount = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200'000;
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("duoscope.info=false"));

    QTemporaryDir root;
    const std::string big = root.path().toStdString() + "/big";
    ::mkdir(big.c_str(), 0755);
    QElapsedTimer setup;
    setup.start();
    makeFiles(big, fileCount);
    std::printf("fixture: %d files made in %.0f ms\n", fileCount,
                static_cast<double>(setup.elapsed()));

    host::HostCommandChannel channel;
    NoPlatform platform;
    ui::Appearance appearance;
    ui::FilePanel left(QStringLiteral("Left"), channel, platform, appearance);
    ui::FilePanel right(QStringLiteral("Right"), channel, platform, appearance);
    std::shared_ptr<const trees::DirectoryTree> leftTree;
    std::shared_ptr<const trees::DirectoryTree> rightTree;
    QObject::connect(&left, &ui::FilePanel::loaded, &left, [&](auto tree) { leftTree = tree; });
    QObject::connect(&right, &ui::FilePanel::loaded, &right, [&](auto tree) { rightTree = tree; });

    QElapsedTimer load;
    load.start();
    left.setPath(root.path());
    right.setPath(root.path());
    if (!waitFor([&] { return leftTree && rightTree; })) {
        std::fprintf(stderr, "the trees did not load\n");
        return 1;
    }
    std::printf("load: both trees of %d entries in %.0f ms\n", fileCount + 1,
                static_cast<double>(load.elapsed()));

    left.resize(900, 700);
    left.show();
    waitFor([&] { return left.isVisible(); });
    ui::DirectoryTableView& view = *left.tableView();
    PaintWatch watch;
    view.viewport()->installEventFilter(&watch);

    const auto measureEntering = [&](const char* label) {
        std::vector<double> samples;
        for (int round = 0; round < 7; ++round) {
            samples.push_back(timeToFirstPaint(watch, [&] { left.openRow(0); }));
            if (left.tableModel()->rowCount() != fileCount) {
                std::fprintf(stderr, "expected %d rows, got %d\n", fileCount,
                             left.tableModel()->rowCount());
                std::exit(1);
            }
            timeToFirstPaint(watch, [&] { left.goUp(); });
        }
        const Figures figures = summarise(samples);
        std::printf("enter %d files %s: first frame after %.1f ms (median), best %.1f, worst %.1f "
                    "(target < 100 ms)\n",
                    fileCount, label, figures.median, figures.best, figures.worst);
    };

    measureEntering("without a comparison");
    auto diff = std::make_shared<trees::TreeDiff>(leftTree, rightTree, true, false);
    left.setDiff(diff);
    measureEntering("with a comparison");

    // Scrolling: jumps across the directory and single pages, each to its painted frame.
    left.openRow(0);
    QCoreApplication::processEvents();
    QScrollBar& bar = *view.verticalScrollBar();
    std::vector<double> jumps;
    std::vector<double> pages;
    for (int step = 1; step <= 20; ++step) {
        // Every jump lands somewhere else, so every one paints.
        const int target = bar.minimum() + (bar.maximum() - bar.minimum()) * ((step * 7) % 20) / 19;
        if (target != bar.value())
            jumps.push_back(timeToFirstPaint(watch, [&] { bar.setValue(target); }));
    }
    if (bar.value() != bar.minimum())
        timeToFirstPaint(watch, [&] { bar.setValue(bar.minimum()); });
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
    return 0;
}

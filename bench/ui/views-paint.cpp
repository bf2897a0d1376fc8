// Measures the window's views of the whole comparison over two loaded trees (or a pair made in
// memory): the Differences table listed and painted, sorted by a header and painted again; the Tree
// view's "Expand differences" laid out and painted, a page of scrolling painted, and the largest
// folder opened and painted.
// Usage: duoscope-bench-views-paint [ENTRIES | LEFT RIGHT]. Prints one line per figure (medians).
#include "bench/trees/GeneratedPair.h"
#include "host/ListingSource.h"
#include "trees/AlignedTree.h"
#include "trees/DifferenceList.h"
#include "trees/NameOrder.h"
#include "trees/StateView.h"
#include "ui/look/Appearance.h"
#include "ui/views/AlignedTreeView.h"
#include "ui/views/DifferencesModel.h"
#include "ui/views/DifferencesView.h"
#include "ui/views/TreeSideModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace duoscope;

namespace {

// Runs `work` `runs` times and prints the median, least and most in milliseconds.
void timed(const char* what, int runs, const std::function<void()>& work) {
    std::vector<double> milliseconds;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        milliseconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    std::printf("%s ms: min %.1f, median %.1f, max %.1f\n", what, milliseconds.front(),
                milliseconds[milliseconds.size() / 2], milliseconds.back());
}

// Counts the paints of a widget, so a figure is known to include one.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget& widget)
        : QObject(&widget) {
        widget.installEventFilter(this);
    }
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// Shows `widget` and lets the platform expose it, so repaint() paints at once.
void showExposed(QWidget& widget) {
    widget.show();
    for (int round = 0; round < 20 && !widget.windowHandle()->isExposed(); ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 3) {
        std::fprintf(stderr, "usage: duoscope-bench-views-paint [ENTRIES | LEFT RIGHT]\n");
        return 2;
    }
    // The arguments are read before Qt may take any of them as its own.
    const bench::BenchTrees loaded = bench::loadBenchTrees(argc, argv);
    if (!loaded.left)
        return 2;
    int qtArgc = 1;
    QApplication application(qtArgc, argv);

    const auto diff = std::make_shared<trees::TreeDiff>(loaded.left, loaded.right, true, false);
    const trees::StateView states(diff);

    // The Differences view: the list as the window builds it, shown and painted.
    ui::Appearance appearance;
    ui::DifferencesView differences(appearance);
    differences.resize(1000, 700);
    showExposed(differences);
    auto* differencesPaints = new PaintCounter(*differences.viewport());
    trees::NameOrder order;
    timed("differences listed and painted", 7, [&] {
        differences.differencesModel().setRows(states, trees::listDifferences(states, order));
        differences.viewport()->repaint();
    });
    std::printf("differences: %d rows\n", differences.differencesModel().rowCount());
    const int columns[] = {ui::DifferencesModel::StateColumn, ui::DifferencesModel::LeftSizeColumn,
                           ui::DifferencesModel::RightTimeColumn, ui::DifferencesModel::PathColumn};
    for (const int column : columns) {
        const std::string what =
            "differences sorted by column " + std::to_string(column) + " and painted";
        timed(what.c_str(), 7, [&] {
            differences.differencesModel().sort(column, Qt::DescendingOrder);
            differences.viewport()->repaint();
        });
    }
    std::printf("differences view paints: %d\n", differencesPaints->paints);
    differences.hide();

    // The Tree view, one side: "Expand differences" laid out and painted, then scrolling.
    ui::TreeSideModel model(true);
    ui::AlignedTreeView tree(appearance, model);
    tree.resize(900, 700);
    showExposed(tree);
    auto* treePaints = new PaintCounter(*tree.viewport());
    trees::AlignedTree rows(loaded.left, loaded.right, states, order);
    timed("expand differences laid out and painted", 7, [&] {
        model.beginReshape();
        rows.collapseAll();
        rows.expandDifferences();
        model.setTree(&rows);
        model.endReshape();
        tree.viewport()->repaint();
    });
    std::printf("tree rows after expand differences: %zu\n", rows.rows().size());
    QScrollBar& bar = *tree.verticalScrollBar();
    timed("tree scrolled a page and painted (one frame)", 41, [&] {
        bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
        tree.viewport()->repaint();
    });

    // The folder with the most entries on either side, opened alone.
    const trees::DirectoryEntry* largest = loaded.left.get();
    std::vector<const trees::DirectoryEntry*> pending{loaded.left.get()};
    const auto size = [](const trees::DirectoryEntry* d) {
        return d->files().size() + d->directories().size();
    };
    while (!pending.empty()) {
        const trees::DirectoryEntry* folder = pending.back();
        pending.pop_back();
        if (size(folder) > size(largest))
            largest = folder;
        for (const trees::DirectoryEntry& child : folder->directories())
            pending.push_back(&child);
    }
    const std::string path = loaded.left->relativePathOf(*largest);
    std::printf("largest folder: '%s' with %zu entries\n", path.c_str(), size(largest));
    if (!path.empty()) {
        model.beginReshape();
        rows.collapseAll();
        const std::optional<std::size_t> row = rows.reveal(path);
        model.endReshape();
        if (row) {
            timed("largest folder opened and painted", 7, [&] {
                const std::vector<trees::TreeRow> below = rows.rowsOpening(*row);
                model.beginInsert(static_cast<int>(*row) + 1, static_cast<int>(below.size()));
                rows.insertBelow(*row, below);
                model.endInsert();
                tree.viewport()->repaint();
                const auto count = static_cast<int>(rows.rowsBelow(*row));
                model.beginRemove(static_cast<int>(*row) + 1, count);
                rows.collapse(*row);
                model.endRemove();
            });
        }
    }
    std::printf("tree view paints: %d\n", treePaints->paints);
    return 0;
}

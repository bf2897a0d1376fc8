// Loads two trees (or makes a pair in memory) and times the row builders of the Tree and
// Differences views: listing every difference, sorting 50,000 rows, "Expand differences", and
// opening the largest folder.
#include "bench/trees/GeneratedPair.h"
#include "host/ListingSource.h"
#include "trees/AlignedTree.h"
#include "trees/DifferenceList.h"
#include "trees/DirectoryTree.h"
#include "trees/NameOrder.h"
#include "trees/StateView.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t sortRows = 50'000;

// Runs `work` several times; prints and returns the median in milliseconds.
double timed(const char* what, int runs, const std::function<void()>& work) {
    std::vector<double> milliseconds;
    for (int run = 0; run < runs; ++run) {
        const auto start = Clock::now();
        work();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const double median = milliseconds[milliseconds.size() / 2];
    std::printf("%s ms: min %.1f, median %.1f, max %.1f\n", what, milliseconds.front(), median,
                milliseconds.back());
    return median;
}

} // namespace

int main(int argc, char** argv) {
    using namespace duoscope;
    if (argc > 3) {
        std::fprintf(stderr, "usage: duoscope-bench-views [ENTRIES | LEFT RIGHT]\n");
        return 2;
    }
    const bench::BenchTrees loaded = bench::loadBenchTrees(argc, argv);
    if (!loaded.left)
        return 2;
    const auto diff = std::make_shared<trees::TreeDiff>(loaded.left, loaded.right, true, false);
    const trees::StateView states(diff);

    trees::NameOrder order;
    std::vector<trees::DifferenceRow> rows;
    timed("listDifferences", 7, [&] { rows = trees::listDifferences(states, order); });
    std::printf("differences: %zu rows\n", rows.size());
    // A click on a header sorts the list shown; the target is stated for 50,000 rows, so the
    // list is cut or repeated to that many (each repeat a row of its own).
    std::vector<trees::DifferenceRow> fifty;
    fifty.reserve(sortRows);
    for (std::size_t at = 0; !rows.empty() && at < sortRows; ++at) {
        fifty.push_back(rows[at % rows.size()]);
        fifty.back().treeOrder = static_cast<std::uint32_t>(at);
    }
    const std::pair<trees::DifferenceColumn, const char*> columns[] = {
        {trees::DifferenceColumn::State, "sort 50,000 rows by State"},
        {trees::DifferenceColumn::LeftSize, "sort 50,000 rows by Left size"},
        {trees::DifferenceColumn::RightTime, "sort 50,000 rows by Right time"},
        {trees::DifferenceColumn::Path, "sort 50,000 rows back to Path"},
    };
    for (const auto& [column, what] : columns) {
        std::vector<trees::DifferenceRow> copy;
        timed(what, 7, [&] {
            copy = fifty;
            trees::sortDifferences(copy, column, true);
        });
    }

    trees::AlignedTree tree(loaded.left, loaded.right, states, order);
    timed("expandDifferences", 7, [&] { tree.expandDifferences(); });
    std::printf("rows after expandDifferences: %zu\n", tree.rows().size());

    // The folder with the most entries on the left, opened alone from the top.
    const trees::DirectoryEntry* largest = loaded.left.get();
    std::vector<const trees::DirectoryEntry*> pending{loaded.left.get()};
    while (!pending.empty()) {
        const trees::DirectoryEntry* folder = pending.back();
        pending.pop_back();
        const auto size = [](const trees::DirectoryEntry* d) {
            return d->files().size() + d->directories().size();
        };
        if (size(folder) > size(largest))
            largest = folder;
        for (const trees::DirectoryEntry& child : folder->directories())
            pending.push_back(&child);
    }
    const std::string path = loaded.left->relativePathOf(*largest);
    std::printf("largest folder: '%s' with %zu entries\n", path.c_str(),
                largest->files().size() + largest->directories().size());
    if (!path.empty()) {
        tree.collapseAll();
        const std::optional<std::size_t> row = tree.reveal(path);
        std::vector<double> milliseconds;
        for (int run = 0; row && run < 7; ++run) {
            const auto start = Clock::now();
            tree.expand(*row);
            milliseconds.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            tree.collapse(*row);
        }
        std::sort(milliseconds.begin(), milliseconds.end());
        if (!milliseconds.empty())
            std::printf("open the largest folder ms: min %.1f, median %.1f, max %.1f\n",
                        milliseconds.front(), milliseconds[milliseconds.size() / 2],
                        milliseconds.back());
    }
    return 0;
}

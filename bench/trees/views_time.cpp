// Loads two trees and times the row builders of the Tree and Differences views: listing every
// difference, sorting that list, "Expand differences", and opening the largest folder.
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
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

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
    if (argc != 3) {
        std::fprintf(stderr, "usage: duoscope-bench-views LEFT RIGHT\n");
        return 2;
    }
    host::HostListingSource channel;
    trees::LoadResult left;
    trees::LoadResult right;
    std::thread leftThread([&] { left = trees::DirectoryTree::load(channel, argv[1], {}, {}); });
    right = trees::DirectoryTree::load(channel, argv[2], {}, {});
    leftThread.join();
    if (!left.tree || !right.tree) {
        std::fprintf(stderr, "cannot load: %s%s\n", left.error.c_str(), right.error.c_str());
        return 2;
    }
    const auto diff = std::make_shared<trees::TreeDiff>(left.tree, right.tree, true, false);
    const trees::StateView states(diff);
    std::printf("entries: %zu + %zu\n", left.tree->entryMap().size(),
                right.tree->entryMap().size());

    trees::NameOrder order;
    std::vector<trees::DifferenceRow> rows;
    timed("listDifferences", 7, [&] { rows = trees::listDifferences(states, order); });
    std::printf("differences: %zu rows\n", rows.size());
    for (const auto column : {trees::DifferenceColumn::State, trees::DifferenceColumn::LeftSize,
                              trees::DifferenceColumn::RightTime}) {
        std::vector<trees::DifferenceRow> sorted;
        timed("sortDifferences (one column)", 7, [&] {
            sorted = rows;
            trees::sortDifferences(sorted, column, true);
        });
    }

    trees::AlignedTree tree(left.tree, right.tree, states, order);
    timed("expandDifferences", 7, [&] { tree.expandDifferences(); });
    std::printf("rows after expandDifferences: %zu\n", tree.rows().size());

    // The folder with the most entries on the left, opened alone from the top.
    const trees::DirectoryEntry* largest = left.tree.get();
    std::vector<const trees::DirectoryEntry*> pending{left.tree.get()};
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
    const std::string path = left.tree->relativePathOf(*largest);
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

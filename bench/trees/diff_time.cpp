// Loads two trees and times building their TreeDiff several times: the figure the window relies
// on to decide whether the comparison may be built on its own thread.
#include "host/ListingSource.h"
#include "trees/DirectoryTree.h"
#include "trees/TreeDiff.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

// Needs both paths; there is no generated pair to fall back on. Bad usage and a failed load both
// end with status 2.
int main(int argc, char** argv) {
    using namespace duoscope;
    if (argc != 3) {
        std::fprintf(stderr, "usage: duoscope-bench-diff LEFT RIGHT\n");
        return 2;
    }
    host::HostListingSource channel;
    trees::LoadResult left;
    trees::LoadResult right;
    // The left side loads on its own thread while this one loads the right. They write to separate
    // results, and the join must come before either is read.
    std::thread leftThread([&] { left = trees::DirectoryTree::load(channel, argv[1], {}, {}); });
    right = trees::DirectoryTree::load(channel, argv[2], {}, {});
    leftThread.join();
    if (!left.tree || !right.tree) {
        std::fprintf(stderr, "cannot load: %s%s\n", left.error.c_str(), right.error.c_str());
        return 2;
    }
    std::vector<double> milliseconds;
    for (int run = 0; run < 7; ++run) {
        const auto start = std::chrono::steady_clock::now();
        // The last argument alternates: four of the seven runs pass false and three pass true, and
        // the figures below mix both. The diff is destroyed after the clock is read again, so
        // tearing it down is not timed.
        const trees::TreeDiff diff(left.tree, right.tree, true, run % 2 == 1);
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    // With seven sorted samples, index 7 / 2 = 3 is the exact middle one.
    std::printf("entries: %zu + %zu\nTreeDiff build ms: min %.1f, median %.1f, max %.1f\n",
                left.tree->entryMap().size(), right.tree->entryMap().size(), milliseconds.front(),
                milliseconds[milliseconds.size() / 2], milliseconds.back());
    return 0;
}

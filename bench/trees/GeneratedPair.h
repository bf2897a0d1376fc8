// A pair of trees made in memory for the benchmarks, so a million entries a side need no disk: the
// left tree with folders of a few to a few dozen files (some of thousands), fan-out shrinking with
// depth; the right tree the same with a share of the files changed in size, removed or added.
#pragma once

#include "host/ListingSource.h"
#include "support/FakeListingSource.h"
#include "trees/DirectoryTree.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace duoscope::bench {

// Lists "/left" and "/right", each about `entries` entries below the root; `changed` is the share
// of the left files that differ on the right: four fifths changed in size, a tenth removed, and as
// many added. Deterministic for a `seed`. With `flatFiles`, the roots also hold a folder "flat" of
// that many files, one in fifty grown on the right.
class GeneratedPair {
public:
    GeneratedPair(std::size_t entries, double changed, std::uint32_t seed = 20261216,
                  std::size_t flatFiles = 0) {
        std::mt19937 random(seed);
        const auto roll = [&random] {
            return std::uniform_real_distribution<double>(0.0, 1.0)(random);
        };
        const auto between = [&random](int low, int high) {
            return std::uniform_int_distribution<int>(low, high)(random);
        };
        static const char* const syllables[] = {"ka",  "lo", "mi", "ter", "on",  "ba", "zu",
                                                "rex", "ol", "an", "qui", "dex", "sa", "vo"};
        std::uint64_t serial = 0;
        const auto name = [&](bool folder) {
            std::string text;
            for (int part = between(1, 3); part > 0; --part)
                text += syllables[between(0, 13)];
            if (roll() < 0.15)
                text[0] = static_cast<char>(text[0] - 'a' + 'A');
            text += std::to_string(++serial); // unique within any folder
            return folder ? text : text + (roll() < 0.5 ? ".c" : ".txt");
        };
        struct Pending {
            std::string path; // below the roots
            std::size_t budget;
            int depth;
        };
        std::vector<Pending> stack{{"", entries, 0}};
        while (!stack.empty()) {
            const Pending at = std::move(stack.back());
            stack.pop_back();
            std::vector<trees::testing::Node> left;
            std::vector<trees::testing::Node> right;
            std::size_t budget = at.budget;
            std::size_t files = roll() < 0.01 ? between(200, 2000) : between(0, 24);
            if (at.depth >= 10)
                files = std::max(files, budget / 3);
            files = std::min(files, budget);
            budget -= files;
            for (std::size_t file = 0; file < files; ++file) {
                const std::uint64_t size = between(0, 100'000);
                const std::int64_t time = 1'700'000'000 + between(0, 50'000'000);
                trees::testing::Node node = trees::testing::file(name(false), size, time);
                left.push_back(node);
                const double change = roll();
                if (change < changed * 0.8) {
                    node.size += between(1, 100);
                } else if (change < changed * 0.9) {
                    continue; // removed on the right
                } else if (change < changed) {
                    right.push_back(trees::testing::file(name(false), size, time));
                }
                right.push_back(std::move(node));
            }
            if (budget > 0) {
                const std::size_t fanout =
                    std::min<std::size_t>(budget > 300 ? between(2, 9) : between(1, 4), budget);
                budget -= fanout;
                std::vector<double> weights(fanout);
                double total = 0;
                for (double& weight : weights)
                    total += weight = roll() + 0.05;
                for (const double weight : weights) {
                    trees::testing::Node folder = trees::testing::dir(name(true));
                    left.push_back(folder);
                    right.push_back(folder);
                    stack.push_back({at.path.empty() ? folder.name : at.path + "/" + folder.name,
                                     static_cast<std::size_t>(budget * weight / total),
                                     at.depth + 1});
                }
            }
            if (at.path.empty() && flatFiles > 0)
                addFlat(left, right, flatFiles);
            m_entries += left.size();
            m_source.setListing(root(true, at.path), left);
            m_source.setListing(root(false, at.path), right);
        }
    }

    host::ListingSource& source() { return m_source; }
    std::size_t leftEntries() const { return m_entries; }
    static std::string root(bool left, const std::string& below = {}) {
        const std::string base = left ? "/left" : "/right";
        return below.empty() ? base : base + "/" + below;
    }

private:
    void addFlat(std::vector<trees::testing::Node>& leftRoot,
                 std::vector<trees::testing::Node>& rightRoot, std::size_t files) {
        leftRoot.push_back(trees::testing::dir("flat"));
        rightRoot.push_back(trees::testing::dir("flat"));
        std::vector<trees::testing::Node> left;
        std::vector<trees::testing::Node> right;
        left.reserve(files);
        right.reserve(files);
        for (std::size_t at = 0; at < files; ++at) {
            trees::testing::Node node =
                trees::testing::file("f" + std::to_string(at) + ".txt", at % 9973, 1'700'000'000);
            left.push_back(node);
            if (at % 50 == 0)
                ++node.size;
            right.push_back(std::move(node));
        }
        m_entries += files;
        m_source.setListing(root(true, "flat"), left);
        m_source.setListing(root(false, "flat"), right);
    }

    trees::testing::FakeListingSource m_source;
    std::size_t m_entries = 0;
};

// The two trees a benchmark compares, loaded side by side: the folders LEFT RIGHT when `argv`
// names two, else a pair made in memory (ENTRIES a side, 1,000,000 by default, 2 % of the files
// changed). On failure the trees are null and the reason has been printed.
struct BenchTrees {
    std::shared_ptr<const trees::DirectoryTree> left;
    std::shared_ptr<const trees::DirectoryTree> right;
};

inline BenchTrees loadBenchTrees(int argc, char** argv) {
    host::HostListingSource host;
    host::ListingSource* channel = &host;
    std::unique_ptr<GeneratedPair> generated;
    const std::string leftPath = argc == 3 ? argv[1] : GeneratedPair::root(true);
    const std::string rightPath = argc == 3 ? argv[2] : GeneratedPair::root(false);
    if (argc < 3) {
        generated =
            std::make_unique<GeneratedPair>(argc == 2 ? std::stoul(argv[1]) : 1'000'000, 0.02);
        channel = &generated->source();
    }
    trees::LoadResult left;
    trees::LoadResult right;
    std::thread leftThread([&] { left = trees::DirectoryTree::load(*channel, leftPath, {}, {}); });
    right = trees::DirectoryTree::load(*channel, rightPath, {}, {});
    leftThread.join();
    if (!left.tree || !right.tree) {
        std::fprintf(stderr, "cannot load: %s%s\n", left.error.c_str(), right.error.c_str());
        return {};
    }
    std::printf("entries: %zu + %zu\n", left.tree->entryMap().size(),
                right.tree->entryMap().size());
    return {left.tree, right.tree};
}

} // namespace duoscope::bench

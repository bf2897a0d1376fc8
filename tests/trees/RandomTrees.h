// Random pairs of small trees, for checking readers against plain models of the rules.
#pragma once

#include "support/FakeListingSource.h"

#include <random>
#include <vector>

namespace duoscope::trees::testing {

// Names that collate close together (case, a space, a combining accent).
inline std::vector<Node> randomNodes(std::mt19937& random, int depth) {
    std::vector<Node> nodes;
    const char* names[] = {"a", "b", "A", "c d", "e\u0301"};
    for (const char* name : names) {
        const unsigned roll = random() % 10;
        if (roll < 4) {
            continue;
        }
        if (roll < 7 || depth <= 0) {
            nodes.push_back(file(name, random() % 2, random() % 2));
        } else {
            nodes.push_back(dir(name, randomNodes(random, depth - 1)));
        }
    }
    return nodes;
}

// Randomly alters a copy of a tree: sizes, times, kinds, removals and additions.
inline std::vector<Node> altered(std::mt19937& random, std::vector<Node> nodes, int depth) {
    std::vector<Node> out;
    for (Node& node : nodes) {
        const unsigned roll = random() % 20;
        if (roll == 0) {
            continue;
        }
        if (roll == 1) {
            node.size ^= 1;
        } else if (roll == 2) {
            node.time ^= 1;
        } else if (roll == 3) {
            node = node.isDirectory ? file(node.name) : dir(node.name, randomNodes(random, depth));
        }
        if (node.isDirectory) {
            node.children = altered(random, std::move(node.children), depth - 1);
        }
        out.push_back(std::move(node));
    }
    if (random() % 8 == 0) {
        out.push_back(dir("new", randomNodes(random, 1)));
    }
    return out;
}

} // namespace duoscope::trees::testing

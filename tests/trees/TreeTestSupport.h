// Small helpers shared by the trees tests.
#pragma once

#include "trees/DirectoryTree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace duoscope::trees::testing {

// The keys of `tree`'s entry map, in iteration order.
inline std::vector<std::string> keysOf(const DirectoryTree& tree) {
    std::vector<std::string> keys;
    for (const EntryMapItem item : tree.entryMap()) {
        keys.emplace_back(item.key);
    }
    return keys;
}

template <typename Range>
std::vector<std::string> namesOf(const Range& entries) {
    std::vector<std::string> names;
    for (const auto& entry : entries) {
        names.emplace_back(entry.name());
    }
    return names;
}

} // namespace duoscope::trees::testing

// A large tree on disk for the window's benchmarks: root/dN/fN, directories of 1000 entries each.
#pragma once

#include <string>

namespace duoscope::bench {

// Creates `entries` entries below `root`, or keeps the ones a complete earlier run left there.
// Returns false (errno set) when the tree could not be made.
bool makeTree(const std::string& root, long entries);

} // namespace duoscope::bench

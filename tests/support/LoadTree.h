// Loading a real tree on the calling thread, for tests that need a finished tree to start from.
#pragma once

#include "trees/DirectoryTree.h"

#include <memory>
#include <string>

namespace duoscope::testing {

// Loads `path` through the host's listing; throws with the load's error when it fails.
std::shared_ptr<const trees::DirectoryTree> loadTree(const std::string& path);

} // namespace duoscope::testing

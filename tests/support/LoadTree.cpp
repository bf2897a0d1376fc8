/*
 * Loads a tree through a listing source that lives for this one call, and turns a result without a
 * tree into an exception, so callers get a non-null pointer.
 */
#include "support/LoadTree.h"

#include "host/ListingSource.h"

#include <stdexcept>

namespace duoscope::testing {

std::shared_ptr<const trees::DirectoryTree> loadTree(const std::string& path) {
    host::HostListingSource channel;
    trees::LoadResult result = trees::DirectoryTree::load(
        channel, path, [](const std::string&) { return false; }, [](const std::string&) {});
    if (!result.tree)
        throw std::runtime_error("cannot load " + path + ": " + result.error);
    return result.tree;
}

} // namespace duoscope::testing

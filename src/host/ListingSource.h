// Where the tree loader gets its directory listings: the host's native listing, or a test's wrapper
// around it.
#pragma once

#include "host/NativeListing.h"
#include "host/Paths.h"

#include <fcntl.h>
#include <string>
#include <string_view>

namespace duoscope::host {

// One directory to list: `path` relative to the open directory `at`, or, with `at` AT_FDCWD, a
// path of any length.
struct ListingRequest {
    int at = AT_FDCWD;
    std::string_view path;
    // The directory's full path, for sources that act by path.
    std::string_view fullPath;
    // Whether the caller wants the opened directory's descriptor, to list below it.
    bool keepOpen = false;
    // Whether links are followed and attributes kept.
    ListingDetail detail;
};

// How a listing ended: 0 or an errno; and, when asked for and listed, the open descriptor, which
// the caller then owns.
struct ListingOutcome {
    int error = 0;
    int fd = -1;
};

// Lists directories for the loader. Implementations must be safe to call from several threads at
// once (each with its own Listing).
class ListingSource {
public:
    virtual ~ListingSource() = default;
    // The root path the loader starts from, for the path a person named: resolved against this
    // machine's current directory, unless the source lists another machine's or a saved tree.
    virtual PathResult rootOf(std::string_view path) { return resolvePath(path); }
    // Opens and lists the requested directory into `out`, as its detail asks.
    virtual ListingOutcome list(const ListingRequest& request, Listing& out) = 0;
};

// The host's own listing of the file system.
class HostListingSource final : public ListingSource {
public:
    ListingOutcome list(const ListingRequest& request, Listing& out) override;
};

} // namespace duoscope::host

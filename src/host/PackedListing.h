// A listing kept in few bytes while it waits to be used: a streamed walk hands the loader each
// directory once the stream has passed it, and with find's order most wait until the stream has
// ended (the root is complete only then). Numbers are packed as variable-length integers, and each
// time as its distance from the time before it (those of one folder are often close), so a
// waiting entry takes little more than its name.
#pragma once

#include "host/NativeListing.h"

#include <string>
#include <string_view>

namespace duoscope::host {

std::string packListing(const Listing& listing);

// Rebuilds in `out` the listing that `packed` (from packListing) holds.
void unpackListing(std::string_view packed, Listing& out);

} // namespace duoscope::host

// The host's listing as the unprivileged user sees it, for loads in this process: as root, which
// CI runs the tests as, a folder of mode 000 would still be listed.
#pragma once

#include "host/ListingSource.h"

namespace duoscope::testing {

// Lists through the host with the calling thread's file-system identity switched to the
// unprivileged user (setfsuid and setfsgid are per thread) for the length of each listing; when
// the process is not root, it lists as itself.
class UnprivilegedSource final : public host::ListingSource {
public:
    host::ListingOutcome list(const host::ListingRequest& request, host::Listing& out) override;

private:
    host::HostListingSource m_real;
};

} // namespace duoscope::testing

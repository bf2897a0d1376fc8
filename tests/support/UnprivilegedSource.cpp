#include "support/UnprivilegedSource.h"

#include "support/TempTree.h"

#include <sys/fsuid.h>
#include <unistd.h>

namespace duoscope::testing {

host::ListingOutcome UnprivilegedSource::list(const host::ListingRequest& request,
                                              host::Listing& out) {
    if (::geteuid() != 0)
        return m_real.list(request, out);
    // Dropping the file-system uid from 0 also drops the capabilities that would override modes;
    // setting it back restores them.
    const int group = ::setfsgid(unprivilegedId);
    const int user = ::setfsuid(unprivilegedId);
    const host::ListingOutcome outcome = m_real.list(request, out);
    ::setfsuid(static_cast<uid_t>(user));
    ::setfsgid(static_cast<gid_t>(group));
    return outcome;
}

} // namespace duoscope::testing

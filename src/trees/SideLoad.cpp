/*
 * Picks the way to load a side and reports which walk was used, also when the load fails. Local
 * paths go to the snapshot loader or to a folder listing, while remote ones are walked over SSH
 * and feed the same DirectoryTree::load. Options that a snapshot or a remote walk cannot honour
 * are refused before any loading starts.
 */
#include "trees/SideLoad.h"

#include "host/ListingSource.h"
#include "host/PrintableText.h"
#include "host/RemoteWalk.h"
#include "trees/Snapshot.h"

#include <sys/stat.h>

namespace duoscope::trees {

namespace {

// A remote walk and a snapshot carry what a default listing holds: links followed, no
// attributes.
bool followsDefault(const host::ListingDetail& detail) {
    return detail.followLinks && !detail.attributes;
}

std::string notWithDetail(const host::SideName& side) {
    return "links as links, permissions and owners are read from local folders only, and " +
           host::printable(side.display()) + " is " +
           (side.isRemote() ? "on another machine" : "a snapshot");
}

} // namespace

// stat follows links, so a link to a snapshot counts too. A snapshot whose header fields are
// damaged, or of a newer format, also counts, which lets loadSnapshot name the trouble.
bool isSnapshotFile(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
           readSnapshotHeader(path).has_value();
}

SideLoadResult loadSide(const host::SideName& side, const StopCallback& stop, const ErrorLog& log,
                        const IgnorePatterns& ignore, const SideLoadOptions& options) {
    if (!side.isRemote()) {
        if (isSnapshotFile(side.path)) {
            if (!followsDefault(options.detail)) {
                return {{nullptr, notWithDetail(side)}, SideWalk::Snapshot};
            }
            return {loadSnapshot(side.path, stop, log, ignore, options.cancel), SideWalk::Snapshot};
        }
        host::HostListingSource source;
        return {DirectoryTree::load(source, side.path, stop, log, ignore, options.detail),
                SideWalk::Local};
    }
    // The walk asked for, reported while none has run; afterwards walkedBySftp tells which one
    // did.
    const SideWalk named =
        side.walk == host::SideName::Walk::Sftp ? SideWalk::Sftp : SideWalk::Find;
    if (!followsDefault(options.detail)) {
        return {{nullptr, notWithDetail(side)}, named};
    }
    host::RemoteWalk walk(side,
                          {options.ssh, options.terminalPrompts, options.cancel, options.counters});
    std::string error;
    if (!walk.start(error)) {
        return {{nullptr, error}, named};
    }
    LoadResult load = DirectoryTree::load(walk.source(), side.display(), stop, log, ignore);
    // The walk can report an error even after load has returned a tree; that tree is then dropped,
    // so an incomplete one is not passed on.
    error = walk.finish();
    const SideWalk used = walk.walkedBySftp() ? SideWalk::Sftp : SideWalk::Find;
    if (!error.empty()) {
        return {{nullptr, error}, used};
    }
    load.tree =
        DirectoryTree::walkedOn(std::move(load.tree), {side, options.ssh, options.terminalPrompts});
    return {std::move(load), used};
}

} // namespace duoscope::trees

namespace duoscope::trees {

const char* walkName(SideWalk walk) {
    switch (walk) {
    case SideWalk::Find:
        return "find";
    case SideWalk::Sftp:
        return "sftp";
    case SideWalk::Snapshot:
        return "snapshot";
    case SideWalk::Local:
        break;
    }
    return "local";
}

} // namespace duoscope::trees

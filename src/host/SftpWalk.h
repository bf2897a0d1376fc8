// A tree on another machine walked through the SSH file transfer protocol (version 3), for
// servers without GNU find and for sides named sftp://. The user's ssh starts the server's
// "sftp" subsystem; no shell runs there.
//
// Many requests are in flight at once, breadth first, so that the link's latency is paid about
// twice per level of the tree, not twice per folder. The directories it hands over are the ones
// the find walk gives, with these limits of the protocol:
// - times are unsigned 32-bit: a time from 2038-01-19 on may be a wrapped time before 1970 and
//   is unknown (host::unknownTime), never a date near 2100;
// - a folder that may be read but not searched lists without its "." entry, as the server leaves
//   out every entry whose status it cannot read: it is unread (EACCES), as locally;
// - there are no inode numbers: a folder's identity is its path as the server resolves it
//   (realpath for folders reached through links), which finds repeats and loops; the walk does
//   not go below a folder that repeats one above it, and not deeper than a fixed cap.
#pragma once

#include "host/PipedProcess.h"
#include "host/RemoteWalk.h"
#include "host/SideName.h"
#include "host/StreamedListingSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace duoscope::host {

class SftpWalk {
public:
    // `ssh` is started by run(), with the remote walk's ssh command, prompts, cancel flag and
    // counters; ending it from another thread ends the walk.
    SftpWalk(const SideName& side, RemoteWalk::Options options, PipedProcess& ssh,
             StreamedListingSource& source);
    ~SftpWalk();
    SftpWalk(const SftpWalk&) = delete;
    SftpWalk& operator=(const SftpWalk&) = delete;

    // Walks the whole tree, handing each directory to the source as it completes. Returns why
    // the walk failed ("" when it did not); does not finish the source.
    std::string run();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace duoscope::host

// A tree on another machine, walked in one stream: the user's own ssh runs `exec sh -s` there,
// a short script on its standard input runs GNU find, and the records it prints are read on a
// worker as they arrive and served to the loader. A server without GNU find, and a side named
// sftp://, are walked over SFTP instead (see SftpWalk), into the same source.
#pragma once

#include "host/PipedProcess.h"
#include "host/SideName.h"
#include "host/StreamedListingSource.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace duoscope::host {

// The ssh command to run, as words: `rsh` when given (from --rsh), else DUOSCOPE_RSH split as a
// shell would, else "ssh". Returns nothing with `error` set when the command cannot be split.
std::optional<std::vector<std::string>> sshCommand(std::string_view rsh, std::string& error);

// What ssh wrote on its standard error, as one printable line: its lines joined by "; ".
std::string sshMessages(std::string text);

// Why an ssh session ended before its work was done, from its wait status and what it said:
// ssh's own failures (connection, authentication) by name, otherwise `ended` with the status.
std::string sshFailure(const SideName& side, int status, const std::string& said,
                       const std::string& ended);

// `path` as the remote shell, which starts in the remote home, reaches it: "~" and "~/x" as scp
// reads them.
std::string remoteShellPath(std::string_view path);

// The script the remote shell runs to walk `path` (relative to the remote home unless absolute).
std::string remoteWalkScript(std::string_view path);

// What a walk has received so far, read from any thread.
struct WalkCounters {
    std::atomic<std::uint64_t> entries{0};
    std::atomic<std::uint64_t> bytes{0};
};

class RemoteWalk {
public:
    struct Options {
        std::vector<std::string> ssh{"ssh"};
        // Whether ssh may ask for passwords on this process's terminal (it must then stay in
        // the terminal's process group).
        bool terminalPrompts = false;
        // Set from any thread: ends the walk, and the ssh child with its process group.
        const std::atomic<bool>* cancel = nullptr;
        // Updated as records arrive; the walk's own when null.
        WalkCounters* counters = nullptr;
    };

    RemoteWalk(SideName side, Options options);
    ~RemoteWalk();
    RemoteWalk(const RemoteWalk&) = delete;
    RemoteWalk& operator=(const RemoteWalk&) = delete;

    // Starts ssh and the reader. Returns false with `error` set when ssh cannot be started.
    bool start(std::string& error);
    ListingSource& source() { return m_source; }
    // Waits for the stream to end, and returns why the walk failed ("" when it did not): a
    // failed walk is void as a whole, whatever the loader made of it.
    std::string finish();
    // Whether the SFTP walk ran (named sftp://, or the server has no GNU find); read after
    // finish().
    bool walkedBySftp() const { return m_bySftp.load(); }

private:
    void read();
    void walkBySftp();
    std::string failureFor(int status, const std::string& errors, bool streamed) const;

    SideName m_side;
    Options m_options;
    StreamedListingSource m_source;
    PipedProcess m_ssh;
    PipedProcess m_sftpSsh;
    std::atomic<bool> m_bySftp{false};
    std::thread m_reader;
    WalkCounters m_ownCounters;
    WalkCounters& m_counters;
};

} // namespace duoscope::host

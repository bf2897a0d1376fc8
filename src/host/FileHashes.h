// SHA-256 sums of files computed where the files are: GNU sha256sum over a NUL-separated list,
// started here without a shell, or on another machine through the user's ssh (`exec sh -s` and a
// script on its standard input), the sums read as they arrive. Only the sums cross the link.
#pragma once

#include "host/SideName.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::host {

using Sha256 = std::array<std::uint8_t, 32>;

// Where the files are: below `root` on this machine, or below `root` on `remote`'s host (relative
// to the remote home unless absolute, as the side names it).
struct HashPlace {
    std::string root;
    const SideReach* remote = nullptr;
};

// What a run reports, file by file (by its index in the list), on the thread that runs it.
struct HashEvents {
    std::function<void(std::size_t file, const Sha256& sum)> hashed;
    // The file could not be hashed; `error` is the hashing machine's text ("Permission denied").
    std::function<void(std::size_t file, std::string error)> failed;
};

// Reads what `sha256sum -z` prints for the list `sent`, in pieces as they arrive: each sum is
// matched to its file by name, files passed over failed, and each failure takes the next of
// sha256sum's messages (it prints one per file it cannot read, in the list's order).
class SumReader {
public:
    SumReader(const std::vector<std::string>& sent, const HashEvents& events);

    // Takes the next bytes of standard output; false when they are not sha256sum's.
    bool feed(std::string_view bytes);
    // Takes the next bytes of standard error.
    void feedErrors(std::string_view bytes);
    // After a normal end: every file without a sum failed; those without a message of their own
    // take `fallback`.
    void finish(const std::string& fallback);
    // What standard error held besides sha256sum's messages about files, as one line.
    std::string otherMessages() const;

private:
    void passOver(std::size_t end);
    void matchFailures();

    const std::vector<std::string>& m_sent;
    const HashEvents& m_events;
    std::size_t m_next = 0;
    std::string m_partial;
    std::string m_errorLine;
    std::deque<std::size_t> m_failedFiles; // waiting for their message, oldest first
    std::deque<std::string> m_messages;    // waiting for their file
    std::string m_other;
};

// A file to hash: its path relative to the place's root, and its size as listed.
struct FileToHash {
    std::string path;
    std::uint64_t size = 0;
};

// Hashes `files` and reports each through `events` as its sum or its failure arrives: sha256sum
// holds its sums until 4 KiB of them or its end, so the files go to it in runs of at most 128 MiB
// (by their listed sizes), each sent on as it ends. Blocks; meant for a worker thread. Returns ""
// when every file was reported, else why the run ended early (ssh failed, the machine has no GNU
// sha256sum, `cancel` was set: the child is then ended at once); files not reported by then were
// not checked.
std::string hashFiles(const HashPlace& place, const std::vector<FileToHash>& files,
                      const HashEvents& events, const std::atomic<bool>* cancel);

} // namespace duoscope::host

// Byte-for-byte comparison of two files, for comparing trees by content.
#pragma once

#include "host/NativeListing.h"

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace duoscope::host {

// What comparisons did to the file system; tests use it to prove that a pair was not read.
struct ContentIoCounts {
    std::atomic<std::uint64_t> opened{0}; // files opened for reading
    std::atomic<std::uint64_t> reads{0};  // read calls
};

// How a comparison is watched and stopped from outside; every member is optional.
struct ContentControl {
    const std::atomic<bool>* cancel = nullptr; // asked before each block
    // Grows by the length of each block compared (one side's bytes).
    std::atomic<std::uint64_t>* bytesCompared = nullptr;
    ContentIoCounts* counts = nullptr;
};

enum class ContentVerdict {
    Equal,      // the same bytes, or the same file (device and inode)
    Different,  // other bytes or another size
    NotRegular, // a side is a FIFO, socket, device or directory: compared by its attributes only
    Unreadable, // a side could not be read: see `error`
    Cancelled,
};

struct ContentOutcome {
    ContentVerdict verdict = ContentVerdict::Cancelled;
    int failedSide = -1; // 0 left, 1 right, when Unreadable
    std::string error;   // the system's text, e.g. "Permission denied (os error 13)"
};

// The part of a pair of files to compare: `length` bytes from `offset`. A span that reaches the end
// the files' status gives goes on to their real end, should they have grown (or say 0 bytes, as
// files under /proc do). The default span is the whole files.
struct ContentSpan {
    std::uint64_t offset = 0;
    std::uint64_t length = UINT64_MAX;
};

// A file as a listing saw it. Opening it again passes through a symbolic link only where the
// listing did: within the first `linkedPrefix` bytes of `path` (the root a person named, or a
// folder reached through a link), and at the file itself when `isLink`. A link found anywhere else
// was put there since the listing, and is never followed out of the tree. With an `identity`, the
// file opened must be the one listed: another file moved into its place is not read either.
struct ListedFile {
    std::string_view path;
    std::size_t linkedPrefix = std::string_view::npos; // by default the whole folder path
    bool isLink = true;
    std::optional<EntryIdentity> identity;
};

// The reasons a listed file is not read: a link now stands where the listing saw none, or another
// file stands where the listed one was.
inline constexpr std::string_view replacedByLinkText =
    "it was replaced by a symbolic link since it was listed";
inline constexpr std::string_view replacedFileText =
    "it was replaced by another file since it was listed";

// Compares files by their bytes. Files are opened read-only and non-blocking and checked once open,
// so that a FIFO or a device is never read. The same file on both sides, or two sizes, decide
// without reading. Otherwise both are read side by side in large blocks up to the first
// difference; a file that fits one block takes one read. Nothing is written; the buffers are
// reused from one pair to the next, so memory does not grow with file size. The last directory of
// each side stays open, so that files of one directory in a row are found by name alone. One
// object per thread.
class FileContentComparer {
public:
    FileContentComparer();
    ~FileContentComparer();
    FileContentComparer(const FileContentComparer&) = delete;
    FileContentComparer& operator=(const FileContentComparer&) = delete;

    // Bytes read per side in one call.
    static constexpr std::size_t blockSize = 256 * 1024;

    // Looks at each side (links followed) before opening it, so that a FIFO or a device is not
    // even opened.
    ContentOutcome compare(std::string_view left, std::string_view right,
                           const ContentControl& control = {});
    // For two files that a listing showed as regular: opened without a look first. Should one
    // have become a special file since, it is opened (non-blocking) but never read; should a
    // link have been put in its place or in a folder's place, it is not opened (see ListedFile).
    // With a `span`, only that part is compared (the rest of each file is not read): several
    // threads can share the reading of one large pair.
    ContentOutcome compareListed(const ListedFile& left, const ListedFile& right,
                                 const ContentControl& control = {}, ContentSpan span = {});

private:
    struct OpenDirectory {
        std::string path;
        std::size_t linkedPrefix = 0;
        int fd = -1;
    };
    // Returns a descriptor of the directory `path` for side `side`, or -1 with errno set (ELOOP
    // for a link where the listing saw none). Links are followed only in the first
    // `linkedPrefix` bytes.
    int directory(int side, std::string_view path, std::size_t linkedPrefix);
    // Finds both files' directories, looks at the files first when asked, then compares.
    ContentOutcome compareAt(const ListedFile& left, const ListedFile& right,
                             const ContentControl& control, bool lookFirst, ContentSpan span);
    // Opens and compares the files `names` in the directories `directories`, as `listed` says
    // each may be opened.
    ContentOutcome openAndCompare(const int directories[2], const std::string names[2],
                                  const ListedFile* const listed[2], const ContentControl& control,
                                  ContentSpan span);

    std::unique_ptr<char[]> m_buffer; // two blocks and a byte each, the left one then the right one
    OpenDirectory m_directories[2];
};

} // namespace duoscope::host

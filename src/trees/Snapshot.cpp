/*
 * Saves a loaded tree as a zstd file and loads it back. Saving writes a text header in one frame
 * and the tree's entries as walk records in a second, first to a partial file that is renamed once
 * complete. Loading reads the header, then a second thread decompresses and parses the records
 * into a streamed source while the calling thread builds the tree from it, so a snapshot goes
 * through the same DirectoryTree::load as a folder. Writer and reader must agree on the order of
 * header fields and on the record layout.
 */
#include "trees/Snapshot.h"

#include "host/OsError.h"
#include "host/PrintableText.h"
#include "host/StreamedListingSource.h"
#include "host/WalkRecords.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <zstd.h>

namespace duoscope::trees {

namespace {

// Only this exact version is loaded, and header fields are parsed only for it, so a change of
// layout needs a new number.
constexpr int formatVersion = 1;
constexpr std::string_view magic = "duoscope-snapshot ";
constexpr int compressionLevel = 9;
// Bounds the search for the end of the header, so a file that merely begins like a snapshot is not
// decompressed whole into memory. It is checked between pieces, so the last piece may go past it.
constexpr std::size_t mostHeaderBytes = 1 << 20;

// The result of fclose is dropped here, which is why saveSnapshot flushes and syncs before it lets
// go of the file.
struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct ContextFree {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

// A path as GNU find quotes it in its messages, relative to its start ".".
std::string findQuoted(std::string_view relative) {
    // The root, an empty path, becomes '.' and a/b becomes './a/b', quotes included.
    std::string quoted = relative.empty() ? "'." : "'./";
    for (const char c : relative) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\'' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (byte < 0x20 || byte >= 0x7f) {
            // Room for a backslash, three octal digits and the terminator. Bytes outside printable
            // ASCII are written one by one, so a UTF-8 é becomes \303\251.
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", byte);
            quoted += octal;
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// The errno in a loader's error text ("... (os error 13)"), EIO when it holds none.
int errnoOfLoadError(std::string_view error) {
    // The search runs from the end because a path earlier in the text could hold the same words.
    // The 10 below is the length of the searched text, and atoi stops at the closing bracket, so
    // "(os error 13)" gives 13.
    const std::size_t at = error.rfind("(os error ");
    if (at == std::string_view::npos) {
        return EIO;
    }
    return std::atoi(std::string(error.substr(at + 10)).c_str());
}

// Gathers bytes and writes them to a file it does not own as zstd frames. write reports nothing: a
// failure is remembered, and each later finish returns false.
class Compressor {
public:
    explicit Compressor(std::FILE* out)
        : m_out(out)
        , m_context(ZSTD_createCCtx()) {
        // Parameters stay set on the context from one frame to the next, so the header and the
        // records both get this level and a checksum, by which the decoder detects damaged
        // content.
        ZSTD_CCtx_setParameter(m_context.get(), ZSTD_c_compressionLevel, compressionLevel);
        ZSTD_CCtx_setParameter(m_context.get(), ZSTD_c_checksumFlag, 1);
    }
    void write(std::string_view bytes) {
        m_pending.append(bytes);
        // Records are short, so they are collected into larger batches before zstd is called.
        if (m_pending.size() >= ZSTD_CStreamInSize() * 8) {
            flush(ZSTD_e_continue);
        }
    }
    // Ends the current frame; what follows starts a new one.
    bool finish() {
        flush(ZSTD_e_end);
        return !m_failed;
    }

private:
    void flush(ZSTD_EndDirective mode) {
        ZSTD_inBuffer in{m_pending.data(), m_pending.size(), 0};
        std::array<char, 128 * 1024> buffer;
        for (;;) {
            ZSTD_outBuffer out{buffer.data(), buffer.size(), 0};
            const std::size_t left = ZSTD_compressStream2(m_context.get(), &out, &in, mode);
            if (ZSTD_isError(left)) {
                m_failed = true;
                break;
            }
            if (std::fwrite(buffer.data(), 1, out.pos, m_out) != out.pos) {
                m_failed = true;
                break;
            }
            // When ending a frame, zstd returns how much it still has to flush, and only 0 means
            // the frame is complete. When continuing, it is enough that the input is used up, as
            // zstd may keep output back for a later call.
            if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) {
                break;
            }
        }
        // Cleared after a failure too, so the pending bytes do not pile up while the caller keeps
        // writing.
        m_pending.clear();
    }

    std::FILE* m_out;
    std::unique_ptr<ZSTD_CCtx, ContextFree> m_context;
    std::string m_pending;
    bool m_failed = false;
};

// Writes the records of a loaded tree: each listed directory gets an identity of its own, and a
// repeat the identity (and the entries) of the directory it repeats, so that the loader finds
// the same repeats again.
class RecordWriter {
public:
    RecordWriter(const DirectoryTree& tree, Compressor& out)
        : m_tree(tree)
        , m_out(out) {}

    // Walks the tree twice. The first pass numbers every directory, since a repeat may need the
    // number of a directory whose record comes later; the second writes the records depth first,
    // with a stack of its own, so deep trees do not use up the call stack.
    void write() {
        std::uint64_t next = 1;
        std::vector<const DirectoryEntry*> pending{&m_tree};
        while (!pending.empty()) {
            const DirectoryEntry* directory = pending.back();
            pending.pop_back();
            m_identities.emplace(directory, next++);
            for (const DirectoryEntry& sub : directory->directories()) {
                pending.push_back(&sub);
            }
        }
        // The root is numbered first, so its identity is 1.
        record("d0 0 0 " + std::to_string(identityOf(m_tree)), ".");
        struct Frame {
            const DirectoryEntry* directory;
            std::size_t next;
            std::size_t depth;
            std::string path;
        };
        std::vector<Frame> stack;
        writeEntries(m_tree, 1);
        stack.push_back({&m_tree, 0, 1, ""});
        while (!stack.empty()) {
            Frame& top = stack.back();
            const auto directories = top.directory->directories();
            if (top.next == directories.size()) {
                stack.pop_back();
                continue;
            }
            // Moving on to the next child now lets the loop resume after it once everything below
            // this one is written. The push further down may move the stack's storage, so top must
            // not be used after it; depth and path are copies for that reason.
            const DirectoryEntry& sub = directories[top.next++];
            const std::size_t depth = top.depth;
            const std::string path = top.path.empty() ? std::string(sub.name())
                                                      : top.path + "/" + std::string(sub.name());
            // Only the directory where the path first goes through a link is marked, not those
            // below it.
            const bool isLink =
                sub.isReachedThroughLink() && !(top.directory->isReachedThroughLink());
            const SkippedDirectory* skip = m_tree.skipOf(sub);
            // For a repeat, the skip's error text holds the path of the directory it repeats,
            // empty for the root. If that path is not found, the entry is written like an ordinary
            // directory.
            if (skip != nullptr && skip->reason == SkippedDirectory::Reason::Repeat) {
                const FileSystemEntry* repeated =
                    skip->error.empty() ? &m_tree : m_tree.entryMap().find(skip->error);
                const auto* listed = repeated != nullptr ? repeated->asDirectory() : nullptr;
                if (listed != nullptr) {
                    // The repeated directory's own entries, its sub-directories named only.
                    directoryRecord(sub, depth, *listed, isLink);
                    writeEntries(*listed, depth + 1);
                    for (const DirectoryEntry& inner : listed->directories()) {
                        directoryRecord(inner, depth + 1, inner,
                                        inner.isReachedThroughLink() &&
                                            !listed->isReachedThroughLink());
                    }
                    // Nothing is pushed for a repeat, so its contents are not descended into again
                    // and a cycle of links ends here.
                    continue;
                }
            }
            directoryRecord(sub, depth, sub, isLink);
            if (skip != nullptr && skip->reason == SkippedDirectory::Reason::Unreadable) {
                // strerrordesc_np gives the untranslated text, so the snapshot does not depend on
                // the locale, and null for an unknown number. With errno 13 the line for a/b
                // reads: find: './a/b': Permission denied.
                const char* description = ::strerrordesc_np(errnoOfLoadError(skip->error));
                m_out.write("find: " + findQuoted(path) + ": " +
                            (description != nullptr ? description : "Input/output error") + "\n");
                continue;
            }
            writeEntries(sub, depth + 1);
            stack.push_back({&sub, 0, depth + 1, path});
        }
    }

private:
    // Throws for a directory that was not numbered; the first pass of write covers every directory
    // of the tree.
    std::uint64_t identityOf(const DirectoryEntry& directory) const {
        return m_identities.at(&directory);
    }

    // Both parts end in a NUL, which no file name can contain, so names with spaces or newlines
    // need no quoting.
    void record(const std::string& header, std::string_view name) {
        m_line = header;
        m_line += '\0';
        m_line += name;
        m_line += '\0';
        m_out.write(m_line);
    }

    // The name comes from `entry` and the number from `identity`; they differ only for a repeat,
    // which carries the number of the directory it repeats.
    void directoryRecord(const DirectoryEntry& entry, std::size_t depth,
                         const DirectoryEntry& identity, bool isLink) {
        record(std::string(isLink ? "@d" : "d") + std::to_string(depth) + " " +
                   std::to_string(entry.modifiedTime()) + " 0 " +
                   std::to_string(identityOf(identity)),
               entry.name());
    }

    // The files of `directory`; its sub-directories come after, each with what lies below it.
    void writeEntries(const DirectoryEntry& directory, std::size_t depth) {
        const std::string level = std::to_string(depth);
        for (const FileEntry& file : directory.files()) {
            const bool link = file.isUnfollowedLink();
            // Every special file becomes 'p', so which sort it was is not kept.
            const char kind = link ? 'l' : file.isSpecial() ? 'p' : 'f';
            m_line.clear();
            if (link || file.isFollowedLink()) {
                m_line += '@';
            }
            m_line += kind;
            // A 10-byte file a.txt at depth 2 with modified time 99 gives "f2 10 99", a NUL,
            // "a.txt" and a NUL. An unfollowed link has its target as a third part.
            m_line += level + " " + std::to_string(file.size()) + " " +
                      std::to_string(file.modifiedTime());
            m_line += '\0';
            m_line += file.name();
            m_line += '\0';
            if (link) {
                m_line += m_tree.linkTargetOf(file);
                m_line += '\0';
            }
            m_out.write(m_line);
        }
    }

    const DirectoryTree& m_tree;
    Compressor& m_out;
    std::unordered_map<const DirectoryEntry*, std::uint64_t> m_identities;
    std::string m_line;
};

std::string hostName() {
    // The zeroed buffer is one byte longer than the size passed on, so a name that is cut short
    // still ends in a NUL. A failure gives an empty name, which the header can hold.
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

// Reads a header field "key=value\0" at `at` of `bytes`.
bool readField(std::string_view& bytes, std::string_view key, std::string& value) {
    // Takes one field off the front: from "root=/data", a NUL and more, key "root" gives "/data"
    // and leaves what follows the NUL. On failure neither `bytes` nor `value` is changed, and an
    // empty value is accepted.
    const std::size_t end = bytes.find('\0');
    if (end == std::string_view::npos || !bytes.starts_with(key) ||
        bytes.substr(key.size(), 1) != "=") {
        return false;
    }
    value = std::string(bytes.substr(key.size() + 1, end - key.size() - 1));
    bytes.remove_prefix(end + 1);
    return true;
}

} // namespace

// Returns an empty string on success, else the reason. The target name is touched only by the
// final rename, so an earlier snapshot there survives a save that fails.
std::string saveSnapshot(const DirectoryTree& tree, const std::string& file,
                         const std::string& walk) {
    if (tree.wasStopped()) {
        return "the tree was not loaded whole";
    }
    if (!tree.listingDetail().followLinks || tree.listingDetail().attributes) {
        return "a snapshot holds a tree loaded with links followed and without permissions or "
               "owners";
    }
    const std::string partial = file + ".part";
    // The x makes the open fail when the partial file already exists, so two saves to one name do
    // not write into each other's file.
    File out(std::fopen(partial.c_str(), "wbx"));
    if (!out) {
        return "cannot write " + host::printable(partial) + ": " + host::osErrorText(errno);
    }
    Compressor compressor(out.get());
    std::string header = std::string(magic) + std::to_string(formatVersion) + "\n";
    // The order of these fields is part of the format: openSnapshot reads them in the same order.
    for (const auto& [key, value] : {std::pair<const char*, std::string>{"root", tree.rootPath()},
                                     {"host", hostName()},
                                     {"date", std::to_string(std::time(nullptr))},
                                     {"walk", walk}}) {
        header += key;
        header += '=';
        header += value;
        header += '\0';
    }
    // The second NUL in a row marks the end of the header. An empty value does not look like it,
    // because its key and "=" stand between the two NULs.
    header += '\0';
    compressor.write(header);
    // The header has a frame of its own, so that damage to the records never hides what the file
    // is.
    compressor.finish();
    RecordWriter(tree, compressor).write();
    // The data has to reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file. A failure while writing the header shows up here too, as the compressor
    // remembers it.
    const bool written =
        compressor.finish() && std::fflush(out.get()) == 0 && ::fsync(::fileno(out.get())) == 0;
    // Kept now because closing the file may change errno.
    const int error = errno;
    out.reset();
    if (!written || std::rename(partial.c_str(), file.c_str()) != 0) {
        ::unlink(partial.c_str());
        return "cannot write " + host::printable(file) + ": " +
               host::osErrorText(written ? errno : error);
    }
    return {};
}

namespace {

// Reads a snapshot's decompressed bytes in pieces.
class Decompressor {
public:
    explicit Decompressor(std::FILE* in)
        : m_in(in)
        , m_context(ZSTD_createDCtx()) {}

    // The next piece; empty at the end. `error` is set when the file is damaged or truncated.
    std::string_view next(std::string& error) {
        // Loops because zstd can take in input without giving any output yet, and an empty piece
        // would tell the caller that the data has ended.
        for (;;) {
            if (m_input.pos == m_input.size) {
                const std::size_t got = std::fread(m_buffer.data(), 1, m_buffer.size(), m_in);
                // At the end of the file the last zstd result decides: 0 means a frame was just
                // completed, anything else that one was cut off.
                if (got == 0) {
                    if (std::ferror(m_in)) {
                        error = "cannot read the snapshot: " + host::osErrorText(errno);
                    } else if (m_lastResult != 0) {
                        error = "the snapshot is truncated";
                    }
                    return {};
                }
                m_input = {m_buffer.data(), got, 0};
            }
            ZSTD_outBuffer out{m_output.data(), m_output.size(), 0};
            // Input left over from one call is continued in the next, and after a frame ends
            // decoding goes on with the following one, so header and records read as a single
            // stream.
            m_lastResult = ZSTD_decompressStream(m_context.get(), &out, &m_input);
            if (ZSTD_isError(m_lastResult)) {
                error = std::string("the snapshot is damaged: ") + ZSTD_getErrorName(m_lastResult);
                return {};
            }
            if (out.pos > 0) {
                // The view points into m_output and holds only until the next call.
                return {m_output.data(), out.pos};
            }
        }
    }

private:
    std::FILE* m_in;
    std::unique_ptr<ZSTD_DCtx, ContextFree> m_context;
    std::array<char, 128 * 1024> m_buffer;
    std::array<char, 256 * 1024> m_output;
    ZSTD_inBuffer m_input{nullptr, 0, 0};
    std::size_t m_lastResult = 0;
};

// The decompressor reads through the file's raw pointer, so `file` is declared first and thus
// destroyed last. It lives on the heap because its input position points into its own buffer,
// which must stay put when this struct is moved.
struct OpenedSnapshot {
    File file;
    std::unique_ptr<Decompressor> decompressor;
    SnapshotHeader header;
    std::string rest; // the bytes after the header
};

// Gives nothing when the file is not a snapshot at all. One that is recognised but has unreadable
// fields comes back with version 0, so that callers can tell the two apart.
std::optional<OpenedSnapshot> openSnapshot(const std::string& path) {
    File file(std::fopen(path.c_str(), "rbe"));
    if (!file) {
        return std::nullopt;
    }
    unsigned char start[4] = {};
    // Refuses other files by their first four bytes, before any decompressor is made.
    if (std::fread(start, 1, 4, file.get()) != 4 || start[0] != 0x28 || start[1] != 0xb5 ||
        start[2] != 0x2f || start[3] != 0xfd) {
        return std::nullopt;
    }
    std::rewind(file.get());
    OpenedSnapshot opened{std::move(file), nullptr, {}, {}};
    opened.decompressor = std::make_unique<Decompressor>(opened.file.get());
    std::string bytes;
    std::string error;
    while (bytes.size() < mostHeaderBytes) {
        const std::string_view piece = opened.decompressor->next(error);
        if (piece.empty()) {
            break;
        }
        bytes.append(piece);
        // Gives up as soon as enough bytes are there to see that this is some other zstd file.
        if (bytes.size() >= magic.size() && !bytes.starts_with(magic)) {
            return std::nullopt;
        }
        if (bytes.find(std::string_view("\0\0", 2)) != std::string::npos) {
            break;
        }
    }
    if (!bytes.starts_with(magic)) {
        return std::nullopt;
    }
    const std::size_t lineEnd = bytes.find('\n');
    if (lineEnd == std::string::npos) {
        return std::nullopt;
    }
    // Text that is not a number gives 0, which loadSnapshot reports as damage.
    opened.header.version = std::atoi(bytes.substr(magic.size(), lineEnd - magic.size()).c_str());
    std::string_view fields = std::string_view(bytes).substr(lineEnd + 1);
    // Fields of another version are left unparsed, but the version is kept so that a newer format
    // can be named in the error.
    if (opened.header.version == formatVersion) {
        std::string date;
        if (!readField(fields, "root", opened.header.root) ||
            !readField(fields, "host", opened.header.hostName) ||
            !readField(fields, "date", date) || !readField(fields, "walk", opened.header.walk) ||
            !fields.starts_with('\0')) {
            opened.header.version = 0; // damaged
        } else {
            opened.header.savedAt = std::atoll(date.c_str());
            fields.remove_prefix(1);
        }
    }
    // The decompressor will not give these bytes again, so they must be parsed before its next
    // piece. They are copied because `fields` points into the local `bytes`.
    opened.rest = std::string(fields);
    return opened;
}

} // namespace

// The version in the result may be 0 or a newer one; the other fields are filled in only for the
// current format.
std::optional<SnapshotHeader> readSnapshotHeader(const std::string& file) {
    std::optional<OpenedSnapshot> opened = openSnapshot(file);
    if (!opened) {
        return std::nullopt;
    }
    return opened->header;
}

LoadResult loadSnapshot(const std::string& file, const StopCallback& stop, const ErrorLog& log,
                        const IgnorePatterns& ignore, const std::atomic<bool>* cancel) {
    std::optional<OpenedSnapshot> opened = openSnapshot(file);
    if (!opened) {
        return {nullptr, "not a snapshot: " + host::printable(file)};
    }
    if (opened->header.version > formatVersion) {
        return {nullptr, "the snapshot " + host::printable(file) + " is of a newer format (" +
                             std::to_string(opened->header.version) +
                             ") than this version of Duoscope reads (" +
                             std::to_string(formatVersion) + ")"};
    }
    if (opened->header.version != formatVersion) {
        return {nullptr, "the snapshot " + host::printable(file) +
                             " is damaged: its header "
                             "cannot be read"};
    }
    host::StreamedListingSource source(opened->header.root);
    // The thread uses this function's locals by reference, so it must be joined before any return
    // below.
    std::thread reader([&] {
        host::WalkRecordReader records(
            [&source](host::WalkedDirectory&& directory) { source.add(std::move(directory)); });
        std::string error;
        bool fine = records.feed(opened->rest);
        while (fine && error.empty() && !(cancel != nullptr && cancel->load())) {
            const std::string_view piece = opened->decompressor->next(error);
            if (piece.empty()) {
                break;
            }
            fine = records.feed(piece);
        }
        // A cancel takes precedence over other errors, since stopping midway leaves the records
        // incomplete anyway.
        if (cancel != nullptr && cancel->load()) {
            error = "the load was cancelled";
        } else if (error.empty() && !(fine && records.finish())) {
            error = "the snapshot is damaged: " + records.error();
        }
        // Reached however the reading went, so the source is told of the end in every case; an
        // empty text means success.
        source.finish(error.empty() ? std::string() : host::printable(file) + ": " + error);
    });
    LoadResult result = DirectoryTree::load(source, opened->header.root, stop, log, ignore);
    reader.join();
    // Asked only after the join, when the reader has given its verdict. Damage found late discards
    // even a tree that load has already built.
    if (const std::string failure = source.failure(); !failure.empty()) {
        return {nullptr, failure};
    }
    return result;
}

} // namespace duoscope::trees

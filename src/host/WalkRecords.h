// The records a tree walk streams, and their reader. The remote walk (GNU find's -printf on the
// other machine) and a saved snapshot carry the same records, so one reader serves both.
//
// A record is `[@]K<depth> <fields>\0<name>\0`, then `<target>\0` for a link that cannot be
// followed. `@` marks a name that is a symbolic link; K is the kind: d directory (fields: time,
// device, inode), f file, l a link that cannot be followed, b c p s D special files (fields:
// size, time). Times are whole seconds, a fraction after "." being ignored. The root is the one
// record at depth 0; every other record belongs to the directory opened last one level above it.
// Between records, a line `find: <message>\n` reports a directory that could not be read, an
// entry whose status could not be read (its directory counts as unread), or a link that loops
// back to a directory above it, as GNU find writes them in the C locale. More fields may follow
// in later versions: the reader skips fields it does not know.
#pragma once

#include "host/NativeListing.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::host {

// One directory of the walk, complete: its path relative to the root ("" for the root), its
// entries, and the errno that left it unread (0 when it was read).
struct WalkedDirectory {
    std::string path;
    Listing listing;
    int error = 0;
};

class WalkRecordReader {
public:
    using Sink = std::function<void(WalkedDirectory&&)>;
    explicit WalkRecordReader(Sink sink);

    // Reads the next bytes of the stream, handing each directory to the sink once the stream has
    // passed it. Returns false, with error() set, when the stream cannot be read; nothing more may
    // be fed then.
    bool feed(std::string_view bytes);
    // Ends the stream: the directories still open are complete. Returns false when the stream
    // ended inside a record or held no root.
    bool finish();

    const std::string& error() const { return m_error; }
    std::uint64_t entryCount() const { return m_entries; }

private:
    struct Open {
        WalkedDirectory directory;
        std::int64_t time = 0;
        std::vector<std::string> loops; // paths of links that loop back to this directory
    };

    // Reads one record or message at m_buffer[m_at]; returns false when more bytes are needed.
    bool readOne(bool& failed);
    bool readRecord(std::string_view header, std::string_view name, std::string_view target);
    bool readMessage(std::string_view line);
    void completeFrom(std::size_t depth);
    Open* openDirectory(std::string_view path);
    bool fail(std::string text);

    Sink m_sink;
    std::string m_buffer;
    std::size_t m_at = 0;
    std::vector<Open> m_open; // by depth
    bool m_sawRoot = false;
    std::uint64_t m_entries = 0;
    std::string m_error;
};

// Decodes a path that GNU find quoted in the C locale ('a\'b\n\377'); `quoted` starts at the
// opening quote. Returns the bytes and, in `length`, how much of `quoted` the quoted form took;
// nothing when it is not such a form.
std::optional<std::string> decodeFindQuoted(std::string_view quoted, std::size_t& length);

// The errno whose C-locale description is `text` ("Permission denied" gives EACCES), or EIO.
int errnoOfDescription(std::string_view text);

} // namespace duoscope::host

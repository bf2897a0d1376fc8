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
//
// The remote walk comes in rounds (see WalkRounds): it lists links as links, an `l` record then
// carrying the kind of what the link reaches as a last field, and follows them in later rounds.
// A line `=end <status>\n` between records ends a round.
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

// A link the walk listed as a link, for a later round to follow: its path relative to the root,
// the link as it is (a BrokenLink with its own status, what it stays when it cannot be followed),
// and the identities of the directories it lies in, the root first and its own directory last.
struct UnfollowedLink {
    std::string path;
    ListedEntry entry;
    std::string target;
    std::vector<EntryIdentity> above;
    // False for a link of a directory listed only: what it reaches is not walked either.
    bool walkBelow = true;
};

// What the records of a round are.
struct WalkRound {
    enum class Kind {
        // A walk from each base in turn, each the record at depth 0 of its own part.
        Walk,
        // The same, but each base's own listing only: its directories are left unlisted, and
        // what its links reach unwalked.
        ListOnly,
        // One record at depth 0 for each link followed, named by its path from the root ("./a/b"),
        // or a message that it cannot be followed.
        Links,
    };
    struct Base {
        // Relative to the root; "" for the root itself.
        std::string path;
        // The identities of the directories the base lies in, the root first.
        std::vector<EntryIdentity> above;
    };
    Kind kind = Kind::Walk;
    std::vector<Base> bases{Base{}};
};

// The reader's partner in a walk of several rounds: told of what a round leaves to follow and of
// what it followed, and of each round's end, when it names the next round to the reader.
class WalkRounds {
public:
    virtual ~WalkRounds() = default;
    virtual void unfollowed(UnfollowedLink&& link) = 0;
    // A link of a Links round, followed: what it reaches, as a walk following links lists it.
    virtual void followed(std::string path, const ListedEntry& entry, std::string_view target,
                          const EntryIdentity& identity) = 0;
    // A link of a Links round whose target's status could not be read.
    virtual void unfollowable(std::string path) = 0;
    // A round ended with the exit status of its find; every directory of it has gone to the sink.
    virtual void ended(int status) = 0;
};

class WalkRecordReader {
public:
    using Sink = std::function<void(WalkedDirectory&&)>;
    // With `rounds`, the stream may come in rounds; without, it is one walk whose links are all
    // followed (a snapshot's).
    explicit WalkRecordReader(Sink sink, WalkRounds* rounds = nullptr);

    // What the records after the end of the current round are; called from WalkRounds::ended.
    void beginRound(WalkRound round);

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
    bool readFollowedLink(const ListedEntry& entry, std::string_view name, std::string_view target,
                          const EntryIdentity& identity);
    bool readBase(const ListedEntry& entry, std::string_view name, const EntryIdentity& identity);
    bool readMessage(std::string_view line);
    bool readRoundEnd(std::string_view line);
    // Consumes the bases of the round that a message says could not be walked at all.
    bool skipFailedBase(std::string_view path);
    void completeFrom(std::size_t depth);
    Open* openDirectory(std::string_view path);
    bool fail(std::string text);

    Sink m_sink;
    WalkRounds* m_rounds = nullptr;
    WalkRound m_round;
    // The next base of the round whose part has not started.
    std::size_t m_nextBase = 0;
    // Identities above the part being read: its base's.
    const std::vector<EntryIdentity>* m_above = nullptr;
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

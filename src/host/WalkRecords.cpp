/*
 * Turns the output of a find walk, arriving in chunks of whatever size, into complete directories
 * for the sink. feed() buffers the bytes and readOne() takes one whole item at a time: a record, a
 * message of find's, or the line ending a round. m_open holds the chain of directories from the
 * current base down to the latest record's parent or itself; a record higher up makes
 * completeFrom() send off the deeper ones, so children reach the sink before their parents. The
 * first failure ends the reading, and finish() must follow the last feed() to send what is still
 * open.
 */
#include "host/WalkRecords.h"

#include "host/Paths.h"
#include "host/PrintableText.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace duoscope::host {

namespace {

// A record's header is short; anything longer means the stream is not ours.
constexpr std::size_t longestHeader = 256;
// A message line of find's is at most a few paths long.
constexpr std::size_t longestMessage = 3 * 65536;
constexpr std::string_view messagePrefix = "find: ";
// Matched in find's English wording; a translated loop message would count as unknown and fail the
// walk.
constexpr std::string_view loopText = "File system loop detected; ";
constexpr std::string_view loopMiddle = " is part of the same file system loop as ";
// A record header starts with '@' or a kind letter, so '=' is enough to tell this line from a
// record.
constexpr std::string_view roundEndPrefix = "=end ";
// What find's %Y says of a link whose target does not exist, loops, or cannot be looked at: the
// link is then listed as it is, as this machine's listing lists a link it cannot follow.
constexpr std::string_view cannotBeFollowed = "NL?";

// Takes one number off the front of `fields`: " 42 7.5" gives 42 and leaves " 7.5". What follows
// must be a space, the end, or the '.' that readTime() needs for its fraction, so "42x" is
// refused.
template <typename Number>
bool readNumber(std::string_view& fields, Number& value) {
    while (fields.starts_with(' ')) {
        fields.remove_prefix(1);
    }
    const char* end = fields.data() + fields.size();
    const auto [stop, problem] = std::from_chars(fields.data(), end, value);
    if (problem != std::errc() || stop == fields.data()) {
        return false;
    }
    fields.remove_prefix(static_cast<std::size_t>(stop - fields.data()));
    return fields.empty() || fields.front() == ' ' || fields.front() == '.';
}

// Reads a time in seconds; find writes the whole seconds (floored, also before 1970) and then a
// fraction, which is dropped.
bool readTime(std::string_view& fields, std::int64_t& value) {
    if (!readNumber(fields, value)) {
        return false;
    }
    // "1700000000.25 8" leaves " 8" for the next field.
    if (fields.starts_with('.')) {
        const std::size_t end = fields.find(' ');
        fields.remove_prefix(end == std::string_view::npos ? fields.size() : end);
    }
    return true;
}

// The path of a find message relative to the walk's start ".": "" for the start itself.
std::optional<std::string> relativeToStart(std::string path) {
    if (path == ".") {
        return std::string();
    }
    if (!path.starts_with("./")) {
        return std::nullopt;
    }
    return path.substr(2);
}

} // namespace

// Decodes the quoted text at the front of `quoted`, which may go on after it. `length` is set on
// success alone and counts both quotes: for "'a b': text" it is 5, so the caller goes on at the
// colon.
std::optional<std::string> decodeFindQuoted(std::string_view quoted, std::size_t& length) {
    if (!quoted.starts_with('\'')) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t at = 1; at < quoted.size(); ++at) {
        const char c = quoted[at];
        if (c == '\'') {
            length = at + 1;
            return bytes;
        }
        if (c != '\\') {
            bytes += c;
            continue;
        }
        if (++at == quoted.size()) {
            return std::nullopt;
        }
        const char escaped = quoted[at];
        if (escaped >= '0' && escaped <= '7') {
            int value = 0;
            std::size_t digits = 0;
            for (; digits < 3 && at < quoted.size() && quoted[at] >= '0' && quoted[at] <= '7';
                 ++digits, ++at) {
                // Up to three octal digits make one byte: \303 is 3 * 64 + 0 * 8 + 3 = 195.
                value = value * 8 + (quoted[at] - '0');
            }
            // Back to the last digit, because the outer loop steps on by one and would otherwise
            // skip a byte.
            --at;
            bytes += static_cast<char>(value);
            continue;
        }
        static constexpr std::string_view from = "abfnrtv\\'\"?";
        static constexpr std::string_view to = "\a\b\f\n\r\t\v\\'\"?";
        // The two tables run in parallel: the letter's place in `from` is its byte's place in
        // `to`.
        const std::size_t which = from.find(escaped);
        if (which == std::string_view::npos) {
            return std::nullopt;
        }
        bytes += to[which];
    }
    return std::nullopt;
}

// Tries the errno values from 1 to 133 against their untranslated descriptions. An unknown text
// becomes EIO, so the result is never 0, which readMessage() takes to mean that no error has been
// noted yet.
int errnoOfDescription(std::string_view text) {
    for (int number = 1; number < 134; ++number) {
        const char* description = ::strerrordesc_np(number);
        if (description != nullptr && text == description) {
            return number;
        }
    }
    return EIO;
}

WalkRecordReader::WalkRecordReader(Sink sink, WalkRounds* rounds)
    : m_sink(std::move(sink))
    , m_rounds(rounds) {}

// m_above points into the bases of the round being replaced, so it is cleared together with them.
void WalkRecordReader::beginRound(WalkRound round) {
    m_round = std::move(round);
    m_nextBase = 0;
    m_above = nullptr;
}

// Keeps the first error, the later ones being its consequences at best, and returns false so that
// callers can return it directly. readOne() negates that to set its `failed`.
bool WalkRecordReader::fail(std::string text) {
    if (m_error.empty()) {
        m_error = std::move(text);
    }
    return false;
}

bool WalkRecordReader::feed(std::string_view bytes) {
    if (!m_error.empty()) {
        return false;
    }
    m_buffer.append(bytes);
    bool failed = false;
    // readOne() returns false both when it needs more bytes and when the input is bad; `failed`
    // tells the two apart.
    while (readOne(failed)) {
    }
    if (failed) {
        return false;
    }
    // What was read goes; the unread rest moves to the front.
    if (m_at > 0) {
        m_buffer.erase(0, m_at);
        m_at = 0;
    }
    return true;
}

// Reads the item at m_at and moves m_at past it once it is whole. An incomplete item leaves m_at
// alone and is parsed again from its start at the next feed(), so nothing may be recorded before
// the item's end is found.
bool WalkRecordReader::readOne(bool& failed) {
    const std::string_view rest = std::string_view(m_buffer).substr(m_at);
    if (rest.empty()) {
        return false;
    }
    if (m_rounds != nullptr && rest.front() == roundEndPrefix.front()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            if (rest.size() > longestHeader) {
                failed = !fail("the walk's output holds a line that never ends");
            }
            return false;
        }
        if (!readRoundEnd(rest.substr(0, end))) {
            failed = true;
            return false;
        }
        m_at += end + 1;
        return true;
    }
    // A file record starts with 'f' as well, but a depth follows there, not an 'i'. With a lone
    // "f" in the buffer neither is certain, and the reader waits for more.
    if (rest.starts_with(messagePrefix.substr(0, std::min(rest.size(), messagePrefix.size()))) &&
        (rest.size() < 2 || rest[1] == 'i')) {
        if (rest.size() < messagePrefix.size()) {
            return false;
        }
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) {
            if (rest.size() > longestMessage) {
                failed = !fail("the walk's output holds a message line that never ends");
            }
            return false;
        }
        if (!readMessage(rest.substr(messagePrefix.size(), end - messagePrefix.size()))) {
            failed = true;
            return false;
        }
        m_at += end + 1;
        return true;
    }
    const std::size_t headerEnd = rest.find('\0');
    if (headerEnd == std::string_view::npos) {
        // Bounds the buffer when the stream is something else: 256 bytes must be enough to find
        // the header's NUL.
        if (rest.size() > longestHeader) {
            failed = !fail("the walk's output cannot be read: a record does not end where one "
                           "should");
        }
        return false;
    }
    const std::string_view header = rest.substr(0, headerEnd);
    const std::size_t nameEnd = rest.find('\0', headerEnd + 1);
    if (nameEnd == std::string_view::npos) {
        return false;
    }
    const std::string_view name = rest.substr(headerEnd + 1, nameEnd - headerEnd - 1);
    std::size_t end = nameEnd + 1;
    std::string_view target;
    // These records carry a third NUL-terminated field, the link's target. Missing it here would
    // make the target be read as the next header.
    const bool broken = header.starts_with('l') || header.starts_with("@l");
    if (broken) {
        const std::size_t targetEnd = rest.find('\0', end);
        if (targetEnd == std::string_view::npos) {
            return false;
        }
        target = rest.substr(end, targetEnd - end);
        end = targetEnd + 1;
    }
    if (!readRecord(header, name, target)) {
        failed = true;
        return false;
    }
    m_at += end;
    return true;
}

bool WalkRecordReader::readRecord(std::string_view header, std::string_view name,
                                  std::string_view target) {
    // Captures `header` as it is now, before the parsing below takes its front off, so the error
    // quotes the record from its start.
    const auto unreadable = [this, header] {
        return fail("the walk's output cannot be read: unexpected record \"" +
                    printable(header.substr(0, 64)) + "\"");
    };
    ListedEntry entry;
    // '@' marks an entry reached through a link; the letter after it gives the kind.
    if (header.starts_with('@')) {
        entry.isLink = true;
        header.remove_prefix(1);
    }
    if (header.empty()) {
        return unreadable();
    }
    const char kind = header.front();
    header.remove_prefix(1);
    switch (kind) {
    case 'd':
        entry.kind = EntryKind::Directory;
        break;
    case 'f':
        entry.kind = EntryKind::File;
        break;
    case 'l':
        entry.kind = EntryKind::BrokenLink;
        entry.isLink = true;
        break;
    case 'b':
    case 'c':
    case 'p':
    case 's':
    case 'D':
        entry.kind = EntryKind::Special;
        break;
    default:
        return unreadable();
    }
    std::size_t depth = 0;
    EntryIdentity identity;
    if (!readNumber(header, depth)) {
        return unreadable();
    }
    // Directories give time, device and inode, the others size and time: "d1 1700000000.0 2049 77"
    // is a directory at depth 1, "f2 100 1700000000.5" a file of 100 bytes at depth 2.
    if (entry.kind == EntryKind::Directory) {
        if (!readTime(header, entry.time) || !readNumber(header, identity.device) ||
            !readNumber(header, identity.inode)) {
            return unreadable();
        }
    } else if (!readNumber(header, entry.size) || !readTime(header, entry.time)) {
        return unreadable();
    }
    // A link listed as a link ends with the kind of what it reaches: it is followed later.
    bool followLater = false;
    if (entry.kind == EntryKind::BrokenLink && m_rounds != nullptr) {
        while (header.starts_with(' ')) {
            header.remove_prefix(1);
        }
        // What is left must begin with a single letter standing alone: " f" is followed later,
        // while " N" or nothing leaves the link listed as broken.
        followLater = !header.empty() && (header.size() == 1 || header[1] == ' ') &&
                      cannotBeFollowed.find(header.front()) == std::string_view::npos;
    }
    // In this round the records are the links themselves, each a starting point at depth 0, and
    // m_open plays no part.
    if (m_round.kind == WalkRound::Kind::Links) {
        if (depth != 0) {
            return unreadable();
        }
        return readFollowedLink(entry, name, target, identity);
    }
    if (depth == 0) {
        return readBase(entry, name, identity);
    }
    // The parent of a record at depth n is m_open[n - 1], so with two directories open depth 2 is
    // the deepest that has one.
    if (depth > m_open.size()) {
        return fail(m_sawRoot ? "the walk's output cannot be read: a record is deeper than the "
                                "directory it belongs to"
                              : "the walk's output does not start at its root");
    }
    if (name.empty() || name.find('/') != std::string_view::npos) {
        return fail("the walk's output cannot be read: a name is not one path component");
    }
    // Leaves just `depth` directories open, the last being the parent. With "", "a" and "a/b"
    // open, a record at depth 1 sends off "a/b" and "a" and belongs to "".
    completeFrom(depth);
    Open& parent = m_open.back();
    ++m_entries;
    if (followLater) {
        UnfollowedLink link;
        link.entry = entry;
        link.target = target;
        link.path = parent.directory.path.empty() ? std::string(name)
                                                  : parent.directory.path + "/" + std::string(name);
        if (m_above != nullptr) {
            link.above = *m_above;
        }
        // Completes the identities of the folders above the link: those that came with the base,
        // then the open ones from the base down to the parent.
        for (const Open& open : m_open) {
            link.above.push_back(open.directory.listing.identity);
        }
        link.walkBelow = m_round.kind != WalkRound::Kind::ListOnly;
        m_rounds->unfollowed(std::move(link));
        return true;
    }
    parent.directory.listing.add(name, entry, target, identity);
    // A directory is an entry of its parent and also opened for its own entries. A ListOnly round
    // does not open it, so a record below it would fail the depth check.
    if (entry.kind == EntryKind::Directory && m_round.kind != WalkRound::Kind::ListOnly) {
        Open child;
        child.directory.path = parent.directory.path.empty()
                                   ? std::string(name)
                                   : parent.directory.path + "/" + std::string(name);
        child.directory.listing.identity = identity;
        child.time = entry.time;
        // May move the elements of m_open; `parent` must not be used after it.
        m_open.push_back(std::move(child));
    }
    return true;
}

bool WalkRecordReader::readBase(const ListedEntry& entry, std::string_view name,
                                const EntryIdentity& identity) {
    // Bases are used up in the order the round names them, one for each record at depth 0.
    if (m_nextBase >= m_round.bases.size()) {
        return fail("the walk's output holds a second root");
    }
    completeFrom(0);
    const WalkRound::Base& base = m_round.bases[m_nextBase++];
    // A base with an empty path is the walk's own root, whose name is not checked. For the others
    // the last component must agree, which catches records that have got out of step with the
    // bases.
    if (!base.path.empty() && name != lastName(base.path)) {
        return fail("the walk's output cannot be read: a walk starts where none was asked for");
    }
    if (entry.kind != EntryKind::Directory) {
        // What a link reached when it was followed has since become something else: left
        // unlisted, as a folder that has gone.
        if (!base.path.empty()) {
            return true;
        }
        return fail("the walk's root is not a directory");
    }
    m_sawRoot = true;
    // Points into m_round, and so holds until beginRound() replaces the round.
    m_above = &base.above;
    Open root;
    root.directory.path = base.path;
    root.directory.listing.identity = identity;
    root.time = entry.time;
    m_open.push_back(std::move(root));
    return true;
}

bool WalkRecordReader::readFollowedLink(const ListedEntry& entry, std::string_view name,
                                        std::string_view target, const EntryIdentity& identity) {
    // Here the name is a whole path such as "./a/link", not one component; the start itself cannot
    // be a followed link.
    std::optional<std::string> path = relativeToStart(std::string(name));
    if (!path || path->empty()) {
        return fail("the walk's output cannot be read: a followed link is not named by its path");
    }
    m_rounds->followed(std::move(*path), entry, target, identity);
    return true;
}

// Steps over the next base when find reports an error for it instead of a record. With the bases
// "a" and "b", a message on "a" makes the next record at depth 0 match "b"; without the step it
// would be compared with "a" and fail the walk. The walk's own root is not skipped.
bool WalkRecordReader::skipFailedBase(std::string_view path) {
    if (m_round.kind == WalkRound::Kind::Links || m_nextBase >= m_round.bases.size() ||
        m_round.bases[m_nextBase].path != path || path.empty()) {
        return false;
    }
    completeFrom(0);
    ++m_nextBase;
    return true;
}

bool WalkRecordReader::readRoundEnd(std::string_view line) {
    int status = 0;
    // Cut to the line's size, since substr() throws when it starts past the end.
    std::string_view number = line.substr(std::min(line.size(), roundEndPrefix.size()));
    if (!line.starts_with(roundEndPrefix) || !readNumber(number, status) || !number.empty()) {
        return fail("the walk's output cannot be read: unexpected line \"" +
                    printable(line.substr(0, 64)) + "\"");
    }
    completeFrom(0);
    // Until the rounds name the next round, no more records are expected.
    beginRound({WalkRound::Kind::Walk, {}});
    // Called after the reset above, so that a round begun during this call is not overwritten. A
    // status other than 0 is passed on without being judged here.
    m_rounds->ended(status);
    return true;
}

// Finds directories that are still open, not those already sent to the sink. The pointer holds
// until m_open changes.
WalkRecordReader::Open* WalkRecordReader::openDirectory(std::string_view path) {
    for (Open& open : m_open) {
        if (open.directory.path == path) {
            return &open;
        }
    }
    return nullptr;
}

// Handles a line without its "find: ". A message that cannot be understood or placed fails the
// walk, so that no gap in it goes unnoticed.
bool WalkRecordReader::readMessage(std::string_view line) {
    const auto unknown = [this, line] {
        return fail("the remote walk reported: " + printable(line));
    };
    if (line.starts_with(loopText)) {
        // A link back to a directory above it: kept as a directory whose listing is that of the
        // directory it loops to, so that the loader sees the repeat it is.
        std::string_view rest = line.substr(loopText.size());
        std::size_t length = 0;
        std::optional<std::string> looping = decodeFindQuoted(rest, length);
        if (!looping || !rest.substr(length).starts_with(loopMiddle)) {
            return unknown();
        }
        // For "'./a/b' is part of the same file system loop as './a'" the looping path becomes
        // "a/b" and the one it repeats "a".
        rest.remove_prefix(length + loopMiddle.size());
        std::optional<std::string> target = decodeFindQuoted(rest, length);
        if (!target) {
            return unknown();
        }
        const std::optional<std::string> path = relativeToStart(std::move(*looping));
        const std::optional<std::string> to = relativeToStart(std::move(*target));
        Open* parent = path ? openDirectory(parentPath(*path)) : nullptr;
        Open* ancestor = to ? openDirectory(*to) : nullptr;
        if (path->empty() || parent == nullptr || ancestor == nullptr) {
            return unknown();
        }
        // Records after it belong to the parent, whatever was opened below the parent since.
        completeFrom(static_cast<std::size_t>(parent - m_open.data()) + 1);
        parent = &m_open.back();
        ancestor = openDirectory(*to);
        ListedEntry entry;
        entry.kind = EntryKind::Directory;
        entry.isLink = true;
        entry.time = ancestor->time;
        // Carries the ancestor's identity, which is what marks the entry as a repeat.
        parent->directory.listing.add(lastName(*path), entry, {},
                                      ancestor->directory.listing.identity);
        ++m_entries;
        // The ancestor's listing is still growing, so the path is noted and completeFrom() sends
        // the copy when the ancestor is complete.
        ancestor->loops.push_back(*path);
        return true;
    }
    std::size_t length = 0;
    // The common form is a quoted path, ": " and a description, as in "'./a': Permission denied".
    std::optional<std::string> quoted = decodeFindQuoted(line, length);
    if (!quoted || !line.substr(length).starts_with(": ")) {
        return unknown();
    }
    const std::string_view description = line.substr(length + 2);
    const int error = errnoOfDescription(description);
    std::optional<std::string> path = relativeToStart(std::move(*quoted));
    if (!path) {
        return unknown();
    }
    // A message here concerns a link that was to be followed, and the rounds decide what becomes
    // of it, whatever the error.
    if (m_round.kind == WalkRound::Kind::Links) {
        m_rounds->unfollowable(std::move(*path));
        return true;
    }
    // An open directory comes first: the next base is skipped just when the path has not been
    // opened by a record.
    if (openDirectory(*path) == nullptr && skipFailedBase(*path)) {
        return true;
    }
    // The directory itself could not be read, or an entry of it could not be looked at.
    Open* directory = openDirectory(*path);
    if (directory == nullptr) {
        if (error == ENOENT) {
            return true; // removed since it was listed, as a local listing leaves it out
        }
        // An entry that could not be looked at marks the directory holding it: an error on "a/x"
        // goes to "a" when "a/x" itself is not open.
        directory = openDirectory(parentPath(*path));
    }
    if (directory == nullptr) {
        return unknown();
    }
    // The first error stays; later ones do not replace it.
    if (directory->directory.error == 0) {
        directory->directory.error = error;
    }
    return true;
}

// Closes the open directories from the deepest up until `depth` remain, and sends them to the
// sink. 0 ends the current base altogether.
void WalkRecordReader::completeFrom(std::size_t depth) {
    while (m_open.size() > depth) {
        Open done = std::move(m_open.back());
        m_open.pop_back();
        // For each link that loops back here, a copy of the finished listing goes out under the
        // link's path. It has to be made before the sink is given the original below.
        for (const std::string& loop : done.loops) {
            WalkedDirectory copy;
            copy.path = loop;
            copy.error = done.directory.error;
            copy.listing.identity = done.directory.listing.identity;
            for (const ListedEntry& entry : done.directory.listing.entries()) {
                copy.listing.add(done.directory.listing.nameOf(entry), entry,
                                 done.directory.listing.targetOf(entry),
                                 done.directory.listing.identityOf(entry));
            }
            m_sink(std::move(copy));
        }
        m_sink(std::move(done.directory));
    }
}

// Bytes left over mean that the stream broke off within an item, and output without a root is an
// error too. On success the last open directories go to the sink.
bool WalkRecordReader::finish() {
    if (!m_error.empty()) {
        return false;
    }
    if (m_at < m_buffer.size()) {
        return fail("the walk's output ends inside a record");
    }
    if (!m_sawRoot) {
        return fail("the walk's output holds no root");
    }
    completeFrom(0);
    return true;
}

} // namespace duoscope::host

#include "host/FindRounds.h"

#include "host/Paths.h"
#include "host/ShellQuote.h"

#include <algorithm>
#include <utility>

namespace duoscope::host {

namespace {

// The records of a walk that lists links as links: the kind of what a link reaches ends its
// record (%Y reads the status of links only).
constexpr std::string_view linksAsLinks = "\\( -type d -printf 'd%d %T@ %D %i\\0%f\\0' -o "
                                          "-type l -printf 'l%d %s %T@ %Y\\0%f\\0%l\\0' -o "
                                          "-printf '%y%d %s %T@\\0%f\\0' \\)";
// The records of links named on the command line, followed ("@" marking a name that is a link):
// each a record at depth 0 named by its path.
constexpr std::string_view linksFollowedByPath =
    "-maxdepth 0 \\( -xtype l -printf @ -o -true \\) \\( "
    "-type d -printf 'd0 %T@ %D %i\\0%p\\0' -o "
    "-type l -printf 'l0 %s %T@\\0%p\\0%l\\0' -o "
    "-printf '%y0 %s %T@\\0%p\\0' \\)";
// find's messages go in the same stream (it flushes its records before each); the round's end
// carries its exit status.
constexpr std::string_view roundEnd = " 2>&1; printf '=end %d\\n' \"$?\"\n";
// Paths given to one find, in bytes: far below the system's limit on a command's arguments.
constexpr std::size_t mostPathBytesPerCommand = 64 * 1024;

} // namespace

FindRounds::FindRounds(StreamedListingSource& source)
    : m_source(source) {
    m_expected.push_back({});
}

std::string FindRounds::firstCommand() {
    return "find -P . " + std::string(linksAsLinks) + std::string(roundEnd);
}

void FindRounds::directory(WalkedDirectory&& directory) {
    const auto held = m_held.find(directory.path);
    if (held == m_held.end()) {
        m_source.add(std::move(directory));
        return;
    }
    held->second.directory = std::move(directory);
    held->second.complete = true;
}

FindRounds::Held& FindRounds::heldParentOf(const std::string& path) {
    return m_held[std::string(parentPath(path))];
}

void FindRounds::linkDone(const std::string& directoryPath) {
    const auto held = m_held.find(directoryPath);
    if (held == m_held.end() || --held->second.waiting > 0 || !held->second.complete) {
        return;
    }
    m_source.add(std::move(held->second.directory));
    m_held.erase(held);
}

void FindRounds::unfollowed(UnfollowedLink&& link) {
    ++heldParentOf(link.path).waiting;
    m_unfollowed.push_back(std::move(link));
}

void FindRounds::followed(std::string path, const ListedEntry& entry, std::string_view target,
                          const EntryIdentity& identity) {
    const auto following = m_following.find(path);
    if (following == m_following.end()) {
        return;
    }
    std::vector<EntryIdentity> above = std::move(following->second.above);
    const bool walkBelow = following->second.walkBelow;
    m_following.erase(following);
    const std::string directoryPath(parentPath(path));
    heldParentOf(path).directory.listing.add(lastName(path), entry, target, identity);
    if (entry.kind == EntryKind::Directory && walkBelow) {
        const bool loops = std::find(above.begin(), above.end(), identity) != above.end();
        (loops ? m_toList : m_toWalk).push_back({std::move(path), std::move(above)});
    }
    linkDone(directoryPath);
}

void FindRounds::unfollowable(std::string path) {
    const auto following = m_following.find(path);
    if (following == m_following.end()) {
        return;
    }
    // Listed as it is, as a link that cannot be followed.
    const UnfollowedLink& link = following->second;
    heldParentOf(path).directory.listing.add(lastName(path), link.entry, link.target);
    m_following.erase(following);
    linkDone(std::string(parentPath(path)));
}

void FindRounds::ended(int status) {
    // find exits 1 when it reported something it could not read; that is in the stream.
    if (status != 0 && status != 1 && m_failure.empty()) {
        m_failure = "find ended with exit status " + std::to_string(status);
    }
    if (m_expected.empty()) {
        if (m_failure.empty()) {
            m_failure = "the walk's output cannot be read: a round ends that was not asked for";
        }
        return;
    }
    const WalkRound round = std::move(m_expected.front());
    m_expected.pop_front();
    if (round.kind == WalkRound::Kind::Links) {
        // A link that find passed over in silence stays a link that cannot be followed.
        for (const WalkRound::Base& link : round.bases) {
            unfollowable(link.path);
        }
    }
    if (m_expected.empty()) {
        planNext();
    }
    if (!m_expected.empty()) {
        m_reader->beginRound(m_expected.front());
    }
}

void FindRounds::planNext() {
    if (!m_toWalk.empty() || !m_toList.empty()) {
        ask(WalkRound::Kind::Walk, std::exchange(m_toWalk, {}));
        ask(WalkRound::Kind::ListOnly, std::exchange(m_toList, {}));
        return;
    }
    if (!m_unfollowed.empty()) {
        std::vector<WalkRound::Base> links;
        for (UnfollowedLink& link : std::exchange(m_unfollowed, {})) {
            links.push_back({link.path, {}});
            std::string path = link.path;
            m_following.emplace(std::move(path), std::move(link));
        }
        ask(WalkRound::Kind::Links, std::move(links));
        return;
    }
    m_done = true;
}

void FindRounds::ask(WalkRound::Kind kind, std::vector<WalkRound::Base> bases) {
    std::string_view start;
    std::string_view records;
    switch (kind) {
    case WalkRound::Kind::Walk:
        start = "find -H";
        records = linksAsLinks;
        break;
    case WalkRound::Kind::ListOnly:
        start = "find -H";
        records = linksAsLinks;
        break;
    case WalkRound::Kind::Links:
        start = "find -L";
        records = linksFollowedByPath;
        break;
    }
    const std::string_view depth = kind == WalkRound::Kind::ListOnly ? " -maxdepth 1 " : " ";
    std::size_t at = 0;
    while (at < bases.size()) {
        WalkRound round{kind, {}};
        std::string command(start);
        std::size_t pathBytes = 0;
        for (; at < bases.size() && (round.bases.empty() || pathBytes < mostPathBytesPerCommand);
             ++at) {
            // "./" keeps a name that starts with "-" from reading as an option, and is how find
            // names these paths in its messages.
            const std::string quoted = shellQuote("./" + bases[at].path);
            command += ' ';
            command += quoted;
            pathBytes += quoted.size();
            round.bases.push_back(std::move(bases[at]));
        }
        m_commands += command;
        m_commands += depth;
        m_commands += records;
        m_commands += roundEnd;
        m_expected.push_back(std::move(round));
    }
}

std::string FindRounds::takeCommands() {
    return std::exchange(m_commands, {});
}

} // namespace duoscope::host

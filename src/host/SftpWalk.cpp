#include "host/SftpWalk.h"

#include "host/PrintableText.h"
#include "host/RemoteCommand.h"
#include "host/RemoteWalk.h"
#include "host/SftpPackets.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace duoscope::host {

namespace {

constexpr int cancelCheckMilliseconds = 50;
constexpr std::size_t mostErrorBytes = 16 * 1024;
// No tree is deeper than this without a loop the server's paths did not show; paths of the
// server stop far earlier (PATH_MAX).
constexpr std::uint32_t deepestFolder = 2048;
// Listings asked for ahead of the replies, per open folder. Two at first: most folders fit in
// one reply, and the second brings the end of the listing in the same round trip. While the
// replies come back full (the server sends about 100 entries in one) twice as many each time,
// so that a folder of many entries takes few round trips too; while they come back short, one,
// as the next most likely says the end: every request costs the server a turn of its loop.
constexpr std::uint32_t readsAhead = 2;
constexpr std::uint32_t mostReadsAhead = 32;
constexpr std::size_t fullReply = 64;
// OpenSSH's server, known by an extension only it defines, fills every reply of a listing with
// exactly this many entries but the last: its first shorter reply ends the listing, and the
// request for the end would only cost the server a turn (a quarter of a small folder's
// requests). So from such a server one listing is asked for at first, not two, and a short reply
// ends it once this many folders have shown that it does; a server that lists on after a short
// reply, or sends more in one, is asked for every end from then on.
constexpr std::size_t openSshReply = 100;
constexpr std::uint32_t shortEndsToSee = 16;
// Folders held open at once when the server cannot hold more.
constexpr std::size_t fewestOpenFolders = 16;
// Folders held open at once at most, however many the server allows: every one open is a folder
// that can be read while the replies of the others are on their way.
constexpr std::size_t mostOpenFoldersAtAll = 2048;
// Open files of the server that the walk leaves to it.
constexpr std::size_t openFilesLeft = 8;

int errnoOf(const sftp::Reply& reply) {
    switch (reply.status) {
    case sftp::StatusCode::NoSuchFile:
        return ENOENT;
    case sftp::StatusCode::PermissionDenied:
        return EACCES;
    default: {
        const int error = errnoOfDescription(reply.text);
        return error != 0 ? error : EIO;
    }
    }
}

std::string joined(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

// The path the server is asked for, from the path as named: "~" and "~/x" are relative to the
// remote home, where the server starts, as scp reads them.
std::string serverPath(const std::string& named) {
    if (named.empty() || named == "~") {
        return ".";
    }
    if (named.starts_with("~/")) {
        return named.size() == 2 ? std::string(".") : named.substr(2);
    }
    return named;
}

} // namespace

struct SftpWalk::State {
    // A link of a folder being read, until what it points to has come back.
    struct Link {
        std::string name;
        ListedEntry entry;
        std::string target;   // when it cannot be followed
        std::string resolved; // of a directory: its path as the server resolves it
    };
    // What every folder found keeps until the walk ends: what tells a repeat of a folder above
    // it. Only this stays of the folders already read, so a tree costs a few bytes a folder here.
    struct Lineage {
        std::uint64_t identity = 0;
        std::int32_t parent = -1;
        std::uint32_t depth = 0;
    };
    // A folder found and not yet opened. Breadth first, tens of thousands may wait at once: each
    // keeps only its path, and its resolved path only below a link, where the two differ.
    struct Found {
        std::string path;     // relative to the root
        std::string resolved; // as the server resolves it; empty when it is its remote path
        std::uint32_t lineage = 0;
        bool descend = true;
    };
    // A folder being read: held open on the server, or waiting for what its links point to.
    // Its slot is taken by another once it is handed over.
    struct Folder {
        std::string path;     // relative to the root
        std::string remote;   // as the server is asked for it
        std::string resolved; // as the server resolves it; empty when it is `remote`
        std::uint32_t lineage = 0;
        bool descend = true;
        std::string handle;
        bool open = false;
        bool sawEnd = false;
        bool listed = false;
        bool sawSelf = false;
        int error = 0;
        std::uint32_t reads = 0; // READDIR requests in flight
        std::uint32_t readsWanted = readsAhead;
        bool lastReplyShort = false; // of fewer entries than OpenSSH's server puts in one
        bool endAssumed = false;     // by a short reply, with requests still in flight
        std::uint32_t waiting = 0;   // requests about its links in flight
        Listing listing;             // its entries but the links
        std::vector<Link> links;

        const std::string& resolvedPath() const { return resolved.empty() ? remote : resolved; }
    };
    enum class Asked { Limits, RootPath, RootStatus, Open, Read, Close, Status, Link, Resolve };
    struct Request {
        Asked asked;
        std::size_t folder = 0; // its slot
        std::size_t link = 0;
    };

    const SideName& side;
    RemoteWalk::Options options;
    // Requests in flight at most, and folders held open on the server at once: as many as a
    // server's usual limit of 1,024 open files allows, fewer where it allows fewer, more where it
    // says it allows more. Each open folder costs the server a buffer (32 KiB with glibc): not
    // more than mostOpenFoldersAtAll.
    const std::size_t mostRequests = 4096;
    std::size_t mostOpenFolders = 1000;
    PipedProcess& ssh;
    StreamedListingSource& source;
    WalkCounters ownCounters;
    WalkCounters& counters;

    std::string out;
    std::size_t outAt = 0;
    std::string in;
    std::uint32_t nextId = 1;
    std::unordered_map<std::uint32_t, Request> inFlight;
    // Of every folder found, by the order found; the root is 0. In blocks, so that it never holds
    // twice its size while it grows.
    std::deque<Lineage> lineage;
    std::deque<Found> toOpen;
    std::deque<Folder> folders; // by slot, of the folders being read
    std::vector<std::size_t> freeSlots;
    std::size_t openFolders = 0;
    std::size_t unfinished = 0;    // folders not yet handed over
    bool shortReplyMayEnd = false; // see openSshReply
    std::uint32_t shortEndsUnseen = shortEndsToSee;
    std::string rootResolved;
    bool rootIsFolder = false;
    int rootAnswers = 0;
    std::string failure;
    // Directories completed by the replies being read, handed over together once they are read:
    // the loader then wakes once for them all, not once for each.
    std::vector<WalkedDirectory> completed;

    State(const SideName& side, RemoteWalk::Options options, PipedProcess& ssh,
          StreamedListingSource& source)
        : side(side)
        , options(std::move(options))
        , ssh(ssh)
        , source(source)
        , counters(this->options.counters != nullptr ? *this->options.counters : ownCounters) {}

    void fail(std::string text) {
        if (failure.empty()) {
            failure = std::move(text);
        }
    }

    bool done() const { return !lineage.empty() && unfinished == 0; }

    bool shortReplyEnds() const { return shortReplyMayEnd && shortEndsUnseen == 0; }

    void versionRead(const sftp::Reply& version) {
        const bool tellsLimits = std::ranges::find(version.extensions, sftp::limitsExtension) !=
                                 version.extensions.end();
        shortReplyMayEnd = tellsLimits;
        if (tellsLimits) {
            // Answered before the root's requests, so before any folder is opened.
            ask(sftp::Type::Extended, sftp::limitsExtension, {Asked::Limits});
        }
    }

    // A folder's identity is its resolved path, hashed: the loader confirms every repeat by the
    // listing's contents, so that two paths of one hash never hide a folder.
    static std::uint64_t identityOf(std::string_view resolved) {
        return std::hash<std::string_view>()(resolved) | 1;
    }

    void ask(sftp::Type type, std::string_view argument, Request request) {
        const std::uint32_t id = nextId++;
        sftp::appendRequest(out, type, id, argument);
        inFlight.emplace(id, request);
    }

    void askRoot() {
        const std::string path = serverPath(side.path);
        ask(sftp::Type::Realpath, path, {Asked::RootPath});
        ask(sftp::Type::Stat, path, {Asked::RootStatus});
    }

    // A folder's path on the server: every folder is asked for below the root's resolved path,
    // links too, as the server follows them.
    std::string remoteOf(std::string_view path) const {
        return path.empty() ? rootResolved : joined(rootResolved, path);
    }

    // Opens as many waiting folders as the limits allow.
    void openWaiting() {
        while (!toOpen.empty() && openFolders < mostOpenFolders && inFlight.size() < mostRequests) {
            Found& found = toOpen.front();
            std::size_t slot = folders.size();
            if (freeSlots.empty()) {
                folders.emplace_back();
            } else {
                slot = freeSlots.back();
                freeSlots.pop_back();
            }
            Folder& folder = folders[slot];
            folder.remote = remoteOf(found.path);
            folder.path = std::move(found.path);
            folder.resolved = std::move(found.resolved);
            folder.lineage = found.lineage;
            folder.descend = found.descend;
            folder.open = true;
            toOpen.pop_front();
            ++openFolders;
            ask(sftp::Type::Opendir, folder.remote, {Asked::Open, slot});
        }
    }

    // Gives the slot of a folder back, with the buffers it holds.
    void freeSlot(std::size_t slot) {
        folders[slot] = Folder();
        freeSlots.push_back(slot);
    }

    void addFolder(std::string path, std::string resolved, std::uint64_t identity,
                   std::int32_t parent, std::uint32_t depth) {
        Found found;
        found.path = std::move(path);
        found.resolved = std::move(resolved);
        found.lineage = static_cast<std::uint32_t>(lineage.size());
        // Below a folder that repeats one above it the walk would not end; the folder itself is
        // listed, for the loader to see the repeat.
        for (std::int32_t above = parent; above >= 0; above = lineage[above].parent) {
            if (lineage[above].identity == identity) {
                found.descend = false;
                break;
            }
        }
        lineage.push_back({identity, parent, depth});
        if (depth > deepestFolder) {
            WalkedDirectory done;
            done.path = std::move(found.path);
            done.error = ELOOP;
            done.listing.identity = {0, identity};
            completed.push_back(std::move(done));
            return;
        }
        ++unfinished;
        toOpen.push_back(std::move(found));
    }

    void rootAnswered() {
        if (++rootAnswers < 2 || !failure.empty()) {
            return;
        }
        if (!rootIsFolder) {
            fail("the remote path is not a folder: " + printable(side.display()));
            return;
        }
        addFolder("", {}, identityOf(rootResolved), -1, 0);
    }

    void rootFailure(const sftp::Reply& reply) {
        const std::string where = printable(side.display());
        if (reply.status == sftp::StatusCode::NoSuchFile) {
            fail("the remote path does not exist: " + where);
        } else {
            fail("cannot read the remote path " + where + ": " + printable(reply.text));
        }
    }

    void finishReading(std::size_t slot) {
        Folder& folder = folders[slot];
        if (folder.reads > 0 || folder.listed) {
            return;
        }
        folder.listed = true;
        if (folder.open) {
            if (!folder.handle.empty()) {
                ask(sftp::Type::Close, folder.handle, {Asked::Close, slot});
            }
            folder.open = false;
            --openFolders;
        }
        completeIfDone(slot);
    }

    void completeIfDone(std::size_t slot) {
        const Folder& folder = folders[slot];
        if (folder.listed && folder.waiting == 0) {
            complete(slot);
        }
    }

    void complete(std::size_t slot) {
        Folder& folder = folders[slot];
        // The server leaves out the entries whose status it cannot read, "." among them: a folder
        // without it could be read but not searched.
        if (folder.error == 0 && !folder.sawSelf) {
            folder.error = EACCES;
        }
        for (const Link& link : folder.links) {
            const bool directory = link.entry.kind == EntryKind::Directory;
            folder.listing.add(link.name, link.entry, link.target,
                               {0, directory ? identityOf(link.resolved) : 0});
        }
        counters.entries.fetch_add(folder.listing.entries().size(), std::memory_order_relaxed);
        const Lineage own = lineage[folder.lineage];
        if (folder.error == 0 && folder.descend) {
            const Listing& listing = folder.listing;
            for (const ListedEntry& entry : listing.entries()) {
                if (entry.kind == EntryKind::Directory && !entry.isLink) {
                    // Below a link, a folder's resolved path is not its remote path.
                    const std::string_view name = listing.nameOf(entry);
                    addFolder(joined(folder.path, name),
                              folder.resolved.empty() ? std::string()
                                                      : joined(folder.resolved, name),
                              listing.identityOf(entry).inode,
                              static_cast<std::int32_t>(folder.lineage), own.depth + 1);
                }
            }
            for (Link& link : folder.links) {
                if (link.entry.kind == EntryKind::Directory) {
                    const std::uint64_t identity = identityOf(link.resolved);
                    addFolder(joined(folder.path, link.name), std::move(link.resolved), identity,
                              static_cast<std::int32_t>(folder.lineage), own.depth + 1);
                }
            }
        }
        WalkedDirectory done;
        done.path = std::move(folder.path);
        done.error = folder.error;
        done.listing = std::move(folder.listing);
        done.listing.identity = {0, own.identity};
        freeSlot(slot);
        completed.push_back(std::move(done));
        --unfinished;
    }

    void readEntries(std::size_t slot, std::vector<sftp::NameEntry>& names) {
        Folder& folder = folders[slot];
        for (sftp::NameEntry& name : names) {
            if (name.name == "." || name.name == "..") {
                folder.sawSelf = folder.sawSelf || name.name == ".";
                continue;
            }
            const sftp::Attributes& attributes = name.attributes;
            if (!attributes.hasPermissions || name.name.empty() ||
                name.name.find_first_of(std::string_view("/\0", 2)) != std::string::npos) {
                fail("the SFTP server lists entries without their kind, or names that are not one "
                     "path component");
                return;
            }
            ListedEntry entry;
            entry.size = static_cast<std::int64_t>(attributes.size);
            entry.time = attributes.time;
            if (attributes.isLink()) {
                // Followed as the local loader follows links: what it points to is asked next.
                entry.isLink = true;
                entry.kind = EntryKind::BrokenLink;
                ++folder.waiting;
                ask(sftp::Type::Stat, joined(folder.remote, name.name),
                    {Asked::Status, slot, folder.links.size()});
                folder.links.push_back({std::move(name.name), entry, {}, {}});
            } else if (attributes.isDirectory()) {
                entry.kind = EntryKind::Directory;
                entry.size = 0;
                folder.listing.add(name.name, entry, {},
                                   {0, identityOf(joined(folder.resolvedPath(), name.name))});
            } else {
                entry.kind = attributes.isRegular() ? EntryKind::File : EntryKind::Special;
                folder.listing.add(name.name, entry);
            }
        }
    }

    void answer(sftp::Reply& reply) {
        const auto at = inFlight.find(reply.id);
        if (at == inFlight.end()) {
            fail("the SFTP server answered a request it was not sent");
            return;
        }
        const Request request = at->second;
        inFlight.erase(at);
        const bool ok = reply.type != sftp::Type::Status;
        switch (request.asked) {
        case Asked::Limits:
            if (const std::optional<sftp::Limits> limits = sftp::limitsOf(reply);
                limits && limits->openHandles > fewestOpenFolders + openFilesLeft) {
                mostOpenFolders = static_cast<std::size_t>(std::min<std::uint64_t>(
                    limits->openHandles - openFilesLeft, mostOpenFoldersAtAll));
            }
            break;
        case Asked::RootPath:
            if (!ok || reply.names.empty()) {
                rootFailure(reply);
                return;
            }
            rootResolved = reply.names.front().name;
            rootAnswered();
            break;
        case Asked::RootStatus:
            if (!ok) {
                rootFailure(reply);
                return;
            }
            rootIsFolder = reply.attributes.isDirectory();
            rootAnswered();
            break;
        case Asked::Open: {
            Folder& folder = folders[request.folder];
            if (reply.type == sftp::Type::Status && reply.status == sftp::StatusCode::Failure &&
                openFolders > fewestOpenFolders) {
                // Most likely the server's limit of open files (the protocol does not say):
                // fewer folders at once from now on, and this one again.
                mostOpenFolders = std::max(fewestOpenFolders, openFolders - 8);
                --openFolders;
                toOpen.push_front({std::move(folder.path), std::move(folder.resolved),
                                   folder.lineage, folder.descend});
                freeSlot(request.folder);
                break;
            }
            if (reply.type != sftp::Type::Handle) {
                folder.error = errnoOf(reply);
                finishReading(request.folder);
                break;
            }
            folder.handle = reply.text;
            if (shortReplyMayEnd) {
                folder.readsWanted = 1; // see openSshReply
            }
            while (folder.reads < folder.readsWanted) {
                ++folder.reads;
                ask(sftp::Type::Readdir, folder.handle, {Asked::Read, request.folder});
            }
            break;
        }
        case Asked::Read: {
            Folder& folder = folders[request.folder];
            --folder.reads;
            if (!ok) {
                if (reply.status != sftp::StatusCode::Eof && folder.error == 0) {
                    folder.error = errnoOf(reply);
                }
                if (!folder.sawEnd && folder.lastReplyShort && shortEndsUnseen > 0) {
                    --shortEndsUnseen;
                }
                folder.sawEnd = true;
                folder.endAssumed = false;
                finishReading(request.folder);
                break;
            }
            if (folder.endAssumed) {
                // Entries after a short reply: this server does not end a listing so.
                shortReplyMayEnd = false;
                folder.endAssumed = false;
                folder.sawEnd = false;
            }
            if (!folder.sawEnd) {
                const bool full = reply.names.size() >= fullReply;
                if (folder.lastReplyShort || reply.names.size() > openSshReply) {
                    shortReplyMayEnd = false;
                }
                folder.lastReplyShort = reply.names.size() < openSshReply;
                readEntries(request.folder, reply.names);
                if (folder.lastReplyShort && shortReplyEnds()) {
                    folder.sawEnd = true;
                    folder.endAssumed = true;
                    finishReading(request.folder);
                    break;
                }
                folder.readsWanted = full ? std::min(2 * folder.readsWanted, mostReadsAhead) : 1;
                while (folder.reads < folder.readsWanted) {
                    ++folder.reads;
                    ask(sftp::Type::Readdir, folder.handle, {Asked::Read, request.folder});
                }
            }
            break;
        }
        case Asked::Close:
            break;
        case Asked::Status: {
            Folder& folder = folders[request.folder];
            Link& link = folder.links[request.link];
            const std::string path = joined(folder.remote, link.name);
            if (!ok) {
                // A link that cannot be followed: kept with its own status and its target text.
                ask(sftp::Type::Readlink, path, {Asked::Link, request.folder, request.link});
                break;
            }
            const sftp::Attributes& target = reply.attributes;
            link.entry.time = target.time;
            if (target.isDirectory()) {
                link.entry.kind = EntryKind::Directory;
                link.entry.size = 0;
                ask(sftp::Type::Realpath, path, {Asked::Resolve, request.folder, request.link});
                break;
            }
            link.entry.kind = target.isRegular() ? EntryKind::File : EntryKind::Special;
            link.entry.size = static_cast<std::int64_t>(target.size);
            --folder.waiting;
            completeIfDone(request.folder);
            break;
        }
        case Asked::Link: {
            Folder& folder = folders[request.folder];
            if (ok && !reply.names.empty()) {
                folder.links[request.link].target = reply.names.front().name;
            }
            --folder.waiting;
            completeIfDone(request.folder);
            break;
        }
        case Asked::Resolve: {
            Folder& folder = folders[request.folder];
            Link& link = folder.links[request.link];
            // Without the server's resolved path, the link's own path keeps it apart.
            link.resolved = ok && !reply.names.empty() ? reply.names.front().name
                                                       : joined(folder.resolvedPath(), link.name);
            --folder.waiting;
            completeIfDone(request.folder);
            break;
        }
        }
    }

    // Reads every whole reply received; false when the bytes are not the protocol's.
    bool readReplies(bool& versioned) {
        std::size_t at = 0;
        sftp::Reply reply;
        std::string error;
        while (failure.empty()) {
            const std::size_t used = sftp::readReply(std::string_view(in).substr(at), reply, error);
            if (!error.empty()) {
                fail(error);
                break;
            }
            if (used == 0) {
                break;
            }
            at += used;
            if (!versioned) {
                if (reply.type != sftp::Type::Version) {
                    fail("the SFTP server did not start with its version");
                    break;
                }
                versioned = true;
                versionRead(reply);
                askRoot();
                continue;
            }
            answer(reply);
        }
        in.erase(0, at);
        source.add(std::exchange(completed, {}));
        return failure.empty();
    }
};

SftpWalk::SftpWalk(const SideName& side, RemoteWalk::Options options, PipedProcess& ssh,
                   StreamedListingSource& source)
    : m_state(std::make_unique<State>(side, std::move(options), ssh, source)) {}

SftpWalk::~SftpWalk() = default;

std::string SftpWalk::run() {
    State& s = *m_state;
    if (s.side.path.find('\0') != std::string::npos) {
        return "a remote path cannot hold a NUL byte";
    }
    // The subsystem, not a command: no shell runs on the server.
    std::string error;
    if (!s.ssh.start(sshArguments(s.options.ssh, s.side, "sftp", true),
                     {!s.options.terminalPrompts}, error)) {
        return error;
    }
    sftp::appendInit(s.out);
    std::string messages;
    bool versioned = false;
    bool ended = false;
    bool cancelled = false;
    std::array<char, 256 * 1024> buffer;
    std::array<pollfd, 3> fds{
        {{s.ssh.output(), POLLIN, 0}, {s.ssh.errors(), POLLIN, 0}, {s.ssh.input(), 0, 0}}};
    const auto writeRequests = [&] {
        const std::ptrdiff_t written =
            s.ssh.writeSomeInput(std::string_view(s.out).substr(s.outAt));
        if (written < 0) {
            fds[2].fd = -1; // ssh has ended: its output says why
            return;
        }
        s.outAt += static_cast<std::size_t>(written);
        if (s.outAt == s.out.size()) {
            s.out.clear();
            s.outAt = 0;
        }
    };
    while (s.failure.empty() && !s.done() && !ended) {
        if ((s.options.cancel != nullptr && s.options.cancel->load()) || s.source.cancelled()) {
            cancelled = true;
            break;
        }
        s.openWaiting();
        // Requests go out as soon as they are made: the socket nearly always takes them, and a
        // turn of poll only to learn so would cost as much as the write.
        if (fds[2].fd >= 0 && s.outAt < s.out.size()) {
            writeRequests();
        }
        fds[2].events = s.outAt < s.out.size() ? POLLOUT : 0;
        const int ready = ::poll(fds.data(), fds.size(), cancelCheckMilliseconds);
        if (ready < 0 && errno != EINTR) {
            s.fail("cannot wait for the SFTP server: " + std::to_string(errno));
            break;
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            writeRequests();
        }
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t count = ::read(fds[1].fd, buffer.data(), buffer.size());
            if (count > 0) {
                messages.append(buffer.data(), static_cast<std::size_t>(count));
                if (messages.size() > 2 * mostErrorBytes) {
                    messages.erase(0, messages.size() - mostErrorBytes);
                }
            } else if (count == 0) {
                fds[1].fd = -1;
            }
        }
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            const ssize_t count = ::read(fds[0].fd, buffer.data(), buffer.size());
            if (count > 0) {
                s.counters.bytes.fetch_add(static_cast<std::uint64_t>(count),
                                           std::memory_order_relaxed);
                s.in.append(buffer.data(), static_cast<std::size_t>(count));
                s.readReplies(versioned);
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
                ended = true;
            }
        }
    }
    if (cancelled || !s.failure.empty()) {
        s.ssh.kill();
    } else {
        s.ssh.closeInput(); // the server ends at the end of its input
        // Replies still on their way (to closing folders) are read, so that ssh never waits to
        // write them.
        while (!ended && ::read(fds[0].fd, buffer.data(), buffer.size()) > 0) {
        }
    }
    if (ended && fds[1].fd >= 0) {
        // What ssh said before it ended.
        for (ssize_t count; (count = ::read(fds[1].fd, buffer.data(), buffer.size())) > 0;) {
            messages.append(buffer.data(), static_cast<std::size_t>(count));
        }
    }
    const int status = s.ssh.wait();
    if (cancelled) {
        return "the walk was cancelled";
    }
    if (!s.failure.empty()) {
        return s.failure;
    }
    if (s.done()) {
        return {};
    }
    const std::string said = sshMessages(messages);
    const std::string because = said.empty() ? std::string() : ": " + said;
    if (said.find("subsystem request failed") != std::string::npos) {
        return printable(s.side.destination()) + " offers no SFTP subsystem to walk " +
               printable(s.side.display()) + because;
    }
    return sshFailure(s.side, status, said,
                      "the SFTP walk of " + printable(s.side.display()) + " ended early");
}

} // namespace duoscope::host

// What a side of a comparison names: a local path, a folder on another machine over SSH, or a
// saved snapshot. Parsed once, from the text a person typed, and used wherever a side is named.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace duoscope::host {

struct SideName {
    enum class Kind {
        Local,  // a path on this machine (a snapshot file among them, recognised by its header)
        Remote, // a path on an SSH host
    };
    enum class Walk {
        Any,  // the streamed find walk, or SFTP where the server has no GNU find
        Sftp, // named sftp://: the SFTP walk only
    };

    Kind kind = Kind::Local;
    Walk walk = Walk::Any;
    std::string path; // local path, or the remote path (relative to the remote home when so)
    std::string user; // empty: ssh decides
    std::string host;
    std::optional<int> port;

    // Parses `text` as rsync does: `[user@]host:path` is remote only when a colon comes before
    // the first slash (so `./a:b` and `/a:b` are local); `ssh://[user@]host[:port]/path` and
    // `sftp://...` are remote. Returns nothing, with `error` set, for a malformed URL form.
    static std::optional<SideName> parse(std::string_view text, std::string* error = nullptr);

    bool isRemote() const { return kind == Kind::Remote; }
    // The `[user@]host` destination handed to ssh.
    std::string destination() const;
    // The form shown to a person and used as the tree's root: the local path, `[user@]host:path`
    // or, when a port or the SFTP walk was asked for, the URL form.
    std::string display() const;

    friend bool operator==(const SideName&, const SideName&) = default;
};

// A side on another machine together with how ssh reached it, so that later sessions (the content
// check) reach it as its walk did: the same command words, the same prompts.
struct SideReach {
    SideName name;
    std::vector<std::string> ssh{"ssh"};
    // Whether ssh may ask on this process's terminal (see RemoteWalk::Options).
    bool terminalPrompts = false;
};

} // namespace duoscope::host

// The one entry point through which the rest of the program reaches the host's commands.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace duoscope::host {

// How one call completed: a result text, or an error text saying why the call was refused or
// failed.
struct CommandOutcome {
    bool ok = false;
    std::string text;

    static CommandOutcome result(std::string text) { return {true, std::move(text)}; }
    static CommandOutcome error(std::string text) { return {false, std::move(text)}; }
};

// The identity of a directory on its file system, links followed.
struct DirectoryIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const DirectoryIdentity&, const DirectoryIdentity&) = default;
};

// Callers name a command and pass a JSON object of named arguments; the channel checks the
// arguments before anything runs. Implementations must be safe to call from several threads at
// once.
class CommandChannel {
public:
    virtual ~CommandChannel() = default;

    // Runs `command` with `argsJson` and returns its result text, or the channel's error text when
    // the name is unknown or an argument is missing or not a text.
    virtual CommandOutcome invoke(std::string_view command, std::string_view argsJson) = 0;

    // Returns the identity of the directory at `path` (links followed), or nothing when its status
    // cannot be read. The loader uses it to avoid descending into a link cycle.
    virtual std::optional<DirectoryIdentity> directoryIdentity(const std::string& path) = 0;
};

} // namespace duoscope::host

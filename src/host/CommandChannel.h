// The one entry point through which the rest of the program reaches the host's commands.
#pragma once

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

// Callers name a command and pass a JSON object of named arguments; the channel checks the
// arguments before anything runs. Implementations must be safe to call from several threads at
// once.
class CommandChannel {
public:
    virtual ~CommandChannel() = default;

    // Runs `command` with `argsJson` and returns its result text, or the channel's error text when
    // the name is unknown or an argument is missing or not a text.
    virtual CommandOutcome invoke(std::string_view command, std::string_view argsJson) = 0;
};

} // namespace duoscope::host

// The real command channel: the program's own commands, run in the calling thread. The channel and
// its JSON listing are a fixed contract that duoscope-invoke and scripts speak; inside the process
// the tree loader lists directories through the host's native listing (ListingSource) instead.
#pragma once

#include "host/CommandChannel.h"

namespace duoscope::host {

// Answers `greet` {"name": text} and `read_directory` {"path": text}. Refuses an unknown command,
// arguments that are not a JSON object, and a missing or non-text argument with its own error text,
// before any command runs. Keeps no state: several threads may call it at once.
class HostCommandChannel final : public CommandChannel {
public:
    CommandOutcome invoke(std::string_view command, std::string_view argsJson) override;
};

// Returns the greeting for `name`.
std::string greeting(std::string_view name);

} // namespace duoscope::host

/*
 * Chooses the terminal texts for a parse result. The error case comes first because there are then
 * no matches to look into.
 */
#include "host/CommandLineEcho.h"

#include "host/AppIdentity.h"

namespace duoscope::host {

TerminalEcho terminalEcho(const CommandLineResult& parsed) {
    if (!parsed.matches)
        return {{}, parsed.error};
    const CommandLineMatches& matches = *parsed.matches;
    if (matches.helpText)
        return {*matches.helpText, {}};
    if (matches.versionRequested)
        return {std::string(identity::productName) + " " + std::string(identity::version) + "\n",
                {}};
    return {};
}

} // namespace duoscope::host

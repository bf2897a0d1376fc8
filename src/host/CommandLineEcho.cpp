#include "host/CommandLineEcho.h"

#include "host/AppIdentity.h"

namespace duoscope::host {

TerminalEcho terminalEcho(const CommandLineResult& parsed) {
    if (!parsed.matches)
        return {{}, parsed.error};
    const auto& args = parsed.matches->args;
    if (const auto help = args.find("help"); help != args.end())
        return {help->second.value.value_or(std::string()), {}};
    if (args.find("version") != args.end())
        return {std::string(identity::productName) + " " + std::string(identity::version) + "\n",
                {}};
    return {};
}

} // namespace duoscope::host

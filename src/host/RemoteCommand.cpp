/*
 * Appends to the caller's ssh words in a fixed order: options such as -p and -s must precede "--",
 * because ssh takes what follows as operands.
 */
#include "host/RemoteCommand.h"

namespace duoscope::host {

std::vector<std::string> sshArguments(std::vector<std::string> ssh, const SideName& side,
                                      std::string command, bool subsystem) {
    if (side.port) {
        ssh.push_back("-p");
        ssh.push_back(std::to_string(*side.port));
    }
    if (subsystem) {
        ssh.push_back("-s");
    }
    ssh.push_back("--");
    ssh.push_back(side.destination());
    ssh.push_back(std::move(command));
    return ssh;
}

} // namespace duoscope::host

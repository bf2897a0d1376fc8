// What the command line prints on a terminal: help and version on standard output, errors on
// standard error. The window shows the same texts as well.
#pragma once

#include "host/CommandLine.h"

#include <string>

namespace duoscope::host {

struct TerminalEcho {
    std::string out;
    std::string err;
};

// Returns the texts for `parsed`: the help text, or "<product> <version>" and a line break for a
// version request, on `out`; the parser's error text on `err`; nothing for a normal parse.
TerminalEcho terminalEcho(const CommandLineResult& parsed);

} // namespace duoscope::host

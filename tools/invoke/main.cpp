// duoscope-invoke: calls one host command from the command line, for scripts and people.
#include "host/HostCommandChannel.h"

#include <cstdio>
#include <string_view>

namespace {

constexpr std::string_view usage =
    "Usage: duoscope-invoke COMMAND JSON-ARGS\n"
    "Runs a host command and prints its result text, e.g.\n"
    "  duoscope-invoke read_directory '{\"path\":\"/tmp\"}'\n"
    "Commands: greet {\"name\": text}, read_directory {\"path\": text}\n";

// Writes by length because a string_view need not end in a null, so text with embedded nulls also
// comes out whole.
void writeLine(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
}

} // namespace

int main(int argc, char** argv) {
    // Has to come before the count check, which would reject a lone --help with status 2.
    if (argc == 2 && (std::string_view(argv[1]) == "-h" || std::string_view(argv[1]) == "--help")) {
        std::fwrite(usage.data(), 1, usage.size(), stdout);
        return 0;
    }
    if (argc != 3) {
        std::fputs("duoscope-invoke: expected a command and its JSON arguments\n", stderr);
        std::fwrite(usage.data(), 1, usage.size(), stderr);
        return 2;
    }
    duoscope::host::HostCommandChannel channel;
    const auto outcome = channel.invoke(argv[1], argv[2]);
    writeLine(outcome.ok ? stdout : stderr, outcome.text);
    // Output is usually buffered, so a full disk may only show up here; a successful command whose
    // result was lost then still exits with 1.
    if (std::fflush(stdout) != 0)
        return 1;
    return outcome.ok ? 0 : 1;
}

// The program's command line: arguments separated by NUL bytes, parsed, echoed as JSON and helped.
#include "FuzzTarget.h"
#include "host/CommandLine.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace duoscope::host;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> argv;
    std::size_t from = 0;
    for (;;) {
        const std::size_t nul = input.find('\0', from);
        argv.emplace_back(input.substr(from, nul - from));
        if (nul == std::string_view::npos)
            break;
        from = nul + 1;
    }
    const CommandLineResult result = parseCommandLine(argv);
    // Exactly one of a parse and an error, the error a whole line.
    if (result.matches.has_value() == !result.error.empty())
        std::abort();
    if (result.matches) {
        const std::string json = result.matches->toJson();
        if (json.empty() || json.front() != '{' || json.back() != '}')
            std::abort();
    } else if (result.error.back() != '\n') {
        std::abort();
    }
    commandLineHelp(argv.front());
    return 0;
}

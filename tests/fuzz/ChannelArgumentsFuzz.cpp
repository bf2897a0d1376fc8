// The command channel's argument checks: the first byte picks a command, the rest is its JSON
// arguments. Only `greet` and unknown names run: `read_directory` would list what the input names.
#include "FuzzTarget.h"
#include "host/HostCommandChannel.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace duoscope::host;
    if (size == 0)
        return 0;
    const std::string_view command = data[0] % 2 == 0 ? "greet" : "gre\xfft";
    const std::string_view args(reinterpret_cast<const char*>(data) + 1, size - 1);
    HostCommandChannel channel;
    const CommandOutcome outcome = channel.invoke(command, args);
    if (outcome.text.empty())
        std::abort();
    return 0;
}

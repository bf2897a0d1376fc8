// Runs a fuzz target over the files of its corpus, for builds without libFuzzer (CI runs these).
#include "FuzzTarget.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Returns false only when the file cannot be opened. A target that finds a failure aborts, which
// ends the whole process, so its return value is not looked at.
bool replay(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::size_t inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        // A path that does not exist is no directory either, so it goes to replay, which reports
        // it.
        if (!std::filesystem::is_directory(path)) {
            if (!replay(path))
                return 1;
            ++inputs;
            continue;
        }
        // Subdirectories are not entered.
        for (const auto& entry : std::filesystem::directory_iterator(path)) {
            if (entry.is_regular_file()) {
                if (!replay(entry.path()))
                    return 1;
                ++inputs;
            }
        }
    }
    // Without this, an empty corpus would pass as a success.
    if (inputs == 0) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    std::printf("replayed %zu inputs\n", inputs);
    return 0;
}

// Runs a built program as a user would and collects what it prints.
#pragma once

#include <string>
#include <vector>

namespace duoscope::testing {

// How a program ended: its exit code (-1 when it did not exit) and its two output streams.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;

    // Standard output split into lines, without their ends.
    std::vector<std::string> lines() const;
};

// Runs `program` with `args` and waits for it; as the unprivileged user when `unprivileged` and
// this process is root (exit code 126 when that change fails).
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      bool unprivileged = false);

} // namespace duoscope::testing

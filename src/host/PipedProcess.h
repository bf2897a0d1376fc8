// A child program started from an argument vector (no shell), with its three standard streams
// connected to this process by pipes.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace duoscope::host {

class PipedProcess {
public:
    struct Options {
        // The child leads a process group of its own, so that ending it ends everything it
        // started. Off where the child must read a password from the controlling terminal.
        bool ownProcessGroup = true;
    };

    // Starts `arguments[0]` (looked up in PATH) with `arguments`. Returns whether it started;
    // `error` tells why not.
    bool start(const std::vector<std::string>& arguments, const Options& options,
               std::string& error);
    PipedProcess() = default;
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    // Writes all of `bytes` to the child's standard input; false when the child no longer reads
    // it (never a SIGPIPE).
    bool writeInput(std::string_view bytes);
    // Writes what the child's standard input takes now of `bytes`, without waiting: returns how
    // many bytes (0 when it takes none now), or -1 when the child no longer reads it.
    std::ptrdiff_t writeSomeInput(std::string_view bytes);
    int input() const { return m_input; }
    int output() const { return m_output; }
    int errors() const { return m_errors; }
    // Closes the child's standard input (it reads end of file).
    void closeInput();

    // Ends the child, and its process group when it has one, at once (SIGKILL). Safe to call from
    // any thread, also after the child has ended.
    void kill();
    // Waits for the child to end and returns its wait status.
    int wait();

private:
    pid_t m_pid = -1;
    bool m_group = false;
    std::mutex m_reaping; // kill() never signals a process id that was reaped and reused
    bool m_reaped = false;
    int m_status = 0;
    int m_input = -1;
    int m_output = -1;
    int m_errors = -1;
};

} // namespace duoscope::host

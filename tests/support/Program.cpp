/*
 * Runs a child program with its output streams on two pipes, collects both until they close, then
 * reaps the child for its exit code.
 */
#include "support/Program.h"

#include "support/TempTree.h"

#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace duoscope::testing {

std::vector<std::string> ProgramRun::lines() const {
    std::vector<std::string> result;
    std::istringstream stream(out);
    // An empty line in the middle is kept, but a final newline adds none: "a\n\nb\n" gives "a", ""
    // and "b".
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      bool unprivileged) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0)
        return {};
    if (::pipe(err) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return {};
    }
    // Built before the fork, so the child need not allocate memory. execv requires the null at the
    // end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::close(out[0]);
        ::close(err[0]);
        if (unprivileged && !becomeUnprivileged())
            ::_exit(126);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    // The parent's write ends are closed by now; otherwise the reads below would not see the end
    // of the output.
    ProgramRun run;
    // Both streams are read as they come, so a program that fills one pipe does not stall.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* targets[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0 && ::poll(fds, 2, -1) > 0) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            // Zero means that the writers have closed the pipe; an error ends the stream as well.
            if (got <= 0) {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open;
            } else {
                targets[i]->append(buffer, static_cast<std::size_t>(got));
            }
        }
    }
    int status = 0;
    // A failed fork or a child killed by a signal leaves the exit code at -1.
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

} // namespace duoscope::testing

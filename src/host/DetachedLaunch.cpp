#include "host/DetachedLaunch.h"

#include "host/OsError.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace duoscope::host {

std::optional<std::string> launchDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty())
        return std::string("Could not start a program: no program was named");
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (const std::string& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own session: the program outlives a terminal that closes on us. Signals start as the
    // system sets them, not as this process has them blocked or ignored.
    sigset_t none;
    sigemptyset(&none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    // glibc reports a failed exec (not found, not executable) as the result of the call.
    const int result =
        posix_spawnp(&pid, pointers.front(), nullptr, &attributes, pointers.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result != 0)
        return "Could not start '" + argv.front() + "': " + osErrorText(result);

    // Reap the child when it ends, so it never lingers as a zombie.
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the child is reaped by nobody until we exit; it still runs.
    }
    return std::nullopt;
}

} // namespace duoscope::host

/*
 * Starts a child with posix_spawnp() and keeps this process's ends of its three streams until they
 * are closed. start() comes first; the other calls work on the descriptors and process id it
 * stores. kill() and wait() share m_reaped under m_reaping, so a signal goes out only while the
 * process id still belongs to the child. Destroying an object whose child was not reaped kills the
 * child and waits for it.
 */
#include "host/PipedProcess.h"

#include "host/OsError.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace duoscope::host {

namespace {

void closeFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

} // namespace

bool PipedProcess::start(const std::vector<std::string>& arguments, const Options& options,
                         std::string& error) {
    // -1 marks an end that was not opened, so the failure path can close all three pairs whichever
    // call failed.
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // Standard input is a socket so that writing to a child that has ended fails with EPIPE
    // instead of raising SIGPIPE in this process.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0 ||
        ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        error = "cannot create a pipe: " + osErrorText(errno);
        for (int* pair : {in, out, err}) {
            closeFd(pair[0]);
            closeFd(pair[1]);
        }
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 stay open across exec, while the originals are close-on-exec and
    // disappear from the child.
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // The child starts with default signal handling, whatever this process ignores.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    short flags = POSIX_SPAWN_SETSIGDEF;
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (options.ownProcessGroup) {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 asks for a new group whose id is the child's own process id, which lets kill()
        // address it as -m_pid.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    posix_spawnattr_setflags(&attributes, flags);

    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // The pointers borrow the strings of `arguments`, which must hold at least the program
        // name: argv[0] is what gets looked up.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const int spawned =
        ::posix_spawnp(&m_pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends must be closed here: while this process held out[1] or err[1], reading the
    // other end would never reach end of file.
    closeFd(in[0]);
    closeFd(out[1]);
    closeFd(err[1]);
    // posix_spawnp() returns its error code, so the message is made from `spawned` and not from
    // errno.
    if (spawned != 0) {
        m_pid = -1;
        closeFd(in[1]);
        closeFd(out[0]);
        closeFd(err[0]);
        error = "cannot start " + arguments.front() + ": " + osErrorText(spawned);
        return false;
    }
    m_group = options.ownProcessGroup;
    m_input = in[1];
    m_output = out[0];
    m_errors = err[0];
    return true;
}

PipedProcess::~PipedProcess() {
    // Killing comes first, since wait() would otherwise block for as long as the child runs.
    if (m_pid > 0 && !m_reaped) {
        kill();
        wait();
    }
    closeFd(m_input);
    closeFd(m_output);
    closeFd(m_errors);
}

bool PipedProcess::writeInput(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = ::send(m_input, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        // send() may take only a part: when 4 of 10 bytes went out, the next round sends the last
        // 6.
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return true;
}

std::ptrdiff_t PipedProcess::writeSomeInput(std::string_view bytes) {
    for (;;) {
        const ssize_t count =
            ::send(m_input, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count >= 0) {
            return count;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        if (errno != EINTR) {
            return -1;
        }
    }
}

void PipedProcess::closeInput() {
    closeFd(m_input);
}

void PipedProcess::kill() {
    // Until reaped, the process id (and the group it leads) cannot be reused.
    const std::lock_guard lock(m_reaping);
    if (m_pid > 0 && !m_reaped) {
        ::kill(m_group ? -m_pid : m_pid, SIGKILL);
    }
}

int PipedProcess::wait() {
    // Without a started child there is nothing to wait for, and the status is still its initial 0.
    if (m_pid <= 0) {
        return m_status;
    }
    // Waits without reaping, so that kill() may still signal the group meanwhile.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOWAIT) < 0 &&
           errno == EINTR) {
    }
    // The lock is taken only after the child has ended, so a kill() from another thread is not
    // held up while the child runs.
    const std::lock_guard lock(m_reaping);
    // A repeated or concurrent wait() finds the child already reaped and returns the stored
    // status.
    if (!m_reaped) {
        while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
    }
    return m_status;
}

} // namespace duoscope::host

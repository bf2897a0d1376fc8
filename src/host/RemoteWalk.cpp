/*
 * Runs a remote tree walk on one worker thread and fills m_source with what it finds. start()
 * picks the way: an SFTP walk, or ssh with a shell that is fed remoteWalkScript(). In the second
 * case read() passes the shell's output through ScriptOutput, WalkRecordReader and FindRounds, and
 * sends the commands FindRounds makes back to the shell, so output drives input until the rounds
 * are done. finish() joins the worker before it reads the failure, so start() comes first and the
 * result is complete only after finish().
 */
#include "host/RemoteWalk.h"

#include "host/FalseRestrictWarning.h"
#include "host/FindRounds.h"
#include "host/OsError.h"
#include "host/PolledRead.h"
#include "host/PrintableText.h"
#include "host/RemoteCommand.h"
#include "host/ScriptOutput.h"
#include "host/SftpWalk.h"
#include "host/ShellQuote.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <span>
#include <sys/wait.h>
#include <unistd.h>

namespace duoscope::host {

namespace {

// The first line the script prints: what comes before it (a banner of the login) is not ours.
constexpr std::string_view streamHeader = "duoscope-walk 1\n";
// Of ssh's own messages, the last this many bytes are kept for the error text.
constexpr std::size_t mostErrorBytes = 16 * 1024;
// The timeout of each poll, so that a cancel flag raised while ssh is silent is still noticed
// within about this time.
constexpr int cancelCheckMilliseconds = 50;

// Exit statuses of the script, before the walk starts.
constexpr int exitMissing = 3;
constexpr int exitNotFolder = 4;
constexpr int exitCannotEnter = 5;
// Met before the header is printed, this one leads read() to the SFTP walk rather than to an
// error.
constexpr int exitNoGnuFind = 6;
// ssh's own failures (connection, authentication).
constexpr int exitSsh = 255;

} // namespace

// For example "a\r\nduoscope-walk: x\nb\n" becomes "a; b": the marker line is dropped, and so is
// the CR that ended the first line.
std::string sshMessages(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    // The script's markers are for this side only.
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line = std::string_view(text).substr(start, end - start);
        if (!line.starts_with("duoscope-walk:") && !line.empty()) {
            if (!kept.empty()) {
                kept += "; ";
            }
            kept += std::string(line.substr(0, line.size() - (line.ends_with('\r') ? 1 : 0)));
        }
        // For a last line without a newline this is text.size() + 1, which ends the loop.
        start = end + 1;
    }
    return printable(kept);
}

// `said` is expected to have been through sshMessages() already. `ended` is used only for an exit
// status other than 255, so a caller that has ruled the others out may pass it empty.
std::string sshFailure(const SideName& side, int status, const std::string& said,
                       const std::string& ended) {
    const std::string because = said.empty() ? std::string() : ": " + said;
    if (!WIFEXITED(status)) {
        return "ssh to " + printable(side.destination()) + " ended by signal " +
               std::to_string(WTERMSIG(status));
    }
    const int code = WEXITSTATUS(status);
    if (code == exitSsh) {
        // ssh exits with 255 for its own errors of whatever kind, so only its message tells a
        // refused login from a host that cannot be reached.
        if (said.find("Permission denied") != std::string::npos ||
            said.find("Too many authentication failures") != std::string::npos) {
            return "authentication refused by " + printable(side.destination()) + because;
        }
        return "cannot reach " + printable(side.destination()) + " over ssh" + because;
    }
    return ended + " (exit status " + std::to_string(code) + ")" + because;
}

std::optional<std::vector<std::string>> sshCommand(std::string_view rsh, std::string& error) {
    std::string command(rsh);
    if (command.empty()) {
        const char* fromEnvironment = std::getenv("DUOSCOPE_RSH");
        // A variable that is set but empty counts as unset.
        command = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "ssh";
    }
    std::optional<std::vector<std::string>> words = splitCommandWords(command, &error);
    if (!words) {
        // The right side is built in full before the assignment, so it still holds the reason
        // splitCommandWords() gave.
        error = "cannot read the ssh command '" + printable(command) + "': " + error;
    }
    return words;
}

// The path ends up quoted in the script, where a shell does not expand "~", so the home is
// expressed as a relative path instead: "~/src" becomes "src". An absolute path stays as it is.
std::string remoteShellPath(std::string_view path) {
    std::string relative(path);
    if (relative == "~" || relative.empty()) {
        DUOSCOPE_FALSE_RESTRICT_WARNING_OFF
        relative = ".";
        DUOSCOPE_FALSE_RESTRICT_WARNING_ON
    } else if (relative.starts_with("~/")) {
        relative.erase(0, 2);
    }
    return relative;
}

std::string remoteWalkScript(std::string_view path) {
    // The C locale keeps the tools' output the same whatever the login sets. With CDPATH set, cd
    // could take a relative path to another folder than the one tested, and print its name into
    // the stream.
    std::string script =
        "LC_ALL=C\nexport LC_ALL\nunset CDPATH\np=" + shellQuote(remoteShellPath(path)) + "\n";
    // The -h test catches a link that points nowhere, for which -e is false: it is reported as no
    // folder rather than as missing. The header is printed after all these checks, so once it has
    // been seen none of their exit statuses can come from them.
    script += "if [ ! -d \"$p\" ]; then\n"
              "  if [ -e \"$p\" ] || [ -h \"$p\" ]; then exit " +
              std::to_string(exitNotFolder) +
              "; fi\n"
              "  exit " +
              std::to_string(exitMissing) +
              "\n"
              "fi\n"
              "cd -P -- \"$p\" || exit " +
              std::to_string(exitCannotEnter) +
              "\n"
              "case $(find --version 2>/dev/null) in *GNU*) ;; *) exit " +
              std::to_string(exitNoGnuFind) +
              ";; esac\n"
              "printf 'duoscope-walk 1\\n'\n";
    // The rounds that follow the first are read from the same input, as they are asked for.
    script += FindRounds::firstCommand();
    return script;
}

// m_side and m_options are declared before the members that read them, and the order of
// declaration is what counts. Counters given by the caller are held by reference and must outlive
// the walk.
RemoteWalk::RemoteWalk(SideName side, Options options)
    : m_side(std::move(side))
    , m_options(std::move(options))
    , m_source(m_side.display())
    , m_counters(m_options.counters != nullptr ? *m_options.counters : m_ownCounters) {}

// The worker uses the members, so it must end before they go, and destroying a joinable
// std::thread would end the program. Killing ssh closes the pipes read() waits on; cancelling the
// source is what stops a walk by SFTP, which looks at it on each turn of its loop.
RemoteWalk::~RemoteWalk() {
    m_ssh.kill();
    m_source.cancel();
    if (m_reader.joinable()) {
        m_reader.join();
    }
}

bool RemoteWalk::start(std::string& error) {
    // The path could not reach the server whole: neither a shell word nor a path can hold this
    // byte.
    if (m_side.path.find('\0') != std::string::npos) {
        error = "a remote path cannot hold a NUL byte";
        return false;
    }
    if (m_side.walk == SideName::Walk::Sftp) {
        // Here ssh is started on the worker, so a failure to start it is not returned by this call
        // but shows up in finish().
        m_reader = std::thread(&RemoteWalk::walkBySftp, this);
        return true;
    }
    if (!m_ssh.start(sshArguments(m_options.ssh, m_side, "exec sh -s"),
                     {!m_options.terminalPrompts}, error)) {
        return false;
    }
    // A failed write means ssh has ended; its exit status tells why.
    m_ssh.writeInput(remoteWalkScript(m_side.path));
    m_reader = std::thread(&RemoteWalk::read, this);
    return true;
}

// The worker's body: it moves bytes between the three pipes until both outputs have ended, then
// turns the exit status and the state of the stream into one result for the source.
void RemoteWalk::read() {
    FindRounds rounds(m_source);
    WalkRecordReader reader(
        [&rounds](WalkedDirectory&& directory) { rounds.directory(std::move(directory)); },
        &rounds);
    // The reader calls into the rounds and the rounds need the reader, so the second link is made
    // here, before any record is fed.
    rounds.attach(reader);
    std::string errors;
    ScriptOutput script(streamHeader);
    // Set once a failure has been given to the source. The loop still runs on to drain the pipes.
    bool failed = false;
    bool cancelled = false;
    // Commands for the remote shell not yet taken by it, and whether it has been told there are
    // no more.
    std::string commands;
    bool inputClosed = false;
    std::array<char, 64 * 1024> buffer;
    std::array<pollfd, 3> fds{
        {{m_ssh.output(), POLLIN, 0}, {m_ssh.errors(), POLLIN, 0}, {-1, POLLOUT, 0}}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (m_options.cancel != nullptr && m_options.cancel->load() && !cancelled) {
            cancelled = true;
            m_ssh.kill();
            m_source.cancel();
        }
        // The input is polled only while there is something to write: an idle pipe is nearly
        // always writable, and poll would then return at once on every turn. poll skips a negative
        // descriptor.
        fds[2].fd = commands.empty() || inputClosed ? -1 : m_ssh.input();
        const int ready = ::poll(fds.data(), fds.size(), cancelCheckMilliseconds);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const std::ptrdiff_t written = m_ssh.writeSomeInput(commands);
            if (written < 0) {
                // The shell has ended; its exit status tells why.
                commands.clear();
                inputClosed = true;
            } else {
                // The shell may take only a part: of 300 bytes with 100 written, the other 200
                // wait for the next turn.
                commands.erase(0, static_cast<std::size_t>(written));
            }
        }
        for (pollfd& fd : std::span(fds).first(2)) {
            const std::string_view bytes = readPolled(fd, buffer);
            if (bytes.empty()) {
                continue;
            }
            if (&fd == &fds[1]) {
                errors.append(bytes);
                // Trimmed at 32 KiB down to the last 16 KiB, so that the text is not moved again
                // for every small read.
                if (errors.size() > 2 * mostErrorBytes) {
                    errors.erase(0, errors.size() - mostErrorBytes);
                }
                continue;
            }
            // Counts all that arrives on the output, a banner before the header included.
            m_counters.bytes.fetch_add(bytes.size(), std::memory_order_relaxed);
            if (failed) {
                continue;
            }
            const std::string_view records = script.take(bytes);
            if (script.overflowed()) {
                failed = true;
                m_source.finish("the remote side printed something other than the walk");
                m_ssh.kill();
            }
            if (records.empty()) {
                continue;
            }
            // The reader stops at records it cannot parse, the rounds at a failure of their own;
            // the reader's message goes first when both have one.
            if (!reader.feed(records) || !rounds.failure().empty()) {
                failed = true;
                m_source.finish(!reader.error().empty() ? reader.error() : rounds.failure());
                m_ssh.kill();
                continue;
            }
            // entryCount() is a running total, so it is stored, not added.
            m_counters.entries.store(reader.entryCount(), std::memory_order_relaxed);
            commands += rounds.takeCommands();
            // Closing the input with commands still queued would lose them, so both conditions are
            // needed.
            if (rounds.done() && commands.empty() && !inputClosed) {
                // The shell reads its end of input and exits.
                m_ssh.closeInput();
                inputClosed = true;
            }
        }
    }
    const int status = m_ssh.wait();
    // Tested before the status, which after the kill would be reported as an ssh ended by a
    // signal.
    if (cancelled) {
        m_source.finish("the walk was cancelled");
        return;
    }
    if (failed) {
        return;
    }
    // A server without GNU find is walked again, over SFTP.
    if (!script.started() && WIFEXITED(status) && WEXITSTATUS(status) == exitNoGnuFind) {
        walkBySftp();
        return;
    }
    // The stream is whole only when the header came, the reader accepts the end of its input, and
    // no round is left. The exit status alone does not show this.
    const bool streamed = script.started() && reader.finish() && rounds.done();
    m_counters.entries.store(reader.entryCount(), std::memory_order_relaxed);
    std::string failure = failureFor(status, errors, streamed);
    // With status 0 or 1 failureFor() could only name an exit status that explains nothing, so the
    // reader's own error is preferred.
    if (script.started() && !streamed && WIFEXITED(status) && WEXITSTATUS(status) <= 1) {
        failure = !reader.error().empty()
                      ? reader.error()
                      : "the walk of " + printable(m_side.display()) + " ended early";
    }
    m_source.finish(std::move(failure));
}

// Runs on the worker in both cases, so finish() waits for it as well. The options are copied to
// point at this walk's counters, and the session gets a process of its own, as m_ssh may already
// have run.
void RemoteWalk::walkBySftp() {
    m_bySftp = true;
    RemoteWalk::Options options = m_options;
    options.counters = &m_counters;
    SftpWalk walk(m_side, std::move(options), m_sftpSsh, m_source);
    m_source.finish(walk.run());
}

std::string RemoteWalk::failureFor(int status, const std::string& errors, bool streamed) const {
    const std::string where = printable(m_side.display());
    const std::string said = sshMessages(errors);
    const std::string because = said.empty() ? std::string() : ": " + said;
    if (!WIFEXITED(status)) {
        return sshFailure(m_side, status, said, {});
    }
    const int code = WEXITSTATUS(status);
    // find exits 1 when it reported a directory it could not read; those are in the stream.
    if (streamed && (code == 0 || code == 1)) {
        return {};
    }
    switch (code) {
    case exitMissing:
        return "the remote path does not exist: " + where;
    case exitNotFolder:
        return "the remote path is not a folder: " + where;
    case exitCannotEnter:
        return "cannot enter the remote folder " + where + because;
    case exitSsh:
        return sshFailure(m_side, status, said, {});
    default:
        // Status 2, for example, reads "ended early" when the stream was cut short and "failed"
        // when all of it had come.
        if (!streamed) {
            return "the walk of " + where + " ended early (exit status " + std::to_string(code) +
                   ")" + because;
        }
        return "the walk of " + where + " failed (exit status " + std::to_string(code) + ")" +
               because;
    }
}

// A second call finds nothing to join and only reads the failure again.
std::string RemoteWalk::finish() {
    if (m_reader.joinable()) {
        m_reader.join();
    }
    return m_source.failure();
}

} // namespace duoscope::host

#include "host/FileHashes.h"

#include "host/Paths.h"
#include "host/PipedProcess.h"
#include "host/PolledRead.h"
#include "host/PrintableText.h"
#include "host/RemoteCommand.h"
#include "host/RemoteWalk.h"
#include "host/ScriptOutput.h"
#include "host/ShellQuote.h"

#include <array>
#include <cerrno>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace duoscope::host {

namespace {

// The first line the script prints: what comes before it (a banner of the login) is not ours.
constexpr std::string_view streamHeader = "duoscope-hash 1\n";
// No name is this long: a record without its end is not sha256sum's.
constexpr std::size_t mostRecordBytes = 1024 * 1024;
constexpr std::size_t mostOtherMessageBytes = 16 * 1024;
constexpr int cancelCheckMilliseconds = 50;
// The names one pipeline of the remote script hands to xargs: hashing starts while the rest of
// the script is still on its way.
constexpr std::size_t namesPerPipeline = 64 * 1024;
// The bytes of files one sha256sum hashes before it ends and its sums come: a fraction of a second
// of hashing, so that starting the next costs little and the sums of large files keep coming.
constexpr std::uint64_t bytesPerRun = 128 * 1024 * 1024;

constexpr char cancelledText[] = "the check was cancelled";
constexpr std::string_view sha256sumPrefix = "sha256sum: ";
constexpr std::size_t sumBytes = 32;

// Exit statuses of the script, before hashing starts.
constexpr int exitCannotEnter = 5;
constexpr int exitNoSha256sum = 7;
constexpr int exitNoXargs = 8;
// xargs: 123 when a sha256sum it ran could not read a file; 127 when it found no sha256sum.
constexpr int exitSomeUnreadable = 123;
constexpr int exitNotFound = 127;
constexpr int exitSsh = 255;

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// "HASH  NAME" (or "HASH *NAME" in binary mode): the sum and the name, or false.
bool parseRecord(std::string_view record, Sha256& sum, std::string_view& name) {
    if (record.size() < 2 * sumBytes + 2 || record[2 * sumBytes] != ' ' ||
        (record[2 * sumBytes + 1] != ' ' && record[2 * sumBytes + 1] != '*')) {
        return false;
    }
    for (std::size_t i = 0; i < sumBytes; ++i) {
        const int high = hexValue(record[2 * i]);
        const int low = hexValue(record[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        sum[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    name = record.substr(2 * sumBytes + 2);
    return true;
}

// Where the runs of `files` end: one sha256sum (through xargs) per run, so that sums come as each
// ends. A run also ends at `namesPerRun` bytes of names.
std::vector<std::size_t> runEnds(const std::vector<FileToHash>& files, std::size_t namesPerRun) {
    std::vector<std::size_t> ends;
    std::size_t names = 0;
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        names += files[i].path.size();
        bytes += files[i].size;
        if (names >= namesPerRun || bytes >= bytesPerRun) {
            ends.push_back(i + 1);
            names = 0;
            bytes = 0;
        }
    }
    if (ends.empty() || ends.back() != files.size()) {
        ends.push_back(files.size());
    }
    return ends;
}

std::string remoteHashScript(std::string_view root, const std::vector<std::string>& sent,
                             const std::vector<std::size_t>& runs) {
    std::string script = "LC_ALL=C\nexport LC_ALL\nunset CDPATH\n"
                         "case $(sha256sum --version 2>/dev/null) in *GNU*) ;; *) exit " +
                         std::to_string(exitNoSha256sum) +
                         ";; esac\n"
                         "command -v xargs >/dev/null 2>&1 || exit " +
                         std::to_string(exitNoXargs) + "\ncd -P -- " +
                         shellQuote(remoteShellPath(root)) + " || exit " +
                         std::to_string(exitCannotEnter) +
                         "\nprintf 'duoscope-hash 1\\n'\n"
                         // A run that ends otherwise than with every file tried (sha256sum killed)
                         // ends the script with its status: the files left are not checked.
                         "tried() { [ \"$1\" -eq " +
                         std::to_string(exitSomeUnreadable) + " ] || exit \"$1\"; }\n";
    // printf is built in, so no argument list is too long.
    std::size_t start = 0;
    for (const std::size_t end : runs) {
        script += "printf '%s\\0'";
        for (std::size_t i = start; i < end; ++i) {
            script += ' ';
            script += shellQuote(sent[i]);
        }
        script += " | xargs -0 sha256sum -z -- || tried $?\n";
        start = end;
    }
    return script;
}

// Why a run on another machine ended before its files were hashed.
std::string remoteFailure(const SideName& side, int status, const std::string& said) {
    const std::string host = printable(side.destination());
    const std::string because = said.empty() ? std::string() : ": " + said;
    if (WIFEXITED(status)) {
        switch (WEXITSTATUS(status)) {
        case exitNoSha256sum:
            return host + " has no GNU sha256sum to hash its files (install coreutils there)";
        case exitNoXargs:
            return host + " has no xargs to hand its files to sha256sum (install findutils there)";
        case exitCannotEnter:
            return "cannot enter the remote folder " + printable(side.display()) + because;
        default:
            break;
        }
    }
    return sshFailure(side, status, said, "hashing the files on " + host + " ended early");
}

std::string localFailure(int status, const std::string& said) {
    const std::string because = said.empty() ? std::string() : ": " + said;
    if (WIFEXITED(status) && WEXITSTATUS(status) == exitNotFound) {
        return "this machine has no sha256sum to hash its files (install coreutils)";
    }
    if (!WIFEXITED(status)) {
        return "sha256sum ended by signal " + std::to_string(WTERMSIG(status));
    }
    return "sha256sum ended early (exit status " + std::to_string(WEXITSTATUS(status)) + ")" +
           because;
}

// Whether a hashing child ended as it does once every file was tried: some may have failed.
bool endedWell(int status) {
    return WIFEXITED(status) &&
           (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == exitSomeUnreadable);
}

enum class ChildEnd {
    Ended,     // its output ended: its status tells how it went
    Cancelled, // `cancel` was set: it was ended at once
    NotSums,   // it printed something other than sums: it was ended
};

// Writes `input` to `child` and hands what it prints to `reader` (after `script`'s header), until
// its output ends or `cancel` is set.
ChildEnd readChild(PipedProcess& child, std::string_view input, ScriptOutput& script,
                   SumReader& reader, const std::atomic<bool>* cancel) {
    bool malformed = false;
    std::string_view unsent = input;
    std::array<char, 64 * 1024> buffer;
    std::array<pollfd, 3> fds{
        {{child.output(), POLLIN, 0}, {child.errors(), POLLIN, 0}, {child.input(), POLLOUT, 0}}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (cancel != nullptr && cancel->load()) {
            child.kill();
            return ChildEnd::Cancelled;
        }
        if (fds[2].fd >= 0 && unsent.empty()) {
            child.closeInput();
            fds[2].fd = -1;
        }
        const int ready = ::poll(fds.data(), fds.size(), cancelCheckMilliseconds);
        if (ready < 0 && errno != EINTR) {
            break;
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const std::ptrdiff_t count = child.writeSomeInput(unsent);
            // A child that no longer reads has ended: its status tells why.
            unsent =
                count < 0 ? std::string_view() : unsent.substr(static_cast<std::size_t>(count));
        }
        for (std::size_t stream = 0; stream < 2; ++stream) {
            const std::string_view bytes = readPolled(fds[stream], buffer);
            if (bytes.empty()) {
                continue;
            }
            if (stream == 1) {
                reader.feedErrors(bytes);
                continue;
            }
            if (malformed) {
                continue;
            }
            const std::string_view sums = script.take(bytes);
            if (script.overflowed() || (!sums.empty() && !reader.feed(sums))) {
                malformed = true;
                child.kill();
            }
        }
    }
    return malformed ? ChildEnd::NotSums : ChildEnd::Ended;
}

} // namespace

SumReader::SumReader(const std::vector<std::string>& sent, const HashEvents& events)
    : m_sent(sent)
    , m_events(events) {}

bool SumReader::feed(std::string_view bytes) {
    std::string_view data = bytes;
    if (!m_partial.empty()) {
        m_partial.append(bytes);
        data = m_partial;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = data.find('\0', start);
        if (end == std::string_view::npos) {
            break;
        }
        Sha256 sum;
        std::string_view name;
        if (!parseRecord(data.substr(start, end - start), sum, name)) {
            return false;
        }
        std::size_t file = m_next;
        while (file < m_sent.size() && m_sent[file] != name) {
            ++file;
        }
        if (file == m_sent.size()) {
            return false;
        }
        passOver(file);
        m_next = file + 1;
        m_events.hashed(file, sum);
        start = end + 1;
    }
    std::string rest(data.substr(start));
    m_partial = std::move(rest);
    return m_partial.size() <= mostRecordBytes;
}

void SumReader::feedErrors(std::string_view bytes) {
    m_errorLine.append(bytes);
    std::size_t start = 0;
    for (std::size_t end; (end = m_errorLine.find('\n', start)) != std::string::npos;
         start = end + 1) {
        const std::string_view line = std::string_view(m_errorLine).substr(start, end - start);
        if (line.starts_with(sha256sumPrefix)) {
            // "sha256sum: NAME: TEXT", the name quoted where it needs to be: the text is last.
            const std::size_t colon = line.rfind(": ");
            m_messages.push_back(printable(line.substr(colon + 2)));
        } else if (!line.empty() && m_other.size() < mostOtherMessageBytes) {
            if (!m_other.empty()) {
                m_other += "; ";
            }
            m_other += printable(line.substr(0, line.size() - (line.ends_with('\r') ? 1 : 0)));
        }
    }
    m_errorLine.erase(0, start);
    matchFailures();
}

void SumReader::finish(const std::string& fallback) {
    if (!m_errorLine.empty()) {
        feedErrors("\n");
    }
    passOver(m_sent.size());
    m_next = m_sent.size();
    while (!m_failedFiles.empty()) {
        m_events.failed(m_failedFiles.front(), fallback);
        m_failedFiles.pop_front();
    }
}

std::string SumReader::otherMessages() const {
    return m_other;
}

void SumReader::passOver(std::size_t end) {
    for (std::size_t file = m_next; file < end; ++file) {
        m_failedFiles.push_back(file);
    }
    matchFailures();
}

void SumReader::matchFailures() {
    while (!m_failedFiles.empty() && !m_messages.empty()) {
        m_events.failed(m_failedFiles.front(), std::move(m_messages.front()));
        m_failedFiles.pop_front();
        m_messages.pop_front();
    }
}

std::string hashFiles(const HashPlace& place, const std::vector<FileToHash>& files,
                      const HashEvents& events, const std::atomic<bool>* cancel) {
    if (files.empty()) {
        return {};
    }
    if (cancel != nullptr && cancel->load()) {
        return cancelledText;
    }
    const bool remote = place.remote != nullptr;
    std::vector<std::string> sent;
    sent.reserve(files.size());
    for (const FileToHash& file : files) {
        if (remote && file.path.find('\0') != std::string::npos) {
            return "a remote path cannot hold a NUL byte";
        }
        // The remote shell runs in the root: "./" keeps every name from reading as an option.
        sent.push_back(remote ? "./" + file.path : joinPath(place.root, file.path));
    }
    SumReader reader(sent, events);
    const std::string notSums =
        "sha256sum" +
        (remote ? " on " + printable(place.remote->name.destination()) : std::string()) +
        " printed something other than sums";
    if (remote) {
        // One session: its script runs one pipeline per run.
        const SideReach& reach = *place.remote;
        PipedProcess child;
        std::string error;
        if (!child.start(sshArguments(reach.ssh, reach.name, "exec sh -s"),
                         {!reach.terminalPrompts}, error)) {
            return error;
        }
        // A login may print a banner before the script's output.
        ScriptOutput script(streamHeader);
        const ChildEnd end =
            readChild(child, remoteHashScript(place.root, sent, runEnds(files, namesPerPipeline)),
                      script, reader, cancel);
        if (end == ChildEnd::Cancelled) {
            return cancelledText;
        }
        const int status = child.wait();
        if (end == ChildEnd::NotSums) {
            return notSums;
        }
        if (!script.started() || !endedWell(status)) {
            return remoteFailure(reach.name, status, reader.otherMessages());
        }
    } else {
        // Here, a child without a shell per run: xargs hands the run's names to sha256sum.
        std::size_t start = 0;
        for (const std::size_t end : runEnds(files, SIZE_MAX)) {
            std::string input;
            for (std::size_t i = start; i < end; ++i) {
                input += sent[i];
                input += '\0';
            }
            start = end;
            PipedProcess child;
            std::string error;
            if (!child.start({"xargs", "-0", "sha256sum", "-z", "--"}, {}, error)) {
                return error;
            }
            ScriptOutput script({});
            const ChildEnd childEnd = readChild(child, input, script, reader, cancel);
            if (childEnd == ChildEnd::Cancelled) {
                return cancelledText;
            }
            const int status = child.wait();
            if (childEnd == ChildEnd::NotSums) {
                return notSums;
            }
            if (!endedWell(status)) {
                return localFailure(status, reader.otherMessages());
            }
        }
    }
    const std::string said = reader.otherMessages();
    reader.finish("sha256sum gave no sum for it" + (said.empty() ? std::string() : ": " + said));
    return {};
}

} // namespace duoscope::host

/*
 * Runs a throw-away sshd on the loopback address for as long as one object lives, and builds the
 * ssh commands that reach it. Construction goes in order: a temporary folder, key pairs, a port,
 * configuration for server and clients, then a forked sshd that is polled until it takes a
 * connection. A failed step leaves its reason in m_error instead of throwing, so callers look at
 * error() first. The destructor judges by m_pid and m_folder alone what there is to undo, which
 * also covers a start that stopped half way.
 */
#include "support/SshServer.h"

#include "support/Program.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace duoscope::testing {

namespace {

// The first path that can be executed wins; the fallback is the name sshd itself knows for its
// built-in SFTP server.
const char* sftpServerProgram() {
    for (const char* program :
         {"/usr/lib/openssh/sftp-server", "/usr/libexec/sftp-server", "/usr/lib/ssh/sftp-server"}) {
        if (::access(program, X_OK) == 0) {
            return program;
        }
    }
    return "internal-sftp";
}

constexpr const char* sshd = "/usr/sbin/sshd";

// Binding to port 0 makes the kernel pick an unused port, which getsockname reads back. The socket
// is closed again so that sshd can bind the number itself. Returns 0 when a step fails.
int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

bool accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return connected;
}

// Gives an empty string when the file cannot be opened.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

} // namespace

SshServer::SshServer()
    : SshServer(Options()) {}

SshServer::SshServer(Options options) {
    if (!start(options) && m_error.empty()) {
        m_error = "the test's sshd did not start";
    }
}

bool SshServer::start(const Options& options) {
    if (::access(sshd, X_OK) != 0) {
        m_error = "sshd is not installed (openssh-server)";
        return false;
    }
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/duoscope-sshd-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        m_error = "cannot create the server's folder";
        return false;
    }
    m_folder = folder;
    // sshd's privilege separation needs this folder when it runs as root.
    ::mkdir("/run/sshd", 0755);
    // Only user.pub goes into authorized_keys below, so "stranger" is a well-formed key that the
    // server turns down. The empty passphrase keeps ssh from having to ask for one.
    for (const char* key : {"host", "user", "stranger"}) {
        const ProgramRun made = runProgram(
            "/usr/bin/ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", m_folder + "/" + key});
        if (made.exitCode != 0) {
            m_error = "ssh-keygen failed: " + made.err;
            return false;
        }
    }
    m_port = freePort();
    std::ofstream(m_folder + "/authorized_keys") << readFile(m_folder + "/user.pub");
    std::ofstream(m_folder + "/known_hosts")
        << "[127.0.0.1]:" << m_port << " " << readFile(m_folder + "/host.pub");
    {
        std::ofstream config(m_folder + "/sshd_config");
        config << "Port " << m_port << "\nListenAddress 127.0.0.1\nHostKey " << m_folder
               << "/host\nAuthorizedKeysFile " << m_folder
               << "/authorized_keys\nPasswordAuthentication no\nKbdInteractiveAuthentication "
                  "no\nUsePAM no\nStrictModes no\nUseDNS no\nPidFile none\nMaxStartups 50\n";
        // The server program rather than sshd's own, so that a forced command runs it too (it
        // is then in $SSH_ORIGINAL_COMMAND).
        if (options.sftp) {
            config << "Subsystem sftp " << sftpServerProgram() << "\n";
        }
        if (!options.forceCommand.empty()) {
            config << "ForceCommand " << options.forceCommand << "\n";
        }
    }
    // The two client files differ only in their key. IdentitiesOnly keeps keys from a running
    // agent out of the attempt, which could otherwise change which key is accepted or refused.
    for (const char* key : {"user", "stranger"}) {
        std::ofstream config(m_folder + "/ssh_config_" + key);
        config << "Host *\n  IdentityFile " << m_folder << "/" << key
               << "\n  IdentitiesOnly yes\n  UserKnownHostsFile " << m_folder
               << "/known_hosts\n  GlobalKnownHostsFile /dev/null\n  BatchMode yes\n"
                  "  StrictHostKeyChecking yes\n  Port "
               << m_port << "\n  LogLevel ERROR\n";
    }
    m_pid = ::fork();
    // With -D sshd stays in the foreground, so m_pid is the server itself and can be waited for
    // and signalled. If exec fails, the child leaves with 127 and the loop below sees it end.
    if (m_pid == 0) {
        const std::string config = m_folder + "/sshd_config";
        const std::string log = m_folder + "/sshd.log";
        ::execl(sshd, sshd, "-D", "-f", config.c_str(), "-E", log.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // 200 tries with 50 ms between them give the server about ten seconds.
    for (int tries = 0; tries < 200; ++tries) {
        if (accepts(m_port)) {
            return true;
        }
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            // The child has been reaped, so its number is forgotten and the destructor does not
            // signal a process that no longer belongs to this object.
            m_pid = -1;
            m_error = "sshd ended: " + readFile(m_folder + "/sshd.log");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    m_error = "sshd does not accept connections";
    return false;
}

SshServer::~SshServer() {
    // The server is stopped and reaped before the folder with its configuration and log is
    // removed.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (!m_folder.empty()) {
        runProgram("/bin/rm", {"-rf", "--", m_folder});
    }
}

std::string SshServer::rsh() const {
    return "ssh -F " + m_folder + "/ssh_config_user";
}

std::string SshServer::rshWithRefusedKey() const {
    return "ssh -F " + m_folder + "/ssh_config_stranger";
}

std::string SshServer::side(const std::string& path) const {
    return "127.0.0.1:" + path;
}

} // namespace duoscope::testing

// A real OpenSSH server for tests, on a free local port, with throw-away host and user keys in a
// temporary folder and a client configuration of its own: the system's ssh configuration and
// the user's ~/.ssh are never read or written.
#pragma once

#include <string>
#include <sys/types.h>

namespace duoscope::testing {

class SshServer {
public:
    struct Options {
        // When set, every session runs this command line instead (sshd's ForceCommand): the
        // client's command is in $SSH_ORIGINAL_COMMAND.
        std::string forceCommand;
        // Whether the server offers the "sftp" subsystem.
        bool sftp = true;
    };

    SshServer();
    explicit SshServer(Options options);
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    // Why the server could not be started ("" when it runs).
    const std::string& error() const { return m_error; }
    int port() const { return m_port; }
    // The ssh command (for --rsh) that reaches the server with the authorised key, in batch
    // mode, trusting only the server's own host key.
    std::string rsh() const;
    // The same with a key the server does not accept.
    std::string rshWithRefusedKey() const;
    // `host:path`, the form a person writes.
    std::string side(const std::string& path) const;

private:
    bool start(const Options& options);

    std::string m_folder;
    int m_port = 0;
    pid_t m_pid = -1;
    std::string m_error;
};

} // namespace duoscope::testing

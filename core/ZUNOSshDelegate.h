#pragma once
// Receives what a remote command of a ZUNOSsh session prints and the prompt tokens seen in
// it, on the thread that runs the command, from inside the session's read loop.

#include <QString>

namespace zuno::core {

class ZUNOSsh;

// The output stream of a remote command.
enum class ZUNOSshStream { Stdout, Stderr };

class ZUNOSshDelegate {
public:
    virtual ~ZUNOSshDelegate() = default;
    // Text read from the command's standard output or standard error.
    virtual void sshReceivedStdout(ZUNOSsh &ssh, const QString &text) = 0;
    virtual void sshReceivedStderr(ZUNOSsh &ssh, const QString &text) = 0;
    // A registered token occurs in what stream just delivered: sent once for each read in
    // which an occurrence ends, so a token that arrived in pieces is seen, and none twice.
    virtual void sshReceivedToken(ZUNOSsh &ssh, const QString &token, ZUNOSshStream stream) = 0;
};

} // namespace zuno::core

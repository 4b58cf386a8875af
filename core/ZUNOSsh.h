#pragma once
// An SSH and SFTP client session to one host: connection, host-key check against the user's
// known hosts, login (password, keyboard-interactive answered with the password, or the
// user's public keys), one remote command at a time with both output streams streamed to a
// delegate and prompt tokens reported, and SFTP file and folder operations.
//
// Everything runs synchronously on the calling thread; the delegate is called there, from
// inside the read loop, and may write to the command's input (writeStdin()). A session is
// not meant to be used from two threads at once. Errors are core errors 1000 (connection),
// 1001 (host key and login), 1002 (channel and command), 1003 (SFTP session) and 1004 (SFTP
// operation) under ZUNOCoreSshObjectKey. The known hosts and the user's keys are read from
// mapPath("~/.ssh"); no ssh_config file is read.

#include "core/ZUNOSshDelegate.h"
#include "core/ZUNOStreamDecoder.h"
#include "platform/KeptOutput.h"
#include "platform/SecretBytes.h"
#include "platform/ZUNOError.h"

#include <QString>
#include <QStringList>
#include <array>

struct ssh_session_struct;
struct ssh_channel_struct;
struct sftp_session_struct;

namespace zuno::core {

class ZUNOSsh {
public:
    ZUNOSsh();
    // Logs out.
    ~ZUNOSsh();
    ZUNOSsh(const ZUNOSsh &) = delete;
    ZUNOSsh &operator=(const ZUNOSsh &) = delete;

    // "libssh-<major>.<minor>.<micro>" of the linked library.
    static QString libraryVersion();

    // The libssh session, made on first use (no logging, no configuration files).
    ssh_session_struct *session();

    // Login -----------------------------------------------------------------------------
    // Connects, checks the host key (logging out when it fails) and logs in: a non-empty
    // password by password login when the server offers it, else keyboard-interactive when
    // offered, else (and for an empty password) the user's public keys. A failed password
    // login tries no other method.
    bool loginWithHost(const QString &host, const QString &username, const QString &password,
                       ZUNOError *error = nullptr);
    bool connectToHostWithError(ZUNOError *error = nullptr);
    // The server's key against the known hosts: a new host's key is recorded; a changed key,
    // or a key of another type than the one known, is refused unless
    // overwriteChangedHostKey() is set (then it is recorded). The key is checked and recorded
    // under host (the name the caller gave) and under the address connected to; a key new for
    // the name that differs from the address's is refused like a changed one.
    bool checkKnownHosts(const QString &host, ZUNOError *error = nullptr);
    // Clears loggedIn(), ends the SFTP session and the connection and forgets the password.
    void logout();

    // Whether the server's login methods (libssh's method bits) include any bit of mask.
    bool acceptsAuthMethod(int mask);
    bool acceptsPasswords();
    bool acceptsKeyboardInteractive();
    bool acceptsPublicKey();
    // The first address of host() (IPv4 or IPv6), or a null string.
    QString hostAddress() const;

    // Commands --------------------------------------------------------------------------
    // Runs command and answers both streams in the order read, untrimmed: "" when it did not
    // start (the error says why), a null string when a command runs already (error 1002).
    // What it answers stops at outputLimit() characters; a command whose output went past it
    // ends with error 1101 (the tasks' error under ZUNOCoreTaskObjectKey), while the delegate
    // still gets every piece.
    QString runRemoteCommand(const QString &command, ZUNOError *error = nullptr);
    // The same in a remote shell, which gets command as its input; with a pseudo-terminal.
    QString runRemoteShell(const QString &command, ZUNOError *error = nullptr);
    QString runRemoteTerminal(const QString &command, ZUNOError *error = nullptr);
    QString runRemoteCommand(const QString &command, bool shell, bool pseudoTerminal,
                             ZUNOError *error = nullptr);
    bool openSshChannelWithError(ZUNOError *error = nullptr);
    bool executeCommand(const QString &command, bool shell, bool pseudoTerminal, ZUNOError *error = nullptr);
    // What one stream of the running command delivers now; waits at most 0.1 s, ending as
    // soon as output arrives, when nothing is waiting. Reports tokens and ends the shell when
    // shellExitToken() shows.
    QString readFromChannelStdErr(bool stderrStream);
    // Writes to the running command's input; false (error 1002) when that fails.
    bool writeStdin(const QString &text, ZUNOError *error = nullptr);
    bool writeStdinData(const char *bytes, qsizetype size, ZUNOError *error = nullptr);
    // A terminal gets "\nexit\n"; a shell without one gets end of file.
    void exitRemoteShell();
    // The running command reads end of file from its input from now on.
    void sendEndOfInput();

    // SFTP ------------------------------------------------------------------------------
    // The SFTP session, made by the first SFTP operation; a failed start is forgotten, so the
    // next operation tries again.
    bool connectSftpSessionWithError(ZUNOError *error = nullptr);
    // false without an error when the server says there is no such file.
    bool remoteFileExists(const QString &path, ZUNOError *error = nullptr);
    // Mode 0755; true also when the folder exists already.
    bool createRemoteDirectory(const QString &path, ZUNOError *error = nullptr);
    bool deleteRemoteFile(const QString &path, ZUNOError *error = nullptr);
    bool deleteRemoteDirectory(const QString &path, ZUNOError *error = nullptr);
    // Writes the local file to the server under a name of its own beside remotePath
    // ("<folder>/.<name>.<random>.part", mode 0774), then renames it over remotePath, which keeps
    // what it held until then (with the server's posix-rename@openssh.com extension in one step;
    // without it an existing remotePath moves aside just before the rename). A read, write, close
    // or rename that fails fails the copy (error 1004) and the part goes; where it cannot (a
    // connection that dropped), the error's message ends with where it stays:
    // "; what was sent stays on the server as <part>".
    bool copyLocalFile(const QString &localPath, const QString &remotePath, ZUNOError *error = nullptr);
    // Not available: always false with an error of code 0.
    bool copyRemoteFile(const QString &remotePath, const QString &localPath, ZUNOError *error = nullptr);

    // Properties ------------------------------------------------------------------------
    QString host() const { return m_host; }
    void setHost(const QString &host) { m_host = host; }
    QString username() const { return m_username; }
    void setUsername(const QString &username) { m_username = username; }
    // Kept in memory only, wiped at logout and when the session goes.
    QString password() const { return m_password.toText(); }
    void setPassword(const QString &password) { m_password = platform::SecretBytes::fromText(password); }
    ZUNOSshDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZUNOSshDelegate *delegate) { m_delegate = delegate; } // not owned
    sftp_session_struct *sftpSession() const { return m_sftpSession; }
    ssh_channel_struct *commandChannel() const { return m_commandChannel; }
    // When a command's output shows this text, its shell is told to finish.
    QString shellExitToken() const { return m_shellExitToken; }
    void setShellExitToken(const QString &token) { m_shellExitToken = token; }
    // Prompt texts reported to the delegate when they show up in the output.
    QStringList &tokens() { return m_tokens; }
    const QStringList &tokens() const { return m_tokens; }
    void setTokens(const QStringList &tokens) { m_tokens = tokens; }
    // The bound of a command's answer, in characters (KeptOutput's; below 0: none).
    qsizetype outputLimit() const { return m_output.limit(); }
    void setOutputLimit(qsizetype characters) { m_output.setLimit(characters); }
    // The connection time-out in seconds.
    int timeout() const { return m_timeout; }
    void setTimeout(int seconds);
    // Kept for callers; the session does not read it.
    bool isAsync() const { return m_async; }
    void setAsync(bool value) { m_async = value; }
    // Protocol 1 is not available: while this is set, connecting fails (error 1000).
    bool isOnlySshV1() const { return m_onlySshV1; }
    void setOnlySshV1(bool value) { m_onlySshV1 = value; }
    bool isOverwriteChangedHostKey() const { return m_overwriteChangedHostKey; }
    void setOverwriteChangedHostKey(bool value) { m_overwriteChangedHostKey = value; }
    bool isInCommandShell() const { return m_inCommandShell; }
    bool isInCommandTerminal() const { return m_inCommandTerminal; }
    bool loggedIn() const { return m_loggedIn; }

    // The server's port is 22; tests point the session at a server of their own.
    void setPortForTesting(int port) { m_port = port; }

private:
    // What one stream of the running command has delivered so far.
    struct StreamState {
        ZUNOStreamDecoder decoder{ZUNOStreamDecoder::InvalidBytes::Latin1};
        // The end of the earlier text, so that a token split between reads is found.
        QString window;
    };

    bool authenticate(ZUNOError *error);
    bool buildSshError(ZUNOError *error, int code, const QString &format, const QString &subject) const;
    bool sftpFailure(ZUNOError *error, const QString &format, const QString &path) const;
    // Renames an upload's whole part over its target; false with error 1004 naming the target.
    bool replaceRemoteFile(const QString &part, const QString &remotePath, ZUNOError *error);
    // Removes a failed upload's part, or adds to error where it stays; false.
    bool uploadFailed(const QString &part, ZUNOError *error);
    void waitForOutput();
    bool channelEnded() const;
    QString decodePiece(StreamState &state, const QByteArray &bytes);
    void reportTokens(StreamState &state, const QString &text, ZUNOSshStream stream);
    void deliver(ZUNOSshStream stream, const QString &text);
    void closeChannel();

    QString m_host;
    QString m_username;
    platform::SecretBytes m_password;
    ZUNOSshDelegate *m_delegate = nullptr;
    ssh_session_struct *m_session = nullptr;
    sftp_session_struct *m_sftpSession = nullptr;
    ssh_channel_struct *m_commandChannel = nullptr;
    QString m_shellExitToken;
    bool m_inCommandShell = false;
    bool m_inCommandTerminal = false;
    bool m_loggedIn = false;
    bool m_async = false;
    bool m_onlySshV1 = false;
    bool m_overwriteChangedHostKey = false;
    int m_timeout = 0;
    QStringList m_tokens;
    int m_port = 22;
    std::array<StreamState, 2> m_streams;
    // The running command's answer.
    platform::KeptOutput m_output;
    // A read that hit an error ends the command.
    bool m_readFailed = false;
};

} // namespace zuno::core

#pragma once
// A task whose command runs on another computer over an SSH session (ZUNOSsh) as the login
// user. The run sends the command line (the path as it is, each argument quoted for the
// remote shell) as one remote command and answers both streams untrimmed, in the order read;
// the output goes to the task's delegate as standard output and error chunks.
//
// Several tasks may share one session, one command at a time: the running task is the
// session's delegate for its run, and a task that goes away stops being its delegate.

#include "core/ZUNOBaseTask.h"
#include "core/ZUNOSsh.h"
#include "platform/SecretBytes.h"

#include <memory>

namespace zuno::core {

class ZUNORemoteTask : public ZUNOBaseTask, public ZUNOSshDelegate {
public:
    // A task on a session of its own.
    explicit ZUNORemoteTask(const QString &commandPath, const QStringList &args = {});
    // A task on a session that other tasks may share.
    ZUNORemoteTask(const QString &commandPath, const QStringList &args, std::shared_ptr<ZUNOSsh> ssh);
    ~ZUNORemoteTask() override;

    // Keeps the user and password and logs the session in.
    bool authenticateHost(const QString &host, const QString &username, const QString &password,
                          ZUNOError *error = nullptr);
    // The command path as it is, then each argument single-quoted, separated by blanks. The
    // path is shell text of the caller's own (callers run "echo 'x'" as a path without
    // arguments), so it is not quoted: what comes from outside belongs in the arguments.
    virtual QString remoteCommand() const;
    // Runs remoteCommand() on the session: "" when it did not start (the error says why). The
    // answer is bounded by the task's outputLimit() (error 1101 past it).
    // No lines are split, nothing is kept in outputText(), and input is not sent: callers
    // write to the command with writeToStdin().
    QString runWithInputData(const std::optional<QByteArray> &input, ZUNOError *error = nullptr) override;
    // Throws ZUNOException "Error writing to remote command STDIN" when the write fails.
    void writeDataToStdin(const QByteArray &data) override;
    // Logs the session out; for a caller that is done with it.
    void cleanupTask() override;
    QString description() const override;

    QString loginUsername() const { return m_loginUsername; }
    QString loginPassword() const { return m_loginPassword.toText(); }
    std::shared_ptr<ZUNOSsh> ssh() const { return m_ssh; }

    void sshReceivedStdout(ZUNOSsh &ssh, const QString &text) override;
    void sshReceivedStderr(ZUNOSsh &ssh, const QString &text) override;
    // A plain task answers no prompt.
    void sshReceivedToken(ZUNOSsh &ssh, const QString &token, ZUNOSshStream stream) override;

protected:
    const platform::SecretBytes &loginPasswordBytes() const { return m_loginPassword; }

private:
    QString m_loginUsername;
    platform::SecretBytes m_loginPassword;
    std::shared_ptr<ZUNOSsh> m_ssh;
};

} // namespace zuno::core

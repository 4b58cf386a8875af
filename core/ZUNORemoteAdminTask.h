#pragma once
// A remote task run through sudo: "sudo -p '<prompt>' -S <command line>". sudo's password
// prompt is answered with the admin password (the login password when none is set) when it
// shows up on standard error, at most once per run. Each run's prompt is sudoPasswordPrompt()
// followed by 16 random hex digits, so text that the command prints cannot pass for it.

#include "core/ZUNORemoteTask.h"

namespace zuno::core {

class ZUNORemoteAdminTask : public ZUNORemoteTask {
public:
    explicit ZUNORemoteAdminTask(const QString &commandPath, const QStringList &args = {});
    ZUNORemoteAdminTask(const QString &commandPath, const QStringList &args, std::shared_ptr<ZUNOSsh> ssh);

    // The line of the next run, with that run's prompt.
    QString remoteCommand() const override;
    QString runWithInputData(const std::optional<QByteArray> &input, ZUNOError *error = nullptr) override;
    void sshReceivedToken(ZUNOSsh &ssh, const QString &token, ZUNOSshStream stream) override;
    QString description() const override;

    // Null falls back to the login user name and password.
    QString adminUsername() const;
    void setAdminUsername(const QString &username) { m_adminUsername = username; }
    QString adminPassword() const;
    void setAdminPassword(const QString &password);
    // With it sudo reads the password from the command's input ("-S").
    bool useSudoPassword() const { return m_useSudoPassword; }
    void setUseSudoPassword(bool value) { m_useSudoPassword = value; }
    QString sudoPasswordPrompt() const { return m_sudoPasswordPrompt; }
    void setSudoPasswordPrompt(const QString &prompt) { m_sudoPasswordPrompt = prompt; }

private:
    const platform::SecretBytes &adminPasswordBytes() const;

    QString m_adminUsername;
    platform::SecretBytes m_adminPassword;
    bool m_hasAdminPassword = false;
    bool m_useSudoPassword = true;
    QString m_sudoPasswordPrompt = QStringLiteral("SudoPassword:");
    // The random end of the next run's prompt.
    QString m_marker;
    // The prompt of the run under way, and whether it was answered.
    QString m_runPrompt;
    bool m_answered = false;
};

} // namespace zuno::core

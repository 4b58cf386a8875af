#pragma once
// The support library's privileged task: runs its command as root through an authorization of
// its own (made at the first authentication), with the user name and password it was given.
// The run is the core privileged tasks' run: "/bin/sh" with standard input and output on the two-way
// stream of the start as root and standard error through a private named pipe; it ends with
// standard output, and the exit status is never known.
//
// The password stays in memory only, as secret bytes wiped at resetCreds(), at a failed
// authentication and when the task goes.

#include "core/ZUNOPrivilegedTaskBase.h"
#include "platform/SecretBytes.h"

#include <memory>
#include <optional>

namespace zuno::support {

class ZUNOAuthorization;

class ZUNOLocalAdminTask : public core::ZUNOPrivilegedTaskBase {
public:
    explicit ZUNOLocalAdminTask(const QString &commandPath, const QStringList &args = {});
    ZUNOLocalAdminTask(const QString &commandPath, const QString &argument);
    ~ZUNOLocalAdminTask() override;

    // Keeps both when both are given (else clears them), then authenticateWithError(); a
    // failure clears them again.
    bool authenticateUsername(const QString &username, const QString &password, ZUNOError *error = nullptr);
    // Makes the authorization when there is none and authorizes it for the administrator right
    // with the kept user name and password, prompting allowed; a failure drops it.
    bool authenticateWithError(ZUNOError *error = nullptr);
    // Forgets the user name and wipes the password.
    void resetCreds();

    QString description() const override;

    // The process id from a "Running with PID:(n)" line, or -1.
    static qint64 getPIDFromData(const QByteArray &data);
    // Ends the process pid() as root ("/bin/kill -9"), authorizing first; nothing while pid()
    // is negative.
    void killProcess();

    // The task's authorization; null before the first authentication and after a failed one.
    ZUNOAuthorization *authorization() const { return m_authorization.get(); }

protected:
    // The input plays no part: prompts are answered with writeToStdin() while the command runs.
    bool performTaskWithInput(const std::optional<QByteArray> &input, ZUNOError *error) override;

private:
    bool authorizeAdminRight(ZUNOError *error);
    bool startAsRoot(const QString &shell, const QStringList &shellArgs, int *stdio, ZUNOError *error);

    std::unique_ptr<ZUNOAuthorization> m_authorization;
    QString m_username;
    std::optional<platform::SecretBytes> m_password;
};

} // namespace zuno::support

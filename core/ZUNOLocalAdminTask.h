#pragma once
// The privileged task: runs its command as root through the process's shared authorization.
// The run is the privileged task base's: "/bin/sh" with standard input and output on the
// two-way stream of the privileged execution and standard error through a named pipe. The run
// ends when standard output ends; the exit status is never known.

#include "core/ZUNOPrivilegedTaskBase.h"

namespace zuno::core {

class ZUNOAuthorization;

inline const QString ZUNOPidMarker = QStringLiteral("Running with PID:(");

class ZUNOLocalAdminTask : public ZUNOPrivilegedTaskBase {
public:
    explicit ZUNOLocalAdminTask(const QString &commandPath, const QStringList &args = {});
    ZUNOLocalAdminTask(const QString &commandPath, const QString &argument);
    ~ZUNOLocalAdminTask() override;

    // Authenticates the shared authorization; a null user name stands for the current user.
    bool authenticateUsername(const QString &username, const QString &password, ZUNOError *error = nullptr);

    QString description() const override;

    // The process id from a "Running with PID:(n)" line, or -1; the ")" needs one character
    // after it.
    static qint64 getPIDFromData(const QByteArray &data);
    // Ends the process whose id the host set with setPid(), as root; nothing while it is -1.
    void killProcess();

    ZUNOAuthorization &auth() const;
    QString adminUsername() const { return m_adminUsername; }
    bool allowUserInteraction() const { return m_allowUserInteraction; }
    void setAllowUserInteraction(bool allow) { m_allowUserInteraction = allow; }

protected:
    bool performTaskWithInput(const std::optional<QByteArray> &input, ZUNOError *error) override;

private:
    QString m_adminUsername;
    bool m_allowUserInteraction = true;
};

} // namespace zuno::core

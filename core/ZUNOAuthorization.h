#pragma once
// The process's one authorization: acquires the administrator right, runs a tool as root and
// hands itself to a child as a 32-byte external form.
//
// On this system the right travels with the process credentials: a child started through
// the privilege backend runs as root. The external form is an opaque token, so a process
// rebuilt from it holds a usable right exactly when it runs as root.

#include "platform/ZUNOError.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>

namespace zuno::core {

inline const QString ZUNOAdminRightName = QStringLiteral("system.privilege.admin");
constexpr int ZUNOExternalFormSize = 32;

class ZUNOAuthorization {
public:
    // The process's instance; every other way to make one yields it too.
    static ZUNOAuthorization &sharedAuthorization();

    // Takes over the right of the process that made data (its first 32 bytes). Throws the
    // exception "AuthorizationError" when fewer than 32 bytes are given.
    void initWithExternalAuth(const QByteArray &data);
    // The same with exactly 32 bytes read from standard input.
    void initWithExternalAuthFromStdin();

    bool authenticate(ZUNOError *error = nullptr);
    // A null user name sends no environment; a password goes only with a user name.
    bool authenticateUsername(const QString &username, const QString &password, ZUNOError *error = nullptr);

    // Runs tool as root. With outPipe, *outPipe receives a descriptor of a two-way stream
    // that is the tool's standard input and output; the caller closes it.
    bool executeCommand(const QString &tool, const QStringList &args, int *outPipe,
                        ZUNOError *error = nullptr);

    // The 32-byte external form.
    QByteArray externalRef() const;

    bool allowUserInteraction() const { return m_allowUserInteraction.load(); }
    void setAllowUserInteraction(bool allow) { m_allowUserInteraction.store(allow); }

    ZUNOAuthorization(const ZUNOAuthorization &) = delete;
    ZUNOAuthorization &operator=(const ZUNOAuthorization &) = delete;

private:
    ZUNOAuthorization();
    ~ZUNOAuthorization();

    // The instance is used from whichever thread authenticates or runs a privileged task.
    mutable std::mutex m_mutex;
    QByteArray m_authRef;
    std::atomic<bool> m_allowUserInteraction{true};
};

} // namespace zuno::core

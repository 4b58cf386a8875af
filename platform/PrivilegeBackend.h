#pragma once
// Root rights for a process that may not have them: acquiring the administrator right and
// running a tool as root with a two-way stream as its standard input and output.
// Status numbers follow the authorization framework the system was written for (0 success).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace zuno::platform {

enum AuthorizationStatus : int {
    errAuthorizationSuccess = 0,
    errAuthorizationInvalidSet = -60001,
    errAuthorizationDenied = -60005,
    errAuthorizationCanceled = -60006,
    errAuthorizationInteractionNotAllowed = -60007,
    errAuthorizationToolExecuteFailure = -60031,
};

// One item of the environment handed over with a rights request ("username", "password").
struct AuthorizationItem {
    QString name;
    QByteArray value;
};

class PrivilegeBackend {
public:
    virtual ~PrivilegeBackend() = default;

    // Acquires the administrator right; answers a status.
    virtual int acquireAdminRight(const QList<AuthorizationItem> &environment, bool allowInteraction) = 0;

    // Starts tool with args as root, not waiting for it. With stdio non-null, *stdio receives
    // our end of a two-way stream that is the tool's standard input and output (the caller
    // closes it); without, the tool's standard input and output are /dev/null.
    virtual int executeWithPrivileges(const QString &tool, const QStringList &args, int *stdio) = 0;

    // Forgets any secret held for later executions.
    virtual void forget() {}

    // The process's backend: the system one unless a test installed another.
    static PrivilegeBackend &instance();
    // Installs a backend (not owned); nullptr restores the system one.
    static void install(PrivilegeBackend *backend);
};

// Starts argv[0] with the rest of argv as a detached process (nobody waits for it) whose
// standard input and output are a two-way stream; answers a status. The already-root path
// of the system backend, and what test backends use to run a tool for real.
int spawnWithTwoWayStream(const QStringList &argv, int *stdio, const QByteArray &firstInput = {});

bool runningAsRoot();

} // namespace zuno::platform

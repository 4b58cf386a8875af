#pragma once
// Root rights for a process that may not have them: acquiring the administrator right and
// running a tool as root with a two-way stream as its standard input and output.
// Status numbers follow the authorization framework the system was written for (0 success).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace zuno::platform {

enum AuthorizationStatus : int {
    errAuthorizationSuccess = 0,
    errAuthorizationInvalidSet = -60001,
    errAuthorizationDenied = -60005,
    errAuthorizationCanceled = -60006,
    errAuthorizationInteractionNotAllowed = -60007,
    errAuthorizationInternal = -60008,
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

    // A session of its own: a backend whose password and rights serve only its owner. The
    // default answers a session that forwards every call to this backend (which must outlive
    // it); the system backend answers a fresh instance of itself.
    virtual std::unique_ptr<PrivilegeBackend> newSession();

    // Runs argv[0] with the rest of argv as root to its end, through executeWithPrivileges()
    // and a small shell wrapper that reports the exit status after the output. input is the
    // tool's standard input; *output (when given) receives its standard output and error.
    // Answers the exit status (128 + the signal for a tool a signal ended), or a negative
    // status when it could not be run as root.
    virtual int runWithPrivilegesAndWait(const QStringList &argv, const QByteArray &input = {},
                                         QByteArray *output = nullptr);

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

// Copies source to target as root through session ("install"): owner and group root, the
// given mode (octal text), missing folders of target made. Answers as runWithPrivilegesAndWait.
int installFileAsRoot(PrivilegeBackend &session, const QString &source, const QString &target,
                      const QString &mode, QByteArray *output = nullptr);
// The same for data, written first into a private folder of ours (removed afterwards).
int installDataAsRoot(PrivilegeBackend &session, const QByteArray &data, const QString &target,
                      const QString &mode, QByteArray *output = nullptr);

// Overwrites the values of a rights request's environment once it has been handed over.
void wipeAuthorizationItems(QList<AuthorizationItem> &items);

} // namespace zuno::platform

#include "platform/Injectable.h"
#include "platform/LowLevelIO.h"
#include "platform/PrivilegeBackend.h"
#include "platform/UserDatabase.h"
#include "platform/linux/ArgumentVector.h"

#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

const QString kSudo = QStringLiteral("/usr/bin/sudo");
const QString kPkexec = QStringLiteral("/usr/bin/pkexec");

bool isExecutable(const QString &path)
{
    return QFileInfo(path).isExecutable();
}

// sudo reading the user's password from standard input without a prompt. -k: it reads the
// password first on every run, so the password never reaches the command.
QStringList sudoWithPassword(const QStringList &arguments)
{
    return QStringList{kSudo, QStringLiteral("-S"), QStringLiteral("-k"), QStringLiteral("-p"), QString()} +
           arguments;
}

void wipe(QByteArray &secret)
{
    volatile char *bytes = secret.data();
    for (qsizetype i = 0; i < secret.size(); ++i)
        bytes[i] = 0;
    secret.clear();
}

// Runs argv to the end with input on its standard input; answers its exit status or -1.
int runAndWait(const QStringList &argv, const QByteArray &input)
{
    int stdio = -1;
    if (spawnWithTwoWayStream(argv, &stdio, input) != errAuthorizationSuccess)
        return -1;
    ::shutdown(stdio, SHUT_WR);
    // The tool is detached; its end of the stream closes when it exits. Its exit status
    // travels back as the last byte written by the wrapper below.
    QByteArray output;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(stdio, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        output.append(buffer, n);
    }
    ::close(stdio);
    return output.isEmpty() ? -1 : int(uchar(output.back()));
}

// Asks the tool for its exit status: "sh -c '"$@" >/dev/null 2>&1; printf ...'" prints the
// status as one byte after the tool ends, so that a detached run can still report it.
QStringList withStatusByte(const QStringList &argv)
{
    return QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                       QStringLiteral("\"$@\" >/dev/null 2>&1; s=$?; printf \"\\\\$(printf %o $s)\""),
                       QStringLiteral("sh")} +
           argv;
}

// The system's backend: root runs directly; otherwise sudo with the user's own password, or
// pkexec, which asks through the desktop's authentication agent.
class SystemPrivilegeBackend : public PrivilegeBackend {
public:
    ~SystemPrivilegeBackend() override { forget(); }

    int acquireAdminRight(const QList<AuthorizationItem> &environment, bool allowInteraction) override
    {
        if (runningAsRoot())
            return errAuthorizationSuccess;
        QString user;
        QByteArray password;
        for (const AuthorizationItem &item : environment) {
            if (item.name == QLatin1String("username"))
                user = QString::fromUtf8(item.value);
            else if (item.name == QLatin1String("password"))
                password = item.value;
        }
        // sudo validates only the caller's own password.
        if (!user.isEmpty() && user != currentUserName())
            return errAuthorizationDenied;
        if (!password.isEmpty())
            return acquireWithPassword(password);
        if (!allowInteraction || !isExecutable(kPkexec))
            return errAuthorizationInteractionNotAllowed;
        // pkexec keeps no right between runs; this asks once so that a refusal shows now.
        if (runAndWait(withStatusByte({kPkexec, QStringLiteral("/bin/true")}), {}) != 0)
            return errAuthorizationCanceled;
        return errAuthorizationSuccess;
    }

    int executeWithPrivileges(const QString &tool, const QStringList &args, int *stdio) override
    {
        if (runningAsRoot())
            return spawnWithTwoWayStream(QStringList{tool} + args, stdio);
        if (!m_password.isEmpty())
            return spawnWithTwoWayStream(sudoWithPassword(QStringList{QStringLiteral("--"), tool} + args),
                                         stdio, m_password + '\n');
        if (!isExecutable(kPkexec))
            return errAuthorizationInteractionNotAllowed;
        return spawnWithTwoWayStream(QStringList{kPkexec, tool} + args, stdio);
    }

    void forget() override { wipe(m_password); }

private:
    int acquireWithPassword(const QByteArray &password)
    {
        if (!isExecutable(kSudo))
            return errAuthorizationDenied;
        if (runAndWait(withStatusByte(sudoWithPassword({QStringLiteral("-v")})), password + '\n') != 0)
            return errAuthorizationDenied;
        wipe(m_password);
        m_password = password;
        return errAuthorizationSuccess;
    }

    QByteArray m_password;
};

} // namespace

bool runningAsRoot()
{
    return ::geteuid() == 0;
}

PrivilegeBackend &PrivilegeBackend::instance()
{
    return Injectable<PrivilegeBackend, SystemPrivilegeBackend>::instance();
}

void PrivilegeBackend::install(PrivilegeBackend *backend)
{
    Injectable<PrivilegeBackend, SystemPrivilegeBackend>::install(backend);
}

int spawnWithTwoWayStream(const QStringList &argv, int *stdio, const QByteArray &firstInput)
{
    if (argv.isEmpty())
        return errAuthorizationInvalidSet;
    const ArgumentVector args(argv);

    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return errAuthorizationToolExecuteFailure;
    // A pipe reports whether exec succeeded: it closes on exec, or carries errno.
    int report[2] = {-1, -1};
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(pair[0]);
        ::close(pair[1]);
        return errAuthorizationToolExecuteFailure;
    }
    const int devNull = stdio ? -1 : ::open("/dev/null", O_RDWR | O_CLOEXEC);

    const pid_t child = ::fork();
    if (child == 0) {
        // Double fork: the tool is adopted by init and nobody here needs to wait for it.
        if (::fork() != 0)
            ::_exit(0);
        const int io = stdio ? pair[1] : devNull;
        ::dup2(io, STDIN_FILENO);
        ::dup2(io, STDOUT_FILENO);
        ::execv(args.program(), args.data());
        const int error = errno;
        (void)!::write(report[1], &error, sizeof(error));
        ::_exit(127);
    }
    ::close(pair[1]);
    ::close(report[1]);
    if (devNull >= 0)
        ::close(devNull);
    int failure = 0;
    if (child > 0) {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ssize_t n;
        while ((n = ::read(report[0], &failure, sizeof(failure))) < 0 && errno == EINTR) {
        }
        if (n <= 0)
            failure = 0;
    }
    ::close(report[0]);
    if (child < 0 || failure != 0) {
        ::close(pair[0]);
        return errAuthorizationToolExecuteFailure;
    }
    if (!firstInput.isEmpty() && !writeFully(pair[0], firstInput)) {
        ::close(pair[0]);
        return errAuthorizationToolExecuteFailure;
    }
    if (stdio)
        *stdio = pair[0];
    else
        ::close(pair[0]);
    return errAuthorizationSuccess;
}

} // namespace zuno::platform

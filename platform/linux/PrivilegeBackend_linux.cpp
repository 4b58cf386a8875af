#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "platform/Injectable.h"
#include "platform/LowLevelIO.h"
#include "platform/PrivilegeBackend.h"
#include "platform/SecretBytes.h"
#include "platform/ToolMap.h"
#include "platform/UserDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <security/pam_appl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

const QString kSudo = QStringLiteral("/usr/bin/sudo");
const QString kPkexec = QStringLiteral("/usr/bin/pkexec");
// Our askpass helper, in the libexec folder, and the variable that names its named pipe.
const QString kAskpassName = QStringLiteral("zuno-askpass");
const QString kAskpassFifoVariable = QStringLiteral("ZUNO_ASKPASS_FIFO");

bool isExecutable(const QString &path)
{
    return QFileInfo(path).isExecutable();
}

// Starts argv[0] with the rest as arguments, leaving it to run; the child's standard input
// and output are a two-way stream handed back in *stdio, or /dev/null without stdio.
int launch(const QStringList &argv, int *stdio, ChildProcess::Options options)
{
    if (argv.isEmpty())
        return errAuthorizationInvalidSet;
    options.stdio = stdio ? ChildProcess::Stdio::SocketPair : ChildProcess::Stdio::DevNull;
    ChildProcess child;
    if (!child.start(argv.first(), argv.mid(1), options))
        return errAuthorizationToolExecuteFailure;
    if (stdio)
        *stdio = child.takeStream();
    return errAuthorizationSuccess; // the process's reaper takes the child when it ends
}

// Runs argv to its end with /dev/null as its input and output; its exit status, or -1 when
// it could not be started or a signal ended it.
int runToEnd(const QStringList &argv, ChildProcess::Options options)
{
    options.stdio = ChildProcess::Stdio::DevNull;
    ChildProcess child;
    if (!child.start(argv.first(), argv.mid(1), options))
        return -1;
    const int status = child.waitForExit();
    return child.endedBySignal() ? -1 : status;
}

ChildProcess::Options cleanOptions()
{
    ChildProcess::Options options;
    options.cleanEnvironment = true;
    return options;
}

// The password for sudo, never on the command's standard input: a named pipe in a private
// folder holds it for our askpass helper, which sudo runs when it needs the password and
// which takes it out without waiting and removes the pipe and the folder. A second prompt (a
// wrong password) finds no pipe, and sudo gives up. Where sudo never asked, the folder goes
// when this object goes.
class AskpassChannel {
public:
    ~AskpassChannel()
    {
        m_fifo.reset();
        if (!m_fifoPath.isEmpty())
            removeFileAndFolder(m_fifoPath);
    }

    bool open(const SecretBytes &password)
    {
        const QString folder = makePrivateFolder(temporaryFolder(), QStringLiteral("zuno-askpass."));
        if (folder.isNull())
            return false;
        m_fifoPath = folder + QStringLiteral("/password");
        const QByteArray path = QFile::encodeName(m_fifoPath);
        if (::mkfifo(path.constData(), 0600) != 0)
            return false;
        // Held open for reading and writing, so the pipe keeps its content until sudo asks.
        m_fifo.reset(::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
        const SecretBytes line = password.withAppended('\n');
        return m_fifo.isOpen() && line.size() <= qsizetype(PIPE_BUF) &&
               ::write(m_fifo.get(), line.data(), size_t(line.size())) == ssize_t(line.size());
    }

    // The options of a sudo run that may ask through this channel.
    ChildProcess::Options options(const std::shared_ptr<AskpassChannel> &self) const
    {
        ChildProcess::Options options = cleanOptions();
        options.extraEnvironment = {QStringLiteral("SUDO_ASKPASS=") + libexecDir() + QLatin1Char('/') +
                                        kAskpassName,
                                    kAskpassFifoVariable + QLatin1Char('=') + m_fifoPath};
        options.keepUntilExit = self;
        return options;
    }

private:
    QString m_fifoPath;
    UniqueDescriptor m_fifo;
};

// Answers every hidden prompt of the authentication with the password.
int answerWithPassword(int count, const pam_message **messages, pam_response **responses, void *data)
{
    const auto *password = static_cast<const SecretBytes *>(data);
    auto *replies = static_cast<pam_response *>(std::calloc(size_t(count), sizeof(pam_response)));
    if (!replies)
        return PAM_BUF_ERR;
    for (int i = 0; i < count; ++i) {
        if (messages[i]->msg_style == PAM_PROMPT_ECHO_OFF)
            replies[i].resp =
                ::strndup(password->isEmpty() ? "" : password->data(), size_t(password->size()));
    }
    *responses = replies; // the PAM library wipes and frees the answers
    return PAM_SUCCESS;
}

// The pause that the authentication modules ask for after a failure (against guessing),
// waited on the process's clock like every other delay, instead of the PAM library's own sleep.
void pauseAfterFailedAuthentication(int status, unsigned microseconds, void *)
{
    if (status != PAM_SUCCESS)
        Clock::instance().sleepMs(qint64(microseconds) / 1000);
}

// Checks the user's own password the way sudo would, for the case that sudo itself asks
// for none: a wrong password must never pass.
bool isUsersPassword(const QString &user, const SecretBytes &password)
{
    const pam_conv conversation{answerWithPassword, const_cast<SecretBytes *>(&password)};
    pam_handle_t *handle = nullptr;
    const QByteArray name = user.toLocal8Bit();
    if (::pam_start("sudo", name.constData(), &conversation, &handle) != PAM_SUCCESS)
        return false;
    void (*pause)(int, unsigned, void *) = pauseAfterFailedAuthentication;
    if (::pam_set_item(handle, PAM_FAIL_DELAY, reinterpret_cast<const void *>(pause)) != PAM_SUCCESS) {
        ::pam_end(handle, PAM_SYSTEM_ERR);
        return false;
    }
    const int result = ::pam_authenticate(handle, PAM_SILENT | PAM_DISALLOW_NULL_AUTHTOK);
    ::pam_end(handle, result);
    return result == PAM_SUCCESS;
}

// The system's backend: root runs directly; otherwise sudo with the user's own password, or
// pkexec, which asks through the desktop's authentication agent. pkexec and sudo stay
// children of ours for their whole run: pkexec refuses to work for a parent that is gone.
class SystemPrivilegeBackend : public PrivilegeBackend {
public:
    ~SystemPrivilegeBackend() override { forget(); }

    int acquireAdminRight(const QList<AuthorizationItem> &environment, bool allowInteraction) override
    {
        if (runningAsRoot())
            return errAuthorizationSuccess;
        QString user;
        SecretBytes password;
        for (const AuthorizationItem &item : environment) {
            if (item.name == QLatin1String("username"))
                user = QString::fromUtf8(item.value);
            else if (item.name == QLatin1String("password"))
                password = SecretBytes(item.value);
        }
        // sudo validates only the caller's own password.
        if (!user.isEmpty() && user != currentUserName())
            return errAuthorizationDenied;
        if (!password.isEmpty())
            return acquireWithPassword(std::move(password));
        if (!allowInteraction || !isExecutable(kPkexec))
            return errAuthorizationInteractionNotAllowed;
        // pkexec keeps no right between runs; this asks once so that a refusal shows now.
        if (runToEnd({kPkexec, QStringLiteral("/bin/true")}, cleanOptions()) != 0)
            return errAuthorizationCanceled;
        return errAuthorizationSuccess;
    }

    int executeWithPrivileges(const QString &tool, const QStringList &args, int *stdio) override
    {
        if (runningAsRoot())
            return launch(QStringList{tool} + args, stdio, {});
        // What was granted is read under the lock; the child starts after it.
        bool granted = false;
        bool needsPassword = true;
        SecretBytes password;
        {
            std::lock_guard lock(m_mutex);
            granted = m_sudoGranted;
            needsPassword = m_needsPassword;
            if (granted && needsPassword)
                password = SecretBytes(QByteArrayView(m_password.data(), m_password.size()));
        }
        if (!granted) {
            if (!isExecutable(kPkexec))
                return errAuthorizationInteractionNotAllowed;
            return launch(QStringList{kPkexec, tool} + args, stdio, cleanOptions());
        }
        const QStringList command = QStringList{QStringLiteral("--"), tool} + args;
        if (!needsPassword)
            return launch(QStringList{kSudo, QStringLiteral("-n")} + command, stdio, cleanOptions());
        auto channel = std::make_shared<AskpassChannel>();
        if (!channel->open(password))
            return errAuthorizationToolExecuteFailure;
        return launch(QStringList{kSudo, QStringLiteral("-k"), QStringLiteral("-A")} + command, stdio,
                      channel->options(channel));
    }

    std::unique_ptr<PrivilegeBackend> newSession() override
    {
        return std::make_unique<SystemPrivilegeBackend>();
    }

    void forget() override
    {
        std::lock_guard lock(m_mutex);
        m_password.wipe();
        m_sudoGranted = false;
        m_needsPassword = true;
    }

private:
    int acquireWithPassword(SecretBytes password)
    {
        if (!isExecutable(kSudo))
            return errAuthorizationDenied;
        // Asks sudo whether this user needs a password at all, without a prompt.
        const bool needsPassword =
            runToEnd({kSudo, QStringLiteral("-k"), QStringLiteral("-n"), QStringLiteral("-v")},
                     cleanOptions()) != 0;
        const bool granted =
            needsPassword ? validateWithSudo(password) : isUsersPassword(currentUserName(), password);
        if (!granted)
            return errAuthorizationDenied;
        std::lock_guard lock(m_mutex);
        m_password = std::move(password);
        m_needsPassword = needsPassword;
        m_sudoGranted = true;
        return errAuthorizationSuccess;
    }

    static bool validateWithSudo(const SecretBytes &password)
    {
        auto channel = std::make_shared<AskpassChannel>();
        return channel->open(password) &&
               runToEnd({kSudo, QStringLiteral("-k"), QStringLiteral("-A"), QStringLiteral("-v")},
                        channel->options(channel)) == 0;
    }

    // Used from whichever thread authenticates or runs a privileged task.
    std::mutex m_mutex;
    SecretBytes m_password;
    bool m_sudoGranted = false;
    bool m_needsPassword = true;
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
    int stream = -1;
    const int status = launch(argv, stdio || !firstInput.isEmpty() ? &stream : nullptr, {});
    if (status != errAuthorizationSuccess)
        return status;
    UniqueDescriptor owned(stream);
    if (!firstInput.isEmpty() && !writeFully(owned.get(), firstInput))
        return errAuthorizationToolExecuteFailure;
    if (stdio)
        *stdio = owned.release();
    return errAuthorizationSuccess;
}

} // namespace zuno::platform

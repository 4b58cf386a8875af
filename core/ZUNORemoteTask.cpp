#include "core/ZUNORemoteTask.h"

#include "core/ZUNOShell.h"
#include "core/ZUNOTaskDelegate.h"
#include "platform/ZUNOException.h"

namespace zuno::core {

ZUNORemoteTask::ZUNORemoteTask(const QString &commandPath, const QStringList &args)
    : ZUNORemoteTask(commandPath, args, std::make_shared<ZUNOSsh>())
{
}

ZUNORemoteTask::ZUNORemoteTask(const QString &commandPath, const QStringList &args,
                               std::shared_ptr<ZUNOSsh> ssh)
    : ZUNOBaseTask(commandPath, args), m_ssh(std::move(ssh))
{
    m_ssh->setDelegate(this);
}

ZUNORemoteTask::~ZUNORemoteTask()
{
    // A session that outlives its task must not call it any more.
    if (m_ssh->delegate() == this)
        m_ssh->setDelegate(nullptr);
}

bool ZUNORemoteTask::authenticateHost(const QString &host, const QString &username, const QString &password,
                                      ZUNOError *error)
{
    m_loginUsername = username;
    m_loginPassword = platform::SecretBytes::fromText(password);
    return m_ssh->loginWithHost(host, username, password, error);
}

QString ZUNORemoteTask::remoteCommand() const
{
    QString line = commandPath();
    for (const QString &argument : args())
        line += QLatin1Char(' ') + ZUNOShell::singleQuoted(argument);
    return line;
}

QString ZUNORemoteTask::runWithInputData(const std::optional<QByteArray> &, ZUNOError *error)
{
    // The running task hears its session, also when other tasks share it, and its bound holds.
    m_ssh->setDelegate(this);
    m_ssh->setOutputLimit(outputLimit());
    return m_ssh->runRemoteCommand(remoteCommand(), error);
}

void ZUNORemoteTask::writeDataToStdin(const QByteArray &data)
{
    if (!m_ssh->writeStdin(QString::fromUtf8(data)))
        throw ZUNOException(QStringLiteral("Error writing to remote command STDIN"),
                            QStringLiteral("Error writing STDIN to command: '%1'").arg(commandPath()));
}

void ZUNORemoteTask::cleanupTask()
{
    m_ssh->logout();
}

QString ZUNORemoteTask::description() const
{
    return describe(QStringLiteral("ZUNORemoteTask"));
}

void ZUNORemoteTask::sshReceivedStdout(ZUNOSsh &, const QString &text)
{
    if (ZUNOTaskDelegate *receiver = delegate())
        receiver->taskReceivedStdout(*this, text);
}

void ZUNORemoteTask::sshReceivedStderr(ZUNOSsh &, const QString &text)
{
    if (ZUNOTaskDelegate *receiver = delegate())
        receiver->taskReceivedStderr(*this, text);
}

void ZUNORemoteTask::sshReceivedToken(ZUNOSsh &, const QString &, ZUNOSshStream) {}

} // namespace zuno::core

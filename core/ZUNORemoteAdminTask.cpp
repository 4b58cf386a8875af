#include "core/ZUNORemoteAdminTask.h"

#include "core/ZUNOShell.h"

#include <QRandomGenerator>
#include <QScopeGuard>

namespace zuno::core {

namespace {

QString newMarker()
{
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
}

} // namespace

ZUNORemoteAdminTask::ZUNORemoteAdminTask(const QString &commandPath, const QStringList &args)
    : ZUNORemoteTask(commandPath, args), m_marker(newMarker())
{
}

ZUNORemoteAdminTask::ZUNORemoteAdminTask(const QString &commandPath, const QStringList &args,
                                         std::shared_ptr<ZUNOSsh> ssh)
    : ZUNORemoteTask(commandPath, args, std::move(ssh)), m_marker(newMarker())
{
}

QString ZUNORemoteAdminTask::remoteCommand() const
{
    return QStringLiteral("sudo -p %1 %2%3")
        .arg(ZUNOShell::singleQuoted(m_sudoPasswordPrompt + m_marker),
             m_useSudoPassword ? QStringLiteral("-S ") : QString(), ZUNORemoteTask::remoteCommand());
}

QString ZUNORemoteAdminTask::runWithInputData(const std::optional<QByteArray> &input, ZUNOError *error)
{
    // This run's prompt is a token of the session for the run only.
    m_runPrompt = m_sudoPasswordPrompt + m_marker;
    m_answered = false;
    ssh()->tokens().append(m_runPrompt);
    const auto runEnd = qScopeGuard([this] {
        ssh()->tokens().removeOne(m_runPrompt);
        m_runPrompt.clear();
        m_marker = newMarker();
    });
    return ZUNORemoteTask::runWithInputData(input, error);
}

void ZUNORemoteAdminTask::sshReceivedToken(ZUNOSsh &ssh, const QString &token, ZUNOSshStream stream)
{
    // sudo prompts on standard error; the same text anywhere else is the command's own.
    if (stream != ZUNOSshStream::Stderr || m_runPrompt.isEmpty() || token != m_runPrompt)
        return;
    // Asked again, the password was wrong: sudo gets no second one, and end of input ends
    // its wait at once instead of after its own time-out.
    if (m_answered) {
        ssh.sendEndOfInput();
        return;
    }
    m_answered = true;
    const platform::SecretBytes line = adminPasswordBytes().withAppended('\n');
    ssh.writeStdinData(line.data(), line.size());
}

QString ZUNORemoteAdminTask::description() const
{
    return describe(QStringLiteral("ZUNORemoteAdminTask"));
}

QString ZUNORemoteAdminTask::adminUsername() const
{
    return m_adminUsername.isNull() ? loginUsername() : m_adminUsername;
}

QString ZUNORemoteAdminTask::adminPassword() const
{
    return adminPasswordBytes().toText();
}

void ZUNORemoteAdminTask::setAdminPassword(const QString &password)
{
    m_hasAdminPassword = !password.isNull();
    m_adminPassword = platform::SecretBytes::fromText(password);
}

const platform::SecretBytes &ZUNORemoteAdminTask::adminPasswordBytes() const
{
    return m_hasAdminPassword ? m_adminPassword : loginPasswordBytes();
}

} // namespace zuno::core

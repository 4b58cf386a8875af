#include "core/ZUNOLocalAdminTask.h"

#include "core/ZUNOAuthorization.h"
#include "core/ZUNOStringHelpers.h"
#include "platform/Trace.h"
#include "platform/UserDatabase.h"

namespace zuno::core {

ZUNOLocalAdminTask::ZUNOLocalAdminTask(const QString &commandPath, const QStringList &args)
    : ZUNOPrivilegedTaskBase(commandPath, args)
{
    setPid(-1);
    setStdinErrorHandler(
        [](const QString &reason) { ZUNO_TRACE_ERROR(QStringLiteral("STDIN: %1").arg(reason)); });
}

ZUNOLocalAdminTask::ZUNOLocalAdminTask(const QString &commandPath, const QString &argument)
    : ZUNOLocalAdminTask(commandPath, QStringList{argument})
{
}

ZUNOLocalAdminTask::~ZUNOLocalAdminTask() = default;

ZUNOAuthorization &ZUNOLocalAdminTask::auth() const
{
    return ZUNOAuthorization::sharedAuthorization();
}

bool ZUNOLocalAdminTask::authenticateUsername(const QString &username, const QString &password,
                                              ZUNOError *error)
{
    auth().setAllowUserInteraction(m_allowUserInteraction);
    m_adminUsername = username.isNull() ? platform::currentUserName() : username;
    return auth().authenticateUsername(m_adminUsername, password, error);
}

bool ZUNOLocalAdminTask::performTaskWithInput(const std::optional<QByteArray> &input, ZUNOError *error)
{
    const auto startAsRoot = [this](const QString &shell, const QStringList &shellArgs, int *stdio,
                                    ZUNOError *error) {
        ZUNOError failure;
        if (auth().executeCommand(shell, shellArgs, stdio, &failure))
            return true;
        ZUNO_TRACE_ERROR(QStringLiteral("Unable to complete command /bin/sh %1: %2")
                             .arg(shellArgs.join(QLatin1Char(' ')), failure.localizedDescription()));
        setError(error, failure);
        return false;
    };
    return runAsRoot(startAsRoot, input, error);
}

QString ZUNOLocalAdminTask::description() const
{
    return describe(QStringLiteral("ZUNOLocalAdminTask"));
}

qint64 ZUNOLocalAdminTask::getPIDFromData(const QByteArray &data)
{
    const QString text = QString::fromUtf8(data);
    const qsizetype marker = text.indexOf(ZUNOPidMarker);
    if (marker < 0 || !text.contains(QLatin1Char(')')))
        return -1;
    qsizetype position = marker + ZUNOPidMarker.size();
    const qsizetype start = position;
    while (position < text.size() - 1 && text.at(position) != QLatin1Char(')'))
        ++position;
    if (position >= text.size() - 1)
        return -1;
    return ZUNOStringHelpers::intValue(text.mid(start, position - start));
}

void ZUNOLocalAdminTask::killProcess()
{
    killProcessAsRoot([this](const QString &tool, const QStringList &args, int *stdio, ZUNOError *error) {
        return auth().executeCommand(tool, args, stdio, error);
    });
}

} // namespace zuno::core

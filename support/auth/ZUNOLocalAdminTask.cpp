#include "support/auth/ZUNOLocalAdminTask.h"

#include "core/ZUNOLocalAdminTask.h"
#include "support/auth/ZUNOAuthorization.h"
#include "support/auth/ZUNOAuthorizationRight.h"

namespace zuno::support {

ZUNOLocalAdminTask::ZUNOLocalAdminTask(const QString &commandPath, const QStringList &args)
    : ZUNOPrivilegedTaskBase(commandPath, args)
{
    setPid(-1);
}

ZUNOLocalAdminTask::ZUNOLocalAdminTask(const QString &commandPath, const QString &argument)
    : ZUNOLocalAdminTask(commandPath, QStringList{argument})
{
}

ZUNOLocalAdminTask::~ZUNOLocalAdminTask() = default;

bool ZUNOLocalAdminTask::authenticateUsername(const QString &username, const QString &password,
                                              ZUNOError *error)
{
    resetCreds();
    if (!username.isNull() && !password.isNull()) {
        m_username = username;
        QByteArray utf8 = password.toUtf8();
        m_password.emplace(utf8);
        platform::wipeBytes(utf8.data(), size_t(utf8.size()));
    }
    if (authenticateWithError(error))
        return true;
    resetCreds();
    return false;
}

bool ZUNOLocalAdminTask::authenticateWithError(ZUNOError *error)
{
    if (authorizeAdminRight(error))
        return true;
    m_authorization.reset();
    return false;
}

bool ZUNOLocalAdminTask::authorizeAdminRight(ZUNOError *error)
{
    if (!m_authorization)
        m_authorization = std::make_unique<ZUNOAuthorization>();
    const std::unique_ptr<ZUNOAuthorizationRight> right =
        ZUNOAuthorizationRight::executeWithPrivilegesRight();
    return m_authorization->authorizeForRight(right.get(), m_username, m_password ? &*m_password : nullptr,
                                              false, true, error);
}

void ZUNOLocalAdminTask::resetCreds()
{
    m_username.clear();
    m_password.reset();
}

bool ZUNOLocalAdminTask::startAsRoot(const QString &shell, const QStringList &shellArgs, int *stdio,
                                     ZUNOError *error)
{
    if (!authenticateWithError(error)) {
        resetCreds();
        return false;
    }
    return m_authorization->executeCommand(shell, shellArgs, stdio, error);
}

bool ZUNOLocalAdminTask::performTaskWithInput(const std::optional<QByteArray> &, ZUNOError *error)
{
    return runAsRoot([this](const QString &shell, const QStringList &shellArgs, int *stdio,
                            ZUNOError *failure) { return startAsRoot(shell, shellArgs, stdio, failure); },
                     std::nullopt, error);
}

QString ZUNOLocalAdminTask::description() const
{
    return describe(QStringLiteral("ZUNOLocalAdminTask"));
}

qint64 ZUNOLocalAdminTask::getPIDFromData(const QByteArray &data)
{
    return core::ZUNOLocalAdminTask::getPIDFromData(data);
}

void ZUNOLocalAdminTask::killProcess()
{
    killProcessAsRoot([this](const QString &tool, const QStringList &args, int *stdio, ZUNOError *error) {
        authorizeAdminRight(nullptr);
        return m_authorization->executeCommand(tool, args, stdio, error);
    });
}

} // namespace zuno::support

#include "core/ZUNOAuthorization.h"

#include "core/ZUNOErrors.h"
#include "platform/PrivilegeBackend.h"
#include "platform/RandomBytes.h"
#include "platform/Trace.h"
#include "platform/ZUNOException.h"

#include <QFile>

namespace zuno::core {

using platform::PrivilegeBackend;

namespace {

[[noreturn]] void throwAuthorizationError(const QString &reason)
{
    ZUNO_TRACE_ERROR(reason);
    throw ZUNOException(QStringLiteral("AuthorizationError"), reason);
}

QString describe(const QString &text)
{
    return text.isNull() ? QStringLiteral("(null)") : text;
}

} // namespace

ZUNOAuthorization &ZUNOAuthorization::sharedAuthorization()
{
    static ZUNOAuthorization authorization;
    return authorization;
}

ZUNOAuthorization::ZUNOAuthorization() : m_authRef(platform::secureRandomBytes(ZUNOExternalFormSize))
{
    if (m_authRef.isEmpty())
        throwAuthorizationError(QStringLiteral("Failed to initialize system authorization (%1)")
                                    .arg(platform::errAuthorizationInvalidSet));
}

// The backend wipes any password it holds when it goes away itself; at process exit it may
// already be gone when this object is.
ZUNOAuthorization::~ZUNOAuthorization() = default;

void ZUNOAuthorization::initWithExternalAuth(const QByteArray &data)
{
    if (data.size() < ZUNOExternalFormSize)
        throwAuthorizationError(QStringLiteral("Failed to initialize with external authorization (%1)")
                                    .arg(platform::errAuthorizationInvalidSet));
    const QByteArray form = data.left(ZUNOExternalFormSize);
    std::lock_guard lock(m_mutex);
    m_authRef = form;
}

QByteArray ZUNOAuthorization::externalRef() const
{
    std::lock_guard lock(m_mutex);
    return m_authRef;
}

void ZUNOAuthorization::initWithExternalAuthFromStdin()
{
    QFile in;
    QByteArray data;
    if (in.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        while (data.size() < ZUNOExternalFormSize) {
            const QByteArray part = in.read(ZUNOExternalFormSize - data.size());
            if (part.isEmpty())
                break;
            data += part;
        }
    }
    initWithExternalAuth(data);
}

bool ZUNOAuthorization::authenticate(ZUNOError *error)
{
    return authenticateUsername(QString(), QString(), error);
}

bool ZUNOAuthorization::authenticateUsername(const QString &username, const QString &password,
                                             ZUNOError *error)
{
    if (platform::runningAsRoot())
        return true;
    QList<platform::AuthorizationItem> environment;
    if (!username.isNull()) {
        environment.append({QStringLiteral("username"), username.toUtf8()});
        if (!password.isNull())
            environment.append({QStringLiteral("password"), password.toUtf8()});
    }
    const int status = PrivilegeBackend::instance().acquireAdminRight(environment, allowUserInteraction());
    platform::wipeAuthorizationItems(environment);
    if (status == platform::errAuthorizationSuccess)
        return true;
    ZUNOErrors::buildError(error, 1101, ZUNOCoreTaskObjectKey,
                           QStringLiteral("Unable to authenticate user: '%1'").arg(describe(username)));
    return false;
}

bool ZUNOAuthorization::executeCommand(const QString &tool, const QStringList &args, int *outPipe,
                                       ZUNOError *error)
{
    const int status = PrivilegeBackend::instance().executeWithPrivileges(tool, args, outPipe);
    if (status == platform::errAuthorizationSuccess)
        return true;
    ZUNOErrors::buildError(
        error, 1101, ZUNOCoreTaskObjectKey,
        QStringLiteral("Failed to run secure task '%1' (%2)").arg(args.join(QLatin1Char(' '))).arg(status));
    return false;
}

} // namespace zuno::core

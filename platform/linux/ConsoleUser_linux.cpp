#include "platform/Buses.h"
#include "platform/ConsoleUser.h"
#include "platform/Injectable.h"
#include "platform/UserDatabase.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace zuno::platform {

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const int kCallTimeoutMs = 5000;

// One property of a login1 object; an invalid variant when login1 does not answer.
QVariant login1Property(const QString &path, const QString &interface, const QString &name)
{
    QDBusConnection bus = systemBus();
    if (!bus.isConnected())
        return {};
    QDBusMessage get = QDBusMessage::createMethodCall(
        kLogin1, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = bus.call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// login1 names sessions and users by structures of an id and an object path.
template <typename Id>
bool readIdAndPath(const QVariant &value, const char *signature, Id *id, QDBusObjectPath *path)
{
    if (!value.canConvert<QDBusArgument>())
        return false;
    const QDBusArgument argument = value.value<QDBusArgument>();
    if (argument.currentSignature() != QLatin1String(signature))
        return false;
    argument.beginStructure();
    argument >> *id >> *path;
    argument.endStructure();
    return true;
}

QString userNameOf(uint uid)
{
    const QString name = userNameForUid(uid);
    return name.isNull() ? QStringLiteral("") : name;
}

// The console is seat0; its active session belongs to the console user.
class LogindConsoleUser : public ConsoleUser {
public:
    QString userName() const override
    {
        QString sessionId;
        QDBusObjectPath sessionPath;
        if (!readIdAndPath(login1Property(QStringLiteral("/org/freedesktop/login1/seat/seat0"),
                                          QStringLiteral("org.freedesktop.login1.Seat"),
                                          QStringLiteral("ActiveSession")),
                           "(so)", &sessionId, &sessionPath) ||
            sessionId.isEmpty() || sessionPath.path() == QLatin1String("/"))
            return QStringLiteral("");
        uint uid = 0;
        QDBusObjectPath userPath;
        if (!readIdAndPath(login1Property(sessionPath.path(),
                                          QStringLiteral("org.freedesktop.login1.Session"),
                                          QStringLiteral("User")),
                           "(uo)", &uid, &userPath))
            return QStringLiteral("");
        return userNameOf(uid);
    }
};

} // namespace

ConsoleUser &ConsoleUser::instance()
{
    return Injectable<ConsoleUser, LogindConsoleUser>::instance();
}

void ConsoleUser::install(ConsoleUser *source)
{
    Injectable<ConsoleUser, LogindConsoleUser>::install(source);
}

} // namespace zuno::platform

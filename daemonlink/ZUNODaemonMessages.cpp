#include "daemonlink/ZUNODaemonMessages.h"

#include "platform/IntegerKind.h"
#include "platform/ZUNOError.h"

#include <QMetaType>
#include <cmath>

namespace zuno::daemonlink::ZUNODaemonMessages {

namespace {

QString describeValue(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return describe(value.toMap());
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QStringList items;
        for (const QVariant &item : value.toList())
            items << describeValue(item);
        return QLatin1Char('(') + items.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (value.metaType() == QMetaType::fromType<ZUNOError>()) {
        const ZUNOError error = value.value<ZUNOError>();
        return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
            .arg(error.domain(), QString::number(error.code()), error.localizedDescription());
    }
    return value.toString();
}

} // namespace

const QStringList &eventNames()
{
    static const QStringList names = {
        QStringLiteral("agentStart"),
        QStringLiteral("selfHealAgent"),
        QStringLiteral("appLaunchingEvent"),
        QStringLiteral("appLaunchedEvent"),
        QStringLiteral("appTerminatedEvent"),
        QStringLiteral("appActivationEvent"),
        QStringLiteral("systemSleepEvent"),
        QStringLiteral("systemWakeEvent"),
        QStringLiteral("systemPowerOffEvent"),
        QStringLiteral("screensaverActivatedEvent"),
        QStringLiteral("screensaverDeactivatedEvent"),
        QStringLiteral("screenLockedEvent"),
        QStringLiteral("screenUnlockedEvent"),
        QStringLiteral("userLogOut"),
        QStringLiteral("kesmarEvent"),
        QStringLiteral("workspaceActivated"),
        QStringLiteral("workspaceDeactivated"),
        QStringLiteral("blacklistEvent"),
    };
    return names;
}

QString eventNotificationName(const QString &event)
{
    return EventPrefix + event;
}

bool isEventNotificationName(const QString &name)
{
    return name.startsWith(EventPrefix) && eventNames().contains(name.mid(EventPrefix.size()));
}

QVariantMap request(const QString &entityType, qint64 entityId, const QString &requestType,
                    const QVariantMap &keys)
{
    QVariantMap result = keys;
    result.insert(EntityTypeKey, entityType);
    result.insert(EntityIdKey, entityId);
    result.insert(RequestTypeKey, requestType);
    return result;
}

QVariantMap responseTo(const QVariantMap &request, const QString &responseType, const QVariantMap &keys)
{
    QVariantMap result = request;
    result.insert(ResponseTypeKey, responseType);
    for (auto it = keys.begin(); it != keys.end(); ++it)
        result.insert(it.key(), it.value());
    return result;
}

bool agentActsOnRequest(const QVariantMap &request, const QString &agentUserName)
{
    const QString localUsername = request.value(LocalUsernameKey).toString();
    return localUsername.isEmpty() || agentUserName.isEmpty() || agentUserName == QLatin1String("root") ||
           localUsername == agentUserName;
}

QString policyFailureLine(const QString &output)
{
    QString unified = output;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    const QStringList lines = unified.split(u'\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        if (!it->trimmed().isEmpty() && !it->contains(QLatin1String("Submitting log")))
            return *it;
    }
    return QStringLiteral("");
}

QString policyFailureReason(const QString &output, const ZUNOError &error)
{
    const QString line = policyFailureLine(output);
    return line.isEmpty() ? error.localizedDescription() : line;
}

QString unhandledRequestText(const QVariantMap &request)
{
    const QString entityType = request.value(EntityTypeKey).toString();
    const QString requestType = request.value(RequestTypeKey).toString();
    const QString whole = describe(request);
    if (entityType == PolicyEntity)
        return QStringLiteral("Policy request type of  \"%1\" is unhandled by the agent: %2")
            .arg(requestType, whole);
    if (entityType == ConfigProfileEntity)
        return QStringLiteral("Config profile request type of \"%1\" is unhandled by the agent: %2")
            .arg(requestType, whole);
    if (entityType == GeneralEntity)
        return QStringLiteral("General request type of \"%1\" is unhandled by the agent: %2")
            .arg(requestType, whole);
    return QStringLiteral("Request entity type of %1 unhandled by the agent: %2").arg(entityType, whole);
}

QString describe(const QVariantMap &dictionary)
{
    QStringList pairs;
    for (auto it = dictionary.begin(); it != dictionary.end(); ++it)
        pairs << it.key() + QStringLiteral(" = ") + describeValue(it.value());
    return QLatin1Char('{') + pairs.join(QStringLiteral("; ")) + QLatin1Char('}');
}

qint64 integerValue(const QVariant &value, qint64 fallback, bool *ok)
{
    bool converted = false;
    qint64 result = fallback;
    if (platform::integerKind(value) != platform::IntegerKind::None)
        result = value.toLongLong(&converted);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        converted = std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.2e18;
        if (converted)
            result = qint64(number);
        break;
    }
    case QMetaType::QString:
        result = value.toString().trimmed().toLongLong(&converted);
        break;
    default:
        break;
    }
    if (!converted)
        result = fallback;
    if (ok)
        *ok = converted;
    return result;
}

} // namespace zuno::daemonlink::ZUNODaemonMessages

#include "platform/RightsAuthority.h"

#include "platform/Buses.h"
#include "platform/PrivilegeBackend.h"
#include "platform/RightsDatabase.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QFile>
#include <mutex>
#include <unistd.h>

namespace {

// The subject of a check: a kind and its details (for "unix-process": pid, start time, uid).
struct PolkitSubject {
    QString kind;
    QVariantMap details;
};

struct PolkitResult {
    bool authorized = false;
    bool challenge = false;
    QMap<QString, QString> details;
};

} // namespace

Q_DECLARE_METATYPE(PolkitSubject)
Q_DECLARE_METATYPE(PolkitResult)

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const PolkitSubject &subject)
{
    argument.beginStructure();
    argument << subject.kind << subject.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PolkitSubject &subject)
{
    argument.beginStructure();
    argument >> subject.kind >> subject.details;
    argument.endStructure();
    return argument;
}

QDBusArgument &operator<<(QDBusArgument &argument, const PolkitResult &result)
{
    argument.beginStructure();
    argument << result.authorized << result.challenge << result.details;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PolkitResult &result)
{
    argument.beginStructure();
    argument >> result.authorized >> result.challenge >> result.details;
    argument.endStructure();
    return argument;
}

const QString kPolkitService = QStringLiteral("org.freedesktop.PolicyKit1");
const QString kPolkitPath = QStringLiteral("/org/freedesktop/PolicyKit1/Authority");
const QString kPolkitInterface = QStringLiteral("org.freedesktop.PolicyKit1.Authority");
const QString kErrorPrefix = QStringLiteral("org.freedesktop.PolicyKit1.Error.");
constexpr quint32 kAllowUserInteraction = 1;
// A check that may ask the user waits as long as a person may take to type a password.
constexpr int kInteractiveTimeoutMs = 120000;
// Field 22 of /proc/<pid>/stat: the start time, which tells this process from a later one
// with the same id. The fields after the command name (which may hold blanks) start at 3.
constexpr int kStartTimeIndex = 22 - 3;

void registerTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<PolkitSubject>();
        qDBusRegisterMetaType<PolkitResult>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
    });
}

quint64 ownStartTime()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return fields.value(kStartTimeIndex).toULongLong();
}

PolkitSubject thisProcess()
{
    return {QStringLiteral("unix-process"),
            {{QStringLiteral("pid"), quint32(::getpid())},
             {QStringLiteral("start-time"), ownStartTime()},
             {QStringLiteral("uid"), qint32(::getuid())}}};
}

zuno::platform::RightsAnswer ask(const QString &actionId, bool allowInteraction)
{
    registerTypes();
    QDBusMessage call = QDBusMessage::createMethodCall(kPolkitService, kPolkitPath, kPolkitInterface,
                                                       QStringLiteral("CheckAuthorization"));
    call << QVariant::fromValue(thisProcess()) << actionId << QVariant::fromValue(QMap<QString, QString>())
         << (allowInteraction ? kAllowUserInteraction : quint32(0)) << QString();
    const QDBusMessage reply =
        zuno::platform::systemBus().call(call, QDBus::Block, allowInteraction ? kInteractiveTimeoutMs : -1);
    zuno::platform::RightsAnswer answer;
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // polkitd's own errors (an action it does not know) are a refusal; anything else means
        // it could not be asked.
        answer.reached = reply.errorName().startsWith(kErrorPrefix);
        return answer;
    }
    if (reply.arguments().isEmpty())
        return answer;
    const auto result = qdbus_cast<PolkitResult>(reply.arguments().constFirst());
    answer.reached = true;
    answer.authorized = result.authorized;
    answer.challenge = result.challenge;
    answer.dismissed = result.details.contains(QStringLiteral("polkit.dismissed"));
    return answer;
}

} // namespace

namespace zuno::platform::RightsAuthority {

int statusForAnswer(const RightsAnswer &answer)
{
    if (!answer.reached)
        return errAuthorizationInternal;
    if (answer.authorized)
        return errAuthorizationSuccess;
    if (answer.dismissed)
        return errAuthorizationCanceled;
    if (answer.challenge)
        return errAuthorizationInteractionNotAllowed;
    return errAuthorizationDenied;
}

int checkRight(const QString &right, bool allowInteraction)
{
    return statusForAnswer(ask(RightsDatabase::actionIdForRight(right), allowInteraction));
}

} // namespace zuno::platform::RightsAuthority

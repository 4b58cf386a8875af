#include "platform/linux/Login1.h"

#include "platform/Buses.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QObject>

namespace zuno::platform::login1 {

namespace {

const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QVariant property(const QString &path, const QString &interface, const QString &name)
{
    QDBusConnection bus = systemBus();
    if (!bus.isConnected())
        return {};
    QDBusMessage get = QDBusMessage::createMethodCall(
        kLogin1, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = bus.call(get, QDBus::Block, kLogin1TimeoutMs);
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

} // namespace

bool isAvailable()
{
    QDBusConnection bus = systemBus();
    return bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kLogin1).value();
}

std::optional<SessionRef> activeSessionOfSeat0()
{
    SessionRef session;
    if (!readIdAndPath(property(QStringLiteral("/org/freedesktop/login1/seat/seat0"),
                                QStringLiteral("org.freedesktop.login1.Seat"),
                                QStringLiteral("ActiveSession")),
                       "(so)", &session.id, &session.path) ||
        session.id.isEmpty() || session.path.path() == QLatin1String("/"))
        return std::nullopt;
    return session;
}

QVariant sessionProperty(const QDBusObjectPath &session, const QString &name)
{
    return property(session.path(), kSessionInterface, name);
}

std::optional<uint> sessionUid(const QDBusObjectPath &session)
{
    uint uid = 0;
    QDBusObjectPath userPath;
    if (!readIdAndPath(sessionProperty(session, QStringLiteral("User")), "(uo)", &uid, &userPath))
        return std::nullopt;
    return uid;
}

QDBusMessage callManager(const QString &method, const QVariantList &arguments, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1, kManagerPath, kManagerInterface, method);
    call.setArguments(arguments);
    return systemBus().call(call, QDBus::Block, timeoutMs);
}

namespace {

// Lower is better: seat0, then a session with a display, then an active one.
int sessionRank(const SessionInfo &session)
{
    int rank = 0;
    if (session.seat != QLatin1String("seat0"))
        rank += 4;
    if (session.type != QLatin1String("x11") && session.type != QLatin1String("wayland"))
        rank += 2;
    if (!session.active)
        rank += 1;
    return rank;
}

} // namespace

std::optional<QList<SessionInfo>> listSessions(uint uid)
{
    if (!systemBus().isConnected())
        return std::nullopt;
    const QDBusMessage reply = callManager(QStringLiteral("ListSessions"), {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    QList<SessionInfo> sessions;
    const QDBusArgument argument = reply.arguments().constFirst().value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        SessionInfo session;
        argument.beginStructure();
        argument >> session.id >> session.uid >> session.userName >> session.seat >> session.path;
        argument.endStructure();
        if (session.uid == uid) {
            session.type = sessionProperty(session.path, QStringLiteral("Type")).toString();
            session.active = sessionProperty(session.path, QStringLiteral("Active")).toBool();
        }
        sessions.append(session);
    }
    argument.endArray();
    return sessions;
}

std::optional<SessionInfo> chooseOwnSession(const QList<SessionInfo> &sessions, uint uid,
                                            const QString &xdgSessionId)
{
    const SessionInfo *best = nullptr;
    for (const SessionInfo &session : sessions) {
        if (session.uid != uid)
            continue;
        if (!xdgSessionId.isEmpty() && session.id == xdgSessionId)
            return session;
        if (!best || sessionRank(session) < sessionRank(*best))
            best = &session;
    }
    return best ? std::optional<SessionInfo>(*best) : std::nullopt;
}

class SessionWatcherPrivate : public QObject {
    Q_OBJECT
public:
    SessionWatcherPrivate(SessionWatcher::Handlers handlers, uint uid, const QString &xdgSessionId)
        : m_handlers(std::move(handlers)), m_uid(uid), m_xdgSessionId(xdgSessionId),
          m_watcher(kLogin1, systemBus(), QDBusServiceWatcher::WatchForRegistration)
    {
        connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &SessionWatcherPrivate::follow);
        QDBusConnection bus = systemBus();
        if (!bus.isConnected())
            return;
        const auto manager = [&](const char *member, const char *slot) {
            bus.connect(kLogin1, kManagerPath, kManagerInterface, QLatin1String(member), this, slot);
        };
        manager("PrepareForSleep", SLOT(onPrepareForSleep(bool)));
        manager("PrepareForShutdown", SLOT(onPrepareForShutdown(bool)));
        manager("SessionNew", SLOT(onSessionNew(QString, QDBusObjectPath)));
        manager("SessionRemoved", SLOT(onSessionRemoved(QString, QDBusObjectPath)));
        if (isAvailable())
            follow();
    }

    std::optional<SessionInfo> m_own;
    QDBusUnixFileDescriptor m_delay;

    void takeSleepDelay()
    {
        if (m_delay.isValid())
            return;
        const QDBusMessage reply = callManager(
            QStringLiteral("Inhibit"),
            {QStringLiteral("sleep:shutdown"), QStringLiteral("zunoAgent"),
             QStringLiteral("Reporting the event to the management daemon"), QStringLiteral("delay")});
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            m_delay = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
    }

public slots:
    void onPrepareForSleep(bool start)
    {
        if (!start)
            takeSleepDelay();
        if (m_handlers.prepareForSleep)
            m_handlers.prepareForSleep(start);
    }
    void onPrepareForShutdown(bool start)
    {
        if (m_handlers.prepareForShutdown)
            m_handlers.prepareForShutdown(start);
    }
    void onSessionNew(const QString &, const QDBusObjectPath &)
    {
        if (!m_own)
            chooseSession();
    }
    void onSessionRemoved(const QString &id, const QDBusObjectPath &)
    {
        if (!m_own || m_own->id != id)
            return;
        unfollowSession();
        if (m_handlers.ownSessionRemoved)
            m_handlers.ownSessionRemoved();
    }
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                             const QStringList &invalidated)
    {
        if (interface != kSessionInterface || !m_own)
            return;
        const auto value = [&](const QString &name) -> std::optional<bool> {
            if (changed.contains(name))
                return changed.value(name).toBool();
            if (invalidated.contains(name))
                return sessionProperty(m_own->path, name).toBool();
            return std::nullopt;
        };
        if (const auto active = value(QStringLiteral("Active")); active && *active != m_active) {
            m_active = *active;
            if (m_handlers.activeChanged)
                m_handlers.activeChanged(m_active);
        }
        if (const auto locked = value(QStringLiteral("LockedHint")); locked && *locked != m_locked) {
            m_locked = *locked;
            if (m_handlers.lockedHintChanged)
                m_handlers.lockedHintChanged(m_locked);
        }
    }

private:
    void follow()
    {
        takeSleepDelay();
        if (!m_own)
            chooseSession();
    }

    void chooseSession()
    {
        const auto sessions = listSessions(m_uid);
        if (!sessions)
            return;
        m_own = chooseOwnSession(*sessions, m_uid, m_xdgSessionId);
        if (!m_own)
            return;
        m_active = m_own->active;
        m_locked = sessionProperty(m_own->path, QStringLiteral("LockedHint")).toBool();
        systemBus().connect(kLogin1, m_own->path.path(), kPropertiesInterface,
                            QStringLiteral("PropertiesChanged"), this,
                            SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
    }

    void unfollowSession()
    {
        systemBus().disconnect(kLogin1, m_own->path.path(), kPropertiesInterface,
                               QStringLiteral("PropertiesChanged"), this,
                               SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
        m_own.reset();
    }

    SessionWatcher::Handlers m_handlers;
    uint m_uid;
    QString m_xdgSessionId;
    QDBusServiceWatcher m_watcher;
    bool m_active = false;
    bool m_locked = false;
};

SessionWatcher::SessionWatcher(Handlers handlers, uint uid, const QString &xdgSessionId)
    : d(std::make_unique<SessionWatcherPrivate>(std::move(handlers), uid, xdgSessionId))
{
}

SessionWatcher::~SessionWatcher() = default;

std::optional<SessionInfo> SessionWatcher::ownSession() const
{
    return d->m_own;
}

bool SessionWatcher::holdsSleepDelay() const
{
    return d->m_delay.isValid();
}

void SessionWatcher::releaseSleepDelay()
{
    // Closing our copy of the descriptor is what lets the machine go on.
    d->m_delay = QDBusUnixFileDescriptor();
}

} // namespace zuno::platform::login1

#include "Login1_linux.moc"

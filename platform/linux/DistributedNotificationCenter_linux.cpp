#include "platform/DistributedNotificationCenter.h"

#include "platform/Buses.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QObject>
#include <QThread>
#include <algorithm>
#include <utility>

namespace zuno::platform {

namespace {

const QString kPostedInterface = QStringLiteral("com.zunosoftware.DistributedNotification");
const QString kPostedPath = QStringLiteral("/com/zunosoftware/DistributedNotification");
const QString kSignal = QStringLiteral("Posted");
const QString kSignature = QStringLiteral("ssa{sv}");
const int kBusCallTimeoutMs = 5000;

bool failPost(ZUNOError *error, const QString &message)
{
    setError(error, ZUNOError::withMessage(DistributedNotificationErrorDomain, 1, message));
    return false;
}

// What D-Bus can carry of a userInfo value: the basic kinds, and lists and string-keyed
// dictionaries of them. Checked before sending, since the marshaller would only complain.
bool isCarriable(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = value.toList();
        return std::all_of(list.cbegin(), list.cend(), isCarriable);
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        return std::all_of(map.cbegin(), map.cend(), isCarriable);
    }
    default:
        return false;
    }
}

// A received value as plain Qt values: nested containers arrive as D-Bus arguments and their
// elements as D-Bus variants.
QVariant plainValue(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return plainValue(value.value<QDBusVariant>().variant());
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return value;
    const QDBusArgument argument = value.value<QDBusArgument>();
    switch (argument.currentType()) {
    case QDBusArgument::MapType: {
        QVariantMap map;
        argument.beginMap();
        while (!argument.atEnd()) {
            argument.beginMapEntry();
            const QVariant key = argument.asVariant();
            const QVariant entry = argument.asVariant();
            argument.endMapEntry();
            map.insert(key.toString(), plainValue(entry));
        }
        argument.endMap();
        return map;
    }
    case QDBusArgument::ArrayType: {
        QVariantList list;
        argument.beginArray();
        while (!argument.atEnd())
            list << plainValue(argument.asVariant());
        argument.endArray();
        return list;
    }
    default:
        return {};
    }
}

QVariantMap plainMap(const QVariantMap &map)
{
    QVariantMap plain;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        plain.insert(it.key(), plainValue(it.value()));
    return plain;
}

// An observer: its two bus listeners are its children. One removed by its own handler lives
// until that handler has returned, deaf from the moment it was removed.
class Observer : public QObject {
public:
    using QObject::QObject;
    bool removed = false;
};

// The observer whose handler runs on this thread right now.
thread_local const Observer *tlDelivering = nullptr;

// One observer's ear on one bus. The bus drops signals of another form before they get here.
class BusListener : public QObject {
    Q_OBJECT
public:
    BusListener(QDBusConnection bus, const QString &name, DistributedNotificationCenter::Handler handler,
                Observer *parent)
        : QObject(parent), m_bus(bus), m_handler(std::move(handler))
    {
        // A name filters on the bus itself (arg0), so other notifications never wake us.
        const QStringList match = name.isEmpty() ? QStringList() : QStringList{name};
        m_listening =
            m_bus.isConnected() && m_bus.connect(QString(), kPostedPath, kPostedInterface, kSignal, match,
                                                 kSignature, this, SLOT(posted(QDBusMessage)));
    }

    bool isListening() const { return m_listening; }

public slots:
    void posted(const QDBusMessage &message)
    {
        const auto *observer = static_cast<const Observer *>(parent());
        if (observer->removed)
            return;
        const QVariantList arguments = message.arguments();
        DistributedNotification notification;
        notification.name = arguments.value(0).toString();
        const QString object = arguments.value(1).toString();
        notification.object = object.isEmpty() ? QString() : object;
        notification.userInfo = plainMap(qdbus_cast<QVariantMap>(arguments.value(2)));
        notification.senderUid = senderUid(message.service());
        // The handler may remove its own observer: it runs from a copy, and the observer waits.
        const DistributedNotificationCenter::Handler handler = m_handler;
        const Observer *outer = std::exchange(tlDelivering, observer);
        handler(notification);
        tlDelivering = outer;
    }

private:
    std::optional<uint> senderUid(const QString &sender) const
    {
        const QDBusReply<uint> reply = m_bus.interface()->serviceUid(sender);
        if (!reply.isValid())
            return std::nullopt;
        return reply.value();
    }

    QDBusConnection m_bus;
    DistributedNotificationCenter::Handler m_handler;
    bool m_listening = false;
};

} // namespace

DistributedNotificationCenter &DistributedNotificationCenter::defaultCenter()
{
    static DistributedNotificationCenter center;
    return center;
}

bool DistributedNotificationCenter::postNotificationName(const QString &name, const QString &object,
                                                         const QVariantMap &userInfo, uint options,
                                                         ZUNOError *error)
{
    if (!isCarriable(userInfo))
        return failPost(error,
                        QStringLiteral("The userInfo of %1 holds a value that cannot be posted.").arg(name));
    QDBusConnection bus = (options & PostToAllSessions) ? systemBus() : sessionBus();
    if (!bus.isConnected())
        return failPost(error, bus.lastError().message());
    QDBusMessage signal = QDBusMessage::createSignal(kPostedPath, kPostedInterface, kSignal);
    signal << name << (object.isNull() ? QStringLiteral("") : object) << userInfo;
    if (!bus.send(signal))
        return failPost(error, bus.lastError().message());
    // Once the bus holds the signal, a program that ends now loses nothing.
    QString busError;
    if (!waitForBus(bus, kBusCallTimeoutMs, &busError))
        return failPost(error, busError);
    return true;
}

DistributedNotificationCenter::Token DistributedNotificationCenter::addObserver(const QString &name,
                                                                                Handler handler,
                                                                                QObject *context,
                                                                                ZUNOError *error)
{
    Q_ASSERT(!context || context->thread() == QThread::currentThread());
    auto observer = std::make_unique<Observer>(context);
    const auto *session = new BusListener(sessionBus(), name, handler, observer.get());
    const auto *system = new BusListener(systemBus(), name, handler, observer.get());
    if (!session->isListening() && !system->isListening()) {
        failPost(error, QStringLiteral("Neither the session bus nor the system bus can be reached."));
        return 0;
    }
    std::lock_guard lock(m_mutex);
    // Observers that went with their context leave an empty entry behind.
    std::erase_if(m_observers, [](const auto &entry) { return entry.second.isNull(); });
    const Token token = m_nextToken++;
    m_observers.emplace(token, observer.release());
    return token;
}

void DistributedNotificationCenter::removeObserver(Token token)
{
    QPointer<QObject> entry;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_observers.find(token);
        if (it == m_observers.end())
            return;
        entry = it->second;
        m_observers.erase(it);
    }
    // The centre owns an observer without a context until it is removed (a program that never
    // removes one keeps it to the end rather than tearing it down after the bus machinery).
    // Deleting it on its own thread also drops the signals still queued for it.
    auto *observer = static_cast<Observer *>(entry.data());
    if (observer && observer == tlDelivering) {
        observer->removed = true;
        observer->deleteLater();
        return;
    }
    delete observer;
}

} // namespace zuno::platform

#include "DistributedNotificationCenter_linux.moc"

#include "platform/Buses.h"
#include "platform/LowLevelIO.h"
#include "platform/ProcessRights.h"
#include "platform/UserDatabase.h"

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// Why a connection of ours (by its name) did not answer its first contact. The lock is held
// only to read or change the table: never over a contact or a connection's making.
QMutex unansweredMutex;
QHash<QString, QString> unansweredConnections;

bool isUnanswered(const QString &connectionName)
{
    const QMutexLocker lock(&unansweredMutex);
    return unansweredConnections.contains(connectionName);
}

// The unix socket of a D-Bus address of one entry, "unix:path=..." or "unix:abstract=..." (values
// percent-escaped); nullopt for any other address, which the D-Bus library handles alone.
std::optional<sockaddr_un> unixSocketOf(const QString &address)
{
    if (!address.startsWith(QLatin1String("unix:")) || address.contains(QLatin1Char(';')))
        return std::nullopt;
    for (const QString &pair : address.mid(5).split(QLatin1Char(','))) {
        const bool abstract = pair.startsWith(QLatin1String("abstract="));
        if (!abstract && !pair.startsWith(QLatin1String("path=")))
            continue;
        const QByteArray path = QByteArray::fromPercentEncoding(pair.section(QLatin1Char('='), 1).toUtf8());
        sockaddr_un socketAddress{};
        socketAddress.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0; // an abstract name starts with a zero byte
        if (path.isEmpty() || offset + size_t(path.size()) >= sizeof(socketAddress.sun_path))
            return std::nullopt;
        std::memcpy(socketAddress.sun_path + offset, path.constData(), size_t(path.size()));
        return socketAddress;
    }
    return std::nullopt;
}

// The Hello call that every client makes first, marshalled little-endian.
QByteArray helloCall()
{
    QByteArray fields;
    const auto field = [&fields](char code, char type, const QByteArray &value) {
        fields.append(QByteArray((8 - fields.size() % 8) % 8, '\0'));
        fields.append(code).append('\1').append(type).append('\0');
        const quint32 size = qToLittleEndian(quint32(value.size()));
        fields.append(reinterpret_cast<const char *>(&size), 4).append(value).append('\0');
    };
    field(1, 'o', "/org/freedesktop/DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    field(6, 's', "org.freedesktop.DBus");
    // Byte order, method call, no flags, version 1; body length 0, serial 1, the fields' size.
    QByteArray message("l\1\0\1", 4);
    for (const quint32 value : {quint32(0), quint32(1), quint32(fields.size())}) {
        const quint32 little = qToLittleEndian(value);
        message.append(reinterpret_cast<const char *>(&little), 4);
    }
    message.append(fields);
    return message.append(QByteArray((8 - message.size() % 8) % 8, '\0'));
}

// Waits for bytes from the bus until the deadline and appends them; false when none came.
bool receive(int fd, QByteArray &received, const QDeadlineTimer &deadline)
{
    // A signal ends a wait early: the loop waits again for the time that is left.
    while (!deadline.hasExpired()) {
        if (!waitForReadable(fd, int(deadline.remainingTime())))
            continue;
        char buffer[512];
        const qint64 got = readSome(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EAGAIN)
            continue;
        if (got > 0)
            received.append(buffer, qsizetype(got));
        return got > 0;
    }
    return false;
}

// The first contact that QtDBus would make without a time-out of its own (the D-Bus library's
// default, 25 seconds, for each connection): connect, the EXTERNAL authentication, the Hello
// call. false, with the reason, only when the bus took the connection and then did not answer
// in time; a bus that refuses or closes is left to the D-Bus library, which says why itself.
bool answersFirstContact(const QString &address, int timeoutMs, QString *reason)
{
    const std::optional<sockaddr_un> socketAddress = unixSocketOf(address);
    if (!socketAddress)
        return true;
    const QDeadlineTimer deadline(timeoutMs);
    const UniqueDescriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.isOpen() ||
        ::connect(fd.get(), reinterpret_cast<const sockaddr *>(&*socketAddress), sizeof(sockaddr_un)) != 0) {
        if (errno != EAGAIN)
            return true;
        *reason = QStringLiteral("the bus at %1 takes no more connections").arg(address);
        return false;
    }
    // What came of one exchange: an answer that holds the awaited text, an end or refusal, or
    // nothing in time.
    enum class Outcome { Answered, Closed, Late };
    QByteArray answer;
    const auto exchange = [&](const QByteArray &sent, const QByteArray &awaited) {
        if (!writeFully(fd.get(), sent))
            return Outcome::Closed;
        answer.clear();
        while (answer.isEmpty() || !answer.contains(awaited)) {
            if (!receive(fd.get(), answer, deadline))
                return deadline.hasExpired() ? Outcome::Late : Outcome::Closed;
        }
        return Outcome::Answered;
    };
    const QByteArray uid = QByteArray::number(::getuid()).toHex();
    Outcome outcome = exchange(QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n", "\r\n");
    // Any bytes after the Hello call are its answer.
    if (outcome == Outcome::Answered && answer.startsWith("OK "))
        outcome = exchange("BEGIN\r\n" + helloCall(), QByteArray());
    if (outcome != Outcome::Late)
        return true;
    *reason = QStringLiteral("the bus at %1 did not answer within %2 ms").arg(address).arg(timeoutMs);
    return false;
}

// The bus at the address that variable names, when it names one. The address is part of
// the connection's name, so that a new address gets a new connection. With boundFirstContact,
// a bus that does not answer its first contact in time gives a connection that is not
// connected (busFailure() says why), at once for every later call, as QtDBus keeps any
// connection it failed to make.
std::optional<QDBusConnection> busNamedBy(const char *variable, const QString &name,
                                          bool boundFirstContact = false)
{
    const QString text = trustedEnvironmentValue(variable);
    if (text.isNull())
        return std::nullopt;
    const QString connectionName = name + QLatin1Char(':') + text;
    if (boundFirstContact && !QDBusConnection(connectionName).isConnected()) {
        // Two threads may each make the first contact at once; both learn the same of the bus,
        // and the first connection made under the name is the one QtDBus keeps.
        QString reason;
        if (!isUnanswered(connectionName) && !answersFirstContact(text, kBusFirstContactMs, &reason)) {
            const QMutexLocker lock(&unansweredMutex);
            unansweredConnections.insert(connectionName, reason);
        }
        // A connection under that name to an address that fails at once, which QtDBus keeps.
        if (isUnanswered(connectionName))
            return QDBusConnection::connectToBus(QStringLiteral("unanswered:"), connectionName);
    }
    return QDBusConnection::connectToBus(text, connectionName);
}

// A path as the value of a D-Bus address: bytes outside the address's plain set as "%XX".
QByteArray addressValue(const QString &path)
{
    QByteArray value;
    for (const char byte : QFile::encodeName(path)) {
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || QByteArray("-_/.\\*").contains(byte);
        value +=
            plain ? QByteArray(1, byte) : '%' + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
    }
    return value;
}

} // namespace

bool locateSessionBus()
{
    if (!trustedEnvironmentValue("DBUS_SESSION_BUS_ADDRESS").isNull())
        return true;
    const QString runtimeFolder = trustedEnvironmentValue("XDG_RUNTIME_DIR");
    if (runtimeFolder.isNull())
        return false;
    const QString socketPath = runtimeFolder + QStringLiteral("/bus");
    struct stat info {};
    if (::stat(QFile::encodeName(socketPath).constData(), &info) != 0 || !S_ISSOCK(info.st_mode))
        return false;
    return qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + addressValue(socketPath));
}

bool waitForBus(const QDBusConnection &bus, int timeoutMs, QString *errorMessage)
{
    // The bus handles one connection's messages in order: once it answers this, it holds
    // everything sent before it. The call is one of the bus's own interface, which the system
    // bus's default policy lets everyone send; it refuses org.freedesktop.DBus.Peer (Ping).
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (errorMessage)
        *errorMessage = reply.errorMessage();
    return false;
}

QString busFailure(const QDBusConnection &bus)
{
    {
        const QMutexLocker lock(&unansweredMutex);
        const auto unanswered = unansweredConnections.constFind(bus.name());
        if (unanswered != unansweredConnections.constEnd())
            return *unanswered;
    }
    return bus.lastError().isValid() ? bus.lastError().message() : QStringLiteral("not connected");
}

QDBusConnection sessionBus()
{
    if (auto bus = busNamedBy("DBUS_SESSION_BUS_ADDRESS", QStringLiteral("zuno-session"), true))
        return *bus;
    return QDBusConnection::sessionBus();
}

QDBusConnection systemBus()
{
    if (auto bus = busNamedBy("DBUS_SYSTEM_BUS_ADDRESS", QStringLiteral("zuno-system")))
        return *bus;
    return QDBusConnection::systemBus();
}

QDBusConnection daemonBus()
{
    if (auto bus = busNamedBy("ZUNO_DAEMON_BUS_ADDRESS", QStringLiteral("zuno-daemon")))
        return *bus;
    return systemBus();
}

uint daemonUid()
{
    return trustedEnvironmentValue("ZUNO_DAEMON_BUS_ADDRESS").isNull() ? 0 : ::getuid();
}

QStringList sessionBusEnvironmentFor(const QString &userName)
{
    QString address = trustedEnvironmentValue("DBUS_SESSION_BUS_ADDRESS");
    if (address.isNull()) {
        const std::optional<uint> uid = uidForUserName(userName);
        if (!uid)
            return {};
        address = QStringLiteral("unix:path=/run/user/%1/bus").arg(*uid);
    }
    return {QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + address};
}

} // namespace zuno::platform

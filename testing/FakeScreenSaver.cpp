/*
 * Runs two python3 child processes that play the services on the given bus. The constructor starts
 * both, opens a connection of its own and waits until both names are on the bus; setActive then
 * uses that connection to ask each mock for its signal. The destructor ends the processes before
 * it drops the connection.
 */
#include "testing/FakeScreenSaver.h"

#include "testing/Wait.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <atomic>

namespace zuno::testing {

namespace {

const QString kFreedesktop = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kGnome = QStringLiteral("org.gnome.ScreenSaver");

// The child finds the bus through its environment, so the test process's own session address stays
// as it is.
void startMock(QProcess &process, const QString &busAddress, const QStringList &arguments)
{
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--session")} +
                      arguments);
}

void stopMock(QProcess &process)
{
    // Waiting matters: a QProcess destroyed while its program still runs kills it.
    process.terminate();
    process.waitForFinished();
}

} // namespace

FakeScreenSaver::FakeScreenSaver(const QString &busAddress)
{
    // Qt keeps connections by name for the whole process, so each instance needs its own: the
    // first gets "fake-screensaver-1".
    static std::atomic<int> instances{0};
    m_connectionName = QStringLiteral("fake-screensaver-%1").arg(++instances);
    startMock(m_freedesktop, busAddress,
              {kFreedesktop, QStringLiteral("/org/freedesktop/ScreenSaver"), kFreedesktop});
    startMock(m_gnome, busAddress, {QStringLiteral("--template"), QStringLiteral("gnome_screensaver")});
    m_bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
    // Starting a process returns before the mock has claimed its name, so a signal request sent
    // without this wait could find nobody.
    m_running = waitUntil(
        [this] {
            return m_bus.interface()->isServiceRegistered(kFreedesktop).value() &&
                   m_bus.interface()->isServiceRegistered(kGnome).value();
        },
        std::chrono::seconds(20));
}

FakeScreenSaver::~FakeScreenSaver()
{
    stopMock(m_freedesktop);
    stopMock(m_gnome);
    QDBusConnection::disconnectFromBus(m_connectionName);
}

bool FakeScreenSaver::setActive(bool active, Service services)
{
    // The service name serves as the interface of the emitted signal too. The call blocks until
    // the mock replies, and an error reply or a timeout counts as refused.
    const auto emitFrom = [&](const QString &service, const QString &path) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            service, path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        message.setArguments(
            {service, QStringLiteral("ActiveChanged"), QStringLiteral("b"), QVariantList{active}});
        return m_bus.call(message).type() == QDBusMessage::ReplyMessage;
    };
    bool emitted = true;
    // The call stands left of the && so that a refusal by the first service doesn't keep the
    // second from being asked.
    if (services & Freedesktop)
        emitted = emitFrom(kFreedesktop, QStringLiteral("/org/freedesktop/ScreenSaver")) && emitted;
    if (services & Gnome)
        emitted = emitFrom(kGnome, QStringLiteral("/org/gnome/ScreenSaver")) && emitted;
    return emitted;
}

} // namespace zuno::testing

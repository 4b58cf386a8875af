/*
 * Runs the dbusmock login manager as a child process and steers it over a D-Bus connection of its
 * own. The methods that change something end in call(), which addresses the mock's control
 * interface on either the manager object or a session's object. inhibitors() and managerCalls()
 * instead unpack a reply field by field. Sessions must be added before their properties are
 * changed, and the fixture brings up the bus before the mock, which needs its address.
 */
#include "testing/FakeLogin1.h"

#include "platform/UserDatabase.h"
#include "testing/Wait.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <atomic>
#include <unistd.h>

namespace zuno::testing {

namespace {
const QString kLogin1 = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kSessionInterface = QStringLiteral("org.freedesktop.login1.Session");

// addSession returns this path without reading the mock's reply, so it must match the one the
// template gives the session. For id "c1" it ends in "/session/c1".
QString sessionPath(const QString &id)
{
    return QStringLiteral("/org/freedesktop/login1/session/") + id;
}
} // namespace

FakeLogin1::FakeLogin1(const QString &busAddress)
{
    // Qt hands back the existing connection when a name is used again, even for another address.
    // The counter gives each instance its own name: "fake-login1-1", then "fake-login1-2".
    static std::atomic<int> instances{0};
    m_connectionName = QStringLiteral("fake-login1-%1").arg(++instances);
    m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The mock is told to use the system bus, and this variable makes the private bus that one. It
    // is set for the child only, so our own process keeps its environment.
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
    m_mock.setProcessEnvironment(environment);
    m_mock.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--system"),
                  QStringLiteral("--template"), QStringLiteral("logind")});
    // Leaves m_running false and m_bus unconnected, so a failed start shows in isRunning().
    if (!m_mock.waitForStarted())
        return;
    m_bus = QDBusConnection::connectToBus(busAddress, m_connectionName);
    // A started process is not yet a service: Python has to load the template and claim the name
    // first. The wait therefore watches for the name on the bus, for up to 20 seconds.
    m_running = waitUntil([this] { return m_bus.interface()->isServiceRegistered(kLogin1).value(); },
                          std::chrono::seconds(20));
}

FakeLogin1::~FakeLogin1()
{
    m_mock.terminate();
    // Gives the mock time to end by itself; QProcess would otherwise kill a child still running
    // when it is destroyed.
    m_mock.waitForFinished();
    QDBusConnection::disconnectFromBus(m_connectionName);
}

// Blocks until the mock answers. Any reply other than a normal one counts as failure, a timeout or
// a lost connection included. *why is written only then, and may be null.
bool FakeLogin1::call(const QString &path, const QString &method, const QVariantList &arguments, QString *why)
{
    QDBusMessage message =
        QDBusMessage::createMethodCall(kLogin1, path, QStringLiteral("org.freedesktop.DBus.Mock"), method);
    message.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(message);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return true;
    if (why)
        *why = reply.errorMessage();
    return false;
}

bool FakeLogin1::callMock(const QString &method, const QVariantList &arguments, QString *why)
{
    return call(kManagerPath, method, arguments, why);
}

bool FakeLogin1::setSessionProperties(const QString &sessionId, const QVariantMap &properties)
{
    // UpdateProperties also makes the mock emit PropertiesChanged, so code that watches the
    // session hears of the change.
    return call(sessionPath(sessionId), QStringLiteral("UpdateProperties"), {kSessionInterface, properties},
                nullptr);
}

bool FakeLogin1::addSeat(const QString &seat)
{
    return callMock(QStringLiteral("AddSeat"), {seat});
}

QString FakeLogin1::addSession(const QString &id, const QString &seat, uint uid, const QString &userName,
                               bool active)
{
    // The D-Bus type follows the C++ type, so uid has to stay a uint to go out as "u". An empty
    // path means the call failed.
    return callMock(QStringLiteral("AddSession"), {id, seat, uid, userName, active}) ? sessionPath(id)
                                                                                     : QString();
}

bool FakeLogin1::setActive(const QString &sessionId, bool active)
{
    return setSessionProperties(sessionId, {{QStringLiteral("Active"), active}});
}

bool FakeLogin1::setLockedHint(const QString &sessionId, bool locked)
{
    return setSessionProperties(sessionId, {{QStringLiteral("LockedHint"), locked}});
}

// The signature tells the mock how to type the arguments, which must match it in number and order:
// "so" is a string, then an object path.
bool FakeLogin1::emitManagerSignal(const QString &name, const QString &signature,
                                   const QVariantList &arguments)
{
    return call(kManagerPath, QStringLiteral("EmitSignal"),
                {QStringLiteral("org.freedesktop.login1.Manager"), name, signature, arguments}, nullptr);
}

bool FakeLogin1::removeSession(const QString &sessionId)
{
    // The signal goes first, while the object can still be queried. If it can't be emitted, &&
    // leaves the object in place. The signal needs a real object path, whereas RemoveObject takes
    // the path as a plain string.
    return emitManagerSignal(QStringLiteral("SessionRemoved"), QStringLiteral("so"),
                             {sessionId, QVariant::fromValue(QDBusObjectPath(sessionPath(sessionId)))}) &&
           callMock(QStringLiteral("RemoveObject"), {sessionPath(sessionId)});
}

bool FakeLogin1::sessionNew(const QString &sessionId)
{
    return emitManagerSignal(QStringLiteral("SessionNew"), QStringLiteral("so"),
                             {sessionId, QVariant::fromValue(QDBusObjectPath(sessionPath(sessionId)))});
}

bool FakeLogin1::prepareForSleep(bool start)
{
    return emitManagerSignal(QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {start});
}

bool FakeLogin1::prepareForShutdown(bool start)
{
    return emitManagerSignal(QStringLiteral("PrepareForShutdown"), QStringLiteral("b"), {start});
}

QStringList FakeLogin1::inhibitors()
{
    const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(
        kLogin1, kManagerPath, QStringLiteral("org.freedesktop.login1.Manager"),
        QStringLiteral("ListInhibitors")));
    QStringList held;
    // A failed call gives an empty list, the same as no inhibitors.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return held;
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        list.beginStructure();
        // The fields can only be read in sequence, so why, uid and pid are taken out although the
        // result leaves them aside. A delay lock on sleep held by "agent" becomes
        // "sleep:agent:delay".
        list >> what >> who >> why >> mode >> uid >> pid;
        list.endStructure();
        held << what + QLatin1Char(':') + who + QLatin1Char(':') + mode;
    }
    list.endArray();
    return held;
}

QList<FakeLogin1::Call> FakeLogin1::managerCalls()
{
    const QDBusMessage reply = m_bus.call(QDBusMessage::createMethodCall(
        kLogin1, kManagerPath, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls")));
    QList<Call> calls;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return calls;
    // a(tsav): when, the method, its arguments.
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        quint64 when = 0;
        Call call;
        list.beginStructure();
        list >> when >> call.method;
        list.beginArray();
        // Between the inner beginArray and endArray, atEnd() speaks of this call's arguments;
        // after endArray it speaks of the list of calls again.
        while (!list.atEnd()) {
            QDBusVariant argument;
            list >> argument;
            // Each argument arrives wrapped in a D-Bus variant; unwrapping it lets a test compare
            // plain values.
            call.arguments << argument.variant();
        }
        list.endArray();
        list.endStructure();
        calls << call;
    }
    list.endArray();
    return calls;
}

void FakeLogin1Test::SetUp()
{
    PrivateBusTest::SetUp();
    // Needs the base SetUp to have run, since the address comes from the bus started there.
    login1 = std::make_unique<FakeLogin1>(bus.address());
    ASSERT_TRUE(login1->isRunning()) << "the fake login manager (python3-dbusmock) never joined the bus";
}

void FakeLogin1Test::TearDown()
{
    // Stops the mock here, before the base fixture is destroyed.
    login1.reset();
}

void FakeLogin1Test::callMock(const QString &method, const QVariantList &arguments)
{
    QString why;
    // A failed ASSERT leaves only this helper. The test that called it goes on unless it checks
    // HasFatalFailure().
    ASSERT_TRUE(login1->callMock(method, arguments, &why)) << why.toStdString();
}

void FakeLogin1Test::setSessionProperties(const QString &sessionId, const QVariantMap &properties)
{
    ASSERT_TRUE(login1->setSessionProperties(sessionId, properties));
}

void FakeLogin1Test::addConsoleSession(const QString &id, const QString &type, const QString &sessionClass)
{
    callMock(QStringLiteral("AddSession"),
             {id, QStringLiteral("seat0"), uint(::getuid()), platform::currentUserName(), true});
    // AddSession has no parameters for these three, so they follow in a second step, and a watcher
    // may see the session briefly without them.
    setSessionProperties(id, {{QStringLiteral("Type"), type},
                              {QStringLiteral("Class"), sessionClass},
                              {QStringLiteral("Display"), QStringLiteral(":88")}});
}

} // namespace zuno::testing

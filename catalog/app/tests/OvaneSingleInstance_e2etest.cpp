// One Ovane per session on this program's private session bus: the owner hears Activate and
// OpenURL; a second claimant, in this process and as the built program, hands its request to
// the owner; an owner that cannot take it and a missing bus are told apart.
#include "catalog/app/OvaneSingleInstance.h"
#include "catalog/sdk/AppServices.h"
#include "testing/ChildLines.h"
#include "testing/ScopedEnvironment.h"
#include "testing/SessionBusSuite.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QMutex>
#include <QThread>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using ovane::OvaneSingleInstance;
using zuno::testing::waitUntil;

namespace {

const QString kService = QStringLiteral("com.zunosoftware.ovane");
const QString kPath = QStringLiteral("/com/zunosoftware/ovane");
const QString kInterface = QStringLiteral("com.zunosoftware.ovane.Application");

// The calls that reach the recorder, as "Activate" and "OpenURL <link>".
class RecordedCalls : public QObject {
    Q_OBJECT
public:
    QStringList calls() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_calls;
    }

public slots:
    void Activate() { record(QStringLiteral("Activate")); }
    void OpenURL(const QString &link) { record(QStringLiteral("OpenURL ") + link); }

private:
    void record(const QString &call)
    {
        const QMutexLocker lock(&m_mutex);
        m_calls << call;
    }
    mutable QMutex m_mutex;
    QStringList m_calls;
};

// Another process's Ovane, played by a connection of its own: it owns the name and, unless
// made without it, records the calls of the interface on a thread of its own (the test's main
// thread is held while a claimant waits for the answer).
class RunningOvane {
public:
    RunningOvane(const QString &address, bool withObject)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("running-ovane")))
    {
        m_thread.start();
        m_recorder.moveToThread(&m_thread);
        if (withObject)
            m_bus.registerObject(kPath, kInterface, &m_recorder, QDBusConnection::ExportAllSlots);
        m_owns = m_bus.registerService(kService);
    }
    ~RunningOvane()
    {
        m_bus.unregisterService(kService);
        m_bus.unregisterObject(kPath);
        QDBusConnection::disconnectFromBus(m_bus.name());
        m_thread.quit();
        m_thread.wait();
    }
    bool ownsTheName() const { return m_owns; }
    QStringList calls() const { return m_recorder.calls(); }

private:
    QDBusConnection m_bus;
    QThread m_thread;
    RecordedCalls m_recorder;
    bool m_owns = false;
};

class OvaneSingleInstanceTest : public zuno::testing::SessionBusSuiteTest {};

TEST_F(OvaneSingleInstanceTest, TheOwnerHearsActivateAndOvaneLinksOnly)
{
    // The refused link goes to the application log, below the temporary root.
    const zuno::testing::ScopedTempRoot root;
    ovane::AppServices::resetLogger();
    OvaneSingleInstance instance;
    QStringList heard;
    QObject::connect(&instance, &OvaneSingleInstance::activateRequested, [&] { heard << "Activate"; });
    QObject::connect(&instance, &OvaneSingleInstance::openUrlRequested,
                     [&](const QString &link) { heard << "OpenURL " + link; });
    QString why;
    ASSERT_EQ(instance.claim(QString(), &why), OvaneSingleInstance::Claim::Owner) << why.toStdString();

    QDBusConnection client = QDBusConnection::connectToBus(s_bus->address(), "single-instance-client");
    const auto call = [&](const QString &method, const QVariantList &arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = client.asyncCall(message);
        EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }));
        EXPECT_FALSE(pending.isError()) << pending.error().message().toStdString();
    };
    call("OpenURL", {"ovane://x?entity=app&id=7"});
    call("OpenURL", {"https://example.org/ovane:"});
    call("Activate", {});

    EXPECT_TRUE(waitUntil([&] { return heard.size() >= 2; }));
    EXPECT_EQ(heard, (QStringList{"OpenURL ovane://x?entity=app&id=7", "Activate"}));
    QDBusConnection::disconnectFromBus(client.name());
    ovane::AppServices::resetLogger();
}

TEST_F(OvaneSingleInstanceTest, ASecondClaimantHandsItsRequestToTheOwner)
{
    RunningOvane running(s_bus->address(), true);
    ASSERT_TRUE(running.ownsTheName());
    const struct {
        QString argument;
        QString call;
    } cases[] = {
        {"ovane://x?entity=policy&product=12", "OpenURL ovane://x?entity=policy&product=12"},
        {"OVANE://x?entity=ebook", "OpenURL OVANE://x?entity=ebook"},
        {"", "Activate"},
        {"-disableCache", "Activate"},
        {"https://example.org/?ovane://x", "Activate"},
    };
    QStringList expected;
    for (const auto &each : cases) {
        SCOPED_TRACE(each.argument.toStdString());
        OvaneSingleInstance second;
        QString why;
        EXPECT_EQ(second.claim(each.argument, &why), OvaneSingleInstance::Claim::Forwarded)
            << why.toStdString();
        expected << each.call;
        EXPECT_EQ(running.calls(), expected);
    }
}

// The built program started while Ovane runs: it hands its link, or a reopen, over and ends.
TEST_F(OvaneSingleInstanceTest, ASecondOvaneProgramHandsOverAndEnds)
{
    RunningOvane running(s_bus->address(), true);
    ASSERT_TRUE(running.ownsTheName());
    const zuno::testing::ScopedTempRoot root;
    zuno::testing::ScopedEnvironment environment;
    environment.set("HOME", QFile::encodeName(root.makePath("home/tester")));
    environment.set("QT_QPA_PLATFORM", "offscreen");
    // Not the X display that the suite may give: the offscreen platform would take its GL, and
    // Mesa's driver, unloaded as the program ends, leaves memory unreachable on some processors
    // (AMD's) that LeakSanitizer ends the program for.
    environment.unset("DISPLAY");
    environment.unset("WAYLAND_DISPLAY");
    // Nothing here reaches the machine's own system bus.
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zuno-test-bus");
    const struct {
        QStringList arguments;
        QString call;
    } cases[] = {
        {{"ovane://x?entity=policy&product=12"}, "OpenURL ovane://x?entity=policy&product=12"},
        {{}, "Activate"},
    };
    QStringList expected;
    for (const auto &each : cases) {
        SCOPED_TRACE(each.call.toStdString());
        zuno::testing::ChildLines ovane(ZUNO_OVANE, each.arguments);

        EXPECT_EQ(ovane.waitForExit(30s), 0) << ovane.standardError().toStdString();

        expected << each.call;
        EXPECT_EQ(running.calls(), expected);
    }
}

TEST_F(OvaneSingleInstanceTest, AnOwnerThatDoesNotTakeTheRequestFailsTheForward)
{
    RunningOvane running(s_bus->address(), false);
    ASSERT_TRUE(running.ownsTheName());
    OvaneSingleInstance second;
    QString why;

    EXPECT_EQ(second.claim("ovane://x?entity=app", &why), OvaneSingleInstance::Claim::ForwardFailed);
    EXPECT_FALSE(why.isEmpty());
}

TEST_F(OvaneSingleInstanceTest, WithoutASessionBusOvaneRunsAlone)
{
    const QTemporaryDir runtime;
    const struct {
        const char *name;
        std::optional<QByteArray> address;
    } cases[] = {
        {"no address and no bus in the runtime folder", std::nullopt},
        {"an address where no bus listens", "unix:path=/nonexistent/zuno-test-bus"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        zuno::testing::ScopedEnvironment environment;
        environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
        if (each.address)
            environment.set("DBUS_SESSION_BUS_ADDRESS", *each.address);
        else
            environment.unset("DBUS_SESSION_BUS_ADDRESS");
        OvaneSingleInstance instance;
        QString why;

        EXPECT_EQ(instance.claim("ovane://x", &why), OvaneSingleInstance::Claim::NoBus);
        EXPECT_FALSE(why.isEmpty());
    }
}

} // namespace

#include "OvaneSingleInstance_e2etest.moc"

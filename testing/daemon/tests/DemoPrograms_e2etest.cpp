#include "testing/ChildLines.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno::testing;

namespace {

// The demonstration: the daemon's stand-in, an agent's and the catalog's client, each a
// process of its own on a private bus.
class DemoProgramsTest : public PrivateBusTest {
protected:
    ScopedTempRoot root;
};

// The methods of one interface in an introspection document: "Name(name type direction, ...)".
QStringList methodsOf(const QByteArray &xml, const QString &interfaceName)
{
    QStringList methods;
    QXmlStreamReader reader(xml);
    bool inInterface = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement() && reader.name() == QLatin1String("interface"))
            inInterface = false;
        if (!reader.isStartElement())
            continue;
        const auto attribute = [&reader](const char *name) {
            return reader.attributes().value(QLatin1String(name)).toString();
        };
        if (reader.name() == QLatin1String("interface"))
            inInterface = attribute("name") == interfaceName;
        else if (inInterface && reader.name() == QLatin1String("method"))
            methods << attribute("name") + "(";
        else if (inInterface && reader.name() == QLatin1String("arg") && !methods.isEmpty())
            methods.last() +=
                attribute("name") + " " + attribute("type") + " " + attribute("direction") + ",";
    }
    return methods;
}

// What the catalog's demo client prints while the daemon runs policy 12 for it; it ends well.
QStringList policyRunOfTheDemoClient()
{
    ChildLines client(ZUNO_DEMO_CLIENT, {"--policy", "12", "--timeout", "20"});
    QStringList lines;
    for (QString line = client.nextLine(std::chrono::seconds(20)); !line.isNull();
         line = client.nextLine(std::chrono::seconds(20)))
        lines << line;
    EXPECT_EQ(client.waitForExit(), 0);
    return lines;
}

} // namespace

// A client whose first contact is introspection (gdbus, for one) finds the whole interface of a
// daemon that has just started, as the interface document describes it.
TEST_F(DemoProgramsTest, TheFirstIntrospectionShowsTheWholeCentre)
{
    ChildLines daemon(ZUNO_DAEMON_SIMULATOR, {"--quiet"});
    const QString ready = daemon.nextLine();
    ASSERT_TRUE(ready.startsWith("READY :")) << ready.toStdString();
    QProcess gdbus;
    gdbus.start("/usr/bin/gdbus", {"introspect", "--address", bus.address(), "--dest", ready.mid(6),
                                   "--object-path", "/com/zunosoftware/zuno/NotificationCenter", "--xml"});
    ASSERT_TRUE(gdbus.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(30))));
    ASSERT_EQ(gdbus.exitCode(), 0) << gdbus.readAllStandardError().toStdString();
    QFile document(ZUNO_CENTER_INTERFACE);
    ASSERT_TRUE(document.open(QIODevice::ReadOnly));
    const QString centre = "com.zunosoftware.zuno.NotificationCenter";
    const QStringList expected = methodsOf(document.readAll(), centre);
    ASSERT_EQ(expected.size(), 3);
    EXPECT_EQ(methodsOf(gdbus.readAllStandardOutput(), centre), expected);
}

TEST_F(DemoProgramsTest, PolicyRunShowsEachResponseInOrder)
{
    ChildLines daemon(ZUNO_DAEMON_SIMULATOR, {"--quiet"});
    ASSERT_TRUE(daemon.nextLine().startsWith("READY :"));
    ChildLines agent(ZUNO_FAKE_AGENT, {"--chunk-delay", "20"});
    ASSERT_EQ(agent.nextLine(), "READY");

    const QStringList lines = policyRunOfTheDemoClient();
    const QStringList expected = {
        "Asking the daemon to run policy 12",
        "policy 12 TriggerPolicy: MessageReceived",
        "policy 12 TriggerPolicy: Started (ProcessId 4242)",
        "policy 12 TriggerPolicy: OutputData \"Executing Policy Install Some Pkg...\\n[STEP 1 of "
        "3]\\nChecking for pol\"",
        "policy 12 TriggerPolicy: OutputData \"icy ID 12...\\n[STEP 2 of 3]\\nDownloading "
        "http://127.0.0.1/Some%20Pkg.pkg...\\n\"",
        "policy 12 TriggerPolicy: OutputData \"Installing Some Pkg.pkg...\\nSuccessfully installed Some "
        "Pkg.pkg.\\n[STEP 3 of 3]\\n\"",
        "policy 12 TriggerPolicy: OutputData \"Submitting log to http://127.0.0.1/\\n\"",
        "policy 12 TriggerPolicy: Finished",
    };
    EXPECT_EQ(lines, expected);
}

// The stand-in started with no bus named serves where the real daemon does, on the system bus
// (here a private one with the system bus's rules and the daemon link's policy): as root it
// serves the catalog's client; as another user the bus refuses it, and it says so.
TEST(DaemonStandIn, WithoutABusNamedItServesOnTheSystemBusAsRoot)
{
    ScopedTempRoot root;
    PrivateBus systemBus{QStringList{ZUNO_BUS_POLICY}};
    ASSERT_TRUE(systemBus.isRunning()) << "dbus-daemon did not start";
    ScopedEnvironment environment;
    environment.unset("ZUNO_DAEMON_BUS_ADDRESS");

    ChildLines daemon(ZUNO_DAEMON_SIMULATOR, {"--quiet", "--vrq-url", "http://127.0.0.1:9/"});
    const QString first = daemon.nextLine();
    if (::geteuid() != 0) {
        EXPECT_TRUE(
            first.startsWith("FAILED to own com.zunosoftware.zuno.zunonotificationcenter on the system "
                             "bus: "))
            << first.toStdString();
        EXPECT_TRUE(first.contains("not allowed to own")) << first.toStdString();
        EXPECT_TRUE(first.contains("; on the system bus only root may own it")) << first.toStdString();
        EXPECT_EQ(daemon.waitForExit(), 1);
        return;
    }
    ASSERT_TRUE(first.startsWith("READY :")) << first.toStdString();
    ChildLines agent(ZUNO_FAKE_AGENT, {"--address", systemBus.address()});
    ASSERT_EQ(agent.nextLine(), "READY");
    const QStringList lines = policyRunOfTheDemoClient();
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.last(), "policy 12 TriggerPolicy: Finished") << lines.join('\n').toStdString();
}

// Where it cannot own the centre's name it says so in one line, which names the bus, gives the
// bus's reason and what it needs, and ends with 1.
TEST(DaemonStandIn, ABusItCannotServeOnIsNamedWithTheReason)
{
    ScopedTempRoot root;
    PrivateBus otherBus;
    ASSERT_TRUE(otherBus.isRunning()) << "dbus-daemon did not start";
    ChildLines owner(ZUNO_DAEMON_SIMULATOR, {"--quiet", "--address", otherBus.address()});
    ASSERT_TRUE(owner.nextLine().startsWith("READY :"));
    PrivateBus withoutPolicy{QStringList{}};
    ASSERT_TRUE(withoutPolicy.isRunning()) << "dbus-daemon did not start";
    const QString missing = root.path() + "/no-bus";
    const QString centre = "FAILED to own com.zunosoftware.zuno.zunonotificationcenter on ";
    const QString ownBus = "; give it a bus of your own with --address or ZUNO_DAEMON_BUS_ADDRESS";
    const struct {
        const char *what;
        QByteArray systemBusAddress; // empty: the private bus without the policy
        QStringList args;
        QString failure;
        QString reason;
        QString hint;
    } cases[] = {
        {"no system bus",
         "unix:path=" + missing.toUtf8(),
         {},
         centre + "the system bus: no system bus runs here (",
         "Failed to connect to socket " + missing,
         ownBus},
        {"a system bus without the daemon link's policy",
         {},
         {},
         centre + "the system bus: ",
         "is not allowed to own the service",
         "; on the system bus only root may own it, and only where the daemon link's bus policy is "
         "installed (the package installs it in /usr/share/dbus-1/system.d); or give it a bus of your own"},
        {"no bus at the address given",
         {},
         {"--address", "unix:path=" + missing},
         centre + "the bus unix:path=" + missing + ": no bus runs there (",
         "Failed to connect to socket " + missing,
         "; give a bus that is running."},
        {"the name owned by another on the bus given",
         {},
         {"--address", otherBus.address()},
         centre + "the bus " + otherBus.address() + ": ",
         " owns the name",
         "; give a bus where this user may own the name."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScopedEnvironment environment;
        environment.unset("ZUNO_DAEMON_BUS_ADDRESS");
        environment.set("DBUS_SYSTEM_BUS_ADDRESS",
                        c.systemBusAddress.isEmpty() ? withoutPolicy.address().toUtf8() : c.systemBusAddress);
        ChildLines daemon(ZUNO_DAEMON_SIMULATOR, QStringList{"--quiet"} + c.args);
        const QString failure = daemon.nextLine();
        EXPECT_TRUE(failure.startsWith(c.failure)) << failure.toStdString();
        EXPECT_TRUE(failure.contains(c.reason)) << failure.toStdString();
        EXPECT_TRUE(failure.contains(c.hint)) << failure.toStdString();
        EXPECT_EQ(daemon.waitForExit(), 1);
        // Nothing else: no second line, no trace of the daemon link on standard error.
        EXPECT_TRUE(daemon.nextLine().isNull());
        EXPECT_EQ(daemon.standardError(), QByteArray());
    }
}

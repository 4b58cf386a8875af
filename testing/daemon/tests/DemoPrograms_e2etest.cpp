#include "testing/ChildLines.h"
#include "testing/PrivateBus.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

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

    ChildLines client(ZUNO_DEMO_CLIENT, {"--policy", "12", "--timeout", "20"});
    QStringList lines;
    for (QString line = client.nextLine(std::chrono::seconds(20)); !line.isNull();
         line = client.nextLine(std::chrono::seconds(20)))
        lines << line;
    EXPECT_EQ(client.waitForExit(), 0);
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

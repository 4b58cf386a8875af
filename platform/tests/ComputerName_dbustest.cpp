/*
 * Checks which source the computer's name is taken from, on a private system bus and under a
 * temporary root. The pretty name of the bus service is expected first, then PRETTY_HOSTNAME in
 * etc/machine-info, then the host name, while the configured name is read from etc/hostname alone.
 * A test that wants the service calls startHostnamed before it asks; the others run with that name
 * unowned on the bus.
 */
#include "platform/ComputerName.h"
#include "testing/PrivateBus.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QSysInfo>
#include <gtest/gtest.h>

using namespace zuno::platform;

namespace {

// A private system bus with a temporary root; hostnamed is absent until startHostnamed.
class ComputerNameOnBus : public zuno::testing::PrivateBusTest {
protected:
    ~ComputerNameOnBus() override
    {
        // A test that never called startHostnamed has no process to stop.
        if (m_mock.state() != QProcess::NotRunning) {
            m_mock.terminate();
            m_mock.waitForFinished();
        }
        // Qt keeps connections by name, and connectToBus would hand the next test this old one
        // instead of connecting to that test's own bus.
        QDBusConnection::disconnectFromBus("computer-name-test");
    }

    // hostnamed faked by python3-dbusmock, answering PrettyHostname.
    void startHostnamed(const QString &prettyName)
    {
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_mock.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "org.freedesktop.hostname1",
                                          "/org/freedesktop/hostname1", "org.freedesktop.hostname1"});
        ASSERT_TRUE(m_mock.waitForStarted()) << "python3-dbusmock is needed";
        QDBusConnection bus = QDBusConnection::connectToBus(this->bus.address(), "computer-name-test");
        // A started process does not own its bus name yet, and AddProperty needs a receiver.
        ASSERT_TRUE(zuno::testing::waitUntil(
            [&] { return bus.interface()->isServiceRegistered("org.freedesktop.hostname1").value(); },
            std::chrono::seconds(20)));
        QDBusMessage add =
            QDBusMessage::createMethodCall("org.freedesktop.hostname1", "/org/freedesktop/hostname1",
                                           "org.freedesktop.DBus.Mock", "AddProperty");
        // QDBusVariant makes the value travel as a D-Bus variant instead of a plain string.
        add << "org.freedesktop.hostname1"
            << "PrettyHostname" << QVariant::fromValue(QDBusVariant(prettyName));
        const QDBusMessage reply = bus.call(add);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    zuno::testing::ScopedTempRoot root;
    QProcess m_mock;
};

} // namespace

TEST_F(ComputerNameOnBus, PrettyNameOfTheServiceFirst)
{
    // The file holds a rival name, so the result shows that the service wins.
    root.writeFile("etc/machine-info", "PRETTY_HOSTNAME=\"From the file\"\n");
    startHostnamed("Alice's Mac");
    EXPECT_EQ(ComputerName::instance().machineName(), "Alice's Mac");
}

TEST_F(ComputerNameOnBus, WithoutTheServiceTheFileThenTheHostName)
{
    // The file itself holds Bob\'s within double quotes, and the backslash must go from the
    // answer.
    root.writeFile("etc/machine-info", "ICON_NAME=computer\nPRETTY_HOSTNAME=\"Bob\\'s Laptop\"\n");
    EXPECT_EQ(ComputerName::instance().machineName(), "Bob's Laptop");
    // An empty value counts as no name, so the host name is next.
    root.writeFile("etc/machine-info", "PRETTY_HOSTNAME=\n");
    EXPECT_EQ(ComputerName::instance().machineName(), QSysInfo::machineHostName());
}

TEST_F(ComputerNameOnBus, ConfiguredNameIsTheHostnameFile)
{
    EXPECT_EQ(ComputerName::instance().configuredName(), "");
    // Only the first line counts, with the blanks around it trimmed.
    root.writeFile("etc/hostname", "  configured-host \nsecond line\n");
    EXPECT_EQ(ComputerName::instance().configuredName(), "configured-host");
}

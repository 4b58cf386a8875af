#include "platform/RunLoop.h"
#include "support/ZUNOSystemInformation.h"
#include "testing/PrivateBus.h"
#include "testing/Wait.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <gtest/gtest.h>

using namespace zuno::support;

namespace {

// The login manager faked by python3-dbusmock's logind template on the private bus.
class FakeLogin1 : public zuno::testing::PrivateBusTest {
protected:
    void SetUp() override
    {
        PrivateBusTest::SetUp();
        m_mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_mock.start("/usr/bin/python3", {"-m", "dbusmock", "--system", "--template", "logind"});
        ASSERT_TRUE(m_mock.waitForStarted()) << "python3-dbusmock is needed";
        m_bus = QDBusConnection::connectToBus(bus.address(), "console-user-test");
        ASSERT_TRUE(zuno::testing::waitUntil(
            [this] { return m_bus.interface()->isServiceRegistered("org.freedesktop.login1").value(); },
            std::chrono::seconds(20)))
            << "the fake login manager never joined the bus";
    }
    void TearDown() override
    {
        m_mock.terminate();
        m_mock.waitForFinished();
        QDBusConnection::disconnectFromBus("console-user-test");
    }
    void callMock(const QString &method, const QVariantList &arguments)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(
            "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.DBus.Mock", method);
        call.setArguments(arguments);
        const QDBusMessage reply = m_bus.call(call);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    QProcess m_mock;
    QDBusConnection m_bus{QString()};
};

} // namespace

TEST_F(FakeLogin1, NobodyWithoutASeatOrWithoutAnActiveSession)
{
    EXPECT_EQ(ZUNOSystemInformation().currentlyLoggedInUsername(), "");
    callMock("AddSeat", {"seat0"});
    const QString name = ZUNOSystemInformation().currentlyLoggedInUsername();
    EXPECT_EQ(name, "");
    EXPECT_FALSE(name.isNull());
}

TEST_F(FakeLogin1, TheUserOfSeat0sActiveSession)
{
    callMock("AddSession", {"c2", "seat1", 0u, "ignored", true});
    EXPECT_EQ(ZUNOSystemInformation().currentlyLoggedInUsername(), "");
    callMock("AddSession", {"c1", "seat0", 65534u, "nobody", true});
    EXPECT_EQ(ZUNOSystemInformation().currentlyLoggedInUsername(), "nobody");
    callMock("AddSession", {"c3", "seat0", 0u, "root", true});
    EXPECT_EQ(ZUNOSystemInformation().currentlyLoggedInUsername(), "root");
}

// The real program on private buses: a fake notification service for its session and a
// listener for its click report on the bus that stands in for the system bus.

#include "platform/DistributedNotificationCenter.h"
#include "testing/FakeNotificationServer.h"
#include "testing/PrivateBus.h"
#include "testing/Wait.h"

#include <QLocalServer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using zuno::platform::DistributedNotification;
using zuno::platform::DistributedNotificationCenter;
using zuno::testing::waitUntil;

namespace {

class NotivoProgram : public zuno::testing::SessionAndSystemBusTest {
protected:
    void SetUp() override
    {
        SessionAndSystemBusTest::SetUp();
        server = std::make_unique<zuno::testing::FakeNotificationServer>(sessionBus.address());
        ASSERT_TRUE(server->isRegistered());
        m_token = DistributedNotificationCenter::defaultCenter().addObserver(
            "", [this](const DistributedNotification &notification) { heard << notification; });
        ASSERT_NE(m_token, 0u);
    }

    void TearDown() override
    {
        if (notivo.state() != QProcess::NotRunning) {
            notivo.kill();
            notivo.waitForFinished();
        }
        DistributedNotificationCenter::defaultCenter().removeObserver(m_token);
    }

    // Starts Notivo and answers with the number of the notification it delivered.
    uint start(const QStringList &arguments)
    {
        notivo.setProcessChannelMode(QProcess::ForwardedChannels);
        notivo.start(ZUNO_NOTIVO, arguments);
        EXPECT_TRUE(waitUntil([&] { return !server->notifyCalls().empty(); }, 20s));
        return server->notifyCalls().empty() ? 0 : server->notifyCalls().front().id;
    }

    bool ends()
    {
        return waitUntil([&] { return notivo.state() == QProcess::NotRunning; }, 20s);
    }

    // The names heard, once everything posted before the program ended has arrived.
    QStringList heardNames()
    {
        DistributedNotificationCenter::defaultCenter().postNotificationName(
            "marker", QString(), {}, DistributedNotificationCenter::PostToAllSessions);
        EXPECT_TRUE(waitUntil([&] {
            return std::any_of(heard.cbegin(), heard.cend(),
                               [](const auto &n) { return n.name == "marker"; });
        }));
        QStringList names;
        for (const DistributedNotification &notification : heard)
            names << notification.name;
        return names;
    }

    std::unique_ptr<zuno::testing::FakeNotificationServer> server;
    QProcess notivo;
    QList<DistributedNotification> heard;

private:
    DistributedNotificationCenter::Token m_token = 0;
};

} // namespace

TEST_F(NotivoProgram, AClickIsReportedToAllSessionsAndEndsTheProgram)
{
    const uint id = start({"-ovanealert", "-message", "Update%20ready", "-encoded", "-entityid", "12"});
    EXPECT_EQ(server->notifyCalls().front().body, "Update ready");
    server->invokeAction(id);
    ASSERT_TRUE(ends());
    EXPECT_EQ(notivo.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(notivo.exitCode(), 0);
    EXPECT_EQ(heardNames(), QStringList({"com.zunosoftware.zuno.didReceiveNotification", "marker"}));
    // (Its sender uid is not looked at: the program may have left the bus before the question.)
    EXPECT_EQ(heard.first().userInfo, QVariantMap({{"entityid", "12"}, {"ovanealert", true}}));
    EXPECT_EQ(server->closedIds(), QList<uint>{id});
}

TEST_F(NotivoProgram, ClosingTheNotificationEndsTheProgramWithoutAReport)
{
    server->closeByUser(start({"-message", "hi"}));
    ASSERT_TRUE(ends());
    EXPECT_EQ(notivo.exitCode(), 0);
    EXPECT_EQ(heardNames(), QStringList{"marker"});
}

// With no session bus nothing can be shown: the run says why in one line and ends as a run that
// showed nothing does, instead of waiting for an answer that never comes (a bus that takes the
// connection and stays silent gets the bound on a first contact, two seconds).
TEST_F(NotivoProgram, WithoutASessionBusItSaysWhyAndEnds)
{
    QTemporaryDir folder;
    QLocalServer silent; // takes connections and never answers them
    ASSERT_TRUE(silent.listen(folder.filePath("silent")));
    const struct {
        const char *name;
        QString address; // null: unset
    } cases[] = {
        {"unset", {}},
        {"naming no bus", "unix:path=/nonexistent/zuno-no-bus"},
        {"not an address", "no-such-transport:"},
        {"a socket that never answers", "unix:path=" + silent.fullServerName()},
    };
    for (const auto &c : cases) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("DBUS_SESSION_BUS_ADDRESS");
        // Without a display the bus library does not start a bus of its own.
        environment.remove("DISPLAY");
        if (!c.address.isNull())
            environment.insert("DBUS_SESSION_BUS_ADDRESS", c.address);
        QProcess run;
        run.setProcessEnvironment(environment);
        run.start(ZUNO_NOTIVO, {"-message", "hi"});
        run.closeWriteChannel();
        const bool ended = run.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(60)));
        EXPECT_TRUE(ended) << c.name;
        if (!ended) {
            run.kill();
            run.waitForFinished();
            continue;
        }
        EXPECT_EQ(run.exitCode(), 0) << c.name;
        EXPECT_EQ(run.readAllStandardOutput(), "") << c.name;
        // One line of ours (the toolkit may add lines of its own).
        const QByteArray error = run.readAllStandardError();
        const QStringList ours =
            QString::fromUtf8(error).split('\n').filter("Unable to deliver the notification: ");
        EXPECT_EQ(ours.size(), 1) << c.name << ": " << error.toStdString();
        EXPECT_TRUE(ours.value(0).contains("no session bus")) << c.name << ": " << error.toStdString();
    }
}

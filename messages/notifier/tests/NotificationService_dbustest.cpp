// Notivo's run in-process, on a clock of the test's: a fake notification service on a private
// session bus, and the click report heard on a private system bus.

#include "messages/notifier/AppDelegate.h"
#include "platform/ConsoleUser.h"
#include "platform/DistributedNotificationCenter.h"
#include "testing/FakeNotificationServer.h"
#include "testing/ManualClock.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/Wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace std::chrono_literals;
using zuno::platform::DistributedNotification;
using zuno::platform::DistributedNotificationCenter;
using zuno::testing::FakeNotificationServer;
using zuno::testing::waitUntil;

namespace {

const QString kProgram = QStringLiteral("/opt/zuno/Notivo");
const qint64 kDay = qint64(24) * 3600 * 1000;

// The runner's one seam: the main run, recorded instead of started.
class RecordedRun : public zuno::agent::ZUNONotifyingTask {
public:
    using ZUNONotifyingTask::execute;
    QString execute(const QStringList &arguments, const QString &, zuno::ZUNOError *, bool, bool) override
    {
        runs << arguments;
        return QStringLiteral("");
    }
    QList<QStringList> runs;
};

class ServiceRunningAs : public notivo::NotificationService {
public:
    ServiceRunningAs(const QString &user, const QStringList &arguments, std::unique_ptr<RecordedRun> task)
        : NotificationService(std::make_unique<zuno::platform::UserNotificationCenter>("Notivo", "notivo"),
                              arguments, std::move(task)),
          m_user(user)
    {
    }
    QString currentlyRunningUser() const override { return m_user; }

private:
    QString m_user;
};

class FixedConsoleUser : public zuno::platform::ConsoleUser {
public:
    explicit FixedConsoleUser(const QString &name) : m_name(name) { install(this); }
    ~FixedConsoleUser() override { install(nullptr); }
    QString userName() const override { return m_name; }

private:
    QString m_name;
};

class NotivoRun : public zuno::testing::SessionAndSystemBusTest {
protected:
    void SetUp() override
    {
        SessionAndSystemBusTest::SetUp();
        m_token = DistributedNotificationCenter::defaultCenter().addObserver(
            "", [this](const DistributedNotification &notification) { heard << notification; });
        ASSERT_NE(m_token, 0u);
    }

    void TearDown() override
    {
        app.reset();
        DistributedNotificationCenter::defaultCenter().removeObserver(m_token);
    }

    void startServer(const QStringList &capabilities = {"actions", "body"})
    {
        server = std::make_unique<FakeNotificationServer>(sessionBus.address(), capabilities);
        ASSERT_TRUE(server->isRegistered());
    }

    void launch(const QStringList &arguments, const QString &runningUser = QStringLiteral("alice"))
    {
        auto task = std::make_unique<RecordedRun>();
        run = task.get();
        exitStatus.reset();
        app = std::make_unique<notivo::AppDelegate>(
            std::make_unique<ServiceRunningAs>(runningUser, QStringList{kProgram} + arguments,
                                               std::move(task)),
            [this](int status) { exitStatus = status; });
        app->applicationDidFinishLaunching();
    }

    // The number the service gave the delivered notification, once the program has its answer.
    uint delivered()
    {
        EXPECT_TRUE(waitUntil([&] {
            return !server->notifyCalls().empty() &&
                   app->notificationService().notificationCenter().scheduledNotifications().isEmpty();
        }));
        return server->notifyCalls().empty() ? 0 : server->notifyCalls().back().id;
    }

    // Nothing reaches the service within a bound in which a call would have arrived.
    bool serviceStaysQuiet()
    {
        return !waitUntil([&] { return !server->calls().isEmpty(); }, 300ms);
    }

    // The click reports heard, once everything posted before has arrived.
    QList<DistributedNotification> reports()
    {
        DistributedNotificationCenter::defaultCenter().postNotificationName(
            "marker", QString(), {}, DistributedNotificationCenter::PostToAllSessions);
        EXPECT_TRUE(waitUntil([&] {
            return std::any_of(heard.cbegin(), heard.cend(),
                               [](const auto &n) { return n.name == "marker"; });
        }));
        QList<DistributedNotification> found;
        for (const DistributedNotification &notification : heard) {
            if (notification.name == notivo::DidReceiveNotificationName)
                found << notification;
        }
        heard.clear();
        return found;
    }

    zuno::testing::ManualClock clock;
    std::unique_ptr<FakeNotificationServer> server;
    std::unique_ptr<notivo::AppDelegate> app;
    RecordedRun *run = nullptr;
    std::optional<int> exitStatus;
    QList<DistributedNotification> heard;

private:
    DistributedNotificationCenter::Token m_token = 0;
};

// The system bus as an installed machine has it: the system's default policy (method calls
// refused unless a policy file allows them, signals free) with the daemon link's file read.
class NotivoRunOnTheSystemsBusPolicy : public NotivoRun {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(policedSystemBus.isRunning()) << "dbus-daemon did not start";
        // The policed bus took the session's place too: the session stays the fixture's.
        sessionStays.set("DBUS_SESSION_BUS_ADDRESS", sessionBus.address().toLocal8Bit());
        NotivoRun::SetUp();
    }

    zuno::testing::PrivateBus policedSystemBus{QStringList{QStringLiteral(ZUNO_BUS_POLICY)}};
    zuno::testing::ScopedEnvironment sessionStays;
};

} // namespace

TEST_F(NotivoRunOnTheSystemsBusPolicy, TheClickIsReportedWithoutAFailure)
{
    startServer();
    launch({"-message", "hi"});
    const uint id = delivered();
    ::testing::internal::CaptureStderr();
    server->invokeAction(id);
    const bool ended = waitUntil([&] { return exitStatus.has_value(); });
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(said, "");
    const QList<DistributedNotification> clicked = reports();
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.first().senderUid, ::getuid());
}

TEST_F(NotivoRun, MessageOnlyIsDeliveredAndItsClickReportedWithoutUserInfo)
{
    startServer();
    launch({"-message", "hi"});
    const uint id = delivered();
    const FakeNotificationServer::NotifyCall &call = server->notifyCalls().front();
    EXPECT_EQ(call.appName, "Notivo");
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, "Management Notification");
    EXPECT_EQ(call.body, "hi");
    EXPECT_EQ(call.actions, QStringList({"default", "Open"}));
    EXPECT_EQ(call.hints,
              QVariantMap({{"desktop-entry", "notivo"}, {"urgency", QVariant::fromValue(uchar(1))}}));
    EXPECT_EQ(call.expireTimeout, -1);
    EXPECT_TRUE(reports().isEmpty());
    EXPECT_FALSE(exitStatus) << "the program waits for the click";

    server->invokeAction(id);
    ASSERT_TRUE(waitUntil([&] { return exitStatus.has_value(); }));
    EXPECT_EQ(*exitStatus, 0);
    const QList<DistributedNotification> clicked = reports();
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_TRUE(clicked.first().object.isNull());
    EXPECT_TRUE(clicked.first().userInfo.isEmpty());
    EXPECT_EQ(clicked.first().senderUid, ::getuid());
    EXPECT_EQ(server->closedIds(), QList<uint>{id});
    EXPECT_EQ(server->calls(), QStringList({"GetCapabilities", "Notify", "CloseNotification"}));
}

TEST_F(NotivoRun, AlertWithAnEntityIdReportsExactlyThoseKeys)
{
    startServer();
    launch({"-ovanealert", "-entityid", "12", "-message", "m"});
    const uint id = delivered();
    // Only the default action of this very notification is its click.
    server->invokeAction(id, "other");
    server->invokeAction(id + 1);
    server->invokeAction(id);
    ASSERT_TRUE(waitUntil([&] { return exitStatus.has_value(); }));
    const QList<DistributedNotification> clicked = reports();
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.first().userInfo, QVariantMap({{"entityid", "12"}, {"ovanealert", true}}));
}

TEST_F(NotivoRun, BodyHoldsTheSubtitleAndIsEscapedForMarkup)
{
    const struct {
        QStringList capabilities;
        QString body;
    } cases[] = {{{"actions", "body"}, "A & B\n<x>"},
                 {{"actions", "body", "body-markup"}, "A &amp; B\n&lt;x&gt;"}};
    for (const auto &test : cases) {
        startServer(test.capabilities);
        launch({"-title", "T", "-subtitle", "A & B", "-message", "<x>"});
        delivered();
        EXPECT_EQ(server->notifyCalls().front().summary, "T");
        EXPECT_EQ(server->notifyCalls().front().body, test.body) << test.capabilities.join(' ').toStdString();
        app.reset();
        server.reset();
    }
}

TEST_F(NotivoRun, ADelayedNotificationWaitsForItsDateThenForTheClick)
{
    startServer();
    launch({"-message", "later", "-deliverydelay", "2"});
    EXPECT_TRUE(serviceStaysQuiet());
    clock.advance(1999);
    EXPECT_TRUE(serviceStaysQuiet());
    clock.advance(1);
    delivered();
    clock.advance(5000);
    EXPECT_FALSE(exitStatus) << "a delivered notification is watched beyond the 5 seconds";
    clock.advance(kDay);
    ASSERT_TRUE(exitStatus);
    EXPECT_EQ(*exitStatus, 0);
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(NotivoRun, WhenTheDesktopReportsNoClicksTheRunEndsAtDelivery)
{
    startServer({"body"});
    launch({"-message", "hi", "-deliverydelay", "60"});
    clock.advance(5000);
    EXPECT_FALSE(exitStatus) << "the notification still waits for its date";
    clock.advance(55000);
    delivered();
    ASSERT_TRUE(waitUntil([&] { return exitStatus.has_value(); }));
    EXPECT_EQ(*exitStatus, 0);
}

TEST_F(NotivoRun, ClosingEndsTheRunWithoutAReport)
{
    startServer();
    launch({"-message", "hi"});
    server->closeByUser(delivered());
    ASSERT_TRUE(waitUntil([&] { return exitStatus.has_value(); }));
    EXPECT_EQ(*exitStatus, 0);
    EXPECT_TRUE(reports().isEmpty());
}

// The service's closing signal can arrive before its answer to Notify: the run still ends.
TEST_F(NotivoRun, ANotificationClosedBeforeItsNumberCameStillEndsTheRun)
{
    startServer();
    server->closeEachAtOnce();
    launch({"-message", "hi"});
    ASSERT_TRUE(waitUntil([&] { return exitStatus.has_value(); }));
    EXPECT_EQ(*exitStatus, 0);
    EXPECT_TRUE(reports().isEmpty());
}

TEST_F(NotivoRun, AMissingMessagePrintsTheErrorAndEndsAfterFiveSeconds)
{
    startServer();
    ::testing::internal::CaptureStdout();
    launch({"-title", "t", "-message"});
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Require arguments missing.  Message text is required.\n");
    clock.advance(4999);
    EXPECT_FALSE(exitStatus);
    clock.advance(1);
    ASSERT_TRUE(exitStatus);
    EXPECT_EQ(*exitStatus, 0);
    EXPECT_TRUE(serviceStaysQuiet());
}

TEST_F(NotivoRun, ANotificationTheDesktopRefusesEndsTheRun)
{
    ::testing::internal::CaptureStderr();
    launch({"-message", "hi"});
    ASSERT_TRUE(waitUntil([&] { return exitStatus.has_value(); }));
    EXPECT_EQ(*exitStatus, 0);
    EXPECT_TRUE(QString::fromStdString(::testing::internal::GetCapturedStderr())
                    .startsWith("Unable to deliver the notification: "));
}

TEST_F(NotivoRun, RootRelaysToTheConsoleUserAndSchedulesNothingItself)
{
    const QString relayed = "'/usr/bin/env' 'DBUS_SESSION_BUS_ADDRESS=" + sessionBus.address() + "' '" +
                            kProgram + "' '-message' 'it'\\''s'";
    const struct {
        const char *runningUser;
        const char *consoleUser;
        bool relays;
    } cases[] = {{"root", "alice", true},
                 {"root", "", false},
                 {"root", "root", false},
                 {"root", "  ", false},
                 {"bob", "alice", false}};
    for (const auto &test : cases) {
        SCOPED_TRACE(std::string(test.runningUser) + " with console user '" + test.consoleUser + "'");
        startServer();
        const FixedConsoleUser console(test.consoleUser);
        launch({"-message", "it's"}, test.runningUser);
        if (test.relays) {
            EXPECT_EQ(run->runs,
                      QList<QStringList>{QStringList({"/usr/bin/su", "-l", "alice", "-c", relayed})});
            EXPECT_EQ(app->notificationService().currentLoggedInUser(), "alice");
            EXPECT_TRUE(serviceStaysQuiet());
            clock.advance(5000);
            EXPECT_EQ(exitStatus, 0);
        } else {
            EXPECT_TRUE(run->runs.isEmpty());
            delivered();
        }
        app.reset();
        server.reset();
    }
}

// A clicked catalog alert: Ovane opened in the console's session (the catalog application's
// double), the badge lowered and Ovane told, 2 seconds later on a manual clock, over a private
// session bus; the login manager is a fake on a private system bus.

#include "AgentTestKit.h"
#include "agent/OvaneNotifications.h"
#include "platform/PathMap.h"
#include "platform/ProcessTable.h"
#include "platform/PropertyList.h"
#include "platform/UserDatabase.h"
#include "testing/FakeLogin1.h"
#include "testing/ManualClock.h"
#include "testing/OvaneDouble.h"
#include "testing/PrivateBus.h"
#include "testing/Wait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;
using namespace std::chrono_literals;
namespace zt = zuno::testing;

namespace {

// Every notification posted on one bus, as Ovane hears it: name and userInfo.
class OvanePostListener : public QObject {
    Q_OBJECT
public:
    // The connection name is fixed, and connectToBus hands back the existing connection when the
    // name is already in use. A second listener must therefore be made after the first has gone,
    // as the loop over failed launches does.
    explicit OvanePostListener(const QString &address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("ovane-post-listener")))
    {
        // The empty service name matches a sender of any name, so the listener need not know which
        // connection the agent posts from. Taking the whole QDBusMessage leaves the arguments to
        // be unpacked in the slot.
        m_bus.connect(QString(), "/com/zunosoftware/DistributedNotification",
                      "com.zunosoftware.DistributedNotification", "Posted", this, SLOT(posted(QDBusMessage)));
    }
    // Gives the name back to Qt, so that the next listener gets a fresh connection to its own
    // address. The member is still alive here, as it is destroyed after this body.
    ~OvanePostListener() override { QDBusConnection::disconnectFromBus(m_bus.name()); }

    QStringList names;
    QList<QVariantMap> userInfos;

public slots:
    // Reads arguments 0 and 2 and passes over argument 1. Both lists grow by one entry for each
    // signal, so the same index in both means the same post. A missing argument gives an empty
    // string or map instead of a failure.
    void posted(const QDBusMessage &message)
    {
        names << message.arguments().value(0).toString();
        // A map comes off the bus as a QDBusArgument still to be unpacked, which qdbus_cast does.
        userInfos << qdbus_cast<QVariantMap>(message.arguments().value(2));
    }

private:
    QDBusConnection m_bus;
};

class OvaneProcessTable : public platform::ProcessTable {
public:
    bool snapshot(QList<platform::ProcessEntry> &entries) const override
    {
        // The parameter hides the member of the same name, hence this->.
        entries = this->entries;
        return true;
    }
    QList<platform::ProcessEntry> entries;
};

platform::ProcessEntry ovaneProcess(const QString &path, uint uid = 0)
{
    platform::ProcessEntry entry;
    entry.pid = 4242;
    entry.uid = uid;
    entry.path = path;
    return entry;
}

// The buses and the fake login manager are shared by all cases, while the home, the badge file,
// the process table and the clock are made anew for each one.
class OvaneClicks : public testkit::AgentTest {
protected:
    // One fake login manager with an active session of our own user, and one session bus, for
    // every case.
    static void SetUpTestSuite()
    {
        // The fake login manager needs the address of a running system bus, so the bus comes first
        // and, in TearDownTestSuite, goes last.
        systemBus = new zt::PrivateBus(zt::PrivateBus::SystemBus | zt::PrivateBus::DaemonBus);
        sessionBus = new zt::PrivateBus(zt::PrivateBus::SessionBus);
        login1 = new zt::FakeLogin1(systemBus->address());
        login1->addSession("zc1", "seat0", uint(::getuid()), platform::currentUserName(), true);
        login1->setSessionProperties("zc1", {{"Type", "x11"}, {"Class", "user"}, {"Display", ":88"}});
    }
    static void TearDownTestSuite()
    {
        delete login1;
        delete sessionBus;
        delete systemBus;
    }

    void SetUp() override
    {
        // The shared servers may have died in an earlier case. A fatal failure in SetUp makes
        // gtest skip the test body, which would otherwise wait for posts that cannot come.
        ASSERT_TRUE(systemBus->isRunning() && sessionBus->isRunning() && login1->isRunning());
        home = root.makePath("home/alice");
        QDir().mkpath(home);
        writeBadge(3);
        // This is the folder that a launch by a root agent is expected to name in XDG_RUNTIME_DIR.
        runtime = root.makePath(QStringLiteral("run/user/%1").arg(::getuid()));
        QDir().mkpath(runtime);
    }

    void writeBadge(qint64 count)
    {
        QDir().mkpath(QFileInfo(prefsFile()).absolutePath());
        // The assertion leaves this helper alone, not the test that called it; a failed write then
        // shows up again in the badge checks.
        ASSERT_TRUE(platform::writePropertyList(prefsFile(), QVariantMap{{"OvaneBadgeNbr", count}}));
    }
    QString prefsFile() const
    {
        return platform::mapPathForHome("~/Library/Preferences/com.zunosoftware.ovane.plist", "/home/alice");
    }
    // An absent count gives an invalid QVariant, which equals no number, so a lost key cannot pass
    // for a count of 0.
    QVariant badge() const { return platform::readPropertyList(prefsFile()).toMap().value("OvaneBadgeNbr"); }
    QString clientLog() const { return QString::fromUtf8(zt::readFile(ZBLogging::logFilePath())); }

    // A click's handler as the agent makes one, on alice's file and a process table without Ovane.
    std::unique_ptr<OvaneNotifications> notifications(const QString &ovanePath)
    {
        auto result = std::make_unique<OvaneNotifications>(std::make_shared<OvanePreferences>("/home/alice"));
        result->setOvanePath(ovanePath);
        // The handler is given the address of the fixture's table, so a test can change the
        // entries up to the moment of the click, and the table outlives the handler.
        result->setProcessTable(&table);
        return result;
    }

    static inline zt::PrivateBus *systemBus = nullptr;
    static inline zt::PrivateBus *sessionBus = nullptr;
    static inline zt::FakeLogin1 *login1 = nullptr;
    QString home;
    QString runtime;
    OvaneProcessTable table;
    zt::ManualClock clock;
    // The flag is a string here, not a bool, and the title has a letter outside ASCII: both must
    // come through the bus unchanged for the comparison with the received userInfo to hold.
    const QVariantMap click = {{"ovanealert", "true"}, {"entityid", "12"}, {"title", "Über"}};
};

} // namespace

TEST_F(OvaneClicks, WhatIsACatalogAlert)
{
    // The flag counts by its value, whether bool, string or number: the string "false" is not an
    // alert although it is not empty, and a map without the key is none either.
    const struct {
        QVariantMap userInfo;
        bool alert;
    } cases[] = {
        {{{"ovanealert", true}}, true},     {{{"ovanealert", "true"}}, true},
        {{{"ovanealert", 1}}, true},        {{{"ovanealert", false}}, false},
        {{{"ovanealert", "false"}}, false}, {{{"ovanealert", 0}}, false},
        {{{"policyid", "12"}}, false},      {{}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OvaneNotifications::isOvaneNotification(c.userInfo), c.alert)
            << c.userInfo.value("ovanealert").toString().toStdString();
}

TEST_F(OvaneClicks, OvaneRunsWhenAnyProcessIsNamedOvane)
{
    // The last part of the path decides, compared whole and with its case: /opt/zuno/Ovane counts
    // under any uid, while /opt/Ovane/bin/catalog does not, since its last part is catalog.
    const struct {
        const char *name;
        QList<platform::ProcessEntry> entries;
        bool running;
    } cases[] = {
        {"nothing", {}, false},
        {"Ovane of another user", {ovaneProcess("/opt/zuno/Ovane", 1234)}, true},
        {"Ovane among others", {ovaneProcess("/usr/bin/sh"), ovaneProcess("/Applications/Ovane")}, true},
        {"Ovane2", {ovaneProcess("/opt/zuno/Ovane2")}, false},
        {"ovane", {ovaneProcess("/opt/zuno/ovane")}, false},
        {"Ovane as a folder", {ovaneProcess("/opt/Ovane/bin/catalog")}, false},
        {"NotOvane", {ovaneProcess("/opt/zuno/NotOvane")}, false},
    };
    for (const auto &c : cases) {
        table.entries = c.entries;
        EXPECT_EQ(notifications(QString())->isOvaneRunning(), c.running) << c.name;
    }
}

TEST_F(OvaneClicks, AClickOpensOvaneThenLowersTheBadgeAndTellsOvaneTwoSecondsLater)
{
    // Listening starts before the click, since a signal sent earlier than the subscription is
    // lost.
    OvanePostListener listener(sessionBus->address());
    zt::OvaneDouble ovane(root.path() + "/Applications/Ovane.app");
    // As the agent gets it: the folder that holds the program.
    notifications(ovane.folder())->processOvaneNotification(click);

    // Opening Ovane is a real process start that the manual clock does not drive, so it is waited
    // for before the clock is moved.
    const auto record = ovane.waitForRecord();
    ASSERT_TRUE(record.has_value()) << "Ovane was not opened";
    EXPECT_EQ(record->uid, ::geteuid());
    EXPECT_EQ(record->standardInput, "/dev/null");
    // In a process group of its own, Ovane is spared the signals sent to the agent's group, such
    // as a terminal's ^C.
    EXPECT_NE(record->processGroup, qint64(::getpgrp()));
    if (::geteuid() == 0) {
        // A root agent gives it the console session's variables.
        EXPECT_EQ(record->environment.value("DISPLAY"), ":88");
        EXPECT_EQ(record->environment.value("XDG_RUNTIME_DIR"), runtime);
    }
    clock.advance(1999); // a report made now would have changed the file already
    EXPECT_EQ(badge(), QVariant(qint64(3))) << "Ovane gets its 2 seconds first";
    EXPECT_TRUE(listener.names.isEmpty());

    // 1999 + 1 makes the full 2000 ms. The badge is read as soon as both posts are in, so the
    // lowered count, 3 - 1 = 2, has to be in the file by then.
    clock.advance(1);
    ASSERT_TRUE(zt::waitUntil([&] { return listener.names.size() >= 2; }, 10s));
    EXPECT_EQ(badge(), QVariant(qint64(2)));
    EXPECT_EQ(listener.names, QStringList({"com.zunosoftware.ovane.badgeUpdate",
                                           "com.zunosoftware.ovane.notificationClicked"}));
    // The badge update carries no data, while the click is passed on with its whole userInfo.
    EXPECT_EQ(listener.userInfos.value(0), QVariantMap());
    EXPECT_EQ(listener.userInfos.value(1), click);
}

TEST_F(OvaneClicks, AFailedLaunchIsLoggedAndTheClickStillReported)
{
    // Three ways to fail: no path at all, a path where nothing exists, and an existing folder with
    // no Ovane in it.
    for (const QString &path : {QString(), root.path() + "/Applications/Missing", root.path()}) {
        OvanePostListener listener(sessionBus->address());
        // The log grows from round to round, so each round looks at what was added after this
        // length.
        const qsizetype logged = clientLog().size();
        // The round before left the count at 2; without this reset the second round would end at
        // 1.
        writeBadge(3);
        // The handler may go before the pause ends, as the agent's does.
        notifications(path)->processOvaneNotification(click);
        EXPECT_EQ(clientLog().mid(logged).count(
                      QStringLiteral("Unable to launch Ovane at %1 with a notification.").arg(path)),
                  1)
            << path.toStdString() << clientLog().mid(logged).toStdString();
        clock.advance(2000);
        ASSERT_TRUE(zt::waitUntil([&] { return listener.names.size() >= 2; }, 10s)) << path.toStdString();
        EXPECT_EQ(badge(), QVariant(qint64(2))) << path.toStdString();
        EXPECT_EQ(listener.names.value(1), "com.zunosoftware.ovane.notificationClicked")
            << path.toStdString();
    }
}

TEST_F(OvaneClicks, WithOvaneRunningTheClickIsReportedAtOnce)
{
    OvanePostListener listener(sessionBus->address());
    zt::OvaneDouble ovane(root.path() + "/Applications");
    // The uid is not the tester's: an Ovane of another user is enough to skip both the launch and
    // the pause.
    table.entries = {ovaneProcess("/opt/zuno/Ovane", 1234)};
    notifications(ovane.path())->processOvaneNotification(click);
    // The clock is not advanced in this case, so the posts can arrive only if the report does not
    // wait for the 2 seconds.
    ASSERT_TRUE(zt::waitUntil([&] { return listener.names.size() >= 2; }, 10s));
    EXPECT_EQ(badge(), QVariant(qint64(2)));
    // A runnable double stands at the path given, so a launch would have been possible.
    EXPECT_FALSE(ovane.hasStarted());
}

#include "OvaneNotifications_dbustest.moc"

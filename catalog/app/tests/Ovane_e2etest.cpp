// The real program as a child: a temporary root and home, no display, the private session
// bus of this program, a dock and a listener of distributed notifications on it.
#include "catalog/app/OvaneBadge.h"
#include "catalog/app/OvaneCatalogPreferences.h"
#include "platform/Buses.h"
#include "platform/CurrentProcess.h"
#include "platform/DockTile.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "testing/ChildLines.h"
#include "testing/FakeDock.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <limits>

using namespace std::chrono_literals;
using zuno::platform::mapPath;
using zuno::testing::ChildLines;
using zuno::testing::FakeDock;
using zuno::testing::LauncherEntryUpdate;
using zuno::testing::PrivateBus;
using zuno::testing::waitUntil;

namespace {

const QString kPostedPath = QStringLiteral("/com/zunosoftware/DistributedNotification");
const QString kPostedInterface = QStringLiteral("com.zunosoftware.DistributedNotification");

// The names of the distributed notifications that others post on the bus.
class PostedListener : public QObject {
    Q_OBJECT
public:
    explicit PostedListener(const QString &address)
        : m_bus(QDBusConnection::connectToBus(address, QStringLiteral("posted-listener")))
    {
        m_bus.connect(QString(), kPostedPath, kPostedInterface, "Posted", this, SLOT(posted(QDBusMessage)));
    }
    ~PostedListener() override { QDBusConnection::disconnectFromBus(m_bus.name()); }

    // Waits until every notification posted before has arrived.
    bool sync()
    {
        const int marker = ++m_markersSent;
        QDBusMessage signal = QDBusMessage::createSignal(kPostedPath, kPostedInterface, "Posted");
        signal << QStringLiteral("marker") << QString() << QVariantMap();
        return m_bus.send(signal) && waitUntil([&] { return m_markersHeard >= marker; });
    }

    QStringList names;

public slots:
    void posted(const QDBusMessage &message)
    {
        if (message.service() == m_bus.baseService())
            ++m_markersHeard;
        else
            names << message.arguments().value(0).toString();
    }

private:
    QDBusConnection m_bus;
    int m_markersSent = 0;
    int m_markersHeard = 0;
};

class OvaneProgram : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_bus = new PrivateBus(PrivateBus::SessionBus); }
    static void TearDownTestSuite()
    {
        delete s_bus;
        s_bus = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(s_bus->isRunning()) << "dbus-daemon did not start";
        environment.set("HOME", "/home/tester");
        environment.unset("DISPLAY");
        environment.unset("WAYLAND_DISPLAY");
        // Nothing here reaches the machine's own system bus.
        environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zuno-test-bus");
        ASSERT_TRUE(dock.isListening());
    }

    static QString preferenceFile() { return mapPath("~/Library/Preferences/com.zunosoftware.ovane.plist"); }
    static void storeCount(qint64 count)
    {
        QDir().mkpath(QFileInfo(preferenceFile()).absolutePath());
        ASSERT_TRUE(
            zuno::platform::writePropertyList(preferenceFile(), QVariantMap{{"OvaneBadgeNbr", count}}));
    }
    static QVariant storedCount()
    {
        return zuno::platform::readPropertyList(preferenceFile()).toMap().value("OvaneBadgeNbr");
    }
    // Runs Ovane to its end; its exit status.
    static std::optional<int> run(const QStringList &arguments)
    {
        ChildLines ovane(ZUNO_OVANE, arguments);
        return ovane.waitForExit(30s);
    }
    // What reached the bus from others so far has arrived here. The bus keeps the order of one
    // sender's messages, not of two: an ended child's last signals may still wait in the bus
    // behind this process's markers, so a test that expects the child's post and launcher entry
    // waits for them first.
    void settle(bool othersPosted = false)
    {
        if (othersPosted) {
            ASSERT_TRUE(waitUntil([&] { return !posted.names.isEmpty() && !othersUpdates().isEmpty(); }));
        }
        ASSERT_TRUE(dock.sync());
        ASSERT_TRUE(posted.sync());
    }
    // The dock's updates from other processes.
    QList<LauncherEntryUpdate> othersUpdates() const
    {
        QList<LauncherEntryUpdate> others;
        for (const LauncherEntryUpdate &update : dock.updates()) {
            if (update.sender != zuno::platform::sessionBus().baseService())
                others << update;
        }
        return others;
    }

    static inline PrivateBus *s_bus = nullptr;
    zuno::testing::ScopedEnvironment environment;
    FakeDock dock{s_bus->address()};
    PostedListener posted{s_bus->address()};
};

QVariantMap entry(qint64 count, bool visible)
{
    return {{"count", count}, {"count-visible", visible}};
}

} // namespace

// Without a display: the badge command needs none, and every other start takes the windowed
// path, which then ends at once saying so, before it claims the bus or starts the web engine
// (whoever runs the test, and whatever the engine's sandbox settings).
TEST_F(OvaneProgram, TheBadgeCommandStoresPostsAndShowsTheCount)
{
    environment.unset("QT_QPA_PLATFORM");
    const qint64 max = std::numeric_limits<qint64>::max();
    struct Case {
        const char *name;
        QStringList arguments;
        std::optional<qint64> before;
        qint64 after;
        // The launcher entry it sent; nothing for the windowed path, which stores and posts
        // nothing either.
        std::optional<QVariantMap> launcherEntry;
    };
    const QList<Case> cases = {
        {"set", {"-setBadgeQty", "7"}, std::nullopt, 7, entry(7, true)},
        {"add a negative", {"-addBadgeQty", "-2"}, 1, -1, entry(-1, true)},
        {"zero", {"-setBadgeQty", "0"}, 5, 0, entry(0, false)},
        {"no number", {"-addBadgeQty"}, 5, 5, entry(5, true)},
        {"digits then letters", {"-setBadgeQty", "12abc"}, 5, 12, entry(12, true)},
        {"letters", {"-setBadgeQty", "abc"}, 5, 0, entry(0, false)},
        {"space and sign", {"-setBadgeQty", "  +5"}, 1, 5, entry(5, true)},
        {"thirty digits", {"-setBadgeQty", QString(30, '9')}, 1, max, entry(max, true)},
        {"arguments after the second", {"-setBadgeQty", "3", "-addBadgeQty", "4"}, 1, 3, entry(3, true)},
        {"another letter case", {"-SetBadgeQty", "3"}, 1, 1, std::nullopt},
        {"not the first argument", {"-disableCache", "-setBadgeQty", "3"}, 1, 1, std::nullopt},
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.name);
        const zuno::testing::ScopedTempRoot root;
        if (each.before)
            storeCount(*each.before);
        dock.clear();
        posted.names.clear();

        ChildLines ovane(ZUNO_OVANE, each.arguments);
        const std::optional<int> status = ovane.waitForExit(30s);

        ASSERT_TRUE(status.has_value()) << "Ovane did not end";
        settle(each.launcherEntry.has_value());
        if (each.before || each.launcherEntry)
            EXPECT_EQ(storedCount(), QVariant(each.after));
        else
            EXPECT_FALSE(QFileInfo::exists(preferenceFile()));
        if (!each.launcherEntry) {
            EXPECT_EQ(*status, 1);
            EXPECT_EQ(ovane.standardError(),
                      "Ovane: no display could be opened (DISPLAY, WAYLAND_DISPLAY)\n");
            EXPECT_EQ(posted.names, QStringList());
            EXPECT_TRUE(othersUpdates().isEmpty());
            continue;
        }
        EXPECT_EQ(*status, 0);
        EXPECT_EQ(storedCount().typeId(), QMetaType::LongLong);
        EXPECT_EQ(posted.names, QStringList{"com.zunosoftware.ovane.badgeUpdate"});
        const QList<LauncherEntryUpdate> updates = othersUpdates();
        ASSERT_EQ(updates.size(), 1);
        EXPECT_EQ(updates[0].path, "/com/zunosoftware/ovane/LauncherEntry");
        EXPECT_EQ(updates[0].appUri, "application://ovane.desktop");
        EXPECT_EQ(updates[0].properties, *each.launcherEntry);
    }
}

TEST_F(OvaneProgram, WithoutASessionBusTheCountIsStoredAndNoBusIsStarted)
{
    const zuno::testing::ScopedTempRoot root;
    const QString home = root.makePath("home/tester");
    QDir().mkpath(home);
    environment.set("HOME", QFile::encodeName(home));
    environment.unset("DBUS_SESSION_BUS_ADDRESS");
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(root.makePath("run/user/1000")));
    QDir().mkpath(root.path() + "/run/user/1000");

    EXPECT_EQ(run({"-setBadgeQty", "6"}), 0);

    EXPECT_EQ(storedCount(), QVariant(6));
    // An automatically launched bus would have left its address in the home folder.
    EXPECT_FALSE(QFileInfo::exists(home + "/.dbus"));
    settle();
    EXPECT_EQ(posted.names, QStringList());
    EXPECT_TRUE(dock.updates().isEmpty());
}

TEST_F(OvaneProgram, TheBusInTheRuntimeFolderServesWithoutTheVariable)
{
    const zuno::testing::ScopedTempRoot root;
    const QString address = s_bus->address();
    ASSERT_TRUE(address.startsWith("unix:path=") && address.endsWith("/bus")) << address.toStdString();
    environment.unset("DBUS_SESSION_BUS_ADDRESS");
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(QFileInfo(address.mid(10)).absolutePath()));

    EXPECT_EQ(run({"-addBadgeQty", "2"}), 0);

    EXPECT_EQ(storedCount(), QVariant(2));
    settle(true);
    EXPECT_EQ(posted.names, QStringList{"com.zunosoftware.ovane.badgeUpdate"});
    ASSERT_EQ(othersUpdates().size(), 1);
    EXPECT_EQ(othersUpdates()[0].properties, entry(2, true));
}

// Both children read, add and write under the lock, one step each: no addition is lost. Each
// adds one at a time for the same few seconds (stretched by the time scale, so that a busy
// machine still runs several side by side), at least twice, and prints how many it added.
TEST_F(OvaneProgram, ConcurrentAdditionsAreNeverLost)
{
    const zuno::testing::ScopedTempRoot root;
    environment.unset("DBUS_SESSION_BUS_ADDRESS");
    environment.unset("XDG_RUNTIME_DIR");
    storeCount(10);
    constexpr auto window = 5s;
    const QStringList loop = {
        "-c",
        "end=$(($(date +%s) + $1)); added=0; "
        "while [ $added -lt 2 ] || [ \"$(date +%s)\" -lt $end ]; do "
        "\"$0\" -addBadgeQty 1 || exit 1; added=$((added + 1)); done; echo $added",
        ZUNO_OVANE,
        QString::number(
            std::chrono::duration_cast<std::chrono::seconds>(zuno::testing::scaled(window)).count())};
    ChildLines first("/bin/sh", loop);
    ChildLines second("/bin/sh", loop);

    // The window, then the last addition begun in it.
    EXPECT_EQ(first.waitForExit(window + 30s), 0);
    EXPECT_EQ(second.waitForExit(window + 30s), 0);
    int added = 0;
    for (ChildLines *child : {&first, &second}) {
        bool counted = false;
        const int count = child->nextLine(0ms).toInt(&counted);
        ASSERT_TRUE(counted) << "a child printed no count";
        added += count;
    }
    EXPECT_EQ(storedCount(), QVariant(10 + added));
}

// The running application hears another process's change, reads the file and shows it.
TEST_F(OvaneProgram, TheRunningBadgeFollowsAnotherProcesssChange)
{
    const zuno::testing::ScopedTempRoot root;
    ovane::OvaneCatalogPreferences preferences;
    ovane::OvaneBadge badge(preferences);
    ASSERT_TRUE(badge.observeBadgeUpdates());
    const QString self = zuno::platform::sessionBus().baseService();

    for (const auto &[count, visible] : {std::pair<qint64, bool>{4, true}, {0, false}}) {
        SCOPED_TRACE(count);
        dock.clear();
        ASSERT_EQ(run({"-setBadgeQty", QString::number(count)}), 0);
        EXPECT_TRUE(waitUntil([&] { return !dock.updatesFrom(self).isEmpty(); }));
        settle();
        const QList<LauncherEntryUpdate> own = dock.updatesFrom(self);
        ASSERT_EQ(own.size(), 1);
        EXPECT_EQ(own[0].properties, entry(count, visible));
        EXPECT_EQ(badge.dockTile().badgeLabel(), count ? QString::number(count) : "");
    }
}

// A windowed start that cannot show its window ends at once with status 1 and one line that
// says why, instead of the toolkit's or the browser engine's abort.
TEST_F(OvaneProgram, AWindowedStartThatCannotRunSaysWhyInOneLine)
{
    const zuno::testing::ScopedTempRoot root;
    const QTemporaryDir runtime;
    environment.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    environment.unset("QTWEBENGINE_CHROMIUM_FLAGS");
    const struct {
        const char *what;
        const char *platform; // nullptr: none set
        const char *sandboxOff;
        bool needsRoot;
        QByteArray line;
    } cases[] = {
        {"no display", nullptr, "1", false, "Ovane: no display could be opened (DISPLAY, WAYLAND_DISPLAY)\n"},
        {"root with the engine's sandbox on", "offscreen", nullptr, true,
         "Ovane: the web engine does not run as root with its sandbox on: start Ovane as a user, or set "
         "QTWEBENGINE_DISABLE_SANDBOX=1\n"},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.what);
        if (each.needsRoot && zuno::platform::effectiveUserId() != 0) {
            std::fprintf(stderr, "%s: needs root, skipped\n", each.what);
            continue;
        }
        if (each.platform)
            environment.set("QT_QPA_PLATFORM", each.platform);
        else
            environment.unset("QT_QPA_PLATFORM");
        if (each.sandboxOff)
            environment.set("QTWEBENGINE_DISABLE_SANDBOX", each.sandboxOff);
        else
            environment.unset("QTWEBENGINE_DISABLE_SANDBOX");
        ChildLines ovane(ZUNO_OVANE, {});

        EXPECT_EQ(ovane.waitForExit(30s), 1);
        EXPECT_EQ(ovane.standardError(), each.line);
    }
}

#include "Ovane_e2etest.moc"

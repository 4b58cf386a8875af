// The badge host OVDockTileHost as a child: a temporary root and home, the private session bus
// of this program, and a dock listening for launcher-entry updates on it.
#include "platform/DistributedNotificationCenter.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "testing/ChildLines.h"
#include "testing/FakeDock.h"
#include "testing/ScopedEnvironment.h"
#include "testing/SessionBusSuite.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using zuno::platform::DistributedNotificationCenter;
using zuno::testing::ChildLines;
using zuno::testing::FakeDock;
using zuno::testing::LauncherEntryUpdate;
using zuno::testing::waitUntil;

namespace {

class DockTileHostTest : public zuno::testing::SessionBusSuiteTest {
protected:
    void SetUp() override
    {
        SessionBusSuiteTest::SetUp();
        if (HasFatalFailure())
            return;
        environment.set("HOME", "/home/tester");
        // Nothing here reaches the machine's own system bus.
        environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zuno-test-bus");
        dock = std::make_unique<FakeDock>(s_bus->address());
        ASSERT_TRUE(dock->isListening());
    }

    static void storeCount(qint64 count)
    {
        const QString path = zuno::platform::mapPath("~/Library/Preferences/com.zunosoftware.ovane.plist");
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_TRUE(zuno::platform::writePropertyList(path, QVariantMap{{"OvaneBadgeNbr", count}}));
    }
    static void postBadgeUpdate()
    {
        ASSERT_TRUE(DistributedNotificationCenter::defaultCenter().postNotificationName(
            "com.zunosoftware.ovane.badgeUpdate", QString(), {},
            DistributedNotificationCenter::DeliverImmediately));
    }
    // Waits for the dock's next update; a null update when none comes in time.
    LauncherEntryUpdate nextUpdate()
    {
        const qsizetype seen = m_updatesTaken;
        if (!waitUntil([&] { return dock->updates().size() > seen; }, 10s))
            return {};
        return dock->updates().at(m_updatesTaken++);
    }

    zuno::testing::ScopedTempRoot root;
    zuno::testing::ScopedEnvironment environment;
    std::unique_ptr<FakeDock> dock;

private:
    qsizetype m_updatesTaken = 0;
};

void expectBadge(const LauncherEntryUpdate &update, qint64 count, bool visible)
{
    EXPECT_EQ(update.path, "/com/zunosoftware/ovane/LauncherEntry");
    EXPECT_EQ(update.appUri, "application://ovane.desktop");
    EXPECT_EQ(update.properties.value("count").typeId(), QMetaType::LongLong);
    EXPECT_EQ(update.properties.value("count").toLongLong(), count);
    EXPECT_EQ(update.properties.value("count-visible"), QVariant(visible));
}

} // namespace

TEST_F(DockTileHostTest, ShowsTheStoredCountAndFollowsEveryUpdateUntilAskedToEnd)
{
    storeCount(5);
    // No argument: the bundle in PlugIns/ beside the program.
    ChildLines host(ZUNO_DOCK_TILE_HOST, {});
    ASSERT_TRUE(host.isStarted());
    expectBadge(nextUpdate(), 5, true);

    storeCount(8);
    postBadgeUpdate();
    expectBadge(nextUpdate(), 8, true);
    storeCount(0);
    postBadgeUpdate();
    expectBadge(nextUpdate(), 0, false);

    // The session's host owns the name: a second one leaves at once and sends nothing.
    ChildLines second(ZUNO_DOCK_TILE_HOST, {ZUNO_DOCK_TILE_BUNDLE});
    EXPECT_EQ(second.waitForExit(10s), 0);
    ASSERT_TRUE(dock->sync());
    EXPECT_EQ(dock->updates().size(), 3);

    host.terminate();
    EXPECT_EQ(host.waitForExit(10s), 0) << host.standardError().constData();
}

TEST_F(DockTileHostTest, BundleOfAnotherPrincipalClassIsRefused)
{
    const QString bundle = root.makePath("/bundles/Other.docktileplugin");
    QDir().mkpath(bundle);
    ASSERT_TRUE(QFile::copy(ZUNO_DOCK_TILE_BUNDLE "/OVDockTilePlugin.so", bundle + "/OVDockTilePlugin.so"));
    ASSERT_TRUE(zuno::platform::writePropertyList(
        bundle + "/Info.plist",
        QVariantMap{{"CFBundleExecutable", "OVDockTilePlugin.so"}, {"NSPrincipalClass", "OtherPlugIn"}}));

    ChildLines host(ZUNO_DOCK_TILE_HOST, {bundle});
    EXPECT_EQ(host.waitForExit(10s), 1);
    EXPECT_TRUE(host.standardError().contains("principal class OtherPlugIn differs"))
        << host.standardError().constData();
    ASSERT_TRUE(dock->sync());
    EXPECT_TRUE(dock->updates().isEmpty());
}

TEST_F(DockTileHostTest, WithoutASessionBusItSaysSoAndEnds)
{
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zuno-test-bus");
    ChildLines host(ZUNO_DOCK_TILE_HOST, {ZUNO_DOCK_TILE_BUNDLE});
    EXPECT_EQ(host.waitForExit(10s), 1);
    EXPECT_TRUE(host.standardError().contains("no session bus")) << host.standardError().constData();
}

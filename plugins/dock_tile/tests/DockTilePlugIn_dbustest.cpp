// The Dock tile plug-in in-process: the label it reads from the catalog preference file, and
// when it reads it (at once, at every "badgeUpdate" posted on the session bus, and never once
// stopped, destroyed or left without its tile). One private session bus for the program, a
// temporary root and home for each test, a tile that records every label.
#include "plugins/dock_tile/DockTilePlugIn.h"

#include "platform/DistributedNotificationCenter.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "testing/FakeDock.h"
#include "testing/ScopedEnvironment.h"
#include "testing/SessionBusSuite.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <limits>
#include <memory>

using zuno::platform::DistributedNotification;
using zuno::platform::DistributedNotificationCenter;
using zuno::plugins::DockTilePlugIn;
using zuno::testing::RecordingDockTile;

namespace {

const QString kBadgeUpdate = QStringLiteral("com.zunosoftware.ovane.badgeUpdate");
const QString kSettled = QStringLiteral("com.zunosoftware.test.settled");

class DockTilePlugInTest : public zuno::testing::SessionBusSuiteTest {
protected:
    void SetUp() override
    {
        SessionBusSuiteTest::SetUp();
        if (HasFatalFailure())
            return;
        environment.set("HOME", "/home/tester");
        // Nothing here reaches the machine's own system bus.
        environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/zuno-test-bus");
    }

    static QString preferenceFile()
    {
        const QString path = zuno::platform::mapPath("~/Library/Preferences/com.zunosoftware.ovane.plist");
        QDir().mkpath(QFileInfo(path).absolutePath());
        return path;
    }
    static void storeCount(const QVariant &count)
    {
        ASSERT_TRUE(
            zuno::platform::writePropertyList(preferenceFile(), QVariantMap{{"OvaneBadgeNbr", count}}));
    }

    // Posts "badgeUpdate" as a writer does, then a marker, and waits for the marker: every
    // observer of this process has then had the update (the bus keeps the order).
    static void postBadgeUpdate()
    {
        auto &center = DistributedNotificationCenter::defaultCenter();
        bool settled = false;
        const auto token =
            center.addObserver(kSettled, [&](const DistributedNotification &) { settled = true; });
        ASSERT_NE(token, 0u);
        ASSERT_TRUE(center.postNotificationName(kBadgeUpdate, QString(), {},
                                                DistributedNotificationCenter::DeliverImmediately));
        ASSERT_TRUE(center.postNotificationName(kSettled, QString(), {},
                                                DistributedNotificationCenter::DeliverImmediately));
        EXPECT_TRUE(zuno::testing::waitUntil([&] { return settled; }));
        center.removeObserver(token);
    }

    zuno::testing::ScopedTempRoot root;
    zuno::testing::ScopedEnvironment environment;
};

struct FileCase {
    const char *name;
    std::function<void(const QString &path)> write;
    QString label;
};

std::function<void(const QString &)> count(const QVariant &value)
{
    return [value](const QString &path) {
        zuno::platform::writePropertyList(path, QVariantMap{{"OvaneBadgeNbr", value}});
    };
}

std::function<void(const QString &)> bytes(const QByteArray &content)
{
    return [content](const QString &path) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(content);
    };
}

} // namespace

TEST_F(DockTilePlugInTest, LabelIsTheCountTheFileHoldsNowAndEmptyBelowOne)
{
    const QList<FileCase> cases = {
        {"integer", count(qint64(12)), "12"},
        {"numeric text", count(QStringLiteral("12")), "12"},
        {"text with a leading number", count(QStringLiteral(" 7 apples")), "7"},
        {"text without a number", count(QStringLiteral("apples")), ""},
        {"zero", count(qint64(0)), ""},
        {"negative", count(qint64(-3)), ""},
        {"real cut toward zero", count(3.9), "3"},
        {"true", count(true), "1"},
        {"false", count(false), ""},
        {"data", count(QByteArray("12")), ""},
        {"array", count(QVariantList{12}), ""},
        {"2^40", count(qint64(1) << 40), "1099511627776"},
        {"beyond the signed range", count(std::numeric_limits<quint64>::max()), "9223372036854775807"},
        {"text beyond the range", count(QStringLiteral("99999999999999999999")), "9223372036854775807"},
        {"missing key",
         [](const QString &path) {
             zuno::platform::writePropertyList(path, QVariantMap{{"Other", 4}});
         },
         ""},
        {"missing file", [](const QString &) {}, ""},
        {"empty file", bytes(""), ""},
        {"corrupt file", bytes("\x01\x02not a property list"), ""},
        {"no dictionary",
         [](const QString &path) { zuno::platform::writePropertyList(path, QVariantList{12}); }, ""},
    };
    for (const FileCase &each : cases) {
        SCOPED_TRACE(each.name);
        QFile::remove(preferenceFile());
        each.write(preferenceFile());
        RecordingDockTile tile;
        tile.setBadgeLabel("stale");
        DockTilePlugIn::updateBadgeNbr(&tile);
        EXPECT_EQ(tile.badgeLabel(), each.label);
    }
}

TEST_F(DockTilePlugInTest, SetDockTileUpdatesAtOnceAndEveryPostReadsTheFileAgain)
{
    storeCount(qint64(5));
    DockTilePlugIn plugIn;
    RecordingDockTile tile;
    plugIn.setDockTile(&tile);
    EXPECT_EQ(tile.labels, QStringList{"5"});

    storeCount(qint64(9));
    postBadgeUpdate();
    EXPECT_EQ(tile.labels, QStringList({"5", "9"}));
    // The dock may have dropped the entry meanwhile: an unchanged count is sent again.
    postBadgeUpdate();
    EXPECT_EQ(tile.labels, QStringList({"5", "9", "9"}));
}

TEST_F(DockTilePlugInTest, StoppedPlugInHearsNothingAndKeepsItsTile)
{
    storeCount(qint64(2));
    DockTilePlugIn plugIn;
    RecordingDockTile tile;
    plugIn.setDockTile(&tile);
    plugIn.setDockTile(nullptr);
    storeCount(qint64(4));
    postBadgeUpdate();
    EXPECT_EQ(tile.labels, QStringList{"2"});
    plugIn.dockUpdateNotify(DistributedNotification{});
    EXPECT_EQ(tile.labels, QStringList({"2", "4"}));
}

TEST_F(DockTilePlugInTest, GonePlugInOrGoneTileChangesNothing)
{
    storeCount(qint64(2));
    RecordingDockTile tile;
    {
        DockTilePlugIn plugIn;
        plugIn.setDockTile(&tile);
    }
    storeCount(qint64(3));
    postBadgeUpdate();
    EXPECT_EQ(tile.labels, QStringList{"2"});

    // A tile destroyed while set: the slot reads as empty, never as freed memory.
    DockTilePlugIn plugIn;
    auto doomed = std::make_unique<RecordingDockTile>();
    plugIn.setDockTile(doomed.get());
    doomed.reset();
    postBadgeUpdate();
    plugIn.dockUpdateNotify(DistributedNotification{});
    EXPECT_EQ(tile.labels, QStringList{"2"});
}

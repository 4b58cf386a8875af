#include "platform/Buses.h"
#include "platform/DockTile.h"
#include "testing/FakeDock.h"
#include "testing/PrivateBus.h"

#include <gtest/gtest.h>

using zuno::platform::LauncherEntryDockTile;
using zuno::testing::FakeDock;

namespace {

class LauncherEntry : public zuno::testing::PrivateBusTest {};

} // namespace

TEST_F(LauncherEntry, EveryLabelIsSentAsTheCountADockDraws)
{
    FakeDock dock(bus.address());
    ASSERT_TRUE(dock.isListening());
    LauncherEntryDockTile tile;
    struct Case {
        QString label;
        qint64 count;
        bool visible;
    };
    const QList<Case> cases = {{"7", 7, true},
                               {"-1", -1, true},
                               {"7", 7, true}, // unchanged: sent again
                               {"", 0, false},
                               {"abc", 0, false},
                               {"12abc", 0, false},
                               {" 5", 0, false},
                               {"99999999999999999999", 0, false}};
    for (const Case &each : cases)
        tile.setBadgeLabel(each.label);
    ASSERT_TRUE(dock.sync());

    const QList<zuno::testing::LauncherEntryUpdate> updates = dock.updates();
    ASSERT_EQ(updates.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].label.toStdString());
        EXPECT_EQ(updates[i].sender, zuno::platform::sessionBus().baseService());
        EXPECT_EQ(updates[i].path, "/com/zunosoftware/ovane/LauncherEntry");
        EXPECT_EQ(updates[i].appUri, "application://ovane.desktop");
        EXPECT_EQ(updates[i].properties.value("count").typeId(), QMetaType::LongLong);
        EXPECT_EQ(updates[i].properties,
                  QVariantMap({{"count", cases[i].count}, {"count-visible", cases[i].visible}}));
    }
    EXPECT_EQ(tile.badgeLabel(), "99999999999999999999");
}

// The badge command's number, the badge store and the label, in-process and without a
// session bus (nothing is posted; the bus side is the end-to-end tests').
#include "catalog/app/OvaneBadge.h"
#include "catalog/app/OvaneBadgeCommand.h"
#include "catalog/app/OvaneCatalogPreferences.h"
#include "catalog/sdk/AppServices.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "testing/FakeDock.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <limits>

using namespace ovane;
using zuno::platform::mapPath;
using zuno::platform::readPropertyList;
using zuno::platform::writePropertyList;
using zuno::testing::readFile;
using zuno::testing::RecordingDockTile;

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

// A user's home below a temporary root, with no session bus to reach.
class BadgeStore : public zuno::testing::TempRootTest {
protected:
    void SetUp() override
    {
        environment.set("HOME", "/home/tester");
        environment.unset("DBUS_SESSION_BUS_ADDRESS");
        environment.unset("XDG_RUNTIME_DIR");
        AppServices::resetLogger();
    }
    void TearDown() override { AppServices::resetLogger(); }

    // The file's path, its folder made.
    static QString preferenceFile()
    {
        const QString path = mapPath("~/Library/Preferences/com.zunosoftware.ovane.plist");
        QDir().mkpath(QFileInfo(path).absolutePath());
        return path;
    }
    static QVariantMap stored() { return readPropertyList(preferenceFile()).toMap(); }
    static void storeCount(const QVariant &count)
    {
        ASSERT_TRUE(writePropertyList(preferenceFile(), QVariantMap{{"OvaneBadgeNbr", count}}));
    }
    static QString logText()
    {
        return QString::fromUtf8(readFile(mapPath("~/Library/Logs/ZUNO/ZUNOApplications.log")));
    }

    zuno::testing::ScopedEnvironment environment;
};

} // namespace

TEST(BadgeQuantity, IsReadAsStrtollReadsADecimalNumber)
{
    const QByteArray thirtyDigits(30, '9');
    const QList<QPair<QByteArray, qint64>> cases = {
        {"7", 7},
        {"-2", -2},
        {"0", 0},
        {"", 0},
        {"12abc", 12},
        {"abc", 0},
        {"  +5", 5},
        {"\t\n\v\f\r-3 4", -3},
        {"007", 7},
        {"0x10", 0},
        {"+-5", 0},
        {"- 5", 0},
        {"9223372036854775807", kMax},
        {"9223372036854775808", kMax},
        {thirtyDigits, kMax},
        {"-" + thirtyDigits, kMin},
        {"-9223372036854775808", kMin},
        {"\xc2\xa0"
         "5",
         0},                             // a no-break space is no white space here
        {"\xef\xbc\x91\xef\xbc\x92", 0}, // full-width digits are no digits
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(parseBadgeQuantity(text.constData()), value) << text.toStdString();
    EXPECT_EQ(parseBadgeQuantity(nullptr), 0);
}

TEST(BadgeLabel, IsTheCountWithItsSignOrNoneForZero)
{
    RecordingDockTile tile;
    for (const qint64 count : {qint64(12), qint64(0), qint64(-1), kMin})
        OvaneBadge::updateDockTile(tile, count);
    EXPECT_EQ(tile.labels, QStringList({"12", "", "-1", "-9223372036854775808"}));
    EXPECT_FALSE(tile.labels[1].isNull());
}

TEST_F(BadgeStore, ASetKeepsEveryOtherKeyOfTheFile)
{
    const QVariantMap fixture = {
        {"OvaneBadgeNbr", 1},
        {"LastOpenedOvaneVersion", "1.0.0"},
        {"NSWindow Frame Preferences", "120 300 980 640 0 0 1920 1055 "},
        {"nested", QVariantMap{{"list", QVariantList{1, "two"}}, {"flag", true}}},
        {"date", QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::UTC)},
    };
    ASSERT_TRUE(writePropertyList(preferenceFile(), fixture));
    OvaneCatalogPreferences preferences;
    RecordingDockTile tile;
    OvaneBadge badge(preferences, &tile);

    badge.setBadgeQty(7);

    QVariantMap expected = fixture;
    expected["OvaneBadgeNbr"] = 7;
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(stored().value("OvaneBadgeNbr").typeId(), QMetaType::LongLong);
    EXPECT_EQ(tile.labels, QStringList{"7"});
    EXPECT_EQ(preferences.lastOpenedOvaneVersion(), "1.0.0");
}

// A count set before the application ever ran with a window (by the agent, the page or the
// command line) is kept: the missing file is made holding the count alone.
TEST_F(BadgeStore, AMissingFileIsCreatedWithTheCountAlone)
{
    OvaneCatalogPreferences preferences;
    RecordingDockTile tile;
    OvaneBadge badge(preferences, &tile);
    EXPECT_EQ(badge.badgeQty(), 0);

    badge.addBadgeQty(-3);

    EXPECT_EQ(stored(), QVariantMap({{"OvaneBadgeNbr", -3}}));
    EXPECT_EQ(badge.badgeQty(), -3);
    EXPECT_EQ(tile.labels, QStringList{"-3"});
    EXPECT_EQ(logText(), "");
}

TEST_F(BadgeStore, AFileThatIsNoPropertyListIsLeftAsItWasAndTheReasonLogged)
{
    const QString file = root.writeFile(preferenceFile().mid(root.path().size()), "not a plist\n");
    ASSERT_EQ(file, preferenceFile());
    OvaneCatalogPreferences preferences;
    RecordingDockTile tile;
    OvaneBadge badge(preferences, &tile);

    badge.setBadgeQty(4);
    badge.addBadgeQty(2);

    EXPECT_EQ(readFile(file), "not a plist\n");
    EXPECT_EQ(badge.badgeQty(), 0);
    // The label shows what was asked for, as the count reads: 0 + 2.
    EXPECT_EQ(tile.labels, QStringList({"4", "2"}));
    const QString log = logText();
    EXPECT_EQ(log.count("Unable to store the badge count 4: "), 1) << log.toStdString();
    EXPECT_EQ(log.count("Unable to add 2 to the badge count: "), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(file)) << log.toStdString();
}

TEST_F(BadgeStore, AdditionsStopAtTheLimitsInsteadOfWrapping)
{
    struct Case {
        QVariant stored;
        qint64 added;
        qint64 expected;
    };
    const QList<Case> cases = {
        {kMax, 1, kMax},
        {kMax - 1, kMax, kMax},
        {kMin, -1, kMin},
        {kMin + 1, kMin, kMin},
        {kMax, kMin, -1},
        {1, -2, -1},
        {QVariant::fromValue<quint64>(quint64(kMax) + 5), -5, kMax - 5}, // an unsigned count too large
    };
    for (const Case &each : cases) {
        SCOPED_TRACE(each.stored.toString().toStdString() + " + " + std::to_string(each.added));
        storeCount(each.stored);
        OvaneCatalogPreferences preferences;
        RecordingDockTile tile;
        OvaneBadge(preferences, &tile).addBadgeQty(each.added);
        EXPECT_EQ(stored().value("OvaneBadgeNbr").toLongLong(), each.expected);
        EXPECT_EQ(tile.labels, QStringList{QString::number(each.expected)});
    }
}

TEST_F(BadgeStore, TheCountIsReadFromTheFileAsItIsNow)
{
    storeCount(5);
    OvaneCatalogPreferences preferences;
    RecordingDockTile tile;
    OvaneBadge badge(preferences, &tile);
    EXPECT_EQ(badge.badgeQty(), 5);

    // Another writer replaces the file behind this process's back.
    storeCount(9);
    EXPECT_EQ(badge.badgeQty(), 9);
    badge.updateDockTile();
    EXPECT_EQ(tile.labels, QStringList{"9"});

    ASSERT_TRUE(QFile::remove(preferenceFile()));
    EXPECT_EQ(badge.badgeQty(), 0);
    root.writeFile(preferenceFile().mid(root.path().size()), "<plist><array/></plist>");
    EXPECT_EQ(badge.badgeQty(), 0);
}

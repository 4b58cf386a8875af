#include "core/ZUNOPreferences.h"
#include "platform/AppInfo.h"
#include "platform/PreferenceStore.h"
#include "platform/PropertyList.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>
#include <limits>

using namespace zuno::core;
using zuno::platform::PreferenceStore;

namespace {

const QString kDomain = QStringLiteral("com.zunosoftware.tests.prefs");

using ZUNOPreferencesTest = zuno::testing::TempRootTest;

} // namespace

TEST_F(ZUNOPreferencesTest, DomainsOfTheConstants)
{
    zuno::platform::AppInfo::instance().setBundleIdentifier(QStringLiteral("com.zunosoftware.kesmar"));
    EXPECT_EQ(ZUNOPreferences::withCurrentApplication().appIdentifier(), "com.zunosoftware.kesmar");
    EXPECT_EQ(ZUNOPreferences::withVrq().appIdentifier(), "com.zunosoftware.vrq");
}

TEST_F(ZUNOPreferencesTest, AbsentKeysGiveTheDefaults)
{
    const ZUNOPreferences prefs(kDomain);
    EXPECT_EQ(prefs.stringForKey("server", "https://default"), "https://default");
    EXPECT_EQ(prefs.stringArrayForKey("servers"), std::nullopt);
    EXPECT_EQ(prefs.integerForKey("port", 8443), 8443);
    EXPECT_TRUE(prefs.boolForKey("secure", true));
    EXPECT_FALSE(prefs.boolForKey("secure", false));
}

TEST_F(ZUNOPreferencesTest, StoredValuesReadAsTheirKindOrGiveTheDefault)
{
    // Values as another program may have written them.
    PreferenceStore store(kDomain);
    struct Case {
        const char *name;
        QVariant stored;
        qint64 integer;   // with default -1
        int boolean;      // with default true (1) and false (0); -1: the default each time
        const char *text; // with default "default"
    };
    const Case cases[] = {
        {"integer", qint64(42), 42, 1, "42"},
        {"zero", qint64(0), 0, 0, "0"},
        {"negative", qint64(-7), -7, 1, "-7"},
        {"real", 3.75, 3, 1, "3.75"},
        {"number text", " 12", 12, 1, " 12"},
        {"plain text", "twelve", -1, -1, "twelve"},
        {"text YES", "YES", -1, 1, "YES"},
        {"text false", "false", -1, 0, "false"},
        {"boolean", true, 1, 1, "default"},
        {"array", QVariantList{"a"}, -1, -1, "default"},
        // Numbers without an integer of 64 bits.
        {"huge real", 1e300, -1, 1, "1e+300"},
        {"huge negative real", -1e300, -1, 1, "-1e+300"},
        {"NaN", std::numeric_limits<double>::quiet_NaN(), -1, -1, "nan"},
        {"infinity", std::numeric_limits<double>::infinity(), -1, 1, "inf"},
        {"beyond signed", std::numeric_limits<quint64>::max(), -1, 1, "18446744073709551615"},
        {"largest real below 2^63", 9223372036854774784.0, 9223372036854774784, 1, "9223372036854775000"},
    };
    for (const Case &c : cases)
        store.setValue(QString::fromLatin1(c.name), c.stored);

    const ZUNOPreferences prefs(kDomain);
    for (const Case &c : cases) {
        const QString key = QString::fromLatin1(c.name);
        EXPECT_EQ(prefs.integerForKey(key, -1), c.integer) << c.name;
        EXPECT_EQ(prefs.boolForKey(key, true), c.boolean == -1 ? true : bool(c.boolean)) << c.name;
        EXPECT_EQ(prefs.boolForKey(key, false), c.boolean == -1 ? false : bool(c.boolean)) << c.name;
        EXPECT_EQ(prefs.stringForKey(key, "default"), QString::fromUtf8(c.text)) << c.name;
    }
}

TEST_F(ZUNOPreferencesTest, WritesAreReadableBeforeSynchronizeAndNullRemoves)
{
    ZUNOPreferences prefs(kDomain);
    prefs.setInteger(8443, "port");
    prefs.setBool(true, "secure");
    prefs.setString("https://vrq.example", "server");
    prefs.setStringArray(QStringList{"a", "b"}, "servers");

    const ZUNOPreferences other(kDomain);
    EXPECT_EQ(other.integerForKey("port", 0), 8443);
    EXPECT_TRUE(other.boolForKey("secure", false));
    EXPECT_EQ(other.stringForKey("server", {}), "https://vrq.example");
    EXPECT_EQ(other.stringArrayForKey("servers"), QStringList({"a", "b"}));

    ASSERT_TRUE(prefs.synchronize());
    const QVariantMap file = zuno::platform::readPropertyList(PreferenceStore(kDomain).filePath()).toMap();
    EXPECT_EQ(file.value("port"), QVariant(qint64(8443)));
    EXPECT_EQ(file.value("servers"), QVariant(QVariantList{"a", "b"}));

    prefs.setString(QString(), "server");
    prefs.setStringArray(std::nullopt, "servers");
    EXPECT_EQ(other.stringForKey("server", "gone"), "gone");
    EXPECT_EQ(other.stringArrayForKey("servers"), std::nullopt);
}

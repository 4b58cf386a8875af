/*
 * Checks that a bundle's Info.plist overrides the identifier and name set by code, and that a text
 * without a translation comes back as its key. Both tests change state that outlasts them, so the
 * bundle path and the translation table are set back at their ends.
 */
#include "platform/AppInfo.h"
#include "platform/Localized.h"
#include "platform/PropertyList.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuno::platform;

TEST(AppInfo, InfoPlistWinsOverValuesSetAtStart)
{
    AppInfo &info = AppInfo::instance();
    const QString original = info.bundlePath();
    info.setBundleIdentifier("com.zunosoftware.test");
    info.setName("Tester");
    EXPECT_EQ(info.bundleIdentifier(), "com.zunosoftware.test");
    EXPECT_EQ(info.name(), "Tester");
    // Ties the test to the name of its program: renaming the test binary breaks this line.
    EXPECT_TRUE(info.executablePath().endsWith("platform_unit_tests"));

    QTemporaryDir bundle;
    ASSERT_TRUE(writePropertyList(bundle.filePath("Info.plist"),
                                  QVariantMap{{"CFBundleIdentifier", "com.zunosoftware.ovane"},
                                              {"CFBundleName", "Ovane"},
                                              {"CFBundleShortVersionString", "9.1"},
                                              {"WindowTitle", "Catalog"}}));
    info.setBundlePath(bundle.path());
    EXPECT_EQ(info.bundleIdentifier(), "com.zunosoftware.ovane");
    EXPECT_EQ(info.name(), "Ovane");
    EXPECT_EQ(info.version(), "9.1");
    EXPECT_EQ(info.helperFolder(), bundle.path());
    EXPECT_EQ(info.infoValue("WindowTitle"), QVariant("Catalog"));
    EXPECT_FALSE(info.infoValue("CopyrightYear").isValid());
    // The temporary folder goes with the test, so the shared instance must not keep pointing at
    // it.
    info.setBundlePath(original);
}

TEST(Localized, MissingEntryGivesTheKey)
{
    EXPECT_EQ(localized("Cancel"), "Cancel");
    setLocalizedTable({{"Cancel", "Annuler"}});
    EXPECT_EQ(localized("Cancel"), "Annuler");
    // A filled table still falls back for each key it lacks.
    EXPECT_EQ(localized("OK"), "OK");
    setLocalizedTable({});
}

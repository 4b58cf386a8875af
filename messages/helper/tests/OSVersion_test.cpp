/*
 * Checks how a product version string becomes major and minor numbers, a stored text and an answer
 * to "at least 10.7", and how that string is fetched from the sw_vers tool. The first test feeds
 * strings straight in; the second changes the tool's data, or the tool itself, with a temporary
 * root.
 */
#include "messages/helper/OSVersion.h"
#include "platform/ToolMap.h"
#include "testing/FakeSystemTool.h"
#include "testing/TempRoot.h"

#include <gtest/gtest.h>

using namespace zuno::helper;

TEST(OSVersion, MajorAndMinorUpToTheSecondDot)
{
    // The stored text keeps one decimal, so 10.10 is stored as 10.1 and 10.15, rounded, as 10.2.
    // The comparison must therefore use the separate numbers, by which 10.10 is later than 10.7. A
    // missing part counts as 0.
    const struct {
        QString productVersion;
        int major, minor;
        QString stored;
        bool lionOrLater;
    } cases[] = {
        {"10.6.8", 10, 6, "10.6", false},  {"10.7", 10, 7, "10.7", true},     {"10.9.5", 10, 9, "10.9", true},
        {"10.10.3", 10, 10, "10.1", true}, {"10.15.7", 10, 15, "10.2", true}, {"11", 11, 0, "11.0", true},
        {"10", 10, 0, "10.0", false},      {"", 0, 0, "0.0", false},
    };
    for (const auto &c : cases) {
        const OSVersion os = osVersionString(c.productVersion);
        const std::string name = c.productVersion.toStdString();
        EXPECT_EQ(os.major, c.major) << name;
        EXPECT_EQ(os.minor, c.minor) << name;
        EXPECT_EQ(os.storedText(), c.stored) << name;
        EXPECT_EQ(os.isAtLeast(10, 7), c.lionOrLater) << name;
    }
}

TEST(OSVersion, AsSwVersReportsIt)
{
    zuno::testing::ScopedTempRoot root;
    EXPECT_EQ(swVersResults(), "10.10.5") << "the stand-in's default";
    root.writeFile(
        "etc/zuno/com.zunosoftware.zuno.sw_vers.plist",
        "<plist version=\"1.0\"><dict><key>ProductVersion</key><string>10.9.5</string></dict></plist>");
    EXPECT_EQ(swVersResults(), "10.9.5");
    {
        zuno::testing::FakeSystemTool fake(root.path(), "/usr/bin/sw_vers", "10.6.8\n\n");
        EXPECT_EQ(swVersResults(), "10.6.8");
        EXPECT_EQ(fake.fake().recordedArguments(), QStringList{"-productVersion"});
    }
    zuno::platform::overrideTool("/usr/bin/sw_vers", root.path() + "/missing");
    EXPECT_EQ(swVersResults(), "");
    zuno::platform::overrideTool("/usr/bin/sw_vers", QString());
}

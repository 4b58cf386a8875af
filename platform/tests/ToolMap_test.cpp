#include "platform/ToolMap.h"

#include <gtest/gtest.h>

using namespace zuno::platform;

TEST(ToolMap, MapsKnownToolsAndKeepsOthers)
{
    EXPECT_EQ(toolPath("/usr/sbin/chown"), "/bin/chown");
    EXPECT_EQ(toolPath("/bin/echo"), "/bin/echo");
    EXPECT_EQ(toolPath("/bin/launchctl"), libexecDir() + "/launchctl");
    EXPECT_EQ(toolPath("/usr/local/zuno/bin/zuno"), "/usr/local/zuno/bin/zuno");
}

TEST(ToolMap, PackagingToolsGoToStandInsOrTheirLinuxTool)
{
    for (const char *tool : {"/usr/bin/hdiutil", "/usr/sbin/asr", "/usr/bin/du", "/usr/bin/ditto",
                             "/usr/bin/mkbom", "/usr/bin/xar", "/usr/sbin/pkgutil", "/usr/sbin/installer",
                             "/usr/sbin/diskutil", "/usr/sbin/fdisk", "/usr/bin/productsign"})
        EXPECT_EQ(toolPath(tool), libexecDir() + "/" + QString(tool).section('/', -1)) << tool;
    EXPECT_EQ(toolPath("/bin/dd"), "/bin/dd");
}

TEST(ToolMap, OverrideWinsUntilRemoved)
{
    overrideTool("/usr/bin/sw_vers", "/tmp/fake/sw_vers");
    EXPECT_EQ(toolPath("/usr/bin/sw_vers"), "/tmp/fake/sw_vers");
    overrideTool("/usr/bin/sw_vers", QString());
    EXPECT_EQ(toolPath("/usr/bin/sw_vers"), libexecDir() + "/sw_vers");
}

TEST(ToolMap, LibexecFolderFollowsTheEnvironment)
{
    qputenv("ZUNO_LIBEXEC_DIR", "/opt/zuno/libexec");
    EXPECT_EQ(libexecDir(), "/opt/zuno/libexec");
    // Unset or empty: the folder this build installs its stand-ins in.
    qputenv("ZUNO_LIBEXEC_DIR", "");
    EXPECT_EQ(libexecDir(), ZUNO_BUILD_LIBEXEC_DIR);
    qunsetenv("ZUNO_LIBEXEC_DIR");
    EXPECT_EQ(libexecDir(), ZUNO_BUILD_LIBEXEC_DIR);
}

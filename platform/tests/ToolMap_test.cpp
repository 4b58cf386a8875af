/*
 * Checks where toolPath() sends a tool's absolute path: into the libexec folder, below the root
 * prefix, to an override, or back unchanged. Expected paths are built from libexecDir() and
 * rootPrefix() because both depend on the environment the tests run in. An override stays in force
 * for later calls, so the test that sets one removes it at its end.
 */
#include "platform/PathMap.h"
#include "platform/ToolMap.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace zuno::platform;

TEST(ToolMap, MapsKnownToolsAndKeepsOthers)
{
    EXPECT_EQ(toolPath("/usr/sbin/chown"), "/bin/chown");
    EXPECT_EQ(toolPath("/bin/echo"), "/bin/echo");
    EXPECT_EQ(toolPath("/bin/launchctl"), libexecDir() + "/launchctl");
    EXPECT_EQ(toolPath("/usr/local/zuno/bin/zuno"), rootPrefix() + "/usr/local/zuno/bin/zuno");
    EXPECT_EQ(toolPath("/Library/Application Support/ZUNO/bin/zunoHelper.app/Contents/MacOS/zunoHelper"),
              QDir::cleanPath(libexecDir() + "/../../bin/zunoHelper"))
        << "the message window program, among the programs";
}

TEST(ToolMap, PackagingToolsGoToStandInsOrTheirLinuxTool)
{
    // Only the last path component is kept: /usr/sbin/asr is expected as libexecDir() + "/asr",
    // whichever folder the tool came from.
    for (const char *tool : {"/usr/bin/hdiutil", "/usr/sbin/asr", "/usr/bin/du", "/usr/bin/ditto",
                             "/usr/bin/mkbom", "/usr/bin/xar", "/usr/sbin/pkgutil", "/usr/sbin/installer",
                             "/usr/sbin/diskutil", "/usr/sbin/fdisk", "/usr/bin/productsign"})
        EXPECT_EQ(toolPath(tool), libexecDir() + "/" + QString(tool).section('/', -1)) << tool;
    EXPECT_EQ(toolPath("/bin/dd"), "/bin/dd");
}

TEST(ToolMap, TheClientToolsFolderLiesBelowTheRootPrefix)
{
    // While this object lives, the root prefix is its temporary folder.
    const zuno::testing::ScopedTempRoot root;
    EXPECT_EQ(toolPath("/usr/local/zuno/bin/zuno"), root.path() + "/usr/local/zuno/bin/zuno");
    // This path begins with the same characters as /usr/local/zuno/bin, so the match has to end at
    // a folder boundary.
    EXPECT_EQ(toolPath("/usr/local/zuno/binary"), "/usr/local/zuno/binary") << "only the folder's own";
}

TEST(ToolMap, OverrideWinsUntilRemoved)
{
    overrideTool("/usr/bin/sw_vers", "/tmp/fake/sw_vers");
    EXPECT_EQ(toolPath("/usr/bin/sw_vers"), "/tmp/fake/sw_vers");
    // A null path removes the override, and the usual mapping applies again.
    overrideTool("/usr/bin/sw_vers", QString());
    EXPECT_EQ(toolPath("/usr/bin/sw_vers"), libexecDir() + "/sw_vers");
}

// Without ZUNO_LIBEXEC_DIR the folder lies at its installed place relative to the platform
// library; the build tree mirrors that layout, so here it is the folder the stand-ins are
// built in.
TEST(ToolMap, LibexecFolderIsBesideTheLibraryUnlessTheEnvironmentNamesOne)
{
    const QString built = QFileInfo(ZUNO_BUILD_LIBEXEC_DIR).canonicalFilePath();
    // canonicalFilePath() is empty for a folder that does not exist; the comparisons below would
    // then mean nothing.
    ASSERT_FALSE(built.isEmpty());
    qputenv("ZUNO_LIBEXEC_DIR", "/opt/zuno/libexec");
    EXPECT_EQ(libexecDir(), "/opt/zuno/libexec");
    EXPECT_EQ(toolPath("/usr/bin/sw_vers"), "/opt/zuno/libexec/sw_vers");
    // An empty value counts the same as an unset variable.
    qputenv("ZUNO_LIBEXEC_DIR", "");
    EXPECT_EQ(libexecDir(), built);
    qunsetenv("ZUNO_LIBEXEC_DIR");
    EXPECT_EQ(libexecDir(), built);
    EXPECT_EQ(toolPath("/usr/bin/sw_vers"), built + "/sw_vers");
}

TEST(ToolMap, AnElevatedProcessIgnoresTheLibexecVariable)
{
    ZUNO_SKIP_UNLESS_ROOT("acting for another user");
    const QString built = QFileInfo(ZUNO_BUILD_LIBEXEC_DIR).canonicalFilePath();
    const int result = zuno::testing::runElevatedFor(zuno::testing::UnprivilegedId, [&] {
        qputenv("ZUNO_LIBEXEC_DIR", "/tmp/chosen-by-the-caller");
        // The callback reports through its return value, 0 for a match, which is checked outside.
        return libexecDir() == built ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}

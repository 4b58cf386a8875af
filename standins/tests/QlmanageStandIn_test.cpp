// The qlmanage stand-in run as a child: every argument after "-p" is a path to preview, also
// one that Qt would take for an option of its own.

#include "platform/ToolMap.h"
#include "testing/ChildLines.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <chrono>
#include <gtest/gtest.h>

namespace {

TEST(QlmanageStandIn, QtOptionsAfterThePreviewOptionArePaths)
{
    const zuno::testing::ScopedTempRoot root;
    const QString pluginFolder = root.makePath("platform-plugins");
    ASSERT_TRUE(QDir().mkpath(pluginFolder));
    // Qt names every folder it searches for plug-ins on standard error.
    zuno::testing::ScopedEnvironment environment;
    environment.set("QT_DEBUG_PLUGINS", "1");
    const QStringList paths = {"-reverse", "-platformpluginpath", pluginFolder, "./a"};
    zuno::testing::ChildLines qlmanage(zuno::platform::toolPath("/usr/bin/qlmanage"),
                                       QStringList{"-p"} + paths);
    ASSERT_TRUE(qlmanage.isStarted());
    // A GUI program under the sanitizers on a loaded machine can take many seconds to start.
    QStringList previewed;
    for (int i = 0; i < paths.size(); ++i)
        previewed << qlmanage.nextLine(std::chrono::seconds(60));
    // The panel stays until it is closed; nobody closes it here.
    qlmanage.terminate();
    EXPECT_TRUE(qlmanage.waitForExit().has_value());
    QStringList expected;
    for (const QString &path : paths)
        expected << "Preview: " + path;
    EXPECT_EQ(previewed, expected);
    const QString searched = QString::fromLocal8Bit(qlmanage.standardError());
    EXPECT_TRUE(searched.contains("checking directory path")) << searched.toStdString();
    EXPECT_FALSE(searched.contains(pluginFolder)) << searched.toStdString();
}

} // namespace

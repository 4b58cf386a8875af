// The plug-in folders' watcher on real timers, in the program whose main fails a test on Qt's
// warnings of a use from another thread: the watcher's pending timer ends with the registry,
// on the watcher's own thread.
#include "catalog/app/OVPluginRegistry.h"
#include "testing/ScaledClock.h"
#include "testing/Wait.h"

#include "PluginTestKit.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace ovane;

namespace {

void writeWatchedPluginFile(const QString &name)
{
    const QString folder = OVPluginRegistry::pluginFolders().first();
    QDir().mkpath(folder);
    QFile file(folder + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<plugins><plugin><title>Watched</title></plugin></plugins>");
}

TEST(PluginFolderWatcher, EndsWithItsRegistryOnItsOwnThread)
{
    zuno::testing::PluginRoot folders;
    zuno::testing::RegistryServices services;
    // A pass every 200 ms.
    const zuno::testing::ScaledClock clock(10);
    auto registry = std::make_unique<OVPluginRegistry>();
    writeWatchedPluginFile(QStringLiteral("first.xml"));
    registry->watchPluginsFolders();
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return registry->loaderTasksStarted() == 1; }));
    // A second pass comes from a timer that the watcher's thread set; it sets the next one
    // before the thread can end.
    writeWatchedPluginFile(QStringLiteral("second.xml"));
    ASSERT_TRUE(zuno::testing::waitUntil([&] { return registry->loaderTasksStarted() == 2; }));

    registry.reset();
}

} // namespace

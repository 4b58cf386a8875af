// The plug-in registry beside plug-ins whose answers call into it or wait for the main thread,
// as a bundle's code may: no registry lock is held while plug-in code runs, on the thread that
// adds a plug-in or on a loader's, so neither hangs Ovane. The ThreadSanitizer stage of
// scripts/test runs this program.
#include "catalog/app/OVPluginRegistry.h"
#include "catalog/sdk/OVPlugin.h"
#include "platform/RunLoop.h"
#include "testing/CallsFromOtherThreads.h"
#include "testing/Wait.h"

#include "PluginTestKit.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <thread>

namespace ovane {
namespace {

using zuno::platform::RunLoop;
using zuno::testing::CallsFromOtherThreads;
using zuno::testing::waitUntil;

// A plug-in whose title, asked off the main thread, first has the call made and waits for it
// within a bound, as a plug-in that reads the registry through another thread or waits for the
// main thread would. On the main thread it answers at once: a wait for the main thread there
// would be the plug-in's own hang.
class ReentrantPlugin : public OVPlugin {
public:
    ReentrantPlugin(const QString &id, CallsFromOtherThreads &calls, std::function<void()> call)
        : m_calls(calls), m_call(std::move(call))
    {
        setPluginID(id);
        setTitle(id);
    }
    QString title() const override
    {
        if (!RunLoop::isMainThread())
            m_calls.callWithin(m_call);
        return OVPlugin::title();
    }

private:
    CallsFromOtherThreads &m_calls;
    std::function<void()> m_call;
};

TEST(PluginRegistryBesidePluginCode, APluginThatCallsIntoTheRegistryOrWaitsForTheMainThreadLoads)
{
    struct Route {
        const char *what;
        std::function<void(OVPluginRegistry &)> call;
    };
    const Route routes[] = {
        {"calls into the registry",
         [](OVPluginRegistry &registry) {
             registry.plugins();
             registry.pluginPathsThatHaveLoaded();
         }},
        {"waits for the main thread, which reads the registry",
         [](OVPluginRegistry &registry) { RunLoop::runOnMainThreadAndWait([&] { registry.plugins(); }); }},
    };
    for (const Route &route : routes) {
        SCOPED_TRACE(route.what);
        zuno::testing::PluginRoot folders;
        zuno::testing::RegistryServices services;
        OVPluginRegistry &registry = services.registry;
        // Goes before the registry: its late calls end once the registry's locks are let go.
        CallsFromOtherThreads calls;
        const auto plugin = makePlugin<ReentrantPlugin>(QStringLiteral("com.example.reentrant"), calls,
                                                        [&] { route.call(registry); });

        // Added on a thread of its own, as a loader adds what it read.
        std::atomic<bool> added{false};
        std::thread adder([&] {
            registry.addPlugin(plugin);
            added = true;
        });
        EXPECT_TRUE(waitUntil([&] { return added.load(); }));
        adder.join();

        // A file the registry's own loaders read: its add asks the listed plug-in again.
        const QString folder = OVPluginRegistry::pluginFolders().at(0);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("file.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "<plugins><plugin><title>From a file</title><url>https://example.test/</url></plugin></plugins>");
        file.close();
        registry.loadPlugins();
        EXPECT_TRUE(waitUntil([&] { return !registry.isLoading(); }));

        EXPECT_EQ(zuno::testing::titlesOf(registry.plugins()),
                  (QStringList{"From a file", "com.example.reentrant"}));
        EXPECT_GE(calls.made(), 2) << "asked on the adding thread and on the loader's";
        EXPECT_EQ(calls.late(), 0) << "a registry lock was held while the plug-in answered";
        EXPECT_TRUE(waitUntil([&] { return calls.allEnded(); }));
    }
}

} // namespace
} // namespace ovane

#pragma once
// What the plug-in registry's and plug-in files' tests share: the fake services with the
// registry operations answered by a real registry, as the controller answers them; the
// folders a test needs (home, runtime and logs below a temporary root); plug-ins made in the
// test and what a list of them holds; standard error captured around a call.

#include "catalog/app/OVPluginRegistry.h"
#include "catalog/sdk/OVPlugin.h"
#include "core/ZUNOLogger.h"
#include "platform/PathMap.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/catalog/FakeAppServices.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace zuno::testing {

class RegistryServices : public FakeAppServices {
public:
    QList<std::shared_ptr<ovane::OVPluginProtocol>> plugins() override { return registry.plugins(); }
    std::shared_ptr<ovane::OVPluginProtocol> pluginForRow(int row) override
    {
        return registry.pluginForRow(row);
    }
    std::shared_ptr<ovane::OVPluginProtocol> currentPlugin() override { return registry.currentPlugin(); }
    void setCurrentPlugin(int row) override { registry.setCurrentPlugin(row); }
    void addPlugin(std::shared_ptr<ovane::OVPluginProtocol> plugin) override { registry.addPlugin(plugin); }
    void removePlugin(const std::shared_ptr<ovane::OVPluginProtocol> &plugin) override
    {
        registry.removePlugin(plugin);
    }
    void addBackgroundedPlugin(std::shared_ptr<ovane::OVPluginProtocol> plugin) override
    {
        registry.addBackgroundedPlugin(plugin);
    }
    QVariantMap pluginPriorityDictionary() override { return registry.pluginPriorityDictionary(); }
    void setPluginPriority(const QString &pluginID, const QVariant &priority) override
    {
        registry.setPluginPriority(pluginID, priority);
    }

    ovane::OVPluginRegistry registry;
};

// A temporary root that holds the home folder (and so the user's logs) and the runtime
// folder; a fresh application log.
class PluginRoot {
public:
    PluginRoot()
    {
        const QString home = root.makePath(QStringLiteral("home"));
        QDir().mkpath(home);
        environment.set("HOME", QFile::encodeName(home));
        environment.set("XDG_RUNTIME_DIR",
                        QFile::encodeName(root.makePrivateFolder(QStringLiteral("run/user"))));
        ovane::AppServices::resetLogger();
    }
    ~PluginRoot() { ovane::AppServices::resetLogger(); }

    QString home() const { return root.makePath(QStringLiteral("home")); }
    QByteArray log() const { return readFile(platform::mapPath(core::personalZunoLogLocation)); }
    QByteArray debugLog() const { return readFile(platform::mapPath(core::persinalZUNODebugLogLocation)); }

    ScopedTempRoot root;
    ScopedEnvironment environment;
};

// A web plug-in with these texts; a null id gives one without identifier.
inline std::shared_ptr<ovane::OVPlugin> webPlugin(const QString &id, const QString &title,
                                                  const QString &subtitle = QString())
{
    auto plugin = ovane::makePlugin<ovane::OVPlugin>();
    if (!id.isNull())
        plugin->setPluginID(id);
    plugin->setTitle(title);
    if (!subtitle.isNull())
        plugin->setSubtitle(subtitle);
    return plugin;
}

inline QStringList idsOf(const QList<std::shared_ptr<ovane::OVPluginProtocol>> &plugins)
{
    QStringList ids;
    for (const auto &plugin : plugins)
        ids << plugin->pluginID();
    return ids;
}

inline QStringList titlesOf(const QList<std::shared_ptr<ovane::OVPluginProtocol>> &plugins)
{
    QStringList titles;
    for (const auto &plugin : plugins)
        titles << plugin->title();
    return titles;
}

// Runs fn with standard error captured (the traces); what was written there.
template <typename F> QString stderrOf(F fn)
{
    ::testing::internal::CaptureStderr();
    fn();
    return QString::fromStdString(::testing::internal::GetCapturedStderr());
}

} // namespace zuno::testing

#include "catalog/app/OVPluginRegistry.h"

#include "catalog/app/OVPluginFactory.h"
#include "catalog/engine/InstallerQueue.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OVPlugin.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/PathMap.h"
#include "platform/RunLoop.h"
#include "platform/StringValues.h"

#include <algorithm>
#include <numeric>

namespace ovane {

namespace {

using zuno::platform::NotificationCenter;

const QStringList pluginFolderNames = {
    QStringLiteral("/Library/Application Support/ZUNO/Ovane/Plug-ins/"),
    QStringLiteral("~/Library/Application Support/ZUNO/Ovane/Plug-ins/"),
    QStringLiteral("/Library/Application Support/ZUNO/Ovane/Managed Plug-ins/"),
};

qint64 priorityValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return zuno::platform::StringValues::integerValue(value.toString());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return value.toLongLong();
    default:
        return 0;
    }
}

// A plug-in's text for the order; plug-in code that throws counts as no text.
template <typename F> QString guardedText(F question)
{
    try {
        return question();
    } catch (...) {
        return QString();
    }
}

struct SortKey {
    qint64 priority;
    QString title;
    QString subtitle;
};

} // namespace

OVPluginRegistry::OVPluginRegistry()
{
    auto &center = NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(ReloadPluginNotification, nullptr,
                                             [this](const auto &note) { reloadPlugin(note); }));
    m_observers.push_back(center.addObserver(ProgressButtonClearNotification, nullptr,
                                             [this](const auto &note) { clearProgressButton(note); }));
}

OVPluginRegistry::~OVPluginRegistry()
{
    for (const auto token : m_observers)
        NotificationCenter::defaultCenter().removeObserver(token);
    m_stopping = true;
    if (m_watcherThread.isRunning()) {
        m_watcherThread.quit();
        m_watcherThread.wait();
    }
    // A bundle's loader may be waiting for the main thread; plug-ins the loaders let go are
    // deleted there too.
    if (zuno::platform::RunLoop::isMainThread()) {
        while (!m_loaders.waitForDone(10))
            zuno::platform::RunLoop::runOnce();
        zuno::platform::RunLoop::runOnce();
    }
    m_loaders.waitForDone();
}

QStringList OVPluginRegistry::pluginFolders()
{
    QStringList folders;
    for (const QString &folder : pluginFolderNames)
        folders << zuno::platform::mapPath(folder);
    return folders;
}

QList<OVPluginRegistry::PluginPtr> OVPluginRegistry::plugins() const
{
    std::lock_guard lock(m_pluginArrayLock);
    return m_plugins;
}

QList<OVPluginRegistry::PluginPtr> OVPluginRegistry::backgroundedPlugins() const
{
    std::lock_guard lock(m_pluginArrayLock);
    return m_backgroundedPlugins;
}

QStringList OVPluginRegistry::pluginPathsThatHaveLoaded() const
{
    std::lock_guard lock(m_loaderExclusion);
    return m_pluginPathsThatHaveLoaded;
}

QVariantMap OVPluginRegistry::pluginPriorityDictionary() const
{
    std::lock_guard lock(m_pluginArrayLock);
    return m_pluginPriorityDictionary;
}

void OVPluginRegistry::setPluginPriorityDictionary(const QVariantMap &priorities)
{
    std::lock_guard lock(m_pluginArrayLock);
    m_pluginPriorityDictionary = priorities;
}

void OVPluginRegistry::setPluginPriority(const QString &pluginID, const QVariant &priority)
{
    std::lock_guard lock(m_pluginArrayLock);
    m_pluginPriorityDictionary.insert(pluginID, priority);
}

void OVPluginRegistry::loadPlugins()
{
    for (const QString &folder : pluginFolders()) {
        const auto names = zuno::platform::contentsOfDirectory(folder);
        if (!names)
            continue;
        for (const QString &name : *names) {
            const QString path = folder + name;
            {
                // A recorded path costs this look-up, not a task.
                std::lock_guard lock(m_loaderExclusion);
                if (m_recordedPaths.contains(path))
                    continue;
            }
            ++m_loadersRunning;
            ++m_loaderTasksStarted;
            m_loaders.start([this, path] {
                threadedLoadFile(path);
                --m_loadersRunning;
            });
        }
    }
}

void OVPluginRegistry::threadedLoadFile(const QString &path)
{
    {
        std::lock_guard lock(m_loaderExclusion);
        if (m_recordedPaths.contains(path))
            return;
        // Recorded before it is read: a file that fails is not tried again in this run.
        m_recordedPaths.insert(path);
        m_pluginPathsThatHaveLoaded << path;
    }
    const auto plugins = OVPluginFactory::initFromFile(path);
    if (!plugins)
        return;
    for (const PluginPtr &plugin : *plugins) {
        AppServices::log(
            QStringLiteral("Adding Plugin: %1").arg(guardedText([&] { return plugin->title(); })));
        bool added = false;
        {
            std::lock_guard lock(m_loaderExclusion);
            added = insertPlugin(plugin);
        }
        if (added)
            postPluginsChanged();
    }
}

void OVPluginRegistry::watchPluginsFolders()
{
    if (m_watcherContext)
        return;
    m_watcherContext = new QObject;
    m_watcherContext->moveToThread(&m_watcherThread);
    QObject::connect(&m_watcherThread, &QThread::finished, m_watcherContext, &QObject::deleteLater);
    m_watcherThread.setObjectName(QStringLiteral("OVPluginRegistry watcher"));
    m_watcherThread.start();
    scheduleWatch();
}

void OVPluginRegistry::scheduleWatch()
{
    zuno::platform::Clock::instance().singleShot(WatchIntervalMs, m_watcherContext, [this] {
        if (m_stopping)
            return;
        loadPlugins();
        scheduleWatch();
    });
}

void OVPluginRegistry::addPlugin(PluginPtr plugin)
{
    if (insertPlugin(plugin))
        postPluginsChanged();
}

bool OVPluginRegistry::insertPlugin(const PluginPtr &plugin)
{
    if (!plugin)
        return false;
    std::lock_guard lock(m_pluginArrayLock);
    // The first plug-in with an identifier wins.
    if (listHolds(m_plugins, plugin))
        return false;
    m_plugins << plugin;
    sortPlugins();
    return true;
}

void OVPluginRegistry::removePlugin(const PluginPtr &plugin)
{
    QList<PluginPtr> removed;
    std::function<void()> redraw;
    {
        std::lock_guard lock(m_pluginArrayLock);
        for (auto it = m_plugins.begin(); plugin && it != m_plugins.end();) {
            if ((*it)->sameIdentityAs(*plugin)) {
                removed << *it;
                it = m_plugins.erase(it);
            } else {
                ++it;
            }
        }
        redraw = m_toolbarRedraw;
    }
    postPluginsChanged();
    if (redraw)
        redraw();
}

void OVPluginRegistry::sortPlugins()
{
    std::vector<SortKey> keys;
    keys.reserve(m_plugins.size());
    for (const PluginPtr &plugin : std::as_const(m_plugins)) {
        const QString id = guardedText([&] { return plugin->pluginID(); });
        keys.push_back({id.isNull() ? 0 : priorityValue(m_pluginPriorityDictionary.value(id)),
                        guardedText([&] { return plugin->title(); }),
                        guardedText([&] { return plugin->subtitle(); })});
    }
    std::vector<qsizetype> order(m_plugins.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const SortKey &x = keys[a];
        const SortKey &y = keys[b];
        if (x.priority != y.priority)
            return x.priority < y.priority;
        if (const int byTitle = x.title.compare(y.title); byTitle != 0)
            return byTitle < 0;
        return x.subtitle.compare(y.subtitle) < 0;
    });
    QList<PluginPtr> sorted;
    sorted.reserve(m_plugins.size());
    for (const qsizetype index : order)
        sorted << m_plugins.at(index);
    m_plugins = std::move(sorted);
}

bool OVPluginRegistry::listHolds(const QList<PluginPtr> &list, const PluginPtr &plugin) const
{
    return plugin && std::any_of(list.cbegin(), list.cend(),
                                 [&](const PluginPtr &listed) { return listed->sameIdentityAs(*plugin); });
}

bool OVPluginRegistry::containsActivePlugin(const PluginPtr &plugin) const
{
    std::lock_guard lock(m_pluginArrayLock);
    return listHolds(m_plugins, plugin);
}

bool OVPluginRegistry::containsBackgroundPlugin(const PluginPtr &plugin) const
{
    std::lock_guard lock(m_pluginArrayLock);
    return listHolds(m_backgroundedPlugins, plugin);
}

void OVPluginRegistry::addBackgroundedPlugin(PluginPtr plugin)
{
    if (!plugin)
        return;
    std::lock_guard lock(m_pluginArrayLock);
    m_backgroundedPlugins << std::move(plugin);
}

void OVPluginRegistry::reloadPlugin(const zuno::platform::Notification &)
{
    // Plug-in code that throws while asked keeps the plug-in where it is.
    const auto answers = [](const PluginPtr &plugin, OVPluginProtocol::Capability capability, bool fallback) {
        if (!plugin->implements(capability))
            return fallback;
        try {
            return capability == OVPluginProtocol::ShouldDisplay ? plugin->shouldDisplay()
                                                                 : plugin->supportsBackgrounding();
        } catch (...) {
            return fallback;
        }
    };
    QList<PluginPtr> released;
    bool moved = false;
    {
        std::lock_guard lock(m_pluginArrayLock);
        for (auto it = m_plugins.begin(); it != m_plugins.end();) {
            const PluginPtr plugin = *it;
            if (answers(plugin, OVPluginProtocol::ShouldDisplay, true)) {
                ++it;
                continue;
            }
            it = m_plugins.erase(it);
            moved = true;
            if (answers(plugin, OVPluginProtocol::SupportsBackgrounding, false))
                m_backgroundedPlugins << plugin;
            else
                released << plugin;
        }
        for (auto it = m_backgroundedPlugins.begin(); it != m_backgroundedPlugins.end();) {
            if (!answers(*it, OVPluginProtocol::ShouldDisplay, false)) {
                ++it;
                continue;
            }
            m_plugins << *it;
            it = m_backgroundedPlugins.erase(it);
            moved = true;
        }
    }
    if (moved)
        postPluginsChanged();
}

void OVPluginRegistry::clearProgressButton(const zuno::platform::Notification &)
{
    const QString queueID = InstallerQueue::installerQueueID().toLower();
    QList<PluginPtr> removed;
    {
        std::lock_guard lock(m_pluginArrayLock);
        for (auto it = m_plugins.begin(); it != m_plugins.end();) {
            const QString id = guardedText([&] { return (*it)->pluginID(); });
            if (!id.isNull() && id.toLower() == queueID) {
                removed << *it;
                it = m_plugins.erase(it);
            } else {
                ++it;
            }
        }
    }
    postPluginsChanged();
}

OVPluginRegistry::PluginPtr OVPluginRegistry::pluginForRow(int row) const
{
    qsizetype count = 0;
    {
        std::lock_guard lock(m_pluginArrayLock);
        if (row >= 0 && row < m_plugins.size())
            return m_plugins.at(row);
        count = m_plugins.size();
    }
    AppServices::logDebug(
        QStringLiteral(
            "Error: Requested plugin from row %1 while only %2 plugins are present. Returning nil.")
            .arg(row)
            .arg(count));
    return nullptr;
}

OVPluginRegistry::PluginPtr OVPluginRegistry::currentPlugin() const
{
    return pluginForRow(m_currentPlugin.load());
}

void OVPluginRegistry::setCurrentPlugin(int row)
{
    m_currentPlugin = row;
}

bool OVPluginRegistry::currentOpensInBrowser() const
{
    const PluginPtr plugin = currentPlugin();
    return plugin && plugin->implements(OVPluginProtocol::OpenInBrowser) &&
           std::dynamic_pointer_cast<OVPlugin>(plugin) != nullptr;
}

void OVPluginRegistry::openCurrentInBrowser()
{
    if (auto plugin = std::dynamic_pointer_cast<OVPlugin>(currentPlugin());
        plugin && plugin->implements(OVPluginProtocol::OpenInBrowser))
        plugin->openInBrowser();
}

void OVPluginRegistry::loadWebpageInCurrentPlugin(const QString &address)
{
    if (auto plugin = std::dynamic_pointer_cast<OVPlugin>(currentPlugin()))
        plugin->loadWebpage(address);
}

void OVPluginRegistry::setLaunchPriorities(const PluginPtr &mainPlugin)
{
    if (mainPlugin)
        setPluginPriority(mainPlugin->pluginID(), QStringLiteral("-2"));
    setPluginPriority(InstallerQueue::installerQueueID(), QStringLiteral("-1"));
}

void OVPluginRegistry::setToolbarRedraw(std::function<void()> redraw)
{
    std::lock_guard lock(m_pluginArrayLock);
    m_toolbarRedraw = std::move(redraw);
}

void OVPluginRegistry::postPluginsChanged()
{
    NotificationCenter::defaultCenter().post(PluginsChangedNotification);
}

} // namespace ovane

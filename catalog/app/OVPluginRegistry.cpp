/*
 * Keeps a sorted visible list and a hidden background list of plug-ins in step with the plug-in
 * folders, the priority table and two notifications. A folder scan hands unrecorded paths to a
 * thread pool, where a loader reads the file, questions the new plug-ins and passes them to the
 * same insertion that direct adds use. Insertion and reload question plug-in code with no lock
 * held, apply the answers under the list lock, release it and then post the change. Entries taken
 * out stay in local variables until the lock is gone, so their destructors do not run under it.
 * Destruction ends the repeated scan before it waits for the pool.
 */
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

namespace ovane {

namespace {

using zuno::platform::NotificationCenter;

// loadPlugins appends an entry's name straight to these, so the trailing slash has to stay.
const QStringList pluginFolderNames = {
    QStringLiteral("/Library/Application Support/ZUNO/Ovane/Plug-ins/"),
    QStringLiteral("~/Library/Application Support/ZUNO/Ovane/Plug-ins/"),
    QStringLiteral("/Library/Application Support/ZUNO/Ovane/Managed Plug-ins/"),
};

// Turns a table value into a sort key: the text "-2" gives -2 and a true gives 1. An identifier
// without an entry arrives as an invalid QVariant and falls to the default, 0.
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

// A plug-in's answer; plug-in code that throws counts as no text.
template <typename F> QString guardedText(F question)
{
    // Catches everything because these questions are also asked inside pool tasks, and Qt does not
    // support an exception that escapes one.
    try {
        return question();
    } catch (...) {
        return QString();
    }
}

// A display answer of the plug-in (ShouldDisplay or SupportsBackgrounding); fallback when it
// does not implement the question or its code throws, so the plug-in stays where it is.
bool displayAnswer(const OVPluginRegistry::PluginPtr &plugin, OVPluginProtocol::Capability question,
                   bool fallback)
{
    if (!plugin->implements(question))
        return fallback;
    try {
        // Any question other than ShouldDisplay is answered by supportsBackgrounding, so a third
        // capability would need a branch of its own.
        return question == OVPluginProtocol::ShouldDisplay ? plugin->shouldDisplay()
                                                           : plugin->supportsBackgrounding();
    } catch (...) {
        return fallback;
    }
}

} // namespace

OVPluginRegistry::OVPluginRegistry()
{
    auto &center = NotificationCenter::defaultCenter();
    // The handlers capture this, so the tokens are kept for the destructor to withdraw them before
    // the members go.
    m_observers.push_back(center.addObserver(ReloadPluginNotification, nullptr,
                                             [this](const auto &note) { reloadPlugin(note); }));
    m_observers.push_back(center.addObserver(ProgressButtonClearNotification, nullptr,
                                             [this](const auto &note) { clearProgressButton(note); }));
}

OVPluginRegistry::~OVPluginRegistry()
{
    for (const auto token : m_observers)
        NotificationCenter::defaultCenter().removeObserver(token);
    // Set before the thread is told to quit, so a timer callback about to run returns without
    // scanning. The watcher has to end before the pool is waited for, since a scan could start new
    // tasks.
    m_stopping = true;
    if (m_watcherThread.isRunning()) {
        m_watcherThread.quit();
        m_watcherThread.wait();
    }
    // A bundle's loader may be waiting for the main thread; plug-ins the loaders let go are
    // deleted there too.
    if (zuno::platform::RunLoop::isMainThread()) {
        // Waits in slices of 10 ms and serves the main thread between them; one unbounded wait
        // would deadlock with a loader that needs this thread.
        while (!m_loaders.waitForDone(10))
            zuno::platform::RunLoop::runOnce();
        // A last turn for what the final loader queued just before it ended.
        zuno::platform::RunLoop::runOnce();
    }
    // This is the whole wait when destruction runs off the main thread; after the loop above it
    // returns at once.
    m_loaders.waitForDone();
}

QStringList OVPluginRegistry::pluginFolders()
{
    QStringList folders;
    for (const QString &folder : pluginFolderNames)
        folders << zuno::platform::mapPath(folder);
    return folders;
}

OVPluginRegistry::PluginEntry OVPluginRegistry::entryWithIdentifier(const PluginPtr &plugin)
{
    return {plugin, askIdentifier(plugin), QString(), QString()};
}

OVPluginRegistry::PluginEntry OVPluginRegistry::entryWithTexts(PluginEntry entry)
{
    // Dereferences the plug-in, so callers pass a non-null one.
    entry.title = guardedText([&] { return entry.plugin->title(); });
    entry.subtitle = guardedText([&] { return entry.plugin->subtitle(); });
    return entry;
}

QString OVPluginRegistry::askIdentifier(const PluginPtr &plugin)
{
    return plugin ? guardedText([&] { return plugin->pluginID(); }) : QString();
}

QList<OVPluginRegistry::PluginPtr> OVPluginRegistry::pluginsOf(const QList<PluginEntry> &entries)
{
    QList<PluginPtr> plugins;
    plugins.reserve(entries.size());
    for (const PluginEntry &entry : entries)
        plugins << entry.plugin;
    return plugins;
}

bool OVPluginRegistry::listsIdentifier(const QList<PluginEntry> &entries, const QString &id)
{
    return std::any_of(entries.cbegin(), entries.cend(), [&](const PluginEntry &entry) {
        return OVPluginProtocol::sameIdentifier(entry.id, id);
    });
}

bool OVPluginRegistry::listsObject(const QList<PluginEntry> &entries, const OVPluginProtocol *plugin)
{
    return std::any_of(entries.cbegin(), entries.cend(),
                       [&](const PluginEntry &entry) { return entry.plugin.get() == plugin; });
}

// Prefers the stored identifier, so a plug-in that later answers differently is still found under
// the one it was listed with. A null plug-in gives a null string. Callers must not hold the list
// lock, because std::mutex is not recursive.
QString OVPluginRegistry::identifierFor(const PluginPtr &plugin) const
{
    {
        std::lock_guard lock(m_pluginArrayLock);
        for (const QList<PluginEntry> *entries : {&m_plugins, &m_backgroundedPlugins}) {
            for (const PluginEntry &entry : *entries) {
                if (entry.plugin == plugin)
                    return entry.id;
            }
        }
    }
    return askIdentifier(plugin);
}

QList<OVPluginRegistry::PluginPtr> OVPluginRegistry::plugins() const
{
    std::lock_guard lock(m_pluginArrayLock);
    return pluginsOf(m_plugins);
}

QList<OVPluginRegistry::PluginPtr> OVPluginRegistry::backgroundedPlugins() const
{
    std::lock_guard lock(m_pluginArrayLock);
    return pluginsOf(m_backgroundedPlugins);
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
    // Replaces the whole table, including what setLaunchPriorities put there. Nothing is sorted
    // here; the new values count at the next successful insertion.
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
            // Counted before the task is queued, so isLoading is already true while the task waits
            // for a free thread.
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
        // Checked again because two scans can both find a path unrecorded before either task runs.
        // The check and the insert share one hold of the lock, so one task wins.
        if (m_recordedPaths.contains(path))
            return;
        // Recorded before it is read: a file that fails is not tried again in this run.
        m_recordedPaths.insert(path);
        // The set serves the look-ups; the list keeps the order.
        m_pluginPathsThatHaveLoaded << path;
    }
    const auto plugins = OVPluginFactory::initFromFile(path);
    if (!plugins)
        return;
    for (const PluginPtr &plugin : *plugins) {
        PluginEntry arriving = entryWithTexts(entryWithIdentifier(plugin));
        AppServices::log(QStringLiteral("Adding Plugin: %1").arg(arriving.title));
        // Posts once for each plug-in added, so a file with three new plug-ins posts three times.
        if (insertPlugin(std::move(arriving), true))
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
    // The first scan comes 2000 ms from now, not at once.
    scheduleWatch();
}

void OVPluginRegistry::scheduleWatch()
{
    // Arms one shot at a time: the next wait begins after the scan has returned, so the scans of
    // this chain do not overlap.
    zuno::platform::Clock::instance().singleShot(WatchIntervalMs, m_watcherContext, [this] {
        if (m_stopping)
            return;
        loadPlugins();
        scheduleWatch();
    });
}

void OVPluginRegistry::addPlugin(PluginPtr plugin)
{
    // A direct add passes false and so does not wait for the loader exclusion.
    if (plugin && insertPlugin(entryWithTexts(entryWithIdentifier(plugin)), false))
        postPluginsChanged();
}

bool OVPluginRegistry::insertPlugin(PluginEntry arriving, bool byLoader)
{
    // The order reads every listed plug-in's texts again, before the locks; one listed between
    // this read and the locks keeps the texts it came with.
    QHash<const OVPluginProtocol *, PluginEntry> fresh;
    for (const PluginPtr &plugin : plugins()) {
        // Raw pointers can be keys because each value holds a shared_ptr to the same object, so no
        // address is reused while the map lives. The map is declared before the locks and so
        // destroyed after them, which keeps a last reference from falling under a lock.
        if (!fresh.contains(plugin.get()))
            fresh.insert(plugin.get(), entryWithTexts({plugin, QString(), QString(), QString()}));
    }
    std::unique_lock exclusion(m_loaderExclusion, std::defer_lock);
    if (byLoader)
        exclusion.lock();
    std::lock_guard lock(m_pluginArrayLock);
    // The same object is refused if it is in either list, while identifiers are compared with the
    // visible list alone.
    if (listsObject(m_plugins, arriving.plugin.get()) ||
        listsObject(m_backgroundedPlugins, arriving.plugin.get()))
        return false;
    for (PluginEntry &entry : m_plugins) {
        if (const auto read = fresh.constFind(entry.plugin.get()); read != fresh.cend()) {
            entry.title = read->title;
            entry.subtitle = read->subtitle;
        }
    }
    // The first plug-in with an identifier wins.
    if (listsIdentifier(m_plugins, arriving.id))
        return false;
    m_plugins << std::move(arriving);
    sortPlugins();
    return true;
}

QList<OVPluginRegistry::PluginEntry> OVPluginRegistry::takeIdentity(const QString &id)
{
    QList<PluginEntry> taken;
    std::lock_guard lock(m_pluginArrayLock);
    for (auto it = m_plugins.begin(); it != m_plugins.end();) {
        if (OVPluginProtocol::sameIdentifier(it->id, id)) {
            taken << std::move(*it);
            // erase returns the element after the removed one, so this branch must not advance the
            // iterator again.
            it = m_plugins.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

void OVPluginRegistry::removePlugin(const PluginPtr &plugin)
{
    // Held until the function returns, so the removed plug-ins are still alive during the
    // notification and the redraw.
    const QList<PluginEntry> removed = takeIdentity(identifierFor(plugin));
    std::function<void()> redraw;
    {
        std::lock_guard lock(m_pluginArrayLock);
        // Copied out so that the callback runs unlocked and may call back into the registry.
        redraw = m_toolbarRedraw;
    }
    postPluginsChanged();
    if (redraw)
        redraw();
}

void OVPluginRegistry::sortPlugins()
{
    std::vector<std::pair<qint64, PluginEntry>> keyed;
    keyed.reserve(m_plugins.size());
    for (PluginEntry &entry : m_plugins) {
        // A null QString equals an empty one as a map key, so without this test an entry stored
        // under an empty key would apply to plug-ins that have no identifier.
        const qint64 priority =
            entry.id.isNull() ? 0 : priorityValue(m_pluginPriorityDictionary.value(entry.id));
        keyed.emplace_back(priority, std::move(entry));
    }
    // With the launch entries, the main catalog plug-in (-2) comes first, the installer queue's
    // pane (-1) second, and plug-ins without an entry (0) follow. Among those, "Zeta" precedes
    // "alpha", because the comparison goes by character code.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) {
        if (a.first != b.first)
            return a.first < b.first;
        if (const int byTitle = a.second.title.compare(b.second.title); byTitle != 0)
            return byTitle < 0;
        return a.second.subtitle.compare(b.second.subtitle) < 0;
    });
    // The entries were moved out above and are empty shells now, so the list is cleared and
    // refilled.
    m_plugins.clear();
    for (auto &[priority, entry] : keyed)
        m_plugins << std::move(entry);
}

bool OVPluginRegistry::containsActivePlugin(const PluginPtr &plugin) const
{
    // Resolved before the lock is taken, because identifierFor locks the same mutex.
    const QString id = identifierFor(plugin);
    std::lock_guard lock(m_pluginArrayLock);
    return listsIdentifier(m_plugins, id);
}

bool OVPluginRegistry::containsBackgroundPlugin(const PluginPtr &plugin) const
{
    const QString id = identifierFor(plugin);
    std::lock_guard lock(m_pluginArrayLock);
    // Another object with the same identifier counts as a match too.
    return listsIdentifier(m_backgroundedPlugins, id);
}

void OVPluginRegistry::addBackgroundedPlugin(PluginPtr plugin)
{
    if (!plugin)
        return;
    // The texts stay null because this list is not sorted. No change is posted, since the visible
    // list stays as it was.
    PluginEntry entry = entryWithIdentifier(plugin);
    std::lock_guard lock(m_pluginArrayLock);
    if (listsObject(m_plugins, plugin.get()) || listsObject(m_backgroundedPlugins, plugin.get()))
        return;
    m_backgroundedPlugins << std::move(entry);
}

void OVPluginRegistry::reloadPlugin(const zuno::platform::Notification &)
{
    QList<PluginEntry> listed;
    QList<PluginEntry> background;
    {
        // Both lists are copied in one hold of the lock, so an object is in just one snapshot. The
        // copies also keep the plug-ins alive while their raw pointers serve as keys in changes.
        std::lock_guard lock(m_pluginArrayLock);
        listed = m_plugins;
        background = m_backgroundedPlugins;
    }
    // Asked with no lock held; a plug-in that came or went meanwhile waits for the next reload.
    const DisplayChanges changes = askDisplayChanges(listed, background);
    QList<PluginPtr> released;
    bool moved = false;
    {
        std::lock_guard lock(m_pluginArrayLock);
        moved = applyDisplayChanges(changes, released);
    }
    if (moved)
        postPluginsChanged();
}

OVPluginRegistry::DisplayChanges OVPluginRegistry::askDisplayChanges(const QList<PluginEntry> &listed,
                                                                     const QList<PluginEntry> &background)
{
    DisplayChanges changes;
    for (const PluginEntry &entry : listed) {
        // A listed plug-in that gives no answer counts as displaying and stays. One that says no
        // and gives no backgrounding answer is recorded as false, which releases it.
        if (!displayAnswer(entry.plugin, OVPluginProtocol::ShouldDisplay, true))
            changes.hidden.insert(
                entry.plugin.get(),
                displayAnswer(entry.plugin, OVPluginProtocol::SupportsBackgrounding, false));
    }
    for (const PluginEntry &entry : background) {
        // The fallback is false here, so a background plug-in that gives no answer stays hidden.
        if (displayAnswer(entry.plugin, OVPluginProtocol::ShouldDisplay, false))
            changes.shown.insert(entry.plugin.get(), entryWithTexts(entry));
    }
    return changes;
}

bool OVPluginRegistry::applyDisplayChanges(const DisplayChanges &changes, QList<PluginPtr> &released)
{
    bool moved = false;
    for (auto it = m_plugins.begin(); it != m_plugins.end();) {
        // Goes by the list as it is now: a plug-in removed since the snapshot is not met, and one
        // added since has no answer and stays.
        const auto backgrounds = changes.hidden.constFind(it->plugin.get());
        if (backgrounds == changes.hidden.cend()) {
            ++it;
            continue;
        }
        moved = true;
        if (*backgrounds)
            m_backgroundedPlugins << std::move(*it);
        else
            released << std::move(it->plugin);
        it = m_plugins.erase(it);
    }
    // Entries the first loop has just put here are not in shown, so they stay.
    for (auto it = m_backgroundedPlugins.begin(); it != m_backgroundedPlugins.end();) {
        const auto comesBack = changes.shown.constFind(it->plugin.get());
        if (comesBack == changes.shown.cend()) {
            ++it;
            continue;
        }
        moved = true;
        // Takes the copy with the newly read texts; its identifier is still the one stored at
        // arrival.
        m_plugins << *comesBack;
        it = m_backgroundedPlugins.erase(it);
    }
    return moved;
}

void OVPluginRegistry::clearProgressButton(const zuno::platform::Notification &)
{
    // Named so that the pane's entries live until after the notification.
    const QList<PluginEntry> removed = takeIdentity(InstallerQueue::installerQueueID());
    postPluginsChanged();
}

OVPluginRegistry::PluginPtr OVPluginRegistry::pluginForRow(int row) const
{
    qsizetype count = 0;
    {
        std::lock_guard lock(m_pluginArrayLock);
        if (row >= 0 && row < m_plugins.size())
            return m_plugins.at(row).plugin;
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
    // The row is stored, not the plug-in, so after an insertion or a removal this may give a
    // different plug-in.
    return pluginForRow(m_currentPlugin.load());
}

void OVPluginRegistry::setCurrentPlugin(int row)
{
    // Stored unchecked; pluginForRow handles a row outside the list at each look-up.
    m_currentPlugin = row;
}

bool OVPluginRegistry::currentOpensInBrowser() const
{
    // One look-up serves both tests; a second could meet another plug-in if the list changed in
    // between.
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
    // The cast gives null for an empty row and for a plug-in of another type, and the address is
    // then dropped.
    if (auto plugin = std::dynamic_pointer_cast<OVPlugin>(currentPlugin()))
        plugin->loadWebpage(address);
}

void OVPluginRegistry::setLaunchPriorities(const PluginPtr &mainPlugin)
{
    // The identifier is asked while the arguments are built, before setPluginPriority takes the
    // list lock.
    if (mainPlugin)
        setPluginPriority(mainPlugin->pluginID(), QStringLiteral("-2"));
    setPluginPriority(InstallerQueue::installerQueueID(), QStringLiteral("-1"));
}

void OVPluginRegistry::setToolbarRedraw(std::function<void()> redraw)
{
    // removePlugin may be copying the function on another thread, so the exchange needs the same
    // lock.
    std::lock_guard lock(m_pluginArrayLock);
    m_toolbarRedraw = std::move(redraw);
}

void OVPluginRegistry::postPluginsChanged()
{
    // Call with the list lock released: an observer on this thread that asks for plugins() would
    // otherwise block for good.
    NotificationCenter::defaultCenter().post(PluginsChangedNotification);
}

} // namespace ovane

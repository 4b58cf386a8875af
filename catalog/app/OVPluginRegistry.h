#pragma once
// The application's plug-ins: the sidebar's ordered list, the plug-ins kept hidden in the
// background, the priority table that orders the list, and the loading of the three plug-in
// folders (every entry once per run, on a pool of loader threads) with a watcher that looks
// for new entries every 2.0 seconds. The application controller owns one and answers the
// services' registry operations through it.
//
// Order: ascending priority (the identifier's entry in the table: a number as it is, a text
// by its leading integer, anything else or none 0), then title, then subtitle, case-sensitive,
// a missing text as empty; ties keep the order of arrival. Every add asks each listed plug-in
// for its texts again before it sorts. Identity: as sameIdentityAs compares, on the identifier
// a plug-in gave when it came, which its entry keeps for its life; so a plug-in whose
// identifier differs from a listed one only in case is not added, and one without an
// identifier always is. A plug-in object is one entry: added again, to either list, it is not
// listed again.
//
// Threads: every operation may be called from any thread. Two locks, taken in this order
// only: the loader exclusion (a path's check-and-record, a loader's add) and the list lock
// (the lists, what was read of each listed plug-in, and the priority table). No plug-in code
// runs under either: what the order, the identity and the reload need of a plug-in is asked
// before they are taken, so a plug-in may call into the registry or wait for the main thread
// while it answers, on whichever thread asks it (a loader's, for one being added).
// "com.zunosoftware.adcpnn" is posted on the thread that changed the list after both are
// released, so its observers may wait for the main thread. Loaders of bundles need the main
// thread: the destructor serves it while it waits for them.

#include "catalog/sdk/OVPluginProtocol.h"
#include "platform/NotificationCenter.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QVariantMap>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace ovane {

class OVPlugin;

class OVPluginRegistry {
public:
    using PluginPtr = std::shared_ptr<OVPluginProtocol>;

    // How often the watcher looks into the folders.
    static constexpr qint64 WatchIntervalMs = 2000;

    // Observes "ZUNOReloadPluginNotification" and "com.zunosoftware.pbc".
    OVPluginRegistry();
    // Stops the watcher and waits for the loaders.
    ~OVPluginRegistry();
    OVPluginRegistry(const OVPluginRegistry &) = delete;
    OVPluginRegistry &operator=(const OVPluginRegistry &) = delete;

    // The plug-in folders in reading order, each ending with "/": all users', the user's own,
    // the managed ones.
    static QStringList pluginFolders();

    QList<PluginPtr> plugins() const;
    QList<PluginPtr> backgroundedPlugins() const;
    // Every path handed to a loader, in that order.
    QStringList pluginPathsThatHaveLoaded() const;
    QVariantMap pluginPriorityDictionary() const;
    void setPluginPriorityDictionary(const QVariantMap &priorities);
    // One entry of the table (the plug-in model records priorities through the services).
    void setPluginPriority(const QString &pluginID, const QVariant &priority);

    // Starts a loader for every entry of the folders whose path is not recorded yet; waits
    // for none.
    void loadPlugins();
    // A loader's work: records the path (nothing when it was recorded), reads its plug-ins
    // outside every lock and adds each, logging "Adding Plugin: <title>".
    void threadedLoadFile(const QString &path);
    // Starts the watcher: loadPlugins every WatchIntervalMs on Clock::instance(), on a
    // thread of its own, until the registry goes. Once.
    void watchPluginsFolders();

    // Adds the plug-in in order unless it is null, already in a list, or the list holds the
    // same one.
    void addPlugin(PluginPtr plugin);
    // Removes every listed plug-in that is the same, then has the toolbar redrawn.
    void removePlugin(const PluginPtr &plugin);
    bool containsActivePlugin(const PluginPtr &plugin) const;
    bool containsBackgroundPlugin(const PluginPtr &plugin) const;
    // Appends to the background list unless it is null or already in a list.
    void addBackgroundedPlugin(PluginPtr plugin);
    // Listed plug-ins that no longer display go to the background (or are released when
    // they do not support it); background plug-ins that display again are appended to the
    // list, unsorted.
    void reloadPlugin(const zuno::platform::Notification &notification = {});
    // Takes the installer queue's pane out of the list.
    void clearProgressButton(const zuno::platform::Notification &notification = {});

    // The plug-in at row; nullptr (and a debug line) for a row outside the list.
    PluginPtr pluginForRow(int row) const;
    PluginPtr currentPlugin() const;
    void setCurrentPlugin(int row);

    // The lookups of the current plug-in that the menus and the page ask, each one look at the
    // row: whether it is a web plug-in (the plug-in model's) that opens in the browser (the
    // "Open in Browser" item's state); that opening; an address loaded into it when it is a
    // web plug-in, else nothing.
    bool currentOpensInBrowser() const;
    void openCurrentInBrowser();
    void loadWebpageInCurrentPlugin(const QString &address);
    // The launch's entries of the priority table: the main catalog plug-in "-2" (when there
    // is one), the installer queue's pane "-1".
    void setLaunchPriorities(const PluginPtr &mainPlugin);

    // What removePlugin calls to have the window's toolbar redrawn (the controller's).
    void setToolbarRedraw(std::function<void()> redraw);

    // How many loader tasks were started, and whether any is still to end.
    qint64 loaderTasksStarted() const { return m_loaderTasksStarted.load(); }
    bool isLoading() const { return m_loadersRunning.load() > 0; }

private:
    // A plug-in as a list holds it: the identifier it gave when it came, kept for the entry's
    // life, and the texts last read for the order. A question the plug-in's code threw at is
    // no text (and no identifier).
    struct PluginEntry {
        PluginPtr plugin;
        QString id;
        QString title;
        QString subtitle;
    };
    // What a plug-in's reload answers moved: listed plug-ins that no longer display (whether
    // each goes to the background), background plug-ins that display again (read anew).
    struct DisplayChanges {
        QHash<const OVPluginProtocol *, bool> hidden;
        QHash<const OVPluginProtocol *, PluginEntry> shown;
    };
    // These ask the plug-in's code; never under a lock.
    static PluginEntry entryWithIdentifier(const PluginPtr &plugin);
    static PluginEntry entryWithTexts(PluginEntry entry);
    static QString askIdentifier(const PluginPtr &plugin);
    static DisplayChanges askDisplayChanges(const QList<PluginEntry> &listed,
                                            const QList<PluginEntry> &background);

    static QList<PluginPtr> pluginsOf(const QList<PluginEntry> &entries);
    static bool listsIdentifier(const QList<PluginEntry> &entries, const QString &id);
    static bool listsObject(const QList<PluginEntry> &entries, const OVPluginProtocol *plugin);
    // The identifier the plug-in's entry keeps, or, for a plug-in in neither list, its answer.
    QString identifierFor(const PluginPtr &plugin) const;
    // Adds without posting; whether the plug-in was added. Reads the listed plug-ins, then
    // takes the loader exclusion (for a loader's add) and the list lock.
    bool insertPlugin(PluginEntry arriving, bool byLoader);
    // With the list lock held.
    void sortPlugins();
    // With the list lock held; whether any plug-in moved. Released plug-ins go to released,
    // to be let go after the lock.
    bool applyDisplayChanges(const DisplayChanges &changes, QList<PluginPtr> &released);
    // Takes every listed plug-in of this identity out of the list, under the list lock; they
    // are let go by the caller, after it.
    QList<PluginEntry> takeIdentity(const QString &id);
    void postPluginsChanged();
    void scheduleWatch();

    mutable std::mutex m_loaderExclusion;
    mutable std::mutex m_pluginArrayLock;
    QList<PluginEntry> m_plugins;
    // Their texts are read again when they come back to the list.
    QList<PluginEntry> m_backgroundedPlugins;
    QStringList m_pluginPathsThatHaveLoaded;
    QSet<QString> m_recordedPaths;
    QVariantMap m_pluginPriorityDictionary;
    std::atomic<int> m_currentPlugin{0};
    std::function<void()> m_toolbarRedraw;

    QThreadPool m_loaders;
    std::atomic<qint64> m_loaderTasksStarted{0};
    std::atomic<int> m_loadersRunning{0};
    QThread m_watcherThread;
    // Lives on the watcher thread and ends there when the thread finishes, with its pending
    // timer: a timer can only be stopped on its own thread.
    QObject *m_watcherContext = nullptr;
    std::atomic<bool> m_stopping{false};
    std::vector<zuno::platform::NotificationCenter::Token> m_observers;
};

} // namespace ovane

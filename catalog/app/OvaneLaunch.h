#pragma once
// The catalog application's launch: what runs at application start, one function per step in
// the order run() takes them. It fills the controller's parts (the dialog panel, the client
// preferences and URLs, the installer queue, the daemon link, the main catalog plug-in, the
// observers), which the controller keeps and releases; the launch itself keeps nothing.
// Also the application's cache folder and the web engine's profile in it, which main sets up
// before any web view exists.
//
// Threads: the main thread.

#include "catalog/app/OvaneAppParts.h"

#include <QString>
#include <QStringList>

namespace ovane {

class OvaneLaunch {
public:
    // The folder of the application's caches ("~/Library/Caches/com.zunosoftware.ovane",
    // mapped), which a new version clears; the web engine keeps its cache and storage in it.
    static QString ovaneCacheFolder();
    // Points the engine's default profile at the cache folder, without an HTTP cache when
    // arguments hold "-disableCache". Before any web view exists.
    static void configureEngineProfile(const QStringList &arguments);

    explicit OvaneLaunch(OvaneAppHost &controller) : m_host(controller), m_parts(controller.parts()) {}

    // Every step in its order; false when the launch ended early: the client preferences
    // were unreadable (their fatal dialog shows), or a quit came during the wait.
    bool run();

    // The steps, in their order.
    void clearOvaneCacheIfNeeded();
    void readBackgroundFlag();
    void setUpMainWindow();
    void createPluginLists();
    void createDialogPanel();
    void registerMyApp();
    bool loadPrefs();
    void installCertificatePolicy();
    void logPrefs();
    void createInstallerQueue();
    void applyDisableCache();
    void createDaemonLink();
    void createOvanePlugin();
    void setPluginPriorities();
    void addOvanePlugin();
    void loadPlugins();
    void createImageAndNameLock();
    void observeApplicationNotifications();
    void postSelectedCellChanged();
    void observeErrorDialogs();
    void observeDistributedNotifications();
    void postWillFinishLaunching();
    void updateDockTile();
    // Serves the event loop until the main plug-in's first load ended; a quit asked meanwhile
    // ends the wait and is asked once more after it.
    void waitForCatalogPage();
    void postHideLeftTable();
    void watchPluginsFolders();

    // After the launch: posts "adfl" and, after a whole launch without the background flag,
    // shows the window; with ZUNO_BENCH_FIRST_PAGE set, prints "first-page-shown <ms>"
    // (steady clock) once, when the first page has loaded by then.
    void didFinishLaunching();

private:
    void printFirstPageShown();

    OvaneAppHost &m_host;
    OvaneAppParts &m_parts;
};

} // namespace ovane

/*
 * Brings the application from its bare parts to a usable main window. run() calls the steps in a
 * fixed order, and they leave their results in m_parts for later ones: the client preferences feed
 * the URL builder, both feed the main plug-in, and the plug-in feeds the priorities, the plug-in
 * list and the wait for its page. Unreadable preferences or a quit during the wait end the
 * sequence with false. didFinishLaunching comes afterwards and uses launchCompleted and the
 * background flag to decide whether the window is shown.
 */
#include "catalog/app/OvaneLaunch.h"

#include "catalog/app/CertificatePolicy.h"
#include "catalog/app/OVPluginRegistry.h"
#include "catalog/app/OvaneBadge.h"
#include "catalog/app/OvaneCatalogPreferences.h"
#include "catalog/app/OvaneClientPreferences.h"
#include "catalog/app/OvaneMainWindow.h"
#include "catalog/app/OvanePlugin.h"
#include "catalog/app/OvaneSchemeRegistration.h"
#include "catalog/app/OvaneURLBuilder.h"
#include "catalog/engine/InstallerQueueDelegate.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/Relauncher.h"
#include "daemonlink/OvaneBadgeContract.h"
#include "platform/AppInfo.h"
#include "platform/PathMap.h"
#include "platform/ProcessRights.h"
#include "platform/RunLoop.h"
#include "support/FolderItems.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QWebEngineProfile>
#include <chrono>
#include <cstdio>

using zuno::platform::DistributedNotification;
using zuno::platform::DistributedNotificationCenter;
using zuno::platform::Notification;
using zuno::platform::NotificationCenter;
using zuno::platform::RunLoop;

namespace ovane {

namespace {

const QString LaunchDisableCacheArgument = QStringLiteral("-disableCache");
// The name the main window's frame is kept under in the catalog preferences.
const QString LaunchWindowFrameName = QStringLiteral("Preferences");

} // namespace

QString OvaneLaunch::ovaneCacheFolder()
{
    return zuno::platform::mapPath(QStringLiteral("~/Library/Caches/com.zunosoftware.ovane"));
}

void OvaneLaunch::configureEngineProfile(const QStringList &arguments)
{
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    // Both engine paths lie below the folder that clearOvaneCacheIfNeeded removes, so a version
    // change discards the engine's persistent storage, such as cookies, together with its cache.
    const QString folder = ovaneCacheFolder();
    profile->setCachePath(folder + QStringLiteral("/WebEngine/Cache"));
    profile->setPersistentStoragePath(folder + QStringLiteral("/WebEngine/Storage"));
    if (arguments.contains(LaunchDisableCacheArgument))
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
}

bool OvaneLaunch::run()
{
    clearOvaneCacheIfNeeded();
    readBackgroundFlag();
    setUpMainWindow();
    createPluginLists();
    // The panel has to exist before loadPrefs, whose failure shows its dialog there.
    createDialogPanel();
    registerMyApp();
    // The steps after this one dereference the client preferences and the URL builder, which stay
    // unset when loading fails.
    if (!loadPrefs())
        return false;
    installCertificatePolicy();
    logPrefs();
    createInstallerQueue();
    applyDisableCache();
    createDaemonLink();
    createOvanePlugin();
    setPluginPriorities();
    addOvanePlugin();
    loadPlugins();
    createImageAndNameLock();
    // The observers come before postSelectedCellChanged, because a notification posted with no
    // observer registered is lost and the first row's selection would go unhandled.
    observeApplicationNotifications();
    postSelectedCellChanged();
    observeErrorDialogs();
    observeDistributedNotifications();
    postWillFinishLaunching();
    updateDockTile();
    waitForCatalogPage();
    // The wait also returns when a quit was requested, and then no further step may run.
    if (m_host.hasTerminated())
        return false;
    postHideLeftTable();
    watchPluginsFolders();
    return true;
}

void OvaneLaunch::didFinishLaunching()
{
    // This is posted even after a launch that ended early; only the window and the benchmark line
    // depend on the launch being complete.
    NotificationCenter::defaultCenter().post(AppDidFinishLaunchingNotification);
    if (!m_parts.launchCompleted || m_parts.backgroundFlagFound)
        return;
    m_host.showMainWindow();
    printFirstPageShown();
}

void OvaneLaunch::printFirstPageShown()
{
    const std::shared_ptr<OvanePlugin> &plugin = m_parts.ovanePlugin;
    // The environment value is looked up on each call until the line has been printed. A page that
    // hasn't loaded leaves firstPagePrinted false, so a later call could still print.
    if (m_parts.firstPagePrinted ||
        zuno::platform::trustedEnvironmentValue("ZUNO_BENCH_FIRST_PAGE").isEmpty() || !plugin ||
        !plugin->hasLoadedMainPage())
        return;
    m_parts.firstPagePrinted = true;
    // The steady clock counts from an arbitrary start, so the number is useful only against other
    // readings of the same clock, not as a time of day.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    std::printf("first-page-shown %lld\n", static_cast<long long>(ms));
    // Output to a pipe is buffered, and without the flush a reader might not see the line until
    // the process ends.
    std::fflush(stdout);
}

void OvaneLaunch::clearOvaneCacheIfNeeded()
{
    // Without the preference file nothing is recorded, so the folder goes at every launch
    // until the file exists.
    OvaneCatalogPreferences &preferences = *m_parts.catalogPreferences;
    // The answer is taken once and used twice, so the decision to clear and the decision to record
    // agree.
    const bool hasFile = QFileInfo::exists(preferences.filePath());
    const QString version = m_host.services().getAppVersion();
    if (hasFile && preferences.lastOpenedOvaneVersion() == version)
        return;
    // The version is recorded only after the removal, so a process that dies in between clears
    // again next time. With "4.1" recorded and "4.2" running, the folder goes and "4.2" is stored;
    // the next launch of "4.2" returns early.
    zuno::support::FolderItems::removeItem(ovaneCacheFolder());
    if (hasFile)
        preferences.setLastOpenedOvaneVersion(version);
}

void OvaneLaunch::readBackgroundFlag()
{
    // The flag is kept for didFinishLaunching, which then leaves the window hidden.
    m_parts.backgroundFlagFound =
        OvaneAppParts::infoBool(zuno::platform::AppInfo::instance().infoValue(QStringLiteral("LSUIElement")));
}

void OvaneLaunch::setUpMainWindow()
{
    OvaneMainWindow &window = *m_parts.window;
    window.setWindowTitle(m_host.services().appTitle());
    m_host.services().setLoggedInUsername(QString());
    window.center();
    // The saved frame is handed over together with a callback that stores later changes. The
    // callback holds a plain pointer, so the catalog preferences must outlive the window's use of
    // it.
    window.setFrameAutosave(m_parts.catalogPreferences->windowFrame(LaunchWindowFrameName),
                            [preferences = m_parts.catalogPreferences.get()](const QString &frame) {
                                preferences->setWindowFrame(LaunchWindowFrameName, frame);
                            });
}

void OvaneLaunch::createPluginLists()
{
    // The registry holds the lists, the priority table and their lock from its construction.
    m_parts.registry->setPluginPriorityDictionary({});
}

void OvaneLaunch::createDialogPanel()
{
    m_parts.dialogPanel = std::make_unique<DialogPanelController>(m_host.services());
}

void OvaneLaunch::registerMyApp()
{
    QString error;
    if (!OvaneSchemeRegistration::registerHandler(zuno::platform::AppInfo::instance().executablePath(),
                                                  m_host.services().appTitle(), &error))
        AppServices::log(QStringLiteral("Unable to register the ovane scheme: %1").arg(error));
}

bool OvaneLaunch::loadPrefs()
{
    // The object stays local until its file has been read, so m_parts never holds preferences that
    // failed to load.
    auto preferences = std::make_shared<OvaneClientPreferences>();
    if (!preferences->loadPrefs(m_host.dialogTarget())) {
        m_parts.window->close();
        return false;
    }
    m_parts.clientPreferences = std::move(preferences);
    // The builder is given the object itself, not the pointer, so it is made after the move and
    // from the instance that m_parts keeps.
    m_parts.urlBuilder = std::make_unique<OvaneURLBuilder>(*m_parts.clientPreferences);
    return true;
}

void OvaneLaunch::installCertificatePolicy()
{
    CertificatePolicy::install(m_parts.clientPreferences);
}

void OvaneLaunch::logPrefs()
{
    QStringList lines;
    // The two-argument arg below fills both places in one pass, so a "%2" inside a key is printed
    // as it stands. A nested dictionary has no string form and shows as empty text.
    const QVariantMap preferences = m_parts.clientPreferences->vrqPreferences().value_or(QVariantMap());
    for (auto it = preferences.cbegin(); it != preferences.cend(); ++it)
        lines << QStringLiteral("    %1 = %2;").arg(it.key(), it.value().toString());
    AppServices::logDebug(QStringLiteral("ZUNO Prefs: {\n%1\n}").arg(lines.join(QLatin1Char('\n'))));
}

void OvaneLaunch::createInstallerQueue()
{
    m_parts.installerQueue = InstallerQueueDelegate::create();
}

void OvaneLaunch::applyDisableCache()
{
    // The profile was set up before any web view (configureEngineProfile); the switch holds
    // for the whole run.
    if (m_parts.arguments.contains(LaunchDisableCacheArgument))
        QWebEngineProfile::defaultProfile()->setHttpCacheType(QWebEngineProfile::NoCache);
}

void OvaneLaunch::createDaemonLink()
{
    auto link = std::make_shared<ZUNOBinaryCommunication>();
    UpgradeRestartHooks hooks;
    hooks.alert = [](const QString &title, const QString &text) {
        QMessageBox alert(QMessageBox::NoIcon, title, text);
        alert.setObjectName(QStringLiteral("OvaneUpgradeAlert"));
        alert.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        // exec() runs its own event loop and returns only once the alert is closed, so the hook's
        // caller waits for the user.
        alert.exec();
    };
    hooks.relaunch = [] { return zuno::core::Relauncher::zunoRelaunch(*QCoreApplication::instance()); };
    // The host is a plain pointer, and the QPointer to its context object stands guard for it:
    // once that object is destroyed, the hook does nothing.
    hooks.terminate = [host = &m_host, context = QPointer<QObject>(&m_host.context())] {
        if (context)
            host->requestQuit();
    };
    link->setUpgradeRestartHooks(std::move(hooks));
    // A link it replaces goes with the local, after the lock: its end unregisters from the
    // daemon.
    std::lock_guard lock(m_parts.mutex);
    // Locals are destroyed in reverse order, so the lock is released first and the replaced link,
    // now held by the local, ends after it. Declaring the local below the lock would run that end
    // with the mutex held.
    std::swap(m_parts.link, link);
}

void OvaneLaunch::createOvanePlugin()
{
    // The plug-in receives a plain pointer and a reference, so replacing either part in m_parts
    // while the plug-in still uses it would leave it with a dangling one.
    m_parts.ovanePlugin = OvanePlugin::create(m_parts.clientPreferences.get(), *m_parts.urlBuilder);
}

void OvaneLaunch::setPluginPriorities()
{
    // The main plug-in is passed in, so this must follow createOvanePlugin; it also runs before
    // any plug-in is added or loaded.
    m_parts.registry->setLaunchPriorities(m_parts.ovanePlugin);
}

void OvaneLaunch::addOvanePlugin()
{
    m_host.services().addPlugin(m_parts.ovanePlugin);
}

void OvaneLaunch::loadPlugins()
{
    m_parts.registry->loadPlugins();
}

void OvaneLaunch::createImageAndNameLock()
{
    // The lock is the services' own (imageAndNameGetterLock); the first row is current.
    m_host.services().setCurrentPlugin(0);
}

void OvaneLaunch::observeApplicationNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    OvaneAppHost *host = &m_host;
    QObject *context = &m_host.context();
    // The progress button follows the queue by itself; the queue's count is not the controller's.
    m_parts.observers.push_back(
        center.addObserver(ProgressButtonUpdateNotification, nullptr, context, [](const Notification &) {}));
    m_parts.observers.push_back(center.addObserver(
        SelectedCellChangedNotification, nullptr, context, [host, context](const Notification &notification) {
            // The row is read out here and only the number goes into the posted task, so the task
            // doesn't depend on the notification's lifetime. A notification without a row reads as
            // 0, the first row.
            const int row = notification.userInfo.value(NotificationObjectKey).toInt();
            RunLoop::post(context, [host, row] { host->selectedCellChanged(row); });
        }));
    // "pbc" and the reload notification are the registry's, which observes them itself.
}

void OvaneLaunch::postSelectedCellChanged()
{
    NotificationCenter::defaultCenter().post(SelectedCellChangedNotification, nullptr,
                                             QVariantMap{{NotificationObjectKey, 0}});
}

void OvaneLaunch::observeErrorDialogs()
{
    OvaneAppHost *host = &m_host;
    m_parts.observers.push_back(NotificationCenter::defaultCenter().addObserver(
        PresentErrorDialogNotification, nullptr, &m_host.context(), [host](const Notification &notification) {
            // Without a dictionary under the key, toMap() gives an empty one, and the host is
            // still called.
            host->presentDialogFromNotification(notification.userInfo.value(NotificationObjectKey).toMap());
        }));
}

void OvaneLaunch::observeDistributedNotifications()
{
    // The result is not needed: without a bus the launch goes on and the badge still labels its
    // own tile.
    m_parts.badge->observeBadgeUpdates();
    const auto token = DistributedNotificationCenter::defaultCenter().addObserver(
        zuno::daemonlink::OvaneNotificationClickedNotification,
        [host = &m_host,
         context = QPointer<QObject>(&m_host.context())](const DistributedNotification &notification) {
            // Like the quit hook, this drops a notification that arrives after the context object
            // has gone.
            if (context)
                host->notificationClicked(notification.userInfo);
        },
        &m_host.context());
    // A token of 0 means the registration failed, and there is nothing to remove later.
    if (token)
        m_parts.distributedObservers.push_back(token);
}

void OvaneLaunch::postWillFinishLaunching()
{
    NotificationCenter::defaultCenter().post(AppWillFinishLaunchingNotification);
}

void OvaneLaunch::updateDockTile()
{
    m_host.services().updateDockTile();
}

void OvaneLaunch::waitForCatalogPage()
{
    const std::shared_ptr<OvanePlugin> &plugin = m_parts.ovanePlugin;
    // A load that has already ended won't emit its signal again, so waiting for it would be
    // pointless.
    if (!plugin || plugin->firstLoadHasEnded())
        return;
    // Links, notifications, badge updates and quit requests are served meanwhile; the plug-in's
    // first-load watchdog ends a load that never ends.
    QEventLoop wait;
    // The local loop is the receiver, so the connection disappears with it when the function
    // returns.
    QObject::connect(plugin.get(), &OvanePlugin::firstLoadEnded, &wait, &QEventLoop::quit);
    // Asking again once connected covers a load that ended before the connection was in place,
    // whose signal the loop would have missed.
    if (!plugin->firstLoadHasEnded())
        m_host.runLaunchWait(wait);
}

void OvaneLaunch::postHideLeftTable()
{
    const std::shared_ptr<OvanePlugin> &plugin = m_parts.ovanePlugin;
    // The table is hidden only when the main plug-in is the sole entry and its page has loaded.
    // With two plug-ins, or after a failed first load, the notification isn't posted.
    if (m_host.services().plugins().size() == 1 && plugin && plugin->hasLoadedMainPage())
        NotificationCenter::defaultCenter().post(HideLeftTableNotification);
}

void OvaneLaunch::watchPluginsFolders()
{
    m_parts.registry->watchPluginsFolders();
}

} // namespace ovane

#include "catalog/app/OvaneLaunch.h"

#include "catalog/app/CertificatePolicy.h"
#include "catalog/app/OVPluginRegistry.h"
#include "catalog/app/OvaneAppDelegate.h"
#include "catalog/app/OvaneBadge.h"
#include "catalog/app/OvaneCatalogPreferences.h"
#include "catalog/app/OvaneClientPreferences.h"
#include "catalog/app/OvaneMainWindow.h"
#include "catalog/app/OvanePlugin.h"
#include "catalog/app/OvaneSchemeRegistration.h"
#include "catalog/app/OvaneURLBuilder.h"
#include "catalog/engine/InstallerQueueDelegate.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/Relauncher.h"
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
    createDialogPanel();
    registerMyApp();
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
    observeApplicationNotifications();
    postSelectedCellChanged();
    observeErrorDialogs();
    observeDistributedNotifications();
    postWillFinishLaunching();
    updateDockTile();
    waitForCatalogPage();
    if (m_app.hasTerminated())
        return false;
    postHideLeftTable();
    watchPluginsFolders();
    return true;
}

void OvaneLaunch::didFinishLaunching()
{
    NotificationCenter::defaultCenter().post(AppDidFinishLaunchingNotification);
    if (!m_app.m_launchCompleted || m_app.m_backgroundFlagFound)
        return;
    m_app.showMainWindow();
    printFirstPageShown();
}

void OvaneLaunch::printFirstPageShown()
{
    const std::shared_ptr<OvanePlugin> &plugin = m_app.m_ovanePlugin;
    if (m_app.m_firstPagePrinted ||
        zuno::platform::trustedEnvironmentValue("ZUNO_BENCH_FIRST_PAGE").isEmpty() || !plugin ||
        !plugin->hasLoadedMainPage())
        return;
    m_app.m_firstPagePrinted = true;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    std::printf("first-page-shown %lld\n", static_cast<long long>(ms));
    std::fflush(stdout);
}

void OvaneLaunch::clearOvaneCacheIfNeeded()
{
    // Without the preference file nothing is recorded, so the folder goes at every launch
    // until the file exists.
    OvaneCatalogPreferences &preferences = *m_app.m_catalogPreferences;
    const bool hasFile = QFileInfo::exists(preferences.filePath());
    const QString version = m_app.getAppVersion();
    if (hasFile && preferences.lastOpenedOvaneVersion() == version)
        return;
    zuno::support::FolderItems::removeItem(ovaneCacheFolder());
    if (hasFile)
        preferences.setLastOpenedOvaneVersion(version);
}

void OvaneLaunch::readBackgroundFlag()
{
    m_app.m_backgroundFlagFound = OvaneAppDelegate::infoBool(
        zuno::platform::AppInfo::instance().infoValue(QStringLiteral("LSUIElement")));
}

void OvaneLaunch::setUpMainWindow()
{
    OvaneMainWindow &window = *m_app.m_window;
    window.setWindowTitle(m_app.appTitle());
    m_app.setLoggedInUsername(QString());
    window.center();
    window.setFrameAutosave(m_app.m_catalogPreferences->windowFrame(LaunchWindowFrameName),
                            [preferences = m_app.m_catalogPreferences.get()](const QString &frame) {
                                preferences->setWindowFrame(LaunchWindowFrameName, frame);
                            });
}

void OvaneLaunch::createPluginLists()
{
    // The registry holds the lists, the priority table and their lock from its construction.
    m_app.m_registry->setPluginPriorityDictionary({});
}

void OvaneLaunch::createDialogPanel()
{
    m_app.m_dialogPanel = std::make_unique<DialogPanelController>(m_app);
}

void OvaneLaunch::registerMyApp()
{
    QString error;
    if (!OvaneSchemeRegistration::registerHandler(zuno::platform::AppInfo::instance().executablePath(),
                                                  m_app.appTitle(), &error))
        AppServices::log(QStringLiteral("Unable to register the ovane scheme: %1").arg(error));
}

bool OvaneLaunch::loadPrefs()
{
    auto preferences = std::make_shared<OvaneClientPreferences>();
    if (!preferences->loadPrefs(m_app)) {
        m_app.m_window->close();
        return false;
    }
    m_app.m_clientPreferences = std::move(preferences);
    m_app.m_urlBuilder = std::make_unique<OvaneURLBuilder>(*m_app.m_clientPreferences);
    return true;
}

void OvaneLaunch::installCertificatePolicy()
{
    CertificatePolicy::install(m_app.m_clientPreferences);
}

void OvaneLaunch::logPrefs()
{
    QStringList lines;
    const QVariantMap preferences = m_app.m_clientPreferences->vrqPreferences().value_or(QVariantMap());
    for (auto it = preferences.cbegin(); it != preferences.cend(); ++it)
        lines << QStringLiteral("    %1 = %2;").arg(it.key(), it.value().toString());
    AppServices::logDebug(QStringLiteral("ZUNO Prefs: {\n%1\n}").arg(lines.join(QLatin1Char('\n'))));
}

void OvaneLaunch::createInstallerQueue()
{
    m_app.m_installerQueue = InstallerQueueDelegate::create();
}

void OvaneLaunch::applyDisableCache()
{
    // The profile was set up before any web view (configureEngineProfile); the switch holds
    // for the whole run.
    if (m_app.m_arguments.contains(LaunchDisableCacheArgument))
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
        alert.exec();
    };
    hooks.relaunch = [] { return zuno::core::Relauncher::zunoRelaunch(*QCoreApplication::instance()); };
    hooks.terminate = [controller = QPointer<OvaneAppDelegate>(&m_app)] {
        if (controller)
            controller->terminate(nullptr);
    };
    link->setUpgradeRestartHooks(std::move(hooks));
    std::lock_guard lock(m_app.m_mutex);
    m_app.m_link = std::move(link);
}

void OvaneLaunch::createOvanePlugin()
{
    m_app.m_ovanePlugin = OvanePlugin::create(m_app.m_clientPreferences.get(), *m_app.m_urlBuilder);
}

void OvaneLaunch::setPluginPriorities()
{
    m_app.m_registry->setLaunchPriorities(m_app.m_ovanePlugin);
}

void OvaneLaunch::addOvanePlugin()
{
    m_app.addPlugin(m_app.m_ovanePlugin);
}

void OvaneLaunch::loadPlugins()
{
    m_app.m_registry->loadPlugins();
}

void OvaneLaunch::createImageAndNameLock()
{
    // The lock is the services' own (imageAndNameGetterLock); the first row is current.
    m_app.setCurrentPlugin(0);
}

void OvaneLaunch::observeApplicationNotifications()
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    OvaneAppDelegate *app = &m_app;
    // The progress button follows the queue by itself; the queue's count is not the controller's.
    m_app.m_observers.push_back(
        center.addObserver(ProgressButtonUpdateNotification, nullptr, app, [](const Notification &) {}));
    m_app.m_observers.push_back(center.addObserver(
        SelectedCellChangedNotification, nullptr, app, [app](const Notification &notification) {
            const int row = notification.userInfo.value(NotificationObjectKey).toInt();
            RunLoop::post(app, [app, row] { app->selectedCellChanged(row); });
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
    OvaneAppDelegate *app = &m_app;
    m_app.m_observers.push_back(NotificationCenter::defaultCenter().addObserver(
        PresentErrorDialogNotification, nullptr, app, [app](const Notification &notification) {
            app->presentDialogFromNotification(notification.userInfo.value(NotificationObjectKey).toMap());
        }));
}

void OvaneLaunch::observeDistributedNotifications()
{
    m_app.m_badge->observeBadgeUpdates();
    const auto token = DistributedNotificationCenter::defaultCenter().addObserver(
        NotificationClickedNotification,
        [controller = QPointer<OvaneAppDelegate>(&m_app)](const DistributedNotification &notification) {
            if (controller)
                controller->notificationClicked(notification.userInfo);
        },
        &m_app);
    if (token)
        m_app.m_distributedObservers.push_back(token);
}

void OvaneLaunch::postWillFinishLaunching()
{
    NotificationCenter::defaultCenter().post(AppWillFinishLaunchingNotification);
}

void OvaneLaunch::updateDockTile()
{
    m_app.updateDockTile();
}

void OvaneLaunch::waitForCatalogPage()
{
    const std::shared_ptr<OvanePlugin> &plugin = m_app.m_ovanePlugin;
    if (!plugin || plugin->firstLoadHasEnded())
        return;
    // Links, notifications, badge updates and quit requests are served meanwhile; the plug-in's
    // first-load watchdog ends a load that never ends.
    QEventLoop wait;
    QObject::connect(plugin.get(), &OvanePlugin::firstLoadEnded, &wait, &QEventLoop::quit);
    if (!plugin->firstLoadHasEnded())
        m_app.m_quit.runLaunchWait(wait);
}

void OvaneLaunch::postHideLeftTable()
{
    const std::shared_ptr<OvanePlugin> &plugin = m_app.m_ovanePlugin;
    if (m_app.plugins().size() == 1 && plugin && plugin->hasLoadedMainPage())
        NotificationCenter::defaultCenter().post(HideLeftTableNotification);
}

void OvaneLaunch::watchPluginsFolders()
{
    m_app.m_registry->watchPluginsFolders();
}

} // namespace ovane

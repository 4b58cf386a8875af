#pragma once
// The catalog application's controller: one per process (instance()), made by main() once the
// QApplication exists. It owns what the application shares (the window and its chrome, the
// dialog panel, the plug-in registry, the installer queue, the daemon link, the main catalog
// plug-in, the badge), implements the services (AppServices) and installs itself as their
// instance, answers the dialog panel, and handles the application's links. Its parts with a
// job of their own: the launch's steps (OvaneLaunch, which fills the parts), the quit from
// request to end (OvaneQuit), the menu bar (OvaneMenuBar), the plug-in list and its look-ups
// (OVPluginRegistry), the item a link makes (OvaneLinkItem) and the badge (OvaneBadge); the
// controller's operations of those names call them. The launch and the quit see the
// controller only as OvaneAppHost, and its parts as OvaneAppParts.
//
// Quitting: every request to end the application (the Quit menu item, a QEvent::Quit sent to
// the application, the terminate signal through main's watcher, the session manager's
// commitDataRequest, the relauncher and the daemon link's upgrade restart) goes through
// terminate(), which asks the quit decision (applicationShouldTerminate) and ends the
// application only when it answers quit now. A request during the launch wait ends the wait
// first and is asked once the launch is over.
//
// Threads: made, launched and destroyed on the main thread; the services' accessors as
// AppServices says.

#include "catalog/app/OVPluginRegistry.h"
#include "catalog/app/OvaneBadge.h"
#include "catalog/app/OvaneLaunch.h"
#include "catalog/app/OvaneLinkItem.h"
#include "catalog/app/OvaneMenuBar.h"
#include "catalog/app/OvaneQuit.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelButtonAction.h"
#include "daemonlink/OvaneBadgeContract.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"

#include <QAction>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QEventLoop;
class QSessionManager;
class QToolBar;

namespace ovane {

class InstallerQueueDelegate;
class OVDeployableObject;
class OVSplitViewController;
class OVToolbarDelegate;
class OvaneCatalogPreferences;
class OvaneClientPreferences;
class OvaneMainWindow;
class OvanePlugin;
class OvaneSingleInstance;
class OvaneURLBuilder;

// Posted by the per-user agent to the session when the user clicked a catalog notification;
// its user information names the entity the page shows.
inline const QString &NotificationClickedNotification =
    zuno::daemonlink::OvaneNotificationClickedNotification;

class OvaneAppDelegate : public QObject,
                         public AppServices,
                         public DialogPanelButtonAction,
                         private OvaneAppHost {
    Q_OBJECT
public:
    // The dialog that asks the user to restart the computer by hand after the login manager
    // refused; its "OK" quits.
    static constexpr int RebootFailedReason = OvaneQuit::RebootFailedReason;
    // The application's cache folder, and the engine's profile in it (main, before any web
    // view exists): OvaneLaunch's.
    static QString ovaneCacheFolder() { return OvaneLaunch::ovaneCacheFolder(); }
    static void configureEngineProfile(const QStringList &arguments)
    {
        OvaneLaunch::configureEngineProfile(arguments);
    }
    // The class of item a link makes, and a new item of that class: OvaneLinkItem's.
    static QString getClassForUrlString(const QString &link) { return OvaneLinkItem::classForLink(link); }
    static std::shared_ptr<OVDeployableObject> itemForUrlString(const QString &link)
    {
        return OvaneLinkItem::itemForLink(link);
    }

    // The link on the command line: the first argument when it is an ovane link, else none.
    static QString argumentLink(const QStringList &arguments);

    // Builds the window and its chrome (hidden) and installs itself as the services.
    explicit OvaneAppDelegate(QStringList arguments);
    ~OvaneAppDelegate() override;
    // The process's controller; nullptr before it is made and after it is gone.
    static OvaneAppDelegate *instance();

    // The launch: applicationWillFinishLaunching, then applicationDidFinishLaunching, then the
    // command line's link.
    void launch();
    // Another start's Activate (reopen) and OpenURL (a link) reach the controller; with
    // ZUNO_TEST_HOOKS=1 the test hooks join the object (OvaneTestHooks).
    void attachSingleInstance(OvaneSingleInstance &single);
    // The launch sequence (OvaneLaunch); false when it ended early (client preferences
    // unreadable, or a quit during the wait).
    bool applicationWillFinishLaunching() { return OvaneLaunch(*this).run(); }
    // Posts "adfl" and, after a whole launch without the background flag, shows the window.
    void applicationDidFinishLaunching();
    // Runs the event loop unless a quit was already decided; the application's exit status.
    int exec() { return m_quit.exec(); }

    // Launch steps that others name (the launch's own, OvaneLaunch, has them all).
    void clearOvaneCacheIfNeeded() { OvaneLaunch(*this).clearOvaneCacheIfNeeded(); }
    void registerMyApp() { OvaneLaunch(*this).registerMyApp(); }
    bool loadPrefs() { return OvaneLaunch(*this).loadPrefs(); }
    void applyDisableCache() { OvaneLaunch(*this).applyDisableCache(); }
    void loadPlugins() { OvaneLaunch(*this).loadPlugins(); }
    void watchPluginsFolders() { OvaneLaunch(*this).watchPluginsFolders(); }

    // The quit paths (OvaneQuit): asks the decision and ends the application when it answers
    // quit now.
    void terminate(QObject *sender = nullptr);
    // The session manager's request: false (the session's end cancelled, when interaction is
    // allowed) when the decision cancels.
    bool commitData(bool interactionAllowed);
    // Whether the decision answered quit now and the application was told to end.
    bool hasTerminated() const override { return m_quit.hasTerminated(); }
    // What ending the application does; by default the event loop ends. Tests keep the process.
    void setQuitHandler(std::function<void()> handler) { m_quit.setQuitHandler(std::move(handler)); }

    // Reopen and Activate: the main window comes to the front.
    bool applicationShouldHandleReopen();
    // Menu actions.
    void showAboutPane() { m_menus->showAboutPane(*this); }
    void showMainWindow() override;
    void commandDown();
    void commandOptionL();
    void findSelected();
    bool validateMenuItem(QAction *item);
    QAction *aboutItem() const { return m_menus ? m_menus->about() : nullptr; }
    QAction *showMainWindowItem() const { return m_menus ? m_menus->showMainWindow() : nullptr; }
    QAction *findItem() const { return m_menus ? m_menus->find() : nullptr; }
    QAction *quitItem() const { return m_menus ? m_menus->quit() : nullptr; }
    // The about box while it is up.
    QMessageBox *aboutBox() const { return m_menus ? m_menus->aboutBox() : nullptr; }

    // Observers.
    void selectedCellChanged(int row) override;
    void notificationClicked(const QVariantMap &userInfo) override;
    void presentDialogFromNotification(const QVariantMap &dictionary) override;
    void dockUpdateNotify() { updateDockTile(); }

    // The dialog panel's answer.
    void buttonClicked(QObject *sender, int reason) override;

    // What the controller holds.
    OvaneMainWindow *mainWindow() const { return m_parts.window.get(); }
    OVSplitViewController *splitViewController() const { return m_parts.splitViewController.get(); }
    OVToolbarDelegate *ovToolbarDelegate() const { return m_parts.toolbarDelegate.get(); }
    QToolBar *toolbar() const { return m_parts.toolbar; }
    QWidget *searchBar() const { return m_searchBar; }
    OVPluginRegistry *registry() const { return m_parts.registry.get(); }
    std::shared_ptr<InstallerQueueDelegate> installerQueue() const { return m_parts.installerQueue; }
    std::shared_ptr<OvanePlugin> mainPlugin() const { return m_parts.ovanePlugin; }
    const OvaneClientPreferences *clientPreferences() const { return m_parts.clientPreferences.get(); }
    bool backgroundFlagFound() const { return m_parts.backgroundFlagFound; }
    bool rebootFlag() const { return m_quit.rebootFlag(); }
    bool launchCompleted() const { return m_parts.launchCompleted; }
    QStringList arguments() const { return m_parts.arguments; }

    // AppServices.
    std::shared_ptr<ZUNOBinaryCommunication> zunoBinaryCommunication() override;
    QString getOvaneResourceURL() override;
    QString getOvaneURL(bool withClientParameters = true) override;
    DialogPanelController *dialog_panel() override { return m_parts.dialogPanel.get(); }
    OVToolbarDelegateInterface *toolbarDelegate() override;
    std::shared_ptr<OVPlugin> installerQueuePlugin() override;
    std::shared_ptr<OVMainPluginInterface> ovanePlugin() override;
    bool applicationShouldTerminate(QObject *sender) override;
    bool disablePolicyTermination() override { return false; }
    void processPendingTasksWaitingForVpp() override;
    void requestEnableUserLevelMdm() override;
    QWidget *window() override;
    QWidget *view() override;
    QWidget *rightView() override;
    QWidget *leftTableView() override;
    QAction *showDownloads() override { return m_menus ? m_menus->showDownloads() : nullptr; }
    QAction *openInBrowser() override { return m_menus ? m_menus->openInBrowser() : nullptr; }
    void setSearchBar(QWidget *searchField) override { m_searchBar = searchField; }
    void setLastClickedOnImage(const QRectF &rect) override;
    QRectF lastClickedOnImage() const;
    QString loggedInUsername() override;
    void setLoggedInUsername(const QString &username) override;
    // The plug-in list: the registry's, which goes first as the controller goes.
    QList<std::shared_ptr<OVPluginProtocol>> plugins() override
    {
        return m_parts.registry ? m_parts.registry->plugins() : QList<std::shared_ptr<OVPluginProtocol>>();
    }
    std::shared_ptr<OVPluginProtocol> pluginForRow(int row) override
    {
        return m_parts.registry ? m_parts.registry->pluginForRow(row) : nullptr;
    }
    std::shared_ptr<OVPluginProtocol> currentPlugin() override
    {
        return m_parts.registry ? m_parts.registry->currentPlugin() : nullptr;
    }
    void setCurrentPlugin(int row) override { withRegistry(&OVPluginRegistry::setCurrentPlugin, row); }
    void addPlugin(std::shared_ptr<OVPluginProtocol> plugin) override
    {
        withRegistry(&OVPluginRegistry::addPlugin, std::move(plugin));
    }
    void removePlugin(const std::shared_ptr<OVPluginProtocol> &plugin) override
    {
        withRegistry(&OVPluginRegistry::removePlugin, plugin);
    }
    void addBackgroundedPlugin(std::shared_ptr<OVPluginProtocol> plugin) override
    {
        withRegistry(&OVPluginRegistry::addBackgroundedPlugin, std::move(plugin));
    }
    QVariantMap pluginPriorityDictionary() override
    {
        return m_parts.registry ? m_parts.registry->pluginPriorityDictionary() : QVariantMap();
    }
    void setPluginPriority(const QString &pluginID, const QVariant &priority) override
    {
        withRegistry(&OVPluginRegistry::setPluginPriority, pluginID, priority);
    }
    void loadWebpageInCurrentPlugin(const QString &address) override
    {
        withRegistry(&OVPluginRegistry::loadWebpageInCurrentPlugin, address);
    }
    // A link of the application's scheme, from a web view, another start or the command line:
    // an item of its class joins the installer queue; dropped without a queue. Main thread.
    void handleOvaneLink(const QString &link) override;
    // The badge: OvaneBadge's.
    qint64 badgeQty() override { return m_parts.badge->badgeQty(); }
    void setBadgeQty(qint64 quantity) override { m_parts.badge->setBadgeQty(quantity); }
    void addBadgeQty(qint64 quantity) override { m_parts.badge->addBadgeQty(quantity); }
    void updateDockTile() override { m_parts.badge->updateDockTile(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // What the launch and the quit ask of the controller (OvaneAppHost).
    OvaneAppParts &parts() override { return m_parts; }
    AppServices &services() override { return *this; }
    DialogPanelButtonAction &dialogTarget() override { return *this; }
    QObject &context() override { return *this; }
    void requestQuit() override { terminate(nullptr); }
    void runLaunchWait(QEventLoop &wait) override { m_quit.runLaunchWait(wait); }

    void awakeFromNib();
    void buildMenus();
    void showDialog(int reason, const QString &heading, const QString &message, const QString &buttonTitle,
                    const QString &cancelTitle, bool hideOnClick) override;
    // An operation of the registry while there is one.
    template <typename Operation, typename... Arguments>
    void withRegistry(Operation operation, Arguments &&...arguments)
    {
        if (m_parts.registry)
            (m_parts.registry.get()->*operation)(std::forward<Arguments>(arguments)...);
    }

    OvaneAppParts m_parts;
    QPointer<QWidget> m_searchBar;
    std::unique_ptr<OvaneMenuBar> m_menus;

    OvaneQuit m_quit;
};

} // namespace ovane

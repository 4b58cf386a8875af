#pragma once
// The contract between the catalog application's controller and everything it serves: the
// catalog engine, the window chrome and the plug-ins reach the application through the
// one AppServices object of the process (instance()), its two logging operations and the
// notifications of OvaneNotifications.h. The controller implements it; a test double lives
// in testing/FakeAppServices.h.
//
// Threads: the accessors may be called from any thread; what they return is set during the
// launch on the main thread and stays set for the life of the process, but for
// zunoBinaryCommunication, which becomes none after the quit clean-up (hold the shared
// handle while using it). Operations that touch views do their work on the main thread.

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <atomic>
#include <memory>
#include <mutex>

class QAction;
class QObject;
class QWidget;

namespace ovane {

class DialogPanelController;
class OVMainPluginInterface;
class OVPlugin;
class OVPluginProtocol;
class OVToolbarDelegateInterface;
class ZUNOBinaryCommunication;

// The name of the application icon among the application's images.
inline const QString ApplicationIconName = QStringLiteral("user@example.com");

class AppServices {
public:
    AppServices() = default;
    virtual ~AppServices() = default;
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;

    // The application's services; nullptr until the controller (or a test double) installs
    // itself. Not owned.
    static AppServices *instance();
    static void setInstance(AppServices *services);

    // A line in the user's application log ("~/Library/Logs/ZUNO/ZUNOApplications.log").
    // The first call of log or logDebug creates the logger; its debug switch is the user
    // preference "debug_mode" of the application's domain.
    static void log(const QString &message);
    // A line in the user's debug log, written only while the debug switch is on. When this
    // call creates the logger, the marker file "Support/debug" in the application's folder
    // also turns the switch on.
    static void logDebug(const QString &message);
    // Drops the logger, so that the next log call creates it again (tests).
    static void resetLogger();

    // The link to the management daemon; none after the quit clean-up.
    virtual std::shared_ptr<ZUNOBinaryCommunication> zunoBinaryCommunication() = 0;
    // The items' lock for their names and icons; never held across a network wait (one slow
    // server would hold every item), so the items fetch without it.
    std::mutex &imageAndNameGetterLock() { return m_imageAndNameGetterLock; }

    // Server URLs: the resource base, and the catalog page with or without client parameters.
    virtual QString getOvaneResourceURL() = 0;
    virtual QString getOvaneURL(bool withClientParameters = true) = 0;
    // CFBundleShortVersionString of the application.
    virtual QString getAppVersion();
    // Info.plist "WindowTitle", else the application's file name without its extension;
    // computed once.
    virtual QString appTitle();
    // An image of the application by name (ApplicationIconName, ...); null when unknown.
    virtual QImage imageNamed(const QString &name);

    // Set by the catalog items when a run asks for a computer restart; read when quitting.
    bool requiresRestart() const { return m_requiresRestart; }
    void setRequiresRestart(bool requiresRestart) { m_requiresRestart = requiresRestart; }

    // The application's single dialog panel.
    virtual DialogPanelController *dialog_panel() = 0;
    // Called by the panel after every click; nothing further is expected.
    virtual void dialogPanelDeactivated() {}
    virtual OVToolbarDelegateInterface *toolbarDelegate() = 0;
    // The installer queue's pane.
    virtual std::shared_ptr<OVPlugin> installerQueuePlugin() = 0;
    // The main catalog plug-in; none when the client preferences cannot be read.
    virtual std::shared_ptr<OVMainPluginInterface> ovanePlugin() = 0;

    // The quit decision (sender may be nullptr, as before an upgrade relaunch): true to quit
    // now; false cancels the quit (a dialog then explains why).
    virtual bool applicationShouldTerminate(QObject *sender) = 0;
    // Whether finished queue rows keep their stop button; NO in the application.
    virtual bool disablePolicyTermination() = 0;
    // The installer queue retries the items that wait for a volume-purchase invitation.
    virtual void processPendingTasksWaitingForVpp() = 0;
    // Asks the daemon to enable user-level MDM for the current user.
    virtual void requestEnableUserLevelMdm() = 0;
    // Waits 2.0 seconds on the calling thread, then clears the status item's label
    // (StatusLabelClearNotification).
    void clearToolbarMessage();

    // The window chrome.
    virtual QWidget *window() = 0;
    virtual QWidget *view() = 0;
    virtual QWidget *rightView() = 0;
    virtual QWidget *leftTableView() = 0;
    virtual QAction *showDownloads() = 0;
    virtual QAction *openInBrowser() = 0;
    // Keeps the toolbar's search field.
    virtual void setSearchBar(QWidget *searchField) = 0;

    // Page state reported by the catalog page.
    virtual void setLastClickedOnImage(const QRectF &rect) = 0;
    virtual QString loggedInUsername() = 0;
    virtual void setLoggedInUsername(const QString &username) = 0;

    // The plug-in registry: the sidebar's plug-ins, row 0 first. The registry shares the
    // plug-ins it lists; a handle a caller keeps stays valid after the plug-in leaves it.
    // Bundle plug-ins implement OVPluginProtocol themselves, so the list holds that type.
    virtual QList<std::shared_ptr<OVPluginProtocol>> plugins() = 0;
    // nullptr for a row outside the list.
    virtual std::shared_ptr<OVPluginProtocol> pluginForRow(int row) = 0;
    virtual std::shared_ptr<OVPluginProtocol> currentPlugin() = 0;
    virtual void setCurrentPlugin(int row) = 0;
    virtual void addPlugin(std::shared_ptr<OVPluginProtocol> plugin) = 0;
    virtual void removePlugin(const std::shared_ptr<OVPluginProtocol> &plugin) = 0;
    virtual void addBackgroundedPlugin(std::shared_ptr<OVPluginProtocol> plugin) = 0;
    // Plug-in identifier -> priority (a text or a number); lower sorts first.
    virtual QVariantMap pluginPriorityDictionary() = 0;
    virtual void setPluginPriority(const QString &pluginID, const QVariant &priority) = 0;
    // The current plug-in loads address as a web page; nothing without a current plug-in.
    virtual void loadWebpageInCurrentPlugin(const QString &address) = 0;
    // A link of the application's own scheme ("ovane://...") clicked in any web view.
    virtual void handleOvaneLink(const QString &link) = 0;

    // The Dock badge: the count in the user's catalog preferences and the label showing it.
    virtual qint64 badgeQty() = 0;
    virtual void setBadgeQty(qint64 quantity) = 0;
    virtual void addBadgeQty(qint64 quantity) = 0;
    virtual void updateDockTile() = 0;

private:
    std::mutex m_imageAndNameGetterLock;
    std::atomic<bool> m_requiresRestart{false};
    std::once_flag m_appTitleOnce;
    QString m_appTitle;
};

} // namespace ovane

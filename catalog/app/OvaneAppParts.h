#pragma once
// What the catalog application's controller owns and shares, in one place, and what its parts
// (the launch, the quit) ask of it: so that they fill and read the parts without knowing the
// controller. OvaneAppParts holds the window and its chrome, the plug-in registry, the dialog
// panel, the client preferences and URLs, the installer queue, the main catalog plug-in, the
// catalog preferences and the badge, the daemon link, the launch's flags and the observers;
// the controller makes the first ones, the launch the others, and the controller releases them
// in its own order. OvaneAppHost is the controller as its parts see it.
//
// Threads: the main thread; the link, the user name and the rectangle under mutex, which is
// held only to read or swap them: never around a call into the link, nor its last handle.

#include "platform/DistributedNotificationCenter.h"
#include "platform/NotificationCenter.h"

#include <QRectF>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <mutex>
#include <vector>

class QEventLoop;
class QObject;
class QToolBar;

namespace ovane {

class AppServices;
class DialogPanelButtonAction;
class DialogPanelController;
class InstallerQueueDelegate;
class OVPluginRegistry;
class OVSplitViewController;
class OVToolbarDelegate;
class OvaneBadge;
class OvaneCatalogPreferences;
class OvaneClientPreferences;
class OvaneMainWindow;
class OvanePlugin;
class OvaneURLBuilder;
class ZUNOBinaryCommunication;

struct OvaneAppParts {
    // The registry, the catalog preferences and the badge on them.
    explicit OvaneAppParts(QStringList arguments);
    ~OvaneAppParts();
    OvaneAppParts(const OvaneAppParts &) = delete;
    OvaneAppParts &operator=(const OvaneAppParts &) = delete;

    QStringList arguments;
    std::unique_ptr<OvaneMainWindow> window;
    std::unique_ptr<OVSplitViewController> splitViewController;
    std::unique_ptr<OVToolbarDelegate> toolbarDelegate;
    QToolBar *toolbar = nullptr; // the window's
    std::unique_ptr<OVPluginRegistry> registry;
    std::unique_ptr<DialogPanelController> dialogPanel;
    std::shared_ptr<InstallerQueueDelegate> installerQueue;
    std::shared_ptr<OvaneClientPreferences> clientPreferences;
    std::unique_ptr<OvaneURLBuilder> urlBuilder;
    std::shared_ptr<OvanePlugin> ovanePlugin;
    std::unique_ptr<OvaneCatalogPreferences> catalogPreferences;
    std::unique_ptr<OvaneBadge> badge;

    mutable std::mutex mutex; // the link, the user name and the rectangle
    std::shared_ptr<ZUNOBinaryCommunication> link;
    // The link after the quit clean-up: kept until the controller goes, since the link may be
    // the caller of the decision that released it.
    std::shared_ptr<ZUNOBinaryCommunication> retiredLink;
    QString loggedInUsername;
    QRectF lastClickedOnImage;

    bool backgroundFlagFound = false;
    bool launchCompleted = false;
    bool firstPagePrinted = false;

    std::vector<zuno::platform::NotificationCenter::Token> observers;
    std::vector<zuno::platform::DistributedNotificationCenter::Token> distributedObservers;

    // The truth of an Info.plist or notification value: a text by "YES", "true" (letter case
    // aside) or a number not 0, anything else as the variant's own.
    static bool infoBool(const QVariant &value);
};

// The controller as its parts see it: its parts, its services, the object its observers live
// with, and the operations the launch's observers and the quit call.
class OvaneAppHost {
public:
    virtual OvaneAppParts &parts() = 0;
    virtual AppServices &services() = 0;
    // The dialog panel's delegate, for the dialogs the parts show.
    virtual DialogPanelButtonAction &dialogTarget() = 0;
    // The context of the observers: they end with it.
    virtual QObject &context() = 0;

    virtual void selectedCellChanged(int row) = 0;
    virtual void notificationClicked(const QVariantMap &userInfo) = 0;
    virtual void presentDialogFromNotification(const QVariantMap &dictionary) = 0;
    virtual void showMainWindow() = 0;
    // A dialog by its texts; the answer comes to the dialog target with the reason. A null
    // cancel title shows no cancel button.
    virtual void showDialog(int reason, const QString &heading, const QString &message,
                            const QString &buttonTitle, const QString &cancelTitle, bool hideOnClick) = 0;
    // The quit's: a request, whether the application was told to end, and the launch's wait.
    virtual void requestQuit() = 0;
    virtual bool hasTerminated() const = 0;
    virtual void runLaunchWait(QEventLoop &wait) = 0;

protected:
    ~OvaneAppHost() = default;
};

} // namespace ovane

/*
 * Builds the catalog window and its controllers, owns them in m_parts and acts as the
 * application's services object. The constructor registers the object and sets up the window;
 * launch then runs the start steps and handles a link from the command line last. Quit requests
 * from the menu, the session's end or application events are passed to m_quit. The service
 * look-ups answer null or empty when their part is absent, and the link, the user name and the
 * last clicked rectangle are guarded by the mutex in m_parts. The destructor takes the parts down
 * in a fixed order.
 */
#include "catalog/app/OvaneAppDelegate.h"

#include "catalog/app/OVPluginRegistry.h"
#include "catalog/app/OVSplitView.h"
#include "catalog/app/OVSplitViewController.h"
#include "catalog/app/OVTableView.h"
#include "catalog/app/OVToolbarDelegate.h"
#include "catalog/app/OvaneAppParts.h"
#include "catalog/app/OvaneBadge.h"
#include "catalog/app/OvaneCatalogPreferences.h"
#include "catalog/app/OvaneClientPreferences.h"
#include "catalog/app/OvaneLaunch.h"
#include "catalog/app/OvaneLinkItem.h"
#include "catalog/app/OvaneMainWindow.h"
#include "catalog/app/OvanePlugin.h"
#include "catalog/app/OvaneSingleInstance.h"
#include "catalog/app/OvaneTestHooks.h"
#include "catalog/app/OvaneURLBuilder.h"
#include "catalog/engine/InstallerQueue.h"
#include "catalog/engine/InstallerQueueDelegate.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/OVPlugin.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/Relauncher.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/UserDatabase.h"

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QSessionManager>
#include <QToolBar>

using zuno::platform::DistributedNotification;
using zuno::platform::DistributedNotificationCenter;
using zuno::platform::Notification;
using zuno::platform::NotificationCenter;
using zuno::platform::RunLoop;

namespace ovane {

namespace {

OvaneAppDelegate *g_instance = nullptr;

const QString ToolbarIdentifier = QStringLiteral("Ovane");
// A notification click that finds no main plug-in is tried again after this long.
constexpr qint64 NotificationRetryMs = 1000;

} // namespace

OvaneAppDelegate::OvaneAppDelegate(QStringList arguments) : m_parts(std::move(arguments)), m_quit(*this)
{
    // Registered before awakeFromNib, since parts built there already use the services: the
    // toolbar items fetch their icons through AppServices::instance().
    g_instance = this;
    setInstance(this);
    awakeFromNib();
    // Set on the application object, so eventFilter sees the events of every object in the main
    // thread.
    qApp->installEventFilter(this);
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
            // A refusal by the quit logic cancels the session's end, so a logout or shutdown can
            // be held up from here.
            if (!commitData(manager.allowsInteraction()))
                manager.cancel();
        });
    }
    zuno::core::Relauncher::setTerminateHandler([this](QCoreApplication &) { terminate(nullptr); });
}

OvaneAppDelegate::~OvaneAppDelegate()
{
    // The handler set in the constructor captured this, so a plain quit takes its place before
    // anything is torn down.
    zuno::core::Relauncher::setTerminateHandler([](QCoreApplication &application) { application.quit(); });
    qApp->removeEventFilter(this);
    // Observers go before the parts, so that no notification reaches a handler whose parts are
    // half gone.
    for (const auto token : m_parts.observers)
        NotificationCenter::defaultCenter().removeObserver(token);
    for (const auto token : m_parts.distributedObservers)
        DistributedNotificationCenter::defaultCenter().removeObserver(token);
    delete aboutBox();
    // The views first (they ask the services while they go), then what they showed.
    m_parts.window.reset();
    m_parts.splitViewController.reset();
    m_parts.dialogPanel.reset();
    m_parts.registry.reset();
    m_parts.ovanePlugin.reset();
    // Taken out under the lock and let go after it: the link's end unregisters from the daemon.
    std::shared_ptr<ZUNOBinaryCommunication> link;
    std::shared_ptr<ZUNOBinaryCommunication> retiredLink;
    {
        std::lock_guard lock(m_parts.mutex);
        // The swap leaves the member empty, so from here zunoBinaryCommunication() answers null; a
        // caller with its own copy still keeps the link alive.
        link.swap(m_parts.link);
        retiredLink.swap(m_parts.retiredLink);
    }
    link.reset();
    retiredLink.reset();
    m_parts.installerQueue.reset();
    m_parts.badge.reset();
    // After the window: a toolbar gives each item's view back while it is destroyed, so the items
    // still have to exist then.
    m_parts.toolbarDelegate.reset();
    if (instance() == this)
        setInstance(nullptr);
    g_instance = nullptr;
}

OvaneAppDelegate *OvaneAppDelegate::instance()
{
    return g_instance;
}

// --- the window and its chrome ---------------------------------------------------------------

void OvaneAppDelegate::awakeFromNib()
{
    m_parts.window = std::make_unique<OvaneMainWindow>();
    m_parts.window->setObjectName(QStringLiteral("OvaneMainWindow"));
    m_parts.splitViewController = std::make_unique<OVSplitViewController>();
    m_parts.window->setCentralWidget(m_parts.splitViewController->splitView());
    connect(m_parts.window.get(), &OvaneMainWindow::windowWillResize, this,
            [] { NotificationCenter::defaultCenter().post(WindowMainResizeNotification); });

    m_parts.toolbarDelegate = std::make_unique<OVToolbarDelegate>();
    m_parts.toolbar = m_parts.toolbarDelegate->installInWindow(m_parts.window.get(), ToolbarIdentifier);
    // The destructor lets the window go before the registry, so the callback holds a QPointer,
    // which turns null with the toolbar.
    m_parts.registry->setToolbarRedraw([toolbar = QPointer<QToolBar>(m_parts.toolbar)] {
        if (toolbar)
            toolbar->update();
    });
    buildMenus();

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        if (const auto frame = narrowScreenFrame(screen->availableGeometry()))
            m_parts.window->setGeometry(*frame);
    }
    // Comes after any change of geometry, since the centred position depends on the size.
    m_parts.window->center();
}

void OvaneAppDelegate::buildMenus()
{
    OvaneMenuBar::Commands commands;
    commands.about = [this] { showAboutPane(); };
    // m_menus is read when quit is chosen, not now; it is assigned only below.
    commands.quit = [this] { terminate(m_menus->quit()); };
    commands.find = [this] { findSelected(); };
    commands.openInBrowser = [this] { commandDown(); };
    commands.showDownloads = [this] { commandOptionL(); };
    commands.showMainWindow = [this] { showMainWindow(); };
    commands.validate = [this](QAction *item) { return validateMenuItem(item); };
    m_menus = std::make_unique<OvaneMenuBar>(*m_parts.window->menuBar(), appTitle(), std::move(commands));
    m_menus->updateOpenInBrowser();
}

// --- the launch --------------------------------------------------------------------------------

QString OvaneAppDelegate::argumentLink(const QStringList &arguments)
{
    // Argument 0 is the program, so just the first real argument counts: a link in second place,
    // after some option, gives an empty string.
    if (arguments.size() > 1 && OvaneSingleInstance::isOvaneLink(arguments.at(1)))
        return arguments.at(1);
    return QString();
}

// The first step may already end the application, so hasTerminated is checked before the rest.
// launchCompleted is set before the second step runs. The link comes last, because handleOvaneLink
// drops it while there is no installer queue.
void OvaneAppDelegate::launch()
{
    const bool whole = applicationWillFinishLaunching();
    if (hasTerminated())
        return;
    m_parts.launchCompleted = whole;
    applicationDidFinishLaunching();
    const QString link = argumentLink(m_parts.arguments);
    if (!link.isEmpty())
        handleOvaneLink(link);
}

void OvaneAppDelegate::attachSingleInstance(OvaneSingleInstance &single)
{
    connect(&single, &OvaneSingleInstance::activateRequested, this,
            [this] { applicationShouldHandleReopen(); });
    connect(&single, &OvaneSingleInstance::openUrlRequested, this,
            [this](const QString &link) { handleOvaneLink(link); });
    OvaneTestHooks::install(single);
}

void OvaneAppDelegate::applicationDidFinishLaunching()
{
    OvaneLaunch(*this).didFinishLaunching();
}

// --- quitting ----------------------------------------------------------------------------------

void OvaneAppDelegate::terminate(QObject *)
{
    m_quit.terminate();
}

bool OvaneAppDelegate::commitData(bool interactionAllowed)
{
    return m_quit.commitData(interactionAllowed);
}

bool OvaneAppDelegate::applicationShouldTerminate(QObject *)
{
    return m_quit.shouldTerminate();
}

void OvaneAppDelegate::buttonClicked(QObject *, int reason)
{
    // The quit answers its own dialogs; the items' error dialogs only hide.
    if (!m_quit.answer(reason) && reason == DialogPanelReason::ErrorDialog && m_parts.dialogPanel)
        m_parts.dialogPanel->hide();
}

void OvaneAppDelegate::showDialog(int reason, const QString &heading, const QString &message,
                                  const QString &buttonTitle, const QString &cancelTitle, bool hideOnClick)
{
    DialogRequest request;
    request.heading = heading;
    request.message = message;
    request.buttonTitle = buttonTitle;
    request.cancelTitle = cancelTitle;
    request.reason = reason;
    request.hideOnClick = hideOnClick;
    request.delegate = unowned(this);
    dialog_panel()->show(request);
}

// True stops the event before its target sees it. m_quit decides first, and the base class is
// asked only when m_quit lets the event pass.
bool OvaneAppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    return m_quit.filterQuitEvent(watched, event) || QObject::eventFilter(watched, event);
}

// --- reopen, menus and observers -----------------------------------------------------------------

bool OvaneAppDelegate::applicationShouldHandleReopen()
{
    showMainWindow();
    return true;
}

void OvaneAppDelegate::showMainWindow()
{
    m_parts.window->show();
    m_parts.window->raise();
    m_parts.window->activateWindow();
}

void OvaneAppDelegate::commandOptionL()
{
    m_menus->toggleDownloadsTitle();
    NotificationCenter::defaultCenter().post(ToggleDownloadsWindowNotification);
}

void OvaneAppDelegate::commandDown()
{
    if (m_parts.registry)
        m_parts.registry->openCurrentInBrowser();
}

void OvaneAppDelegate::findSelected()
{
    NotificationCenter::defaultCenter().post(FindSelectedNotification);
}

// Commands other than opening in the browser stay enabled at all times; that one depends on the
// registry's current plug-in and is off without a registry.
bool OvaneAppDelegate::validateMenuItem(QAction *item)
{
    if (item != openInBrowser())
        return true;
    return m_parts.registry && m_parts.registry->currentOpensInBrowser();
}

void OvaneAppDelegate::selectedCellChanged(int)
{
    if (!m_parts.splitViewController || !m_parts.toolbarDelegate)
        return; // the window is going
    if (m_menus)
        m_menus->updateOpenInBrowser();
    // Keyboard focus order: sidebar, the plug-in's view, search field, then the navigation
    // buttons and back to the sidebar.
    QWidget *table = m_parts.splitViewController->tableView();
    const auto plugin = currentPlugin();
    QWidget *pluginView = plugin ? plugin->view() : nullptr;
    // The end of the chain so far: the search field follows the plug-in's view when there is one,
    // otherwise the table.
    QWidget *last = table;
    if (pluginView) {
        QWidget::setTabOrder(last, pluginView);
        last = pluginView;
    }
    // Without a search field the chain ends here and the navigation buttons are not linked in.
    if (!m_searchBar)
        return;
    QWidget::setTabOrder(last, m_searchBar);
    m_parts.toolbarDelegate->chainNavigationFocus(m_searchBar, table);
}

void OvaneAppDelegate::notificationClicked(const QVariantMap &userInfo)
{
    showMainWindow();
    if (m_parts.ovanePlugin) {
        m_parts.ovanePlugin->showEntityFromNotification(userInfo);
        return;
    }
    zuno::platform::Clock::instance().singleShot(NotificationRetryMs, this,
                                                 [this, userInfo] { notificationClicked(userInfo); });
}

void OvaneAppDelegate::presentDialogFromNotification(const QVariantMap &dictionary)
{
    // Keys missing from the dictionary become empty strings; the cancel title is empty in each
    // case.
    showDialog(DialogPanelReason::ErrorDialog, dictionary.value(QStringLiteral("heading")).toString(),
               dictionary.value(QStringLiteral("message")).toString(),
               dictionary.value(QStringLiteral("buttonTitle")).toString(), QString(),
               OvaneAppParts::infoBool(dictionary.value(QStringLiteral("hideOnClick"))));
}

// --- links -------------------------------------------------------------------------------------

void OvaneAppDelegate::handleOvaneLink(const QString &link)
{
    // Off the main thread the call posts itself with a copy of the link and returns, so the parts
    // below are touched on the main thread only.
    if (!RunLoop::isMainThread()) {
        RunLoop::post(this, [this, link] { handleOvaneLink(link); });
        return;
    }
    if (!m_parts.installerQueue)
        return;
    OvaneLinkItem::queueItemForLink(link, m_parts.toolbarDelegate->itunesToolBarItem(),
                                    *m_parts.installerQueue);
}

// --- services ----------------------------------------------------------------------------------

std::shared_ptr<ZUNOBinaryCommunication> OvaneAppDelegate::zunoBinaryCommunication()
{
    // The copy is made under the lock, so the link stays alive for the caller even if the member
    // is emptied right after.
    std::lock_guard lock(m_parts.mutex);
    return m_parts.link;
}

QString OvaneAppDelegate::getOvaneResourceURL()
{
    return m_parts.urlBuilder ? m_parts.urlBuilder->getOvaneResourceURL() : QString();
}

QString OvaneAppDelegate::getOvaneURL(bool withClientParameters)
{
    return m_parts.urlBuilder ? m_parts.urlBuilder->getOvaneURL(withClientParameters) : QString();
}

OVToolbarDelegateInterface *OvaneAppDelegate::toolbarDelegate()
{
    return m_parts.toolbarDelegate.get();
}

std::shared_ptr<OVPlugin> OvaneAppDelegate::installerQueuePlugin()
{
    return m_parts.installerQueue ? m_parts.installerQueue->plugin() : nullptr;
}

std::shared_ptr<OVMainPluginInterface> OvaneAppDelegate::ovanePlugin()
{
    return m_parts.ovanePlugin;
}

// Reached from the toolbar's home button too; without a queue there is nothing to retry.
void OvaneAppDelegate::processPendingTasksWaitingForVpp()
{
    if (m_parts.installerQueue)
        m_parts.installerQueue->retryTasksPendingVpp();
}

void OvaneAppDelegate::requestEnableUserLevelMdm()
{
    // The lock is held just while the pointer is copied, not during the post.
    if (const auto link = zunoBinaryCommunication())
        link->postEnableUserLevelMdmRequestEvent(zuno::platform::currentUserName());
}

QWidget *OvaneAppDelegate::window()
{
    return m_parts.window.get();
}

QWidget *OvaneAppDelegate::view()
{
    // The destructor lets the controller go before the other parts, hence the null test here and
    // in the next two.
    return m_parts.splitViewController ? m_parts.splitViewController->splitView() : nullptr;
}

QWidget *OvaneAppDelegate::rightView()
{
    return m_parts.splitViewController ? m_parts.splitViewController->rightView() : nullptr;
}

QWidget *OvaneAppDelegate::leftTableView()
{
    return m_parts.splitViewController ? m_parts.splitViewController->tableView() : nullptr;
}

void OvaneAppDelegate::setLastClickedOnImage(const QRectF &rect)
{
    // A rectangle is four numbers, so without the lock a reader on another thread could get a mix
    // of old and new ones.
    std::lock_guard lock(m_parts.mutex);
    m_parts.lastClickedOnImage = rect;
}

QRectF OvaneAppDelegate::lastClickedOnImage() const
{
    std::lock_guard lock(m_parts.mutex);
    return m_parts.lastClickedOnImage;
}

QString OvaneAppDelegate::loggedInUsername()
{
    // Returned by value, because a reference would be read after the lock is released.
    std::lock_guard lock(m_parts.mutex);
    return m_parts.loggedInUsername;
}

void OvaneAppDelegate::setLoggedInUsername(const QString &username)
{
    std::lock_guard lock(m_parts.mutex);
    m_parts.loggedInUsername = username;
}

} // namespace ovane

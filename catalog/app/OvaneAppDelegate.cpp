#include "catalog/app/OvaneAppDelegate.h"

#include "catalog/app/OVPluginRegistry.h"
#include "catalog/app/OVSplitView.h"
#include "catalog/app/OVSplitViewController.h"
#include "catalog/app/OVTableView.h"
#include "catalog/app/OVToolbarDelegate.h"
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

bool OvaneAppDelegate::infoBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        return text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
               text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toInt() != 0;
    }
    return value.toBool();
}

OvaneAppDelegate::OvaneAppDelegate(QStringList arguments)
    : m_arguments(std::move(arguments)), m_registry(std::make_unique<OVPluginRegistry>()),
      m_catalogPreferences(std::make_unique<OvaneCatalogPreferences>()), m_quit(*this)
{
    g_instance = this;
    setInstance(this);
    m_badge = std::make_unique<OvaneBadge>(*m_catalogPreferences);
    awakeFromNib();
    qApp->installEventFilter(this);
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
            if (!commitData(manager.allowsInteraction()))
                manager.cancel();
        });
    }
    zuno::core::Relauncher::setTerminateHandler([this](QCoreApplication &) { terminate(nullptr); });
}

OvaneAppDelegate::~OvaneAppDelegate()
{
    zuno::core::Relauncher::setTerminateHandler([](QCoreApplication &application) { application.quit(); });
    qApp->removeEventFilter(this);
    for (const auto token : m_observers)
        NotificationCenter::defaultCenter().removeObserver(token);
    for (const auto token : m_distributedObservers)
        DistributedNotificationCenter::defaultCenter().removeObserver(token);
    delete aboutBox();
    // The views first (they ask the services while they go), then what they showed.
    m_window.reset();
    m_splitViewController.reset();
    m_dialogPanel.reset();
    m_registry.reset();
    m_ovanePlugin.reset();
    {
        std::lock_guard lock(m_mutex);
        m_link.reset();
        m_retiredLink.reset();
    }
    m_installerQueue.reset();
    m_badge.reset();
    m_toolbarDelegate.reset();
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
    m_window = std::make_unique<OvaneMainWindow>();
    m_window->setObjectName(QStringLiteral("OvaneMainWindow"));
    m_splitViewController = std::make_unique<OVSplitViewController>();
    m_window->setCentralWidget(m_splitViewController->splitView());
    connect(m_window.get(), &OvaneMainWindow::windowWillResize, this,
            [] { NotificationCenter::defaultCenter().post(WindowMainResizeNotification); });

    m_toolbarDelegate = std::make_unique<OVToolbarDelegate>();
    m_toolbar = m_toolbarDelegate->installInWindow(m_window.get(), ToolbarIdentifier);
    m_registry->setToolbarRedraw([toolbar = QPointer<QToolBar>(m_toolbar)] {
        if (toolbar)
            toolbar->update();
    });
    buildMenus();

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        if (const auto frame = narrowScreenFrame(screen->availableGeometry()))
            m_window->setGeometry(*frame);
    }
    m_window->center();
}

void OvaneAppDelegate::buildMenus()
{
    OvaneMenuBar::Commands commands;
    commands.about = [this] { showAboutPane(); };
    commands.quit = [this] { terminate(m_menus->quit()); };
    commands.find = [this] { findSelected(); };
    commands.openInBrowser = [this] { commandDown(); };
    commands.showDownloads = [this] { commandOptionL(); };
    commands.showMainWindow = [this] { showMainWindow(); };
    commands.validate = [this](QAction *item) { return validateMenuItem(item); };
    m_menus = std::make_unique<OvaneMenuBar>(*m_window->menuBar(), appTitle(), std::move(commands));
    m_menus->updateOpenInBrowser();
}

// --- the launch --------------------------------------------------------------------------------

QString OvaneAppDelegate::argumentLink(const QStringList &arguments)
{
    if (arguments.size() > 1 && OvaneSingleInstance::isOvaneLink(arguments.at(1)))
        return arguments.at(1);
    return QString();
}

void OvaneAppDelegate::launch()
{
    const bool whole = applicationWillFinishLaunching();
    if (hasTerminated())
        return;
    m_launchCompleted = whole;
    applicationDidFinishLaunching();
    const QString link = argumentLink(m_arguments);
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
    if (!m_quit.answer(reason) && reason == DialogPanelReason::ErrorDialog && m_dialogPanel)
        m_dialogPanel->hide();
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
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void OvaneAppDelegate::commandOptionL()
{
    m_menus->toggleDownloadsTitle();
    NotificationCenter::defaultCenter().post(ToggleDownloadsWindowNotification);
}

void OvaneAppDelegate::commandDown()
{
    if (m_registry)
        m_registry->openCurrentInBrowser();
}

void OvaneAppDelegate::findSelected()
{
    NotificationCenter::defaultCenter().post(FindSelectedNotification);
}

bool OvaneAppDelegate::validateMenuItem(QAction *item)
{
    if (item != openInBrowser())
        return true;
    return m_registry && m_registry->currentOpensInBrowser();
}

void OvaneAppDelegate::selectedCellChanged(int)
{
    if (!m_splitViewController || !m_toolbarDelegate)
        return; // the window is going
    if (m_menus)
        m_menus->updateOpenInBrowser();
    // Keyboard focus order: sidebar, the plug-in's view, search field, then the navigation
    // buttons and back to the sidebar.
    QWidget *table = m_splitViewController->tableView();
    const auto plugin = currentPlugin();
    QWidget *pluginView = plugin ? plugin->view() : nullptr;
    QWidget *last = table;
    if (pluginView) {
        QWidget::setTabOrder(last, pluginView);
        last = pluginView;
    }
    if (!m_searchBar)
        return;
    QWidget::setTabOrder(last, m_searchBar);
    m_toolbarDelegate->chainNavigationFocus(m_searchBar, table);
}

void OvaneAppDelegate::notificationClicked(const QVariantMap &userInfo)
{
    showMainWindow();
    if (m_ovanePlugin) {
        m_ovanePlugin->showEntityFromNotification(userInfo);
        return;
    }
    zuno::platform::Clock::instance().singleShot(NotificationRetryMs, this,
                                                 [this, userInfo] { notificationClicked(userInfo); });
}

void OvaneAppDelegate::presentDialogFromNotification(const QVariantMap &dictionary)
{
    showDialog(DialogPanelReason::ErrorDialog, dictionary.value(QStringLiteral("heading")).toString(),
               dictionary.value(QStringLiteral("message")).toString(),
               dictionary.value(QStringLiteral("buttonTitle")).toString(), QString(),
               infoBool(dictionary.value(QStringLiteral("hideOnClick"))));
}

// --- links -------------------------------------------------------------------------------------

void OvaneAppDelegate::handleOvaneLink(const QString &link)
{
    if (!RunLoop::isMainThread()) {
        RunLoop::post(this, [this, link] { handleOvaneLink(link); });
        return;
    }
    if (!m_installerQueue)
        return;
    OvaneLinkItem::queueItemForLink(link, m_toolbarDelegate->itunesToolBarItem(), *m_installerQueue);
}

// --- services ----------------------------------------------------------------------------------

std::shared_ptr<ZUNOBinaryCommunication> OvaneAppDelegate::zunoBinaryCommunication()
{
    std::lock_guard lock(m_mutex);
    return m_link;
}

QString OvaneAppDelegate::getOvaneResourceURL()
{
    return m_urlBuilder ? m_urlBuilder->getOvaneResourceURL() : QString();
}

QString OvaneAppDelegate::getOvaneURL(bool withClientParameters)
{
    return m_urlBuilder ? m_urlBuilder->getOvaneURL(withClientParameters) : QString();
}

OVToolbarDelegateInterface *OvaneAppDelegate::toolbarDelegate()
{
    return m_toolbarDelegate.get();
}

std::shared_ptr<OVPlugin> OvaneAppDelegate::installerQueuePlugin()
{
    return m_installerQueue ? m_installerQueue->plugin() : nullptr;
}

std::shared_ptr<OVMainPluginInterface> OvaneAppDelegate::ovanePlugin()
{
    return m_ovanePlugin;
}

void OvaneAppDelegate::processPendingTasksWaitingForVpp()
{
    if (m_installerQueue)
        m_installerQueue->retryTasksPendingVpp();
}

void OvaneAppDelegate::requestEnableUserLevelMdm()
{
    if (const auto link = zunoBinaryCommunication())
        link->postEnableUserLevelMdmRequestEvent(zuno::platform::currentUserName());
}

QWidget *OvaneAppDelegate::window()
{
    return m_window.get();
}

QWidget *OvaneAppDelegate::view()
{
    return m_splitViewController ? m_splitViewController->splitView() : nullptr;
}

QWidget *OvaneAppDelegate::rightView()
{
    return m_splitViewController ? m_splitViewController->rightView() : nullptr;
}

QWidget *OvaneAppDelegate::leftTableView()
{
    return m_splitViewController ? m_splitViewController->tableView() : nullptr;
}

void OvaneAppDelegate::setLastClickedOnImage(const QRectF &rect)
{
    std::lock_guard lock(m_mutex);
    m_lastClickedOnImage = rect;
}

QRectF OvaneAppDelegate::lastClickedOnImage() const
{
    std::lock_guard lock(m_mutex);
    return m_lastClickedOnImage;
}

QString OvaneAppDelegate::loggedInUsername()
{
    std::lock_guard lock(m_mutex);
    return m_loggedInUsername;
}

void OvaneAppDelegate::setLoggedInUsername(const QString &username)
{
    std::lock_guard lock(m_mutex);
    m_loggedInUsername = username;
}

} // namespace ovane

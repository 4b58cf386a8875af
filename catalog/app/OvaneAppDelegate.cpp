#include "catalog/app/OvaneAppDelegate.h"

#include "catalog/app/OVPluginRegistry.h"
#include "catalog/app/OVSplitView.h"
#include "catalog/app/OVSplitViewController.h"
#include "catalog/app/OVTableView.h"
#include "catalog/app/OVToolbarDelegate.h"
#include "catalog/app/OVToolbarItem.h"
#include "catalog/app/OVToolbarNavigationView.h"
#include "catalog/app/OvaneBadge.h"
#include "catalog/app/OvaneCatalogPreferences.h"
#include "catalog/app/OvaneCleanupRequest.h"
#include "catalog/app/OvaneClientPreferences.h"
#include "catalog/app/OvaneLaunch.h"
#include "catalog/app/OvaneMainWindow.h"
#include "catalog/app/OvanePlugin.h"
#include "catalog/app/OvaneSingleInstance.h"
#include "catalog/app/OvaneTestHooks.h"
#include "catalog/app/OvaneURLBuilder.h"
#include "catalog/engine/ConfigProfile.h"
#include "catalog/engine/Ebook.h"
#include "catalog/engine/InstallerQueue.h"
#include "catalog/engine/InstallerQueueDelegate.h"
#include "catalog/engine/MacApp.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/engine/ZUNOPolicyTrigger.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "catalog/sdk/OVPlugin.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/Relauncher.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "platform/ComputerRestart.h"
#include "platform/ProcessRights.h"
#include "platform/RunLoop.h"
#include "platform/UserDatabase.h"
#include "support/ZUNOHardwareIdentification.h"

#include <QApplication>
#include <QEventLoop>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QSessionManager>
#include <QToolBar>
#include <QToolButton>
#include <chrono>
#include <cstdio>

using zuno::platform::DistributedNotification;
using zuno::platform::DistributedNotificationCenter;
using zuno::platform::Notification;
using zuno::platform::NotificationCenter;
using zuno::platform::RunLoop;

namespace ovane {

namespace {

OvaneAppDelegate *g_instance = nullptr;

const QString ToolbarIdentifier = QStringLiteral("Ovane");
// How long the quit waits for the clean-up request to leave.
constexpr int CleanupWaitMs = 1000;
// A notification click that finds no main plug-in is tried again after this long.
constexpr qint64 NotificationRetryMs = 1000;

// The controller's own dialogs, which differ only in their texts: by the reason their answer
// comes back with (buttonClicked). The heading and message are localized keys; no cancel
// button without a cancel title.
struct OvaneOwnDialog {
    int reason;
    const char *heading;
    const char *message;
    const char *buttonTitle;
    const char *cancelTitle;
};
const OvaneOwnDialog OvaneOwnDialogs[] = {
    {DialogPanelReason::RestartOnQuit, "HEADING_REBOOT", "BODY_REBOOT", "Reboot", nullptr},
    {DialogPanelReason::QuitWithActiveItems, "HEADING_EXIT_WITH_ITEMS", "BODY_EXIT_WITH_ITEMS", "No", "Yes"},
    {OvaneAppDelegate::RebootFailedReason, "HEADING_REBOOT_FAILED", "BODY_REBOOT_FAILED", "OK", nullptr},
};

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

QString OvaneAppDelegate::ovaneCacheFolder()
{
    return OvaneLaunch::ovaneCacheFolder();
}

void OvaneAppDelegate::configureEngineProfile(const QStringList &arguments)
{
    OvaneLaunch::configureEngineProfile(arguments);
}

QString OvaneAppDelegate::getClassForUrlString(const QString &link)
{
    if (link.contains(QLatin1String("entity=ebook")))
        return QStringLiteral("Ebook");
    if (link.contains(QLatin1String("entity=configprofile")))
        return QStringLiteral("ConfigProfile");
    if (link.contains(QLatin1String("entity=app")))
        return QStringLiteral("MacApp");
    return QStringLiteral("ZUNOPolicyTrigger");
}

std::shared_ptr<OVDeployableObject> OvaneAppDelegate::itemForUrlString(const QString &link)
{
    const QString itemClass = getClassForUrlString(link);
    if (itemClass == QLatin1String("Ebook"))
        return Ebook::fromUrl(link);
    if (itemClass == QLatin1String("ConfigProfile"))
        return ConfigProfile::fromUrl(link);
    if (itemClass == QLatin1String("MacApp"))
        return MacApp::fromUrl(link);
    return ZUNOPolicyTrigger::fromUrl(link);
}

OvaneAppDelegate::OvaneAppDelegate(QStringList arguments)
    : m_arguments(std::move(arguments)), m_registry(std::make_unique<OVPluginRegistry>()),
      m_catalogPreferences(std::make_unique<OvaneCatalogPreferences>()),
      m_quitDecision({[this] { return requiresRestart(); },
                      [this] { return m_installerQueue ? m_installerQueue->count() : 0; }})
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

    // The toolbar: no customisation, no saved configuration, icons with their labels.
    m_toolbar = new QToolBar(ToolbarIdentifier, m_window.get());
    m_toolbar->setObjectName(ToolbarIdentifier);
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->toggleViewAction()->setEnabled(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbarDelegate = std::make_unique<OVToolbarDelegate>();
    m_toolbarDelegate->installInToolbar(m_toolbar);
    m_window->addToolBar(Qt::TopToolBarArea, m_toolbar);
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
    if (m_terminated)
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

bool OvaneAppDelegate::applicationWillFinishLaunching()
{
    return OvaneLaunch(*this).run();
}

void OvaneAppDelegate::applicationDidFinishLaunching()
{
    NotificationCenter::defaultCenter().post(AppDidFinishLaunchingNotification);
    if (!m_launchCompleted || m_backgroundFlagFound)
        return;
    showMainWindow();
    printFirstPageShown();
}

int OvaneAppDelegate::exec()
{
    if (m_terminated)
        return 0;
    m_running = true;
    const int status = QApplication::exec();
    m_running = false;
    return status;
}

void OvaneAppDelegate::clearOvaneCacheIfNeeded()
{
    OvaneLaunch(*this).clearOvaneCacheIfNeeded();
}

void OvaneAppDelegate::registerMyApp()
{
    OvaneLaunch(*this).registerMyApp();
}

bool OvaneAppDelegate::loadPrefs()
{
    return OvaneLaunch(*this).loadPrefs();
}

void OvaneAppDelegate::applyDisableCache()
{
    OvaneLaunch(*this).applyDisableCache();
}

void OvaneAppDelegate::loadPlugins()
{
    OvaneLaunch(*this).loadPlugins();
}

void OvaneAppDelegate::watchPluginsFolders()
{
    OvaneLaunch(*this).watchPluginsFolders();
}

void OvaneAppDelegate::printFirstPageShown()
{
    if (m_firstPagePrinted || zuno::platform::trustedEnvironmentValue("ZUNO_BENCH_FIRST_PAGE").isEmpty() ||
        !m_ovanePlugin || !m_ovanePlugin->hasLoadedMainPage())
        return;
    m_firstPagePrinted = true;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    std::printf("first-page-shown %lld\n", static_cast<long long>(ms));
    std::fflush(stdout);
}

// --- quitting ----------------------------------------------------------------------------------

void OvaneAppDelegate::terminate(QObject *sender)
{
    if (m_launchWait) {
        m_quitDuringLaunch = true;
        m_launchWait->quit();
        return;
    }
    if (m_terminated || !applicationShouldTerminate(sender))
        return;
    quitNow();
}

bool OvaneAppDelegate::commitData(bool interactionAllowed)
{
    if (m_terminated)
        return true;
    if (applicationShouldTerminate(nullptr)) {
        quitNow();
        return true;
    }
    return !interactionAllowed;
}

void OvaneAppDelegate::quitNow()
{
    m_terminated = true;
    if (m_quitHandler)
        m_quitHandler();
    else if (m_running)
        QCoreApplication::exit(0);
}

bool OvaneAppDelegate::applicationShouldTerminate(QObject *)
{
    if (!RunLoop::isMainThread()) {
        bool answer = false;
        RunLoop::runOnMainThreadAndWait([&] { answer = applicationShouldTerminate(nullptr); });
        return answer;
    }
    if (m_quitDecision.approved())
        return true;
    switch (m_quitDecision.decide(m_rebootFlag)) {
    case OvaneQuitDecision::Answer::AskRestart:
        showOwnDialog(DialogPanelReason::RestartOnQuit);
        return false;
    case OvaneQuitDecision::Answer::AskAboutActiveItems:
        showOwnDialog(DialogPanelReason::QuitWithActiveItems);
        return false;
    case OvaneQuitDecision::Answer::Quit:
        break;
    }
    {
        std::lock_guard lock(m_mutex);
        if (m_link) {
            m_link->unregisterEventListeners();
            m_retiredLink = std::move(m_link);
        }
    }
    vrqCleanup();
    return true;
}

void OvaneAppDelegate::vrqCleanup()
{
    if (!m_urlBuilder)
        return;
    sendCleanupRequest(getOvaneResourceURL(), zuno::support::ZUNOHardwareIdentification::getHardwareUUID(),
                       CleanupWaitMs);
}

void OvaneAppDelegate::buttonClicked(QObject *, int reason)
{
    switch (reason) {
    case DialogPanelReason::FatalQuit:
        hidePanel();
        terminate(nullptr);
        break;
    case DialogPanelReason::RestartOnQuit:
        hidePanel();
        restartComputer();
        break;
    case DialogPanelReason::QuitWithActiveItems:
        if (m_dialogPanel->lastClickedButton() == 1) {
            hidePanel();
            break;
        }
        hidePanel();
        m_installerQueue->killAllProcesses();
        terminate(nullptr);
        break;
    case DialogPanelReason::ErrorDialog:
        hidePanel();
        break;
    case RebootFailedReason:
        hidePanel();
        terminate(nullptr);
        break;
    default:
        break;
    }
}

void OvaneAppDelegate::restartComputer()
{
    const QString error = zuno::platform::requestComputerRestart();
    m_rebootFlag = true;
    if (error.isEmpty()) {
        terminate(nullptr);
        return;
    }
    // The items that asked for the restart are not done until it happens: the user is told.
    log(QStringLiteral("Unable to restart the computer: %1").arg(error));
    showOwnDialog(RebootFailedReason);
}

void OvaneAppDelegate::showOwnDialog(int reason)
{
    const auto found =
        std::find_if(std::cbegin(OvaneOwnDialogs), std::cend(OvaneOwnDialogs),
                     [reason](const OvaneOwnDialog &dialog) { return dialog.reason == reason; });
    if (found == std::cend(OvaneOwnDialogs))
        return;
    showDialog(reason, localizedString(QLatin1String(found->heading)),
               localizedString(QLatin1String(found->message)), QLatin1String(found->buttonTitle),
               found->cancelTitle ? QString(QLatin1String(found->cancelTitle)) : QString(), false);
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

void OvaneAppDelegate::hidePanel()
{
    if (m_dialogPanel)
        m_dialogPanel->hide();
}

bool OvaneAppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && !m_terminated) {
        // Every quit request asks the decision; the application ends through quitNow.
        event->ignore();
        terminate(nullptr);
        return true;
    }
    return QObject::eventFilter(watched, event);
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

void OvaneAppDelegate::showAboutPane()
{
    m_menus->showAboutPane(*this);
}

void OvaneAppDelegate::commandDown()
{
    if (m_registry)
        m_registry->openCurrentInBrowser();
}

void OvaneAppDelegate::commandOptionL()
{
    m_menus->toggleDownloadsTitle();
    NotificationCenter::defaultCenter().post(ToggleDownloadsWindowNotification);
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
    auto *item = m_toolbarDelegate->itemForItemIdentifier(OVToolbarNavigationView::ItemIdentifier);
    auto *navigation = qobject_cast<OVToolbarNavigationView *>(item);
    if (!navigation)
        return;
    QWidget::setTabOrder(m_searchBar, navigation->back());
    QWidget::setTabOrder(navigation->back(), navigation->forward());
    QWidget::setTabOrder(navigation->forward(), navigation->home());
    QWidget::setTabOrder(navigation->home(), table);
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

void OvaneAppDelegate::dockUpdateNotify()
{
    updateDockTile();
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
    const std::shared_ptr<OVDeployableObject> item = itemForUrlString(link);
    item->setItunesToolBarItem(m_toolbarDelegate->itunesToolBarItem());
    // An e-book starts its own fetch once it knows where the book is.
    if (!std::dynamic_pointer_cast<Ebook>(item))
        item->fetchImageAndNameInBackground();
    item->checkAndAddToQueue(*m_installerQueue);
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

DialogPanelController *OvaneAppDelegate::dialog_panel()
{
    return m_dialogPanel.get();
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

void OvaneAppDelegate::setSearchBar(QWidget *searchField)
{
    m_searchBar = searchField;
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

QList<std::shared_ptr<OVPluginProtocol>> OvaneAppDelegate::plugins()
{
    return m_registry ? m_registry->plugins() : QList<std::shared_ptr<OVPluginProtocol>>();
}

std::shared_ptr<OVPluginProtocol> OvaneAppDelegate::pluginForRow(int row)
{
    return m_registry ? m_registry->pluginForRow(row) : nullptr;
}

std::shared_ptr<OVPluginProtocol> OvaneAppDelegate::currentPlugin()
{
    return m_registry ? m_registry->currentPlugin() : nullptr;
}

void OvaneAppDelegate::setCurrentPlugin(int row)
{
    if (m_registry)
        m_registry->setCurrentPlugin(row);
}

void OvaneAppDelegate::addPlugin(std::shared_ptr<OVPluginProtocol> plugin)
{
    if (m_registry)
        m_registry->addPlugin(std::move(plugin));
}

void OvaneAppDelegate::removePlugin(const std::shared_ptr<OVPluginProtocol> &plugin)
{
    if (m_registry)
        m_registry->removePlugin(plugin);
}

void OvaneAppDelegate::addBackgroundedPlugin(std::shared_ptr<OVPluginProtocol> plugin)
{
    if (m_registry)
        m_registry->addBackgroundedPlugin(std::move(plugin));
}

QVariantMap OvaneAppDelegate::pluginPriorityDictionary()
{
    return m_registry ? m_registry->pluginPriorityDictionary() : QVariantMap();
}

void OvaneAppDelegate::setPluginPriority(const QString &pluginID, const QVariant &priority)
{
    if (m_registry)
        m_registry->setPluginPriority(pluginID, priority);
}

void OvaneAppDelegate::loadWebpageInCurrentPlugin(const QString &address)
{
    if (m_registry)
        m_registry->loadWebpageInCurrentPlugin(address);
}

qint64 OvaneAppDelegate::badgeQty()
{
    return m_badge->badgeQty();
}

void OvaneAppDelegate::setBadgeQty(qint64 quantity)
{
    m_badge->setBadgeQty(quantity);
}

void OvaneAppDelegate::addBadgeQty(qint64 quantity)
{
    m_badge->addBadgeQty(quantity);
}

void OvaneAppDelegate::updateDockTile()
{
    m_badge->updateDockTile();
}

} // namespace ovane

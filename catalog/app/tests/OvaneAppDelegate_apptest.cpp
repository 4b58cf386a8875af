// The application controller in one process: its launch against the fake catalog server, the
// quit decision and its paths, the restart through the fake login manager, the upgrade
// relaunch, the menus, the links and the notifications, and one policy link end to end through
// the daemon's simulator and the fake agent. The buses, the simulator, the agent, the login
// manager, the dock and the server are made once for the program; each test has its own
// controller, temporary root and home, bundle folder and manual clock.
#include "catalog/app/OVAttachedPopover.h"
#include "catalog/app/OVITunesToolBarItem.h"
#include "catalog/app/OVShowDownloadsView.h"
#include "catalog/app/OVSplitView.h"
#include "catalog/app/OVSplitViewController.h"
#include "catalog/app/OVToolbarDelegate.h"
#include "catalog/app/OVToolbarItem.h"
#include "catalog/app/OVToolbarNavigationView.h"
#include "catalog/app/OvaneAppDelegate.h"
#include "catalog/app/OvaneCatalogPreferences.h"
#include "catalog/app/OvaneMainWindow.h"
#include "catalog/app/OvanePlugin.h"
#include "catalog/app/OvaneSingleInstance.h"
#include "catalog/app/OvaneTestHooks.h"
#include "catalog/engine/InstallerQueue.h"
#include "catalog/engine/InstallerQueueDelegate.h"
#include "catalog/engine/InstallerQueueProcessBinder.h"
#include "catalog/engine/OVDeployableObject.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "catalog/sdk/OVWebView.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/ZUNOLogger.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/PathMap.h"
#include "platform/TerminationWatcher.h"
#include "testing/ChildLines.h"
#include "testing/FakeCatalogServer.h"
#include "testing/FakeDock.h"
#include "testing/FakeHttpServer.h"
#include "testing/FakeLogin1.h"
#include "testing/ManualClock.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/WebPluginWindow.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <csignal>
#include <gtest/gtest.h>

using namespace ovane;
using namespace std::chrono_literals;
using zuno::platform::NotificationCenter;
using zuno::testing::waitUntil;

namespace ovane {
// A queue row in a failure message: (name, outcome).
void PrintTo(const QueueRowText &row, std::ostream *out)
{
    *out << '(' << row.name.toStdString() << ", " << row.outcome.toStdString() << ')';
}
} // namespace ovane

namespace {

// Loads under a loaded machine take a while; no wait ends early unless it failed.
constexpr auto loadTime = 30s;
// Written into the bundle's Info.plist, and expected again in the recorded last opened version and
// in the about box.
const QString Version = QStringLiteral("9.4.1");
// The fake agent runs this policy to its end, so its row finishes as succeeded, under the name
// "Demo policy".
const QString PolicyLink = QStringLiteral("ovane://x?entity=policy&product=12");
// No agent answers an app's request: its item stays unfinished.
const QString AppLink = QStringLiteral("ovane://x?entity=app&product=7");

// The last field is false, so the reply is sent. The hanging servers below set it to true for a
// request that is taken and never answered.
const zuno::testing::FakeHttpServer::Reply AppResource{
    200,
    "text/xml",
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
    "version=\"1.0\"><dict><key>name</key><string>Maps</string>"
    "</dict></plist>\n",
    {},
    false};

// What the tests share; made before the first test, ended after the last.
struct SharedPeers {
    // Members are made in this order and ended in reverse: the login manager and the dock take a
    // bus address, so the buses come first and outlive them.
    zuno::testing::PrivateBus systemBus{zuno::testing::PrivateBus::SystemBus |
                                        zuno::testing::PrivateBus::DaemonBus};
    zuno::testing::PrivateBus sessionBus{zuno::testing::PrivateBus::SessionBus};
    zuno::testing::ChildLines daemon{QStringLiteral(ZUNO_DAEMON_SIMULATOR), {}};
    // Started once the daemon serves, so that it can register.
    std::unique_ptr<zuno::testing::ChildLines> agent;
    zuno::testing::FakeLogin1 login1{systemBus.address()};
    zuno::testing::FakeDock dock{sessionBus.address()};
    zuno::testing::FakeCatalogServer server;
    QStringList daemonLines;

    const QStringList &lines()
    {
        // Reads what has arrived without waiting. The loop ends at a null string and not at an
        // empty one, so a blank line printed by the daemon is kept. The list grows over the whole
        // program, which is why each test remembers where it began.
        for (QString line = daemon.nextLine(0ms); !line.isNull(); line = daemon.nextLine(0ms))
            daemonLines << line;
        return daemonLines;
    }
};

// Records the launch's notifications in order, with whether the main page had loaded then.
class LaunchRecorder {
public:
    LaunchRecorder()
    {
        for (const QString &name : {SelectedCellChangedNotification, AppWillFinishLaunchingNotification,
                                    HideLeftTableNotification, AppDidFinishLaunchingNotification}) {
            // The name is captured by value because the observer lives on after the loop's list is
            // gone.
            m_tokens.push_back(NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this, name](const zuno::platform::Notification &notification) {
                    // Keeps the part after the last dot, adds the object if there is one and then
                    // the page's state: a name ending in ".tccnn" with object 0 becomes "tccnn 0",
                    // and " loaded" follows once the main page has loaded. The controller or its
                    // main plug-in may be missing at that moment, as in a launch without client
                    // preferences, and then counts as not loaded.
                    QString entry = name.section(QLatin1Char('.'), -1);
                    if (notification.userInfo.contains(NotificationObjectKey))
                        entry +=
                            QLatin1Char(' ') + notification.userInfo.value(NotificationObjectKey).toString();
                    auto *delegate = OvaneAppDelegate::instance();
                    const bool loaded =
                        delegate && delegate->mainPlugin() && delegate->mainPlugin()->hasLoadedMainPage();
                    entries << entry + (loaded ? QStringLiteral(" loaded") : QString());
                }));
        }
    }
    // The observers hold this object's address, so none may stay registered after it.
    ~LaunchRecorder()
    {
        for (const auto token : m_tokens)
            NotificationCenter::defaultCenter().removeObserver(token);
    }
    QStringList entries;

private:
    std::vector<NotificationCenter::Token> m_tokens;
};

class Controller : public ::testing::Test {
protected:
    // The order follows who needs whom: buses, then the daemon's READY line, then the agent, which
    // registers with the daemon. The default notification center is reset here and again at the
    // end, so that none made on other buses is carried over.
    static void SetUpTestSuite()
    {
        peers = new SharedPeers;
        // The app's name and icon, so that its item's fetch ends at once.
        peers->server.catalog().setReply(QStringLiteral("/ovane2/ovresource/app/id/7"), AppResource);
        zuno::daemonlink::ZUNONotificationCenter::resetDefaultCenter();
        ASSERT_TRUE(peers->systemBus.isRunning() && peers->sessionBus.isRunning());
        ASSERT_TRUE(peers->daemon.nextLine(loadTime).startsWith("READY"));
        // Each chunk of policy output a moment apart, so that the status text of each shows: the
        // moment stretches with the tests' time scale, since a busy main thread that reads two
        // chunks in one turn shows only the later one.
        peers->agent = std::make_unique<zuno::testing::ChildLines>(
            QStringLiteral(ZUNO_FAKE_AGENT),
            QStringList{QStringLiteral("--chunk-delay"),
                        QString::number(zuno::testing::scaledMsecs(std::chrono::milliseconds(300)))});
        ASSERT_TRUE(peers->agent->nextLine(loadTime).startsWith("READY"));
        ASSERT_TRUE(peers->login1.isRunning());
        ASSERT_TRUE(peers->dock.isListening());
    }
    static void TearDownTestSuite()
    {
        // Ended here and not with the program's static objects, so the children and the buses stop
        // while the test program is still whole.
        delete peers;
        peers = nullptr;
        zuno::daemonlink::ZUNONotificationCenter::resetDefaultCenter();
    }

    // Everything the controller reads is set before a test can make one. The XDG variables are
    // removed because they would take precedence over the new HOME. The marks come last: the
    // daemon's lines and the server's counts run on through the program, and a test looks only at
    // what was added since.
    Controller()
    {
        const QString home = root.makePath(QStringLiteral("home"));
        environment.set("HOME", QFile::encodeName(home));
        for (const char *name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
            environment.unset(name);
        environment.set("TMPDIR", QFile::encodeName(root.makePath(QStringLiteral("tmp"))));
        m_originalBundle = zuno::platform::AppInfo::instance().bundlePath();
        writeBundle();
        zuno::platform::Clock::install(&clock);
        AppServices::resetLogger();
        m_lineMark = peers->lines().size();
        m_cleanupMark = cleanupRequests();
    }
    // Waits first, while the controller and its services still exist, for the items' images and
    // for the requests in flight. The controller then ends with the manual clock still installed,
    // and only after that are the clock, the bundle path and the logger put back. A test that
    // resets the controller itself skips the waits.
    ~Controller() override
    {
        if (controller) {
            remember();
            // The items' name and icon fetches end before the services go.
            for (const auto &item : m_items) {
                EXPECT_TRUE(waitUntil([&] { return !item->image().isNull(); }, loadTime));
            }
            // The connection is already gone after a quit, and there is nothing to wait for then.
            if (auto link = controller->zunoBinaryCommunication()) {
                EXPECT_TRUE(waitUntil([&] { return link->requestsInFlight() == 0; }, loadTime));
            }
        }
        controller.reset();
        zuno::platform::Clock::install(nullptr);
        zuno::platform::AppInfo::instance().setBundlePath(m_originalBundle);
        AppServices::resetLogger();
    }

    static zuno::testing::FakeCatalogServer &server() { return peers->server; }

    // The bundle folder with its Info.plist; extra keys as plist XML.
    void writeBundle(const QByteArray &extraKeys = {})
    {
        bundle = root.makePath(QStringLiteral("bundle"));
        root.writeFile(QStringLiteral("bundle/Info.plist"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>CFBundleIdentifier</key><string>com.zunosoftware.ovane</string>"
                       "<key>CFBundleName</key><string>Ovane</string>"
                       "<key>WindowTitle</key><string>Ovane</string>"
                       "<key>CFBundleShortVersionString</key><string>" +
                           Version.toUtf8() + "</string>" + extraKeys + "</dict></plist>\n");
        zuno::platform::AppInfo::instance().setBundlePath(bundle);
    }
    // Has to run before the launch, which reads the server's address from this file. Tests that
    // leave it out get the fatal dialog and neither a queue nor a main plug-in. The default
    // address is that of the shared server.
    void writeClientPreferences(const QString &vrqURL = server().vrqURL())
    {
        root.writeFile(QStringLiteral("etc/zuno/com.zunosoftware.zuno.plist"),
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                       "<key>vrq_url</key><string>" +
                           vrqURL.toUtf8() + "</string></dict></plist>\n");
    }
    // A controller for arguments; its quits are counted instead of ending the process.
    OvaneAppDelegate &make(const QStringList &arguments = {QStringLiteral("Ovane")})
    {
        // The new controller is constructed before the assignment ends the old one. A test that
        // needs the old one gone first resets it beforehand.
        controller = std::make_unique<OvaneAppDelegate>(arguments);
        controller->setQuitHandler([this] { ++quits; });
        return *controller;
    }
    // A controller launched against the catalog server.
    OvaneAppDelegate &launched(const QStringList &arguments = {QStringLiteral("Ovane")})
    {
        // launch() returns after its wait for the page is over, so a test goes on with a page that
        // has loaded, or has failed to.
        writeClientPreferences();
        make(arguments).launch();
        return *controller;
    }

    DialogPanelController &panel() { return *controller->dialog_panel(); }
    // False as well while no panel has been made yet, so it can be polled from the start. The
    // heading is compared in its localized form; callers pass the key.
    bool panelShows(const QString &headingKey) const
    {
        auto *dialog = controller->dialog_panel();
        return dialog && dialog->panel()->isVisible() &&
               dialog->heading()->text() == localizedString(headingKey);
    }
    // Which answer this gives depends on the dialog: for HEADING_EXIT_WITH_ITEMS the main button
    // is "No" and the second one "Yes", for HEADING_REBOOT the main button is "Reboot".
    void clickMain() { panel().button()->click(); }
    void clickSecond() { panel().canelButton()->click(); }
    // Keeps the queued items, whose fetches the test waits for at its end.
    void remember()
    {
        // There is no queue after a launch without client preferences.
        if (!controller->installerQueue())
            return;
        for (const auto &row : rows()) {
            // Kept by shared pointer, so an item that has left the queue can still be waited for.
            // Repeated calls add an item once.
            if (!m_items.contains(row->process()))
                m_items << row->process();
        }
    }
    void killAll()
    {
        // Before the kill, since the rows are gone afterwards.
        remember();
        controller->installerQueue()->killAllProcesses();
    }
    // Needs a launched controller: without client preferences the queue is null.
    QList<InstallerQueue::Row> rows() const { return controller->installerQueue()->plugin()->processes(); }
    static int cleanupRequests()
    {
        return server().catalog().requestCount(QStringLiteral("/ovane2/ovresource/cleanup"));
    }
    // The server is shared and its count is not reset, so the requests of earlier tests are taken
    // off.
    int newCleanupRequests() const { return cleanupRequests() - m_cleanupMark; }
    // The simulator's lines that begin with prefix since the test began.
    QStringList daemonLines(const QString &text) const
    {
        // A line counts when it contains the text anywhere. Lines from before this test are passed
        // over by starting at the mark.
        QStringList found;
        const QStringList &lines = peers->lines();
        for (qsizetype i = m_lineMark; i < lines.size(); ++i) {
            if (lines.at(i).contains(text))
                found << lines.at(i);
        }
        return found;
    }
    // The script runs in the page's own world, so it sees the page's variables such as
    // window.__calls. The answer comes through the event loop, which the wait keeps running; the
    // wait also keeps the two locals alive for the callback.
    QVariant run(const QString &script)
    {
        QVariant value;
        bool answered = false;
        controller->mainPlugin()->webView()->page()->runJavaScript(script, QWebEngineScript::MainWorld,
                                                                   [&](const QVariant &result) {
                                                                       value = result;
                                                                       answered = true;
                                                                   });
        EXPECT_TRUE(waitUntil([&] { return answered; }, loadTime)) << script.toStdString();
        return value;
    }
    QStringList pageCalls()
    {
        // Calls "a" and "b" come back as "a|b" and are split again. An empty array gives an empty
        // text, which must become an empty list and not a list with one empty entry.
        return run(QStringLiteral("window.__calls.join('|')")).toString().split('|', Qt::SkipEmptyParts);
    }
    // Launches; once the launch waits for the page of server, runs during (which must end the
    // wait). A page that is never asked for fails the test and ends the wait by the watchdog.
    void duringTheWait(zuno::testing::FakeHttpServer &server, const std::function<void()> &during)
    {
        // launch() does not return while it waits for the page, so the test acts from a timer
        // inside the launch's event loop. This timer and the deadline run on real time, because
        // the manual clock stands still until a step moves it.
        QTimer poll;
        bool ran = false;
        const QDeadlineTimer deadline(zuno::testing::scaled(loadTime));
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ran)
                return;
            // The view's load has begun.
            const auto plugin = controller->mainPlugin();
            // A loading view alone is not enough: the request must also have reached the server,
            // so that the wait is really for the page.
            if (plugin && plugin->webView() && plugin->webView()->isLoading() &&
                server.requestCount(QStringLiteral("/ovane2/index.html")) > 0) {
                // Set before the call, since during() may itself run events and let this timer
                // fire again.
                ran = true;
                during();
            } else if (deadline.hasExpired()) {
                ran = true;
                ADD_FAILURE() << "the catalog page was not asked for";
                // Moves the clock to the view's watchdog, so that launch() returns and the failure
                // is reported instead of a hang.
                clock.advance(OVPlugin::FirstLoadWatchdogMs);
            }
        });
        poll.start(10);
        controller->launch();
        EXPECT_TRUE(ran);
    }
    QString cacheFolder() const { return OvaneAppDelegate::ovaneCacheFolder(); }

    static inline SharedPeers *peers = nullptr;
    // The controller is declared after the root, the environment and the clock, so it would go
    // before them even without the explicit reset in the destructor.
    zuno::testing::ScopedTempRoot root;
    zuno::testing::ScopedEnvironment environment;
    zuno::testing::ManualClock clock;
    QString bundle;
    std::unique_ptr<OvaneAppDelegate> controller;
    int quits = 0;

private:
    QString m_originalBundle;
    QList<std::shared_ptr<OVDeployableObject>> m_items;
    qsizetype m_lineMark = 0;
    int m_cleanupMark = 0;
};

// --- the launch ----------------------------------------------------------------------------------

TEST_F(Controller, aNormalLaunchRunsItsStepsInOrderAndShowsTheWindowWithThePage)
{
    // Made before the controller, so that the launch's first notification is not missed.
    LaunchRecorder recorder;
    OvaneAppDelegate &ovane = launched();

    // "tccnn" 0 starts the page, "awfl" opens the sidebar, the wait ends with the page loaded,
    // then "hltnn" (a single plug-in) and "adfl".
    EXPECT_EQ(recorder.entries, (QStringList{"tccnn 0", "awfl", "hltnn loaded", "adfl loaded"}));
    EXPECT_TRUE(ovane.launchCompleted());
    EXPECT_TRUE(ovane.mainWindow()->isVisible());
    EXPECT_EQ(ovane.mainWindow()->windowTitle(), "Ovane");
    EXPECT_EQ(ovane.plugins().size(), 1);
    EXPECT_EQ(ovane.splitViewController()->rightView()->widget(), ovane.mainPlugin()->view());
    EXPECT_TRUE(ovane.mainPlugin()->webView()->mainFrameURL().path().endsWith("/ovane2/index.html"));
    // The priorities are held as texts. Since smaller numbers come first, -2 puts the main plug-in
    // ahead of the queue at -1.
    EXPECT_EQ(ovane.pluginPriorityDictionary().value(InstallerQueue::installerQueueID()), "-1");
    EXPECT_EQ(ovane.pluginPriorityDictionary().value(ZUNO_OVANE_PLUGIN_ID), "-2");
    EXPECT_EQ(quits, 0);
}

TEST_F(Controller, aMissingClientPreferenceFileGivesOneLogLineAndTheFatalDialogWhoseOkQuits)
{
    LaunchRecorder recorder;
    // No client preferences are written, so the launch finds no server address and stops short of
    // the page.
    make().launch();

    EXPECT_FALSE(controller->launchCompleted());
    EXPECT_FALSE(controller->mainWindow()->isVisible());
    EXPECT_EQ(controller->installerQueue(), nullptr);
    // Only the final notification comes; the steps that select the first row and open the sidebar
    // are left out.
    EXPECT_EQ(recorder.entries, QStringList{"adfl"});
    const QByteArray log =
        zuno::testing::readFile(zuno::platform::mapPath(zuno::core::personalZunoLogLocation));
    EXPECT_EQ(log.count("Unable to read prefereces located at"), 1) << log.toStdString();
    ASSERT_TRUE(panel().panel()->isVisible());
    EXPECT_EQ(panel().reason(), DialogPanelReason::FatalQuit);

    // A link without a queue is dropped.
    controller->handleOvaneLink(PolicyLink);

    clickMain();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(controller->hasTerminated());
    // The count is of the shared server, whose address this controller was never given.
    EXPECT_EQ(newCleanupRequests(), 0);
}

TEST_F(Controller, theCacheFolderGoesOnANewVersionAndStaysOnTheSame)
{
    struct Case {
        const char *name;
        std::optional<QString> recordedVersion; // none: no preference file
        bool folderKept;
        QString versionAfter;
    };
    // A missing file and an older version both clear the folder, but only an existing file gets
    // the new version: 9.3 becomes 9.4.1, while without a file none is created.
    const QList<Case> cases = {
        {"no preference file", std::nullopt, false, QString()},
        {"an older version", QStringLiteral("9.3"), false, Version},
        {"the same version", Version, true, Version},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OvaneCatalogPreferences preferences;
        // Takes away what the previous case recorded, so that the first case really has no file.
        QFile::remove(preferences.filePath());
        if (c.recordedVersion) {
            ASSERT_TRUE(preferences.setLastOpenedOvaneVersion(*c.recordedVersion));
        }
        // writeFile takes a path relative to the root, while the cache folder is given as an
        // absolute one.
        root.writeFile(QDir(root.path()).relativeFilePath(cacheFolder() + "/kept.txt"), "x");

        make().clearOvaneCacheIfNeeded();

        EXPECT_EQ(QFile::exists(cacheFolder() + "/kept.txt"), c.folderKept);
        EXPECT_EQ(QFile::exists(preferences.filePath()), c.recordedVersion.has_value());
        // Read through a new object, so the value comes from the file and not from the one used to
        // set it.
        EXPECT_EQ(OvaneCatalogPreferences().lastOpenedOvaneVersion(), c.versionAfter);
        controller.reset();
    }
}

TEST_F(Controller, disableCacheLeavesTheEngineWithoutAnHttpCache)
{
    QWebEngineProfile *profile = QWebEngineProfile::defaultProfile();
    // The default profile belongs to the whole program, so its cache type is kept and put back
    // below. The second controller, without the argument, must then leave that type as it is.
    const auto before = profile->httpCacheType();
    writeClientPreferences();
    make({QStringLiteral("Ovane"), QStringLiteral("-disableCache")}).applyDisableCache();
    EXPECT_EQ(profile->httpCacheType(), QWebEngineProfile::NoCache);
    profile->setHttpCacheType(before);
    make().applyDisableCache();
    EXPECT_EQ(profile->httpCacheType(), before);
}

TEST_F(Controller, inTheBackgroundTheWindowWaitsForActivateAndClosingItKeepsTheApplication)
{
    // Written before the controller is made, so that the launch already finds the flag.
    writeBundle("<key>LSUIElement</key><true/>");
    OvaneAppDelegate &ovane = launched();
    EXPECT_TRUE(ovane.backgroundFlagFound());
    EXPECT_FALSE(ovane.mainWindow()->isVisible());

    // Activate of another start, through the single-instance name on the session bus.
    OvaneSingleInstance single;
    ASSERT_EQ(single.claim(QString()), OvaneSingleInstance::Claim::Owner);
    ovane.attachSingleInstance(single);
    // Another start's calls, sent without waiting (the owner answers from this thread).
    const QDBusConnection starter = QDBusConnection::connectToBus(peers->sessionBus.address(), "activator");
    const auto call = [&](const QString &method, const QVariantList &arguments = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("com.zunosoftware.ovane"), QStringLiteral("/com/zunosoftware/ovane"),
            QStringLiteral("com.zunosoftware.ovane.Application"), method);
        message.setArguments(arguments);
        starter.asyncCall(message);
    };
    call(QStringLiteral("Activate"));
    ASSERT_TRUE(waitUntil([&] { return ovane.mainWindow()->isVisible(); }, loadTime));

    // Closing only hides the window here; the second Activate shows the same one again.
    ovane.mainWindow()->close();
    EXPECT_FALSE(ovane.mainWindow()->isVisible());
    EXPECT_FALSE(ovane.hasTerminated());
    call(QStringLiteral("Activate"));
    EXPECT_TRUE(waitUntil([&] { return ovane.mainWindow()->isVisible(); }, loadTime));

    // OpenURL hands a link over, queued at once, without a dialog.
    call(QStringLiteral("OpenURL"), {AppLink});
    EXPECT_TRUE(waitUntil([&] { return rows().size() == 1; }, loadTime));
    EXPECT_FALSE(panel().panel()->isVisible());
    // The connection is kept under its name for the whole program until it is dropped.
    QDBusConnection::disconnectFromBus("activator");
}

TEST_F(Controller, aCatalogPageThatNeverAnswersEndsInTheErrorPageAndTheWaitServesLinksAndClicks)
{
    // The catalog page's request is taken and never answered.
    zuno::testing::FakeHttpServer hanging;
    hanging.setReply(QStringLiteral("/ovane2/index.html"), {200, "text/html", {}, {}, true});
    hanging.setReply(QStringLiteral("/ovane2/ovresource/app/id/7"), AppResource);
    // The address in the preferences is this server's, so both the page and the item's fetch go to
    // it and not to the shared one.
    writeClientPreferences(QStringLiteral("http://127.0.0.1:%1").arg(hanging.port()));
    make();
    bool served = false;
    duringTheWait(hanging, [&] {
        // The launch is still waiting here: the link must be queued at once while the window stays
        // hidden, and the click must show the window without waiting for the page.
        controller->handleOvaneLink(AppLink);
        EXPECT_EQ(rows().size(), 1);
        EXPECT_FALSE(controller->mainWindow()->isVisible());
        controller->notificationClicked({{"entityid", 12}, {"entitytype", "policy"}, {"messageid", "3"}});
        EXPECT_TRUE(controller->mainWindow()->isVisible());
        // An item that ends refreshes the catalog page; that must not replace the guarded load.
        controller->mainPlugin()->navigationControlRefreshWebView();
        served = true;
        // The only thing that ends this wait: the request stays unanswered, and the watchdog runs
        // on the manual clock.
        clock.advance(OVPlugin::FirstLoadWatchdogMs);
    });

    EXPECT_TRUE(served);
    EXPECT_TRUE(controller->launchCompleted());
    EXPECT_EQ(controller->mainPlugin()->webView()->mainFrameURL(),
              QUrl::fromLocalFile(OVPlugin::errorPageName()));
    // The item queued during the wait is still there after the error page has replaced the
    // catalog.
    EXPECT_EQ(rows().size(), 1);
    EXPECT_FALSE(controller->hasTerminated());
}

TEST_F(Controller, aQuitDuringTheWaitEndsTheWaitThenAsksTheDecision)
{
    zuno::testing::FakeHttpServer hanging;
    hanging.setReply(QStringLiteral("/ovane2/index.html"), {200, "text/html", {}, {}, true});
    hanging.setReply(QStringLiteral("/ovane2/ovresource/app/id/7"), AppResource);
    writeClientPreferences(QStringLiteral("http://127.0.0.1:%1").arg(hanging.port()));
    make();
    // The menu item is triggered inside launch(). The wait has to end first and the quit follows,
    // so both are complete when launch() returns.
    duringTheWait(hanging, [&] { controller->quitItem()->trigger(); });

    EXPECT_TRUE(controller->hasTerminated());
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(controller->mainWindow()->isVisible());
    // Counted at the hanging server, whose address the controller has; newCleanupRequests() looks
    // at the shared one.
    EXPECT_EQ(hanging.requestCount(QStringLiteral("/ovane2/ovresource/cleanup")), 1);
}

// --- quitting ----------------------------------------------------------------------------------

TEST_F(Controller, theQuitDecision)
{
    launched();
    // Nothing pending: quit now, with one clean-up request.
    struct Case {
        const char *name;
        bool restart;
        int items;
        QString heading; // the dialog shown; empty: quit now
    };
    // Both cases have one item, so the first shows that a pending restart is asked about before
    // the items are.
    const QList<Case> cases = {
        {"restart pending and items", true, 1, "HEADING_REBOOT"},
        {"items only", false, 1, "HEADING_EXIT_WITH_ITEMS"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        controller->setRequiresRestart(c.restart);
        // Queued once: the app's item never finishes and is still there for the second case.
        if (rows().isEmpty())
            controller->handleOvaneLink(AppLink);
        ASSERT_EQ(controller->installerQueue()->count(), c.items);
        EXPECT_FALSE(controller->applicationShouldTerminate(nullptr));
        ASSERT_TRUE(waitUntil([&] { return panelShows(c.heading); }, loadTime));
        // Hidden so that the next check sees the dialog of its own decision.
        panel().hide();
    }
    controller->setRequiresRestart(false);

    // Items only: "No" keeps the application and its queue.
    controller->quitItem()->trigger();
    ASSERT_TRUE(panelShows("HEADING_EXIT_WITH_ITEMS"));
    EXPECT_EQ(panel().button()->text(), "No");
    EXPECT_EQ(panel().canelButton()->text(), "Yes");
    clickMain();
    EXPECT_FALSE(panel().panel()->isVisible());
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(controller->installerQueue()->count(), 1);
    EXPECT_EQ(newCleanupRequests(), 0);

    // "Yes" stops every item and quits, with one clean-up request.
    controller->quitItem()->trigger();
    ASSERT_TRUE(panelShows("HEADING_EXIT_WITH_ITEMS"));
    // "Yes" empties the queue, so the item is kept first for the wait at the end of the test.
    remember();
    clickSecond();
    EXPECT_EQ(controller->installerQueue()->count(), 0);
    EXPECT_EQ(quits, 1);
    // The quit lets go of the connection, yet the clean-up request it sent may still be on its
    // way, hence the wait for the count below.
    EXPECT_EQ(controller->zunoBinaryCommunication(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return newCleanupRequests() == 1; }, loadTime));
    EXPECT_FALSE(controller->rebootFlag());
}

TEST_F(Controller, aPendingRestartAsksTheLoginManagerAndARefusalIsToldBeforeTheQuit)
{
    launched();
    // The accepted round has to come first: the login manager is shared, and once its Reboot
    // method is replaced with one that raises, it goes on refusing.
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "accepted");
        if (refused) {
            // A fresh controller; the login manager now refuses.
            controller.reset();
            // The preferences that launched() wrote are still in the root, so a plain launch finds
            // the server again.
            make().launch();
            QString why;
            ASSERT_TRUE(peers->login1.callMock(
                "AddMethod",
                {"org.freedesktop.login1.Manager", "Reboot", "b", "",
                 "raise dbus.exceptions.DBusException('Interactive authentication required.', "
                 "name='org.freedesktop.DBus.Error.AccessDenied')"},
                &why))
                << why.toStdString();
        }
        // Taken after the mock was changed and before the click, so that only the controller's own
        // call is counted.
        const int callsBefore = peers->login1.managerCalls().size();
        const int quitsBefore = quits;
        controller->setRequiresRestart(true);
        controller->quitItem()->trigger();
        ASSERT_TRUE(panelShows("HEADING_REBOOT"));
        EXPECT_EQ(panel().button()->text(), "Reboot");
        clickMain();

        const auto calls = peers->login1.managerCalls();
        ASSERT_EQ(calls.size(), callsBefore + 1);
        EXPECT_EQ(calls.last().method, "Reboot");
        // The argument is the login manager's interactive flag, which allows it to ask the user
        // for authentication.
        EXPECT_EQ(calls.last().arguments, QVariantList{true});
        // The flag is set in both rounds; it tells that a restart was asked for, not that it was
        // granted.
        EXPECT_TRUE(controller->rebootFlag());
        if (refused) {
            // After a refusal the application stays until the message is confirmed. Each round
            // therefore ends with exactly one more quit, directly or after "OK".
            EXPECT_EQ(quits, quitsBefore);
            ASSERT_TRUE(panelShows("HEADING_REBOOT_FAILED"));
            EXPECT_EQ(panel().button()->text(), "OK");
            clickMain();
        }
        EXPECT_EQ(quits, quitsBefore + 1);
    }
}

TEST_F(Controller, aCleanupRouteThatNeverAnswersStillLetsTheQuitFinish)
{
    zuno::testing::FakeHttpServer hanging;
    // The page is answered, so the launch completes normally and only the clean-up is left
    // hanging.
    hanging.setPage(QStringLiteral("/ovane2/index.html"), "<html><body>catalog</body></html>");
    hanging.setReply(QStringLiteral("/ovane2/ovresource/cleanup"), {200, "text/html", {}, {}, true});
    hanging.setReply(QStringLiteral("/ovane2/ovresource/app/id/7"), AppResource);
    writeClientPreferences(QStringLiteral("http://127.0.0.1:%1").arg(hanging.port()));
    make().launch();
    ASSERT_TRUE(controller->launchCompleted());
    // The second on the clock passes once the request has left.
    QTimer advance;
    // terminate() waits inside its own event loop, so the clock has to be moved from a timer.
    // Moving it only after the request has arrived keeps the wait from ending before the server
    // has counted it.
    QObject::connect(&advance, &QTimer::timeout, [&] {
        if (hanging.requestCount(QStringLiteral("/ovane2/ovresource/cleanup")) > 0)
            clock.advance(1000);
    });
    advance.start(10);
    controller->terminate();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(hanging.requestCount(QStringLiteral("/ovane2/ovresource/cleanup")), 1);
}

TEST_F(Controller, theTerminateSignalAsksTheDecision)
{
    launched();
    zuno::platform::TerminationWatcher watcher([&] { controller->terminate(); },
                                               zuno::platform::TerminationWatcher::Requests::TerminateOnly);
    // Asserted before the first raise: without a watcher SIGTERM would end the test program
    // itself.
    ASSERT_TRUE(watcher.isWatching());

    // With an unfinished item: the dialog, and the application goes on.
    controller->handleOvaneLink(AppLink);
    std::raise(SIGTERM);
    // The signal is handled through the event loop and not inside raise(), so the dialog has to be
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return panelShows("HEADING_EXIT_WITH_ITEMS"); }, loadTime));
    EXPECT_EQ(quits, 0);
    clickMain();

    // With an empty queue: the quit, with the clean-up request.
    killAll();
    // The same signal with nothing unfinished: no dialog this time, and the quit is counted once.
    std::raise(SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }, loadTime));
    EXPECT_TRUE(waitUntil([&] { return newCleanupRequests() == 1; }, loadTime));
}

TEST_F(Controller, theSessionsEndIsCancelledOnlyWhenTheDecisionCancels)
{
    launched();
    controller->handleOvaneLink(AppLink);
    // False cancels the end of the session, since the user still has to answer. The decision is
    // the same as for the menu's quit, including its dialog.
    EXPECT_FALSE(controller->commitData(true));
    ASSERT_TRUE(panelShows("HEADING_EXIT_WITH_ITEMS"));
    clickMain();
    EXPECT_EQ(quits, 0);
    killAll();
    // With the queue empty the session may end, and the application's own quit has run by the time
    // this returns.
    EXPECT_TRUE(controller->commitData(true));
    EXPECT_EQ(quits, 1);
}

TEST_F(Controller, anUpgradeRelaunchesFromTheBundleOnlyWhenTheQueueIsEmpty)
{
    // The relauncher of the bundle folder records its arguments and reports that it is ready.
    const QString recorded = root.path() + QStringLiteral("/relauncher-arguments");
    // The arguments are written to a temporary name and then moved, so the test, which waits for
    // the final name to exist, cannot read half of them. READY is printed last.
    const QString helper = root.writeFile(
        QStringLiteral("bundle/relauncher"),
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + QFile::encodeName(recorded) + ".tmp\"\nmv \"" +
            QFile::encodeName(recorded) + ".tmp\" \"" + QFile::encodeName(recorded) + "\"\necho READY\n");
    // Qt's permission flags use one hexadecimal digit each for owner, user, group and others, so
    // this is read, write and execute for the first two and read and execute for the rest. An
    // octal 0755 would mean other flags.
    QFile::setPermissions(helper, QFileDevice::Permissions(0x7755));
    launched();
    // The alert of the upgrade is closed by its "OK".
    QTimer closer;
    // The alert is modal and runs its own event loop, so only a timer can click it away.
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (auto *alert = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            alert->buttons().first()->click();
    });
    closer.start(10);
    auto link = controller->zunoBinaryCommunication();

    // A busy queue: the dialog, nothing relaunched.
    controller->handleOvaneLink(AppLink);
    // The relaunch goes through the same decision as a quit, so one unfinished item is enough to
    // hold it back.
    link->restartApp();
    EXPECT_TRUE(panelShows("HEADING_EXIT_WITH_ITEMS"));
    EXPECT_FALSE(QFile::exists(recorded));
    panel().hide();

    killAll();
    link->handleUpgradeFinishedResponse({{"DidUpgrade", 1}});
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(recorded); }, loadTime));
    // The script prints each argument on a line of its own: the executable's path, the process to
    // wait for and "NoAuth", with a newline after the last one too.
    EXPECT_EQ(zuno::testing::readFile(recorded),
              (QStringList{zuno::platform::AppInfo::instance().executablePath(),
                           QString::number(QCoreApplication::applicationPid()), "NoAuth"}
                   .join('\n') +
               '\n')
                  .toUtf8());
    EXPECT_TRUE(waitUntil([&] { return quits >= 1; }, loadTime));
    EXPECT_EQ(newCleanupRequests(), 1);
}

// --- menus -------------------------------------------------------------------------------------

TEST_F(Controller, theMenuItems)
{
    OvaneAppDelegate &ovane = launched();
    int toggles = 0;
    int finds = 0;
    const auto toggle = NotificationCenter::defaultCenter().addObserver(
        ToggleDownloadsWindowNotification, nullptr, [&](const zuno::platform::Notification &) { ++toggles; });
    const auto find = NotificationCenter::defaultCenter().addObserver(
        FindSelectedNotification, nullptr, [&](const zuno::platform::Notification &) { ++finds; });

    ovane.showDownloads()->trigger();
    // The text names what the next click will do, so it reads "Hide" once the downloads are shown.
    EXPECT_EQ(ovane.showDownloads()->text(), "Hide Downloads");
    ovane.showDownloads()->trigger();
    EXPECT_EQ(ovane.showDownloads()->text(), "Show Downloads");
    EXPECT_EQ(toggles, 2);
    EXPECT_EQ(ovane.showDownloads()->shortcut(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L));
    ovane.findItem()->trigger();
    EXPECT_EQ(finds, 1);
    EXPECT_EQ(ovane.findItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(ovane.quitItem()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The observers count into locals of this test and must go before it ends.
    NotificationCenter::defaultCenter().removeObserver(toggle);
    NotificationCenter::defaultCenter().removeObserver(find);

    // Open in Browser: for the web plug-ins (the main one among them), not for a plug-in
    // without the hook; the other items always.
    EXPECT_TRUE(ovane.validateMenuItem(ovane.openInBrowser()));
    EXPECT_TRUE(ovane.openInBrowser()->isEnabled());
    ovane.setCurrentPlugin(5); // no plug-in on that row
    EXPECT_FALSE(ovane.validateMenuItem(ovane.openInBrowser()));
    EXPECT_TRUE(ovane.validateMenuItem(ovane.findItem()));
    // validateMenuItem only answers; it is the change of selection that updates the item's enabled
    // state.
    ovane.selectedCellChanged(5);
    EXPECT_FALSE(ovane.openInBrowser()->isEnabled());
    ovane.setCurrentPlugin(0);

    // The about box: the version, and 2014 without CopyrightYear.
    ovane.aboutItem()->trigger();
    ASSERT_NE(ovane.aboutBox(), nullptr);
    EXPECT_EQ(ovane.aboutBox()->windowTitle(), "Ovane");
    EXPECT_TRUE(ovane.aboutBox()->text().contains(Version));
    EXPECT_TRUE(ovane.aboutBox()->text().contains("2014"));
    // The box does not block the menu action, so the test can read it first. It goes away some
    // time after the click, hence the wait.
    ovane.aboutBox()->buttons().first()->click();
    EXPECT_TRUE(waitUntil([&] { return ovane.aboutBox() == nullptr; }, loadTime));
}

TEST_F(Controller, theFocusOrderAfterASelection)
{
    OvaneAppDelegate &ovane = launched();
    NotificationCenter::defaultCenter().post(SelectedCellChangedNotification, nullptr,
                                             {{NotificationObjectKey, 0}});
    // Lets the work that the selection put off run before the chain is read.
    QCoreApplication::processEvents();
    auto *item = ovane.ovToolbarDelegate()->itemForItemIdentifier(OVToolbarNavigationView::ItemIdentifier);
    auto *navigation = qobject_cast<OVToolbarNavigationView *>(item);
    ASSERT_NE(navigation, nullptr);
    ASSERT_NE(ovane.searchBar(), nullptr);
    QWidget *table = ovane.leftTableView();
    const QList<QWidget *> expected = {ovane.mainPlugin()->view(), ovane.searchBar(),  navigation->back(),
                                       navigation->forward(),      navigation->home(), table};
    // Along the chain from the sidebar: the plug-in's view, the search field, the three
    // buttons, and the sidebar again, each reached in that order.
    QList<QWidget *> reached;
    QWidget *widget = table;
    const QDeadlineTimer deadline(5s);
    // The chain is a ring that also holds other widgets, so these are passed over and only the
    // next expected one is taken. Meeting the sidebar before its turn means that the ring was
    // completed with something missing or out of order. The deadline bounds a chain that never
    // comes back to it.
    while (!deadline.hasExpired() && reached.size() < expected.size()) {
        widget = widget->nextInFocusChain();
        if (widget == expected.at(reached.size()))
            reached << widget;
        else if (widget == table)
            break;
    }
    EXPECT_EQ(reached, expected);
}

// --- links and notifications -------------------------------------------------------------------

TEST_F(Controller, theClassOfALink)
{
    // The class follows from matching text and not from a parsed query. "entity=appliance"
    // contains "entity=app" and so is a MacApp, the first link contains both "entity=ebook" and
    // "entity=app" and is an Ebook, and upper case does not match at all, which leaves
    // ZUNOPolicyTrigger, the answer when nothing else fits.
    const QList<std::pair<QString, QString>> cases = {
        {"ovane://x?entity=ebook&product=1&other=entity=app", "Ebook"},
        {"ovane://x?entity=configprofile&product=2", "ConfigProfile"},
        {"ovane://x?entity=app&product=3", "MacApp"},
        {"ovane://x?entity=appliance&product=4", "MacApp"},
        {"ovane://x?entity=patchpolicy&product=5", "ZUNOPolicyTrigger"},
        {"ovane://x?entity=policy&product=6", "ZUNOPolicyTrigger"},
        {"ovane://x?product=7&ENTITY=EBOOK", "ZUNOPolicyTrigger"},
    };
    for (const auto &[link, itemClass] : cases)
        EXPECT_EQ(OvaneAppDelegate::getClassForUrlString(link), itemClass) << link.toStdString();
}

TEST_F(Controller, linksFromTheCommandLineAndTwiceTheSameAreQueuedWithoutADialog)
{
    // The link stands after the program's name, as a desktop passes it, and is already queued when
    // the launch returns.
    launched({QStringLiteral("Ovane"), AppLink});
    EXPECT_EQ(rows().size(), 1);
    // The same link again while its item is unfinished: still one.
    controller->handleOvaneLink(AppLink);
    EXPECT_EQ(rows().size(), 1);
    EXPECT_EQ(controller->installerQueue()->count(), 1);
    EXPECT_FALSE(panel().panel()->isVisible());
}

TEST_F(Controller, anErrorDialogFromANotificationHidesOnItsClick)
{
    launched();
    // The dialog's content travels as a map under the object key. "hideOnClick" is the text "YES"
    // and not a boolean, and still has to be read as true.
    NotificationCenter::defaultCenter().post(
        PresentErrorDialogNotification, nullptr,
        {{NotificationObjectKey, QVariantMap{{"heading", "Download Failed"},
                                             {"message", "The book could not be downloaded."},
                                             {"buttonTitle", "OK"},
                                             {"hideOnClick", "YES"}}}});
    ASSERT_TRUE(panel().panel()->isVisible());
    EXPECT_EQ(panel().heading()->text(), "Download Failed");
    EXPECT_EQ(panel().reason(), DialogPanelReason::ErrorDialog);
    EXPECT_TRUE(panel().hideOnClick());
    clickMain();
    EXPECT_FALSE(panel().panel()->isVisible());
    EXPECT_EQ(quits, 0);
}

TEST_F(Controller, aNotificationClickBeforeThePageLoadedIsShownOnceAfterTheLoad)
{
    writeClientPreferences();
    make();
    // The click arrives while the launch waits for the page.
    QTimer poll;
    bool clicked = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const auto plugin = controller->mainPlugin();
        // The click must fall between the making of the web view and the end of its load. That
        // time may be short, so the timer asks every millisecond; the flag keeps it to one click.
        if (!clicked && plugin && plugin->webView() && !plugin->hasLoadedMainPage()) {
            clicked = true;
            controller->notificationClicked({{"entityid", 12}, {"entitytype", "policy"}, {"messageid", "3"}});
        }
    });
    poll.start(1);
    controller->launch();
    poll.stop();
    ASSERT_TRUE(clicked);
    ASSERT_TRUE(controller->launchCompleted());
    // The click is put off on the manual clock, so nothing is shown before this second has passed,
    // although the page has long been loaded.
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return pageCalls().size() >= 2; }, loadTime));
    // Three more seconds give a further attempt time to run. The list must still hold the two
    // calls, the entity first and then the mark as read.
    clock.advance(3000);
    EXPECT_EQ(pageCalls(), (QStringList{"showEntity:12:policy", "markNotificationAsRead:3"}));
}

TEST_F(Controller, aNotificationClickWithoutAMainPluginIsTriedAgainASecondLater)
{
    make().launch(); // no client preferences: no main plug-in
    panel().hide();
    controller->notificationClicked({{"entityid", 12}});
    EXPECT_TRUE(controller->mainWindow()->isVisible());
    // The click has already shown the window, so it is hidden to make the second attempt visible:
    // nothing at 999 ms, shown again at 1000 ms.
    controller->mainWindow()->hide();
    clock.advance(999);
    EXPECT_FALSE(controller->mainWindow()->isVisible());
    clock.advance(1);
    EXPECT_TRUE(controller->mainWindow()->isVisible());
    controller->mainWindow()->hide();
}

// --- the test hooks ------------------------------------------------------------------------------

TEST_F(Controller, theTestHooksExistOnlyWhenAskedForAndShowTheRowsAndTheDownloads)
{
    OvaneAppDelegate &ovane = launched();
    // The queue's rows are a type of their own on the bus, which Qt has to know before it can read
    // them from a reply.
    OvaneTestHooks::registerTypes();
    const QDBusConnection caller = QDBusConnection::connectToBus(peers->sessionBus.address(), "hooks-caller");
    // The answer, sent without waiting (the owner answers from this thread).
    const auto call = [&](const QString &method) {
        // A blocking call would stop the very thread that has to answer it. The call is therefore
        // sent off and the event loop runs until the reply is in.
        QDBusPendingCall pending = caller.asyncCall(QDBusMessage::createMethodCall(
            QStringLiteral("com.zunosoftware.ovane"), OvaneSingleInstance::objectPath(),
            QStringLiteral("com.zunosoftware.ovane.TestHooks"), method));
        EXPECT_TRUE(waitUntil([&] { return pending.isFinished(); }, loadTime)) << method.toStdString();
        return pending.reply();
    };
    const auto queueRows = [&] {
        const QDBusReply<QueueRowTexts> reply = call(QStringLiteral("QueueRows"));
        EXPECT_TRUE(reply.isValid()) << reply.error().message().toStdString();
        return reply.value();
    };

    // Only "1" turns the hooks on; any of these values leaves the interface unknown on the bus.
    // The variable is set before each attach. Each round's instance ends with the round, so the
    // next one can claim the name again.
    for (const char *value : {"", "0", "yes"}) {
        SCOPED_TRACE(value);
        environment.set("ZUNO_TEST_HOOKS", value);
        OvaneSingleInstance single;
        ASSERT_EQ(single.claim(QString()), OvaneSingleInstance::Claim::Owner);
        ovane.attachSingleInstance(single);
        const QDBusError error(call(QStringLiteral("QueueRows")));
        EXPECT_EQ(error.type(), QDBusError::UnknownInterface) << error.name().toStdString();
    }

    environment.set("ZUNO_TEST_HOOKS", "1");
    OvaneSingleInstance single;
    ASSERT_EQ(single.claim(QString()), OvaneSingleInstance::Claim::Owner);
    ovane.attachSingleInstance(single);
    EXPECT_EQ(queueRows(), QueueRowTexts{});

    // A policy that the agent runs to its end: its name, then "<the time of the end>, Succeeded".
    ovane.handleOvaneLink(PolicyLink);
    ASSERT_EQ(rows().size(), 1);
    const auto row = rows().first();
    ASSERT_TRUE(waitUntil(
        [&] { return row->statusLabelView()->text().endsWith(localizedString("PROCESS_SUCCEEDED")); },
        loadTime))
        << row->statusLabelView()->text().toStdString();
    // The outcome is compared with the row's own label, since it contains a time that the test
    // cannot know.
    EXPECT_EQ(queueRows(), (QueueRowTexts{{"Demo policy", row->statusLabelView()->text()}}));

    // ShowDownloads is the menu's toggle: the queue's popover shows, then goes.
    auto &downloads = *static_cast<OVShowDownloadsView *>(
        ovane.ovToolbarDelegate()->itemForItemIdentifier(OVShowDownloadsView::ItemIdentifier));
    EXPECT_EQ(call(QStringLiteral("ShowDownloads")).type(), QDBusMessage::ReplyMessage);
    ASSERT_NE(downloads.popover(), nullptr);
    EXPECT_TRUE(downloads.popover()->isVisible());
    // The popover shows the queue's own view and not a copy of it, and it is gone, not just
    // hidden, after the second call.
    EXPECT_EQ(downloads.popover()->content(), ovane.installerQueuePlugin()->view());
    EXPECT_EQ(ovane.showDownloads()->text(), "Hide Downloads");
    EXPECT_EQ(call(QStringLiteral("ShowDownloads")).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(downloads.popover(), nullptr);
    EXPECT_EQ(ovane.showDownloads()->text(), "Show Downloads");
    QDBusConnection::disconnectFromBus("hooks-caller");
}

// --- end to end --------------------------------------------------------------------------------

TEST_F(Controller, thePagesPolicyLinkRunsThroughTheDaemonAndTheAgentAndTheBadgeReachesTheDock)
{
    OvaneAppDelegate &ovane = launched();
    // The dock is shared, so the updates that earlier tests caused are dropped.
    peers->dock.clear();

    // The first click reaches the page once the shown window has drawn it.
    QDeadlineTimer nextClick;
    ASSERT_TRUE(waitUntil(
        [&] {
            // A default deadline has already expired, so the first click goes out at once and
            // further ones follow every 500 ms until a row appears.
            if (rows().isEmpty() && nextClick.hasExpired()) {
                zuno::testing::WebPluginWindow::click(*ovane.mainPlugin()->webView(), QPoint(40, 20));
                nextClick.setRemainingTime(500);
            }
            return !rows().isEmpty();
        },
        loadTime));
    // Several clicks may have reached the page by now, and they must still have given a single
    // item.
    EXPECT_EQ(rows().size(), 1);
    EXPECT_FALSE(panel().panel()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !daemonLines("TriggerPolicy").isEmpty(); }, loadTime));
    EXPECT_TRUE(daemonLines("TriggerPolicy").first().contains("LocalUsername"));

    // The agent answers; the row ends succeeded and the page reloads its items once.
    const auto row = rows().first();
    QStringList statusTexts;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Polled while the policy runs. A text is noted only when it differs from the last
            // one, so the list holds the changes in their order.
            const QString text = ovane.ovToolbarDelegate()->statusItem()->model().text();
            if (!text.isEmpty() && (statusTexts.isEmpty() || statusTexts.last() != text))
                statusTexts << text;
            // "<the time of the end>, Succeeded"
            return row->statusLabelView()->text().endsWith(localizedString("PROCESS_SUCCEEDED"));
        },
        loadTime))
        << row->statusLabelView()->text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return pageCalls().count("reloadPolicyXML") == 1; }, loadTime));
    // The agent's output translated, in its order: the text that each chunk ends with stays
    // until the next chunk (the installing line is followed at once by the installed one, which
    // names the item). The download's name keeps the line's own "...".
    const QStringList translated = {"Gathering information...", "Downloading Some Pkg.pkg......",
                                    "Installed Demo policy", "Cleaning up..."};
    // Looks for the expected texts in order and lets others stand between them: the index moves on
    // only when the next expected text is met, so four matches mean that all four appeared, in
    // this order.
    qsizetype shown = 0;
    for (const QString &text : statusTexts) {
        if (shown < translated.size() && text == translated.at(shown))
            ++shown;
    }
    EXPECT_EQ(shown, translated.size()) << statusTexts.join(" | ").toStdString();

    // The badge the page sets reaches the preference file and the dock.
    run(QStringLiteral("OvaneWebscriptHelper.updateBadgeNumber_(6)"));
    // Each attempt makes a new preferences object, so the number is read from the file.
    ASSERT_TRUE(waitUntil([&] { return OvaneCatalogPreferences().badgeNumber() == 6; }, loadTime));
    ASSERT_TRUE(waitUntil(
        [&] {
            // The last update is the one checked, because the running policy may have sent other
            // badge updates before the page's 6.
            peers->dock.sync(1s);
            return !peers->dock.updates().isEmpty() &&
                   peers->dock.updates().last().properties.value("count").toLongLong() == 6;
        },
        loadTime));
}

} // namespace

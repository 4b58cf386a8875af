// The main catalog plug-in in a real web view against the fake catalog server, with the
// management daemon's simulator on a private bus: the page's calls, what other origins see,
// the page functions, the login detection, the store-page rule, the application's own links
// and the certificate decision. The program runs its tests in one process: the engine starts
// once, and the bus, the simulator and the server are made once for all of them; each test
// has its own plug-in, services, daemon link and temporary root.
#include "catalog/app/CertificatePolicy.h"
#include "catalog/app/OvaneClientPreferences.h"
#include "catalog/app/OvanePlugin.h"
#include "catalog/app/OvaneURLBuilder.h"
#include "catalog/engine/OVDeployableObject.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/OVWebView.h"
#include "core/NSURLRequestWithIgnoreSSL.h"
#include "core/ZUNOLogger.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/PathMap.h"
#include "platform/UserDatabase.h"
#include "support/ZUNOSystemInformation.h"
#include "testing/ChildLines.h"
#include "testing/FakeCatalogServer.h"
#include "testing/FakeUrlOpener.h"
#include "testing/ManualClock.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"
#include "testing/catalog/WebPluginWindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace ovane;
using namespace std::chrono_literals;
using zuno::testing::waitUntil;
namespace dl = zuno::daemonlink;

namespace {

// Loads under a loaded machine take a while; no wait here ends early unless it failed.
constexpr auto loadTime = 30s;

// What the tests share: made before the first test, ended after the last. The simulator
// prints a line for each post it receives ("received ...") and makes ("daemon posts ...").
struct SharedPeers {
    zuno::testing::PrivateBus bus;
    zuno::testing::ChildLines daemon{QStringLiteral(ZUNO_DAEMON_SIMULATOR), {}};
    QStringList daemonLines;
    zuno::testing::FakeCatalogServer server;

    // The simulator's lines so far.
    const QStringList &lines()
    {
        for (QString line = daemon.nextLine(0ms); !line.isNull(); line = daemon.nextLine(0ms))
            daemonLines << line;
        return daemonLines;
    }
};

class CatalogPage : public zuno::testing::TempRootTest {
protected:
    static void SetUpTestSuite()
    {
        peers = new SharedPeers;
        dl::ZUNONotificationCenter::resetDefaultCenter();
        ASSERT_TRUE(peers->bus.isRunning());
        ASSERT_TRUE(peers->daemon.nextLine(loadTime).startsWith("READY"));
    }
    static void TearDownTestSuite()
    {
        delete peers;
        peers = nullptr;
        dl::ZUNONotificationCenter::resetDefaultCenter();
    }

    CatalogPage()
    {
        AppServices::resetLogger();
        services.title = QStringLiteral("Ovane");
        services.link = std::make_shared<ZUNOBinaryCommunication>();
        m_lineMark = peers->lines().size();
    }
    ~CatalogPage() override
    {
        EXPECT_TRUE(waitUntil([this] { return services.link->requestsInFlight() == 0; }));
        plugin.reset();
        services.link.reset();
        OvanePlugin::setStorePurchaseHost(QString());
        zuno::core::NSURLRequestWithIgnoreSSL::setHostDecision({});
        zuno::support::ZUNOSystemInformation::resetStaticVariables();
        AppServices::resetLogger();
    }

    static zuno::testing::FakeCatalogServer &server() { return peers->server; }

    // The main catalog plug-in for this vrq_url, shown in the pane as the sidebar shows it;
    // its first load is the catalog page's full address.
    void show(const QString &vrqURL = server().vrqURL(), bool allowInvalidCertificate = false)
    {
        preferences.setVrqPreferences(
            QVariantMap{{"vrq_url", vrqURL}, {"allowInvalidCertificate", allowInvalidCertificate}});
        const OvaneURLBuilder builder(preferences);
        services.ovaneURL = builder.getOvaneURL(true);
        plugin = OvanePlugin::create(&preferences, builder);
        ASSERT_NE(plugin, nullptr);
        services.pluginList.prepend(plugin);
        shown.show(*plugin);
    }
    OVWebView *webView() const { return plugin->webView(); }
    bool loaded() const { return plugin->hasLoadedMainPage() && !webView()->isLoading(); }
    bool showsCatalogPage() const
    {
        return loaded() && webView()->mainFrameURL().path().endsWith(QLatin1String("/ovane2/index.html"));
    }
    // Loads address through the plug-in and waits until the view shows it.
    void open(const QUrl &address)
    {
        plugin->loadWebpage(address.toString());
        ASSERT_TRUE(waitUntil([&] { return loaded() && webView()->mainFrameURL() == address; }, loadTime))
            << webView()->mainFrameURL().toString().toStdString();
    }

    // The script's value in the main frame of the page on screen.
    QVariant run(const QString &script, quint32 world = QWebEngineScript::MainWorld)
    {
        QVariant value;
        bool answered = false;
        webView()->page()->runJavaScript(script, world, [&](const QVariant &result) {
            value = result;
            answered = true;
        });
        EXPECT_TRUE(waitUntil([&] { return answered; }, loadTime)) << script.toStdString();
        return value;
    }
    QJsonValue runJson(const QString &script)
    {
        return QJsonDocument::fromJson(run("JSON.stringify([" + script + "])").toString().toUtf8())
            .array()
            .at(0);
    }
    QStringList pageCalls() { return runJson(QStringLiteral("window.__calls")).toVariant().toStringList(); }

    // The requests the daemon received since the test began ("received"), or passed on to
    // the agents ("daemon posts"), as "RequestType" or "UserLoggedIn <name>".
    QStringList daemonRequests(const QString &how = QStringLiteral("received")) const
    {
        static const QRegularExpression requestType(QStringLiteral("[{;] RequestType = ([^;}]*)"));
        static const QRegularExpression userName(QStringLiteral("[{;] Username = ([^;}]*)"));
        const QString prefix =
            how + QLatin1Char(' ') + dl::DaemonRequestEventName.mid(dl::EventPrefix.size());
        const QString passedOn =
            how + QLatin1Char(' ') + dl::AgentRequestEventName.mid(dl::EventPrefix.size());
        QStringList requests;
        const QStringList lines = peers->lines();
        for (qsizetype i = m_lineMark; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            if (!line.startsWith(prefix + QLatin1Char(' ')) && !line.startsWith(passedOn + QLatin1Char(' ')))
                continue;
            QString request = requestType.match(line).captured(1);
            if (request == dl::UserLoggedInRequest)
                request += QLatin1Char(' ') + userName.match(line).captured(1);
            requests << request;
        }
        return requests;
    }
    // Every request the link had started has reached the daemon.
    bool linkIdle() const { return services.link->requestsInFlight() == 0; }
    // The page's call whose effect shows that every call the page made before it was handled:
    // the calls arrive in order, one after another.
    void markerCall(int badge)
    {
        run(QStringLiteral("OvaneWebscriptHelper.updateBadgeNumber_(%1)").arg(badge));
        ASSERT_TRUE(waitUntil([&] { return services.badge == badge; }, loadTime));
    }

    QByteArray log() const
    {
        return zuno::testing::readFile(zuno::platform::mapPath(zuno::core::personalZunoLogLocation));
    }
    void setProductVersion(const char *version)
    {
        root.writeFile(QStringLiteral("etc/zuno/com.zunosoftware.zuno.sw_vers.plist"),
                       QByteArray("<plist version=\"1.0\"><dict><key>ProductVersion</key><string>") +
                           version + "</string></dict></plist>");
        zuno::support::ZUNOSystemInformation::resetStaticVariables();
    }

    static inline SharedPeers *peers = nullptr;
    zuno::testing::ScopedEnvironment environment;
    mutable zuno::testing::FakeAppServices services;
    zuno::testing::WebPluginWindow shown{services, root, environment};
    zuno::testing::FakeUrlOpener opener;
    OvaneClientPreferences preferences;
    std::shared_ptr<OvanePlugin> plugin;

private:
    qsizetype m_lineMark = 0;
};

TEST_F(CatalogPage, ThePagesCallsReachTheControllerAndTheDaemon)
{
    show();
    ASSERT_TRUE(waitUntil([&] { return showsCatalogPage(); }, loadTime));
    // The catalog page was asked for in its full form.
    const QStringList asked = server().catalog().requests();
    EXPECT_TRUE(std::any_of(asked.begin(), asked.end(), [](const QString &request) {
        return request.startsWith("/ovane2/index.html?en0=");
    })) << asked.join(", ").toStdString();
    run(QStringLiteral("OvaneWebscriptHelper.userLoggedIn_('');"
                       "OvaneWebscriptHelper.updateBadgeAndNotifications();"
                       "OvaneWebscriptHelper.userLoggedIn_('jdoe');"
                       "pluginObject.setRectX_Y_Width_Height_(10.7, 20, 300, -4);"
                       "OvaneWebscriptHelper.updateBadgeNumber_(41.9);"));
    ASSERT_TRUE(waitUntil([&] { return services.badge == 41; }, loadTime));
    EXPECT_EQ(services.lastClickedOnImage, QRectF(10, 20, 300, -4));
    ASSERT_TRUE(waitUntil([&] { return linkIdle() && daemonRequests().size() >= 2; }, loadTime));
    // Each request travels on a thread of its own: they arrive in any order. No name, no request.
    QStringList requests = daemonRequests();
    requests.sort();
    EXPECT_EQ(requests, (QStringList{"TriggerNotify", "UserLoggedIn jdoe"}));
    // The daemon hands the notification request on to the agents.
    ASSERT_TRUE(
        waitUntil([&] { return daemonRequests("daemon posts").contains("TriggerNotify"); }, loadTime));
}

TEST_F(CatalogPage, ThePageSeesOnlyItsTwoObjects)
{
    show();
    ASSERT_TRUE(waitUntil([&] { return showsCatalogPage(); }, loadTime));
    EXPECT_EQ(run(QStringLiteral("typeof qt")).toString(), "undefined");
    // The transport is there, in the application's own world.
    EXPECT_EQ(
        run(QStringLiteral("typeof qt.webChannelTransport"), QWebEngineScript::ApplicationWorld).toString(),
        "object");
    EXPECT_EQ(runJson(QStringLiteral("Object.getOwnPropertyNames(pluginObject)")).toVariant().toStringList(),
              QStringList{"setRectX_Y_Width_Height_"});
    EXPECT_EQ(runJson(QStringLiteral("Object.getOwnPropertyNames(OvaneWebscriptHelper).sort()"))
                  .toVariant()
                  .toStringList(),
              (QStringList{"updateBadgeAndNotifications", "updateBadgeNumber_", "userLoggedIn_"}));

    // Anything else, by the objects or by the event the objects send, reaches nothing, and the
    // objects cannot be replaced or changed.
    run(QStringLiteral(
        "try { pluginObject.setBadgeQty(5); } catch (e) {}"
        "try { OvaneWebscriptHelper.updateBadgeNumber_ = null; } catch (e) {}"
        "try { window.pluginObject = { setRectX_Y_Width_Height_: function () {} }; } catch (e) {}"
        "['setBadgeQty', 'call', 'loginReport', 'deleteLater', 'objectName', 'destroyed', "
        "'updateBadgeNumber:']"
        "  .forEach(function (name) { document.dispatchEvent(new CustomEvent('ovane-bridge-call',"
        "    { detail: JSON.stringify({ name: name, args: [5] }) })); });"
        "document.dispatchEvent(new CustomEvent('ovane-bridge-call', { detail: { name: 'updateBadgeNumber_',"
        "  args: [6] } }));"));
    markerCall(7);
    run(QStringLiteral("pluginObject.setRectX_Y_Width_Height_(1, 2, 3, 4)"));
    ASSERT_TRUE(waitUntil([&] { return services.lastClickedOnImage == QRectF(1, 2, 3, 4); }, loadTime));
    EXPECT_TRUE(services.username.isNull() || services.username.isEmpty());
    EXPECT_TRUE(daemonRequests().isEmpty());
}

TEST_F(CatalogPage, OtherOriginsGetNoBridge)
{
    show();
    ASSERT_TRUE(waitUntil([&] { return showsCatalogPage(); }, loadTime));
    const QString catalogOrigin = server().vrqURL();
    const QString foreignOrigin = server().foreignURL("/").toString().chopped(1);
    const auto frameReports = [&](bool asked) {
        QMap<QString, QVariantMap> reports;
        for (const QJsonValue &report : runJson(QStringLiteral("window.__frames")).toArray())
            if (report[QLatin1String("asked")].toBool() == asked)
                reports.insert(report[QLatin1String("origin")].toString(), report.toObject().toVariantMap());
        return reports;
    };
    ASSERT_TRUE(waitUntil([&] { return frameReports(false).size() == 2; }, loadTime));
    const QMap<QString, QVariantMap> seen = frameReports(false);
    const auto types = [](const QVariantMap &report) {
        return QStringList{report.value("helper").toString(), report.value("plugin").toString(),
                           report.value("qt").toString()};
    };
    EXPECT_EQ(types(seen.value(foreignOrigin)), (QStringList{"undefined", "undefined", "undefined"}));
    EXPECT_EQ(types(seen.value(catalogOrigin)), (QStringList{"object", "object", "undefined"}));

    // The foreign frame tries every way it has first; the own frame's call then arrives alone.
    run(QStringLiteral("askFrame('foreignFrame', 666)"));
    ASSERT_TRUE(waitUntil([&] { return frameReports(true).contains(foreignOrigin); }, loadTime));
    run(QStringLiteral("askFrame('ownFrame', 5)"));
    ASSERT_TRUE(waitUntil([&] { return services.badge == 5; }, loadTime));

    // A foreign page in the view sees neither object, and what it sends reaches nothing.
    open(server().foreignURL("/foreign.html"));
    EXPECT_EQ(runJson(QStringLiteral("window.__report")).toObject().toVariantMap(),
              (QVariantMap{{"helper", "undefined"}, {"plugin", "undefined"}, {"qt", "undefined"}}));
    open(server().catalogURL("/ovane2/index.html"));
    markerCall(8);
    ASSERT_TRUE(waitUntil([&] { return linkIdle(); }, loadTime));
    EXPECT_TRUE(daemonRequests().isEmpty()) << daemonRequests().join(", ").toStdString();
    EXPECT_EQ(services.lastClickedOnImage, QRectF());
}

TEST_F(CatalogPage, SearchAndNotificationsReachThePage)
{
    zuno::testing::ManualClock clock;
    show();
    // A notification clicked before the page has loaded is shown once it has.
    plugin->showEntityFromNotification(
        {{"entityid", 12}, {"entitytype", QStringLiteral("po\"licy")}, {"messageid", QStringLiteral("34")}});
    clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return showsCatalogPage(); }, loadTime));
    clock.advance(1000);
    clock.advance(5000);

    plugin->searchFieldDidSearchText(nullptr, QStringLiteral("a\"b<c>"));
    // A line break ends the script's string: that search fails in the page, harmlessly.
    plugin->searchFieldDidSearchText(nullptr, QStringLiteral("x\ny"));
    plugin->searchFieldDidClear(nullptr);
    ASSERT_TRUE(waitUntil([&] { return pageCalls().contains("clearSearch"); }, loadTime));
    EXPECT_EQ(pageCalls(), (QStringList{"showEntity:12:po\"licy", "markNotificationAsRead:34",
                                        "search:a&#x27;b&#x3c;c&#x3e;", "clearSearch"}));
    EXPECT_TRUE(log().contains("Searching for: a\"b<c>"));
    EXPECT_TRUE(log().contains("Clearing Search"));
}

TEST_F(CatalogPage, ReloadPolicyXMLFromAWorkerReturnsAfterThePageRanIt)
{
    show();
    ASSERT_TRUE(waitUntil([&] { return showsCatalogPage(); }, loadTime));
    const QString policies = QStringLiteral("/ovane2/policies.xml");
    const int before = server().catalog().requestCount(policies);
    std::atomic<bool> returned{false};
    int requestsWhenReturned = -1;
    std::thread worker([&] {
        plugin->reloadPolicyXML();
        returned = true;
    });
    // The page's function asks the server synchronously: it has asked by the time it ends.
    const bool ended = waitUntil(
        [&] {
            if (returned && requestsWhenReturned < 0)
                requestsWhenReturned = server().catalog().requestCount(policies) - before;
            return returned.load();
        },
        loadTime);
    worker.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(requestsWhenReturned, 1);

    // On the main thread it returns at once and the page runs it all the same.
    plugin->reloadPolicyXML();
    ASSERT_TRUE(waitUntil([&] { return server().catalog().requestCount(policies) - before == 2; }, loadTime));
    EXPECT_EQ(pageCalls(), (QStringList{"reloadPolicyXML", "reloadPolicyXML"}));
}

TEST_F(CatalogPage, TheSignedInUserIsReportedOnce)
{
    show();
    // The catalog page without a login: no user, the name is "".
    ASSERT_TRUE(waitUntil([&] { return showsCatalogPage() && !services.username.isNull(); }, loadTime));
    EXPECT_EQ(services.username, QLatin1String(""));

    open(server().catalogURL("/ovane2/login.html"));
    run(QStringLiteral("document.forms.loginForm.username.value = 'jdoe';"
                       "document.forms.loginForm.requestSubmit();"));
    ASSERT_TRUE(waitUntil([&] { return linkIdle() && daemonRequests() == QStringList{"UserLoggedIn jdoe"}; },
                          loadTime))
        << daemonRequests().join(", ").toStdString();
    EXPECT_EQ(services.username, "jdoe");
    EXPECT_TRUE(webView()->mainFrameURL().query().startsWith("username=jdoe"));

    // Later pages report nobody again.
    const int partials = server().catalog().requestCount("/ovane2/partial.html");
    plugin->navigationControlRefreshWebView();
    ASSERT_TRUE(waitUntil(
        [&] { return server().catalog().requestCount("/ovane2/partial.html") == partials + 1; }, loadTime));
    run(QStringLiteral("1"), QWebEngineScript::ApplicationWorld);
    ASSERT_TRUE(waitUntil([&] { return linkIdle(); }, loadTime));
    EXPECT_EQ(daemonRequests(), QStringList{"UserLoggedIn jdoe"});
    EXPECT_EQ(services.username, "jdoe");
}

TEST_F(CatalogPage, AForeignLoginPageNamesNobody)
{
    show();
    ASSERT_TRUE(waitUntil([&] { return showsCatalogPage() && !services.username.isNull(); }, loadTime));
    open(server().foreignURL("/foreign-login.html"));
    const int partials = server().catalog().requestCount("/ovane2/partial.html");
    // Its form sends the name to the catalog page itself.
    run(QStringLiteral("document.forms.loginForm.username.value = 'mallory';"
                       "document.forms.loginForm.requestSubmit();"));
    ASSERT_TRUE(waitUntil(
        [&] { return server().catalog().requestCount("/ovane2/partial.html") == partials + 1; }, loadTime));
    EXPECT_EQ(webView()->mainFrameURL().query(), "username=mallory");
    run(QStringLiteral("1"), QWebEngineScript::ApplicationWorld);
    ASSERT_TRUE(waitUntil([&] { return linkIdle(); }, loadTime));
    EXPECT_TRUE(daemonRequests().isEmpty()) << daemonRequests().join(", ").toStdString();
    EXPECT_EQ(services.username, QLatin1String(""));
}

TEST_F(CatalogPage, TheStorePageOpensInTheBrowserOnOldSystems)
{
    OvanePlugin::setStorePurchaseHost(server().foreignURL("/").host());
    const QUrl store = server().foreignURL(zuno::testing::FakeCatalogServer::storePagePath());
    show();
    ASSERT_TRUE(waitUntil([&] { return showsCatalogPage(); }, loadTime));
    const QUrl catalog = webView()->mainFrameURL();

    setProductVersion("10.8");
    plugin->loadWebpage(store.toString());
    ASSERT_TRUE(waitUntil([&] { return !opener.opened().isEmpty() && loaded(); }, loadTime));
    EXPECT_EQ(opener.opened(), QList<QUrl>{store});
    EXPECT_EQ(webView()->mainFrameURL(), catalog);
    EXPECT_EQ(server().foreign().requestCount(store.path()), 0);
    EXPECT_FALSE(services.dialog_panel()->isActive());

    setProductVersion("10.9");
    open(store);
    EXPECT_EQ(server().foreign().requestCount(store.path()), 1);
    EXPECT_EQ(opener.opened().size(), 1);
}

TEST_F(CatalogPage, OvaneLinksReachTheControllerFromAnyPage)
{
    show();
    ASSERT_TRUE(waitUntil([&] { return showsCatalogPage(); }, loadTime));
    zuno::testing::WebPluginWindow::click(*webView(), QPoint(40, 20));
    ASSERT_TRUE(waitUntil([&] { return services.ovaneLinks.size() == 1; }, loadTime));
    open(server().foreignURL("/foreign.html"));
    zuno::testing::WebPluginWindow::click(*webView(), QPoint(40, 20));
    ASSERT_TRUE(waitUntil([&] { return services.ovaneLinks.size() == 2; }, loadTime));
    EXPECT_EQ(services.ovaneLinks,
              (QStringList{"ovane://x?entity=policy&product=12", "ovane://x?entity=app&product=7"}));

    // Only web addresses load in the catalog's view.
    plugin->loadWebpage(QStringLiteral("file:///etc/passwd"));
    // A round trip through the page: by then any failure report has arrived.
    run(QStringLiteral("1"));
    ASSERT_TRUE(waitUntil([&] { return loaded(); }, loadTime));
    EXPECT_EQ(webView()->mainFrameURL(), server().foreignURL("/foreign.html"));
    EXPECT_TRUE(log().contains("Refusing to load \"file:///etc/passwd\""));
    EXPECT_FALSE(services.dialog_panel()->isActive());
    EXPECT_TRUE(opener.opened().isEmpty());
}

// An item of the catalog, for its name-and-icon request.
class CatalogItem : public OVDeployableObject {
public:
    CatalogItem()
    {
        setEntityType(dl::PolicyEntity);
        setEntityId(12);
    }
};

TEST_F(CatalogPage, AnUntrustedCertificateIsAcceptedOnlyForTheCatalogWhileItIsSelected)
{
    // The items' failed requests wait between their attempts on the clock.
    zuno::testing::ManualClock clock;
    services.pluginList << OVPlugin::initWithDictionary({{"title", "Other"}, {"id", "com.example.other"}});
    // Another plug-in is selected while the page loads (the catalog comes first): refused.
    services.currentRow = 1;
    show(server().secureVrqURL(), true);
    CertificatePolicy::install(std::make_shared<OvaneClientPreferences>(preferences));
    const QString errorPage = QUrl::fromLocalFile(OVPlugin::errorPageName()).toString();
    ASSERT_TRUE(waitUntil([&] { return loaded(); }, loadTime));
    EXPECT_EQ(webView()->mainFrameURL().toString(), errorPage);
    // The catalog selected: accepted, with a warning naming the host.
    services.currentRow = 0;
    plugin->navigationControlRefreshWebView();
    ASSERT_TRUE(waitUntil([&] { return showsCatalogPage(); }, loadTime));
    EXPECT_EQ(webView()->mainFrameURL().scheme(), "https");
    EXPECT_TRUE(log().contains("WARNING: accepting an untrusted certificate for 127.0.0.1"));

    // The items' requests follow the same decision; "localhost" is another host.
    const struct {
        QString resourceURL;
        int selected;
        QString name;
    } cases[] = {
        {server().secureURL("/ovane2/ovresource").toString(), 0, "Demo policy"},
        {server().secureURL("/ovane2/ovresource").toString(), 1, "Shown name"},
        {server().secureURL("/ovane2/ovresource").toString().replace("127.0.0.1", "localhost"), 0,
         "Shown name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.resourceURL.toStdString() + " selected " + std::to_string(c.selected));
        services.resourceURL = c.resourceURL;
        services.currentRow = c.selected;
        auto item = std::make_shared<CatalogItem>();
        item->setName(QStringLiteral("Shown name"));
        item->getImageAndName();
        EXPECT_EQ(item->name(), c.name);
    }
}

} // namespace

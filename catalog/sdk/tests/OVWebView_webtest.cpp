#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/OVPlugin.h"
#include "catalog/sdk/OVWebStatusHub.h"
#include "catalog/sdk/OVWebView.h"
#include "catalog/sdk/OVWebViewToolbar.h"
#include "core/ZUNOLogger.h"
#include "platform/PathMap.h"
#include "testing/FakeHttpServer.h"
#include "testing/FakeUrlOpener.h"
#include "testing/ManualClock.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Wait.h"
#include "testing/catalog/FakeAppServices.h"
#include "testing/catalog/WebPluginWindow.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <thread>

using namespace ovane;
using namespace std::chrono_literals;
using zuno::testing::FakeHttpServer;
using zuno::testing::waitUntil;

namespace {

// Loads under a loaded machine take a while; no wait here ends early unless it failed.
constexpr auto loadTime = 30s;

const QByteArray plainPage = "<html><head><title>Catalog</title></head><body style='background:#fff'>"
                             "<h1>Catalog</h1><p>Items for this computer.</p></body></html>";

// A window whose right-hand pane shows one web plug-in, served by a fake web server, with
// the application's services, the opener double, a temporary root and a private runtime
// folder (the error page's).
class WebPluginTest : public zuno::testing::TempRootTest {
protected:
    WebPluginTest()
    {
        AppServices::resetLogger();
        services.title = QStringLiteral("Ovane");
        server.setPage(QStringLiteral("/index.html"), plainPage);
    }
    ~WebPluginTest() override
    {
        plugin.reset();
        AppServices::resetLogger();
    }

    // A web plug-in for address, shown in the pane as the sidebar shows it.
    void show(const QString &address, bool addressBar = true)
    {
        plugin = OVPlugin::initWithDictionary({{"title", "Catalog"}, {"url", address}});
        ASSERT_NE(plugin, nullptr);
        plugin->setShowToolbar(addressBar);
        shown.show(*plugin);
    }
    OVWebView *webView() const { return plugin->webView(); }
    bool loaded() const { return plugin->hasLoadedMainPage() && !webView()->isLoading(); }
    QByteArray log() const
    {
        return zuno::testing::readFile(zuno::platform::mapPath(zuno::core::personalZunoLogLocation));
    }
    bool errorPageShown() const
    {
        return loaded() && webView()->mainFrameURL() == QUrl::fromLocalFile(OVPlugin::errorPageName());
    }
    // The text the page in the view shows, as a reader sees it.
    QString shownText() const
    {
        // The answer may come after a failed wait: it goes to state the callback shares.
        const auto text = std::make_shared<std::optional<QString>>();
        webView()->page()->toPlainText([text](const QString &shown) { *text = shown; });
        EXPECT_TRUE(waitUntil([&] { return text->has_value(); }, loadTime));
        return text->value_or(QString());
    }
    bool panelShows(int reason) const
    {
        return services.dialog_panel()->isActive() && services.dialog_panel()->reason() == reason;
    }

    // A pointer move over the page, at pos in the view's coordinates.
    void movePointerTo(QPoint pos)
    {
        QWidget *page = webView()->engineView()->focusProxy();
        ASSERT_NE(page, nullptr);
        QMouseEvent move(QEvent::MouseMove, page->mapFrom(webView(), pos), page->mapTo(page->window(), pos),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(page, &move);
    }
    // The engine keeps hidden widgets of its own at the top level; only shown ones are windows.
    static qsizetype visibleWindows()
    {
        const QWidgetList all = QApplication::topLevelWidgets();
        return std::count_if(all.begin(), all.end(),
                             [](const QWidget *widget) { return widget->isVisible(); });
    }
    bool barSettledAt(const QRect &frame) const { return webView()->toolbar()->geometry() == frame; }

    zuno::testing::ScopedEnvironment environment;
    mutable zuno::testing::FakeAppServices services;
    zuno::testing::WebPluginWindow shown{services, root, environment};
    QWidget &window = shown.window;
    QWidget *pane = shown.pane;
    zuno::testing::FakeUrlOpener opener;
    FakeHttpServer server;
    std::shared_ptr<OVPlugin> plugin;
};

TEST_F(WebPluginTest, APageLoadsAndThePluginFollowsItsState)
{
    QList<double> started, finished;
    QObject::connect(&OVWebStatusHub::instance(), &OVWebStatusHub::progressStarted, &window,
                     [&](OVWebView *view) { started << view->estimatedProgress(); });
    QObject::connect(&OVWebStatusHub::instance(), &OVWebStatusHub::progressFinished, &window,
                     [&](OVWebView *view) { finished << view->estimatedProgress(); });

    show(server.url("/index.html").toString());
    EXPECT_TRUE(plugin->hasLoadedView());
    EXPECT_TRUE(plugin->hasStartedLoadingMainPage());
    EXPECT_FALSE(plugin->hasLoadedMainPage());
    EXPECT_EQ(services.toolbar.statusItem.webStatusListens, 1);

    ASSERT_TRUE(waitUntil([&] { return loaded(); }, loadTime));
    EXPECT_EQ(webView()->mainFrameURL(), server.url("/index.html"));
    EXPECT_EQ(webView()->page()->title(), "Catalog");
    EXPECT_EQ(server.requestCount("/index.html"), 1);
    EXPECT_TRUE(log().contains("Loading webpage \"" + server.url("/index.html").toEncoded() + "\""));
    EXPECT_EQ(started, (QList<double>{0.1}));
    EXPECT_EQ(finished, (QList<double>{0.0}));

    // A later appearance starts no second first load.
    plugin->viewDidAppear();
    EXPECT_EQ(services.toolbar.statusItem.webStatusListens, 1);
    // The home button follows the progress again and loads the main page again.
    plugin->navigationControlHomeClicked();
    EXPECT_EQ(services.toolbar.statusItem.webStatusListens, 2);
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/index.html") == 2 && loaded(); }, loadTime));

    // The catalog engine asks for pages from its own threads.
    server.setPage(QStringLiteral("/store.html"), plainPage);
    std::thread([&] { plugin->loadWebpage(server.url("/store.html").toString()); }).join();
    ASSERT_TRUE(waitUntil([&] { return webView()->mainFrameURL() == server.url("/store.html") && loaded(); },
                          loadTime));
    EXPECT_EQ(plugin->url(), server.url("/index.html").toString());
}

TEST_F(WebPluginTest, ThePointerNearTheTopShowsTheAddressBar)
{
    show(server.url("/index.html").toString());
    ASSERT_TRUE(waitUntil([&] { return loaded(); }, loadTime));
    OVWebViewToolbar *bar = webView()->toolbar();
    EXPECT_EQ(webView()->viewableToolbarFrame(), QRect(0, 0, 800, 18));
    EXPECT_EQ(webView()->hiddenToolbarFrame(), QRect(0, -18, 800, 18));
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible() && barSettledAt(webView()->hiddenToolbarFrame()); }));

    movePointerTo({100, 2});
    EXPECT_FALSE(webView()->isToolbarHidden());
    EXPECT_EQ(bar->text(), server.url("/index.html").toString());
    ASSERT_TRUE(waitUntil([&] { return barSettledAt(webView()->viewableToolbarFrame()); }));
    QDir().mkpath(ZUNO_SCREENSHOT_DIR);
    // The X server's picture of the window: a widget grab renders the engine's view once more
    // in this process, beside the engine's own compositor.
    window.screen()->grabWindow(window.winId()).save(QStringLiteral(ZUNO_SCREENSHOT_DIR "/OVWebView.png"));

    movePointerTo({100, 30}); // between 5 and 50 points down: unchanged
    EXPECT_FALSE(webView()->isToolbarHidden());
    movePointerTo({100, 50});
    EXPECT_TRUE(webView()->isToolbarHidden());
    ASSERT_TRUE(waitUntil([&] { return barSettledAt(webView()->hiddenToolbarFrame()); }));

    // A click on the page hides it too.
    movePointerTo({100, 2});
    EXPECT_FALSE(webView()->isToolbarHidden());
    QWidget *page = webView()->engineView()->focusProxy();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(100, 200), page->mapTo(&window, QPoint(100, 200)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page, &press);
    EXPECT_TRUE(webView()->isToolbarHidden());

    // While the view is resized the bar is out of sight; then it waits above the new top edge.
    movePointerTo({100, 2});
    webView()->resize(640, 480);
    EXPECT_FALSE(bar->isVisible());
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }));
    EXPECT_TRUE(webView()->isToolbarHidden());
    EXPECT_EQ(bar->geometry(), QRect(0, -18, 640, 18));
    EXPECT_EQ(webView()->viewableToolbarFrame(), QRect(0, 0, 640, 18));
}

TEST_F(WebPluginTest, AViewWithoutTheAddressBarNeverShowsIt)
{
    show(server.url("/index.html").toString(), false);
    ASSERT_TRUE(waitUntil([&] { return loaded(); }, loadTime));
    movePointerTo({100, 1});
    EXPECT_TRUE(webView()->isToolbarHidden());
    EXPECT_FALSE(webView()->toolbar()->isVisible());
}

// The page names the address by its server and path: its query (the catalog's holds the
// computer's hardware addresses, its identifier and the user's name) is left out.
TEST_F(WebPluginTest, AFailedLoadShowsTheErrorPageWithTheAddressAndTheReasonInWords)
{
    const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(FakeHttpServer::closedPort());
    const struct {
        const char *what;
        QString address;
        QString shownAddress;
        QString reason; // %1 the address shown
        QByteArray logged;
    } cases[] = {
        {"a page the server does not have", server.url("/a&b/missing.html?uuid=1&user=me").toString(),
         server.url("/a&b/missing.html").toString(),
         "the server answered that the page %1 was not found (HTTP 404)", "Error Domain=http Code=404 "},
        {"no server on the port", closed + "/index.html?uuid=1&user=me#top", closed + "/index.html",
         "the server of %1 refused the connection; it may not be running", "Error Domain=net Code=-102 "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        show(c.address);
        ASSERT_TRUE(waitUntil([&] { return errorPageShown(); }, loadTime));
        EXPECT_TRUE(plugin->hasLoadedMainPage());
        EXPECT_FALSE(services.dialog_panel()->isActive());
        EXPECT_EQ(webView()->page()->title(), "Ovane Encountered a Problem");
        const QString message =
            "The page of \"Catalog\" could not be loaded: " + c.reason.arg(c.shownAddress) + ".";
        const QString text = shownText();
        EXPECT_TRUE(text.contains(message)) << text.toStdString();
        EXPECT_FALSE(text.contains('<')) << text.toStdString();
        const QByteArray page = zuno::testing::readFile(OVPlugin::errorPageName());
        EXPECT_TRUE(page.contains(c.shownAddress.toHtmlEscaped().toUtf8())) << page.constData();
        EXPECT_FALSE(page.contains("uuid")) << page.constData();
        EXPECT_TRUE(log().contains("Error Loading WebPage\n" + c.logged)) << log().constData();
    }
}

TEST_F(WebPluginTest, AnInterruptedLoadShowsTheLoadErrorDialog)
{
    // A download cannot show in the view: its load is broken off.
    FakeHttpServer::Reply download;
    download.contentType = "application/octet-stream";
    download.body = "payload";
    download.headers = {{"Content-Disposition", "attachment; filename=payload.bin"}};
    server.setReply(QStringLiteral("/payload.bin"), download);

    show(server.url("/index.html").toString());
    ASSERT_TRUE(waitUntil([&] { return loaded(); }, loadTime));
    plugin->loadWebpage(server.url("/payload.bin").toString());
    ASSERT_TRUE(waitUntil([&] { return panelShows(DialogPanelReason::PageLoadError); }, loadTime));
    DialogPanelController *panel = services.dialog_panel();
    EXPECT_EQ(panel->heading()->text(), "Ovane Could Not Show the Page");
    EXPECT_EQ(panel->message()->text(), "Loading the page was interrupted at " +
                                            server.url("/index.html").toString() + ". Please try again.");
    EXPECT_EQ(panel->button()->text(), "OK");
    EXPECT_NE(webView()->mainFrameURL(), QUrl::fromLocalFile(OVPlugin::errorPageName()));
}

TEST_F(WebPluginTest, AnAlertShowsTheDialogPanel)
{
    show(server.url("/index.html").toString());
    ASSERT_TRUE(waitUntil([&] { return loaded(); }, loadTime));
    webView()->page()->runJavaScript(QStringLiteral("alert('Your item is ready');"));
    ASSERT_TRUE(waitUntil([&] { return panelShows(DialogPanelReason::PageAlert); }, loadTime));
    DialogPanelController *panel = services.dialog_panel();
    EXPECT_EQ(panel->heading()->text(), "Ovane");
    EXPECT_EQ(panel->message()->text(), "Your item is ready");
    EXPECT_TRUE(panel->hideOnClick());
}

TEST_F(WebPluginTest, NewWindowsOpenWebAddressesInTheBrowserOnly)
{
    show(server.url("/index.html").toString());
    ASSERT_TRUE(waitUntil([&] { return loaded(); }, loadTime));
    const qsizetype windows = visibleWindows();
    webView()->page()->runJavaScript(QStringLiteral("window.open('file:///etc/passwd');"
                                                    "window.open('https://store.example/item?id=7');"));
    ASSERT_TRUE(waitUntil([&] { return !opener.opened().isEmpty(); }, loadTime));
    EXPECT_EQ(opener.opened(), (QList<QUrl>{QUrl("https://store.example/item?id=7")}));
    EXPECT_EQ(visibleWindows(), windows);

    // A request for any other scheme that reaches the plug-in is refused.
    plugin->webViewCreateWebViewWithRequest(*webView(), QUrl("file:///etc/passwd"));
    EXPECT_EQ(opener.opened().size(), 1);
}

TEST_F(WebPluginTest, AFirstLoadThatNeverEndsShowsTheErrorPageAfterItsWatchdog)
{
    zuno::testing::ManualClock clock;
    FakeHttpServer::Reply hang;
    hang.hang = true;
    server.setReply(QStringLiteral("/hang"), hang);

    show(server.url("/hang").toString());
    ASSERT_TRUE(
        waitUntil([&] { return server.requestCount("/hang") == 1 && webView()->isLoading(); }, loadTime));
    clock.advance(OVPlugin::FirstLoadWatchdogMs - 1);
    EXPECT_TRUE(webView()->isLoading());
    clock.advance(1);
    ASSERT_TRUE(waitUntil([&] { return errorPageShown(); }, loadTime));
    EXPECT_TRUE(log().contains("Error Domain=net Code=-7"));
    EXPECT_TRUE(
        zuno::testing::readFile(OVPlugin::errorPageName())
            .contains("the server of " + server.url("/hang").toEncoded() + " did not answer in time."));
    EXPECT_FALSE(services.dialog_panel()->isActive());
}

TEST_F(WebPluginTest, AFirstLoadTheEngineFallsSilentOnStillEndsInTheErrorPageAtItsWatchdog)
{
    // The engine's reports of the guarded load never reach the view: from its request (the load
    // is never reported as started), or from its start on (its end after the stop never comes).
    for (const bool silentFromTheStart : {true, false}) {
        SCOPED_TRACE(silentFromTheStart ? "never started" : "never ended");
        zuno::testing::ManualClock clock;
        FakeHttpServer::Reply hang;
        hang.hang = true;
        server.setReply(QStringLiteral("/hang"), hang);
        plugin =
            OVPlugin::initWithDictionary({{"title", "Catalog"}, {"url", server.url("/hang").toString()}});
        ASSERT_NE(plugin, nullptr);
        plugin->viewWillAppear();
        QSignalBlocker silent(webView()->page());
        if (!silentFromTheStart)
            silent.unblock();
        shown.show(*plugin);
        if (!silentFromTheStart) {
            ASSERT_TRUE(waitUntil([&] { return webView()->isLoading(); }, loadTime));
            silent.reblock();
        }

        const QByteArray timedOut = "Error Loading WebPage\nError Domain=net Code=-7 \"the server of " +
                                    server.url("/hang").toEncoded() +
                                    " did not answer in time\" URL=" + server.url("/hang").toEncoded();
        const qsizetype before = log().count(timedOut);
        clock.advance(OVPlugin::FirstLoadWatchdogMs - 1);
        EXPECT_EQ(log().count(timedOut), before);
        clock.advance(1);
        EXPECT_EQ(log().count(timedOut), before + 1);
        silent.unblock();
        ASSERT_TRUE(waitUntil([&] { return errorPageShown(); }, loadTime));
        EXPECT_FALSE(services.dialog_panel()->isActive());
        EXPECT_EQ(log().count(timedOut), before + 1);
    }
}

} // namespace

TEST_F(WebPluginTest, TheApplicationsOwnLinksGoToTheControllerWithoutAnErrorDialog)
{
    // The browser follows such a link only on a user's click: the test clicks with the pointer.
    server.setPage(
        QStringLiteral("/links.html"),
        "<html><body style='margin:0'>"
        "<a href='ovane://x?entity=policy&amp;product=12' style='display:block;height:100px'>Item</a>"
        "<iframe style='border:0;display:block;height:100px' srcdoc=\"<body style='margin:0'>"
        "<a href='OVANE://x?entity=app&amp;product=7' style='display:block;height:100px'>App</a>\">"
        "</iframe></body></html>");
    show(server.url("/links.html").toString(), false);
    ASSERT_TRUE(waitUntil([&] { return loaded(); }, loadTime));
    const QUrl page = webView()->mainFrameURL();
    const auto click = [&](QPoint pos) { zuno::testing::WebPluginWindow::click(*webView(), pos); };
    click(QPoint(40, 50));
    ASSERT_TRUE(waitUntil([&] { return services.ovaneLinks.size() == 1; }, loadTime));
    click(QPoint(40, 150));
    ASSERT_TRUE(waitUntil([&] { return services.ovaneLinks.size() == 2; }, loadTime));
    EXPECT_EQ(services.ovaneLinks,
              (QStringList{"ovane://x?entity=policy&product=12", "ovane://x?entity=app&product=7"}));

    // A round trip through the page after the clicks: by then any failure report has arrived.
    bool answered = false;
    webView()->page()->runJavaScript(QStringLiteral("1"), [&](const QVariant &) { answered = true; });
    ASSERT_TRUE(waitUntil([&] { return answered; }, loadTime));
    EXPECT_FALSE(services.dialog_panel()->isActive());
    EXPECT_EQ(webView()->mainFrameURL(), page);
    EXPECT_TRUE(opener.opened().isEmpty());
}

#include "catalog/app/OvanePlugin.h"

#include "catalog/app/OvaneClientPreferences.h"
#include "catalog/app/OvanePageScripts.h"
#include "catalog/app/OvaneURLBuilder.h"
#include "catalog/app/OvaneWebscriptHelper.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OVWebView.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "support/ZUNOOperatingSystem.h"
#include "support/ZUNOSystemInformation.h"

#include <QMenu>
#include <QPointer>
#include <QUrl>
#include <exception>
#include <future>
#include <mutex>
#include <utility>

namespace ovane {

namespace {

const QString kDefaultStorePurchaseHost = QStringLiteral("buy.itunes.apple.com");
const QString kStorePagePath = QStringLiteral("associateVPPUserWithITSAccount");
constexpr qint64 kShowEntityRetryMs = 1000;

std::mutex g_storeHostMutex;
QString g_storePurchaseHost;

// The end of a page script that a thread waits for: finished when the page has run it, or
// when the last handle goes without that.
class PageScriptCompletion {
public:
    ~PageScriptCompletion() { finish(); }
    std::future<void> future() { return m_promise.get_future(); }
    void finish()
    {
        std::call_once(m_finished, [this] { m_promise.set_value(); });
    }

private:
    std::promise<void> m_promise;
    std::once_flag m_finished;
};

// A notification's number: a number, or decimal text; anything else is 0.
qint64 notificationNumber(const QVariant &value)
{
    bool ok = false;
    const qint64 number = value.typeId() == QMetaType::QString ? value.toString().trimmed().toLongLong(&ok)
                                                               : value.toLongLong(&ok);
    return ok ? number : 0;
}

} // namespace

QString OvanePlugin::storePurchaseHost()
{
    const std::lock_guard lock(g_storeHostMutex);
    return g_storePurchaseHost.isEmpty() ? kDefaultStorePurchaseHost : g_storePurchaseHost;
}

void OvanePlugin::setStorePurchaseHost(const QString &host)
{
    const std::lock_guard lock(g_storeHostMutex);
    g_storePurchaseHost = host;
}

bool OvanePlugin::isStorePage(const QUrl &url)
{
    return url.host().contains(storePurchaseHost(), Qt::CaseInsensitive) &&
           url.path().contains(kStorePagePath);
}

std::shared_ptr<OvanePlugin> OvanePlugin::create(const OvaneClientPreferences *clientPreferences,
                                                 const OvaneURLBuilder &urlBuilder)
{
    if (!clientPreferences || !clientPreferences->vrqPreferences())
        return nullptr;
    return makePlugin<OvanePlugin>(*clientPreferences, urlBuilder);
}

OvanePlugin::OvanePlugin(const OvaneClientPreferences &clientPreferences, const OvaneURLBuilder &urlBuilder)
    : m_catalogOrigin(QUrl(clientPreferences.vrqURL()))
{
    const QString url = urlBuilder.getOvaneURL(true);
    const zuno::platform::AppInfo &info = zuno::platform::AppInfo::instance();
    AppServices *services = AppServices::instance();
    const QString title = info.infoValue(QStringLiteral("PluginTitle")).toString();
    const QString subtitle = info.infoValue(QStringLiteral("PluginSubtitle")).toString();
    setPluginID(ZUNO_OVANE_PLUGIN_ID);
    setUrl(url);
    setTitle(!title.isEmpty() ? title : services ? services->appTitle() : QString());
    setSubtitle(!subtitle.isEmpty() ? subtitle : QUrl(url).host());
    if (services)
        setImage(services->imageNamed(ApplicationIconName));
    setShowToolbar(false);
}

OvanePlugin::~OvanePlugin() = default;

void OvanePlugin::searchFieldDidSearchText(QWidget *, const QString &text)
{
    zuno::platform::RunLoop::post(this, [this, text] { searchForString(text); });
}

void OvanePlugin::searchFieldDidClear(QWidget *)
{
    zuno::platform::RunLoop::post(this, [this] { clearSearch(); });
}

void OvanePlugin::searchForString(const QString &text)
{
    AppServices::log(QStringLiteral("Searching for: %1").arg(text));
    runPageScript(searchScript(text));
}

void OvanePlugin::clearSearch()
{
    AppServices::log(QStringLiteral("Clearing Search"));
    runPageScript(clearSearchScript());
}

QString OvanePlugin::encodeSearchString(const QString &text)
{
    return ovane::encodeSearchString(text);
}

void OvanePlugin::showEntityFromNotification(const QVariantMap &notification)
{
    if (webView() && hasLoadedMainPage()) {
        runPageScript(showEntityScript(notificationNumber(notification.value(QStringLiteral("entityid"))),
                                       notification.value(QStringLiteral("entitytype")).toString(),
                                       notificationNumber(notification.value(QStringLiteral("messageid")))));
        return;
    }
    zuno::platform::Clock::instance().singleShot(
        kShowEntityRetryMs, this, [this, notification] { showEntityFromNotification(notification); });
}

void OvanePlugin::reloadPolicyXML()
{
    if (zuno::platform::RunLoop::isMainThread()) {
        runPageScript(reloadPolicyXMLScript());
        return;
    }
    // The engine runs scripts asynchronously: the caller waits for the page's answer. Every
    // path that drops the script (no plug-in, no view, the page gone) drops the last handle
    // of the completion and so releases the caller.
    auto completion = std::make_shared<PageScriptCompletion>();
    std::future<void> ran = completion->future();
    zuno::platform::RunLoop::post(this, [this, completion] {
        runPageScript(reloadPolicyXMLScript(), [completion] { completion->finish(); });
    });
    completion.reset();
    ran.wait();
}

void OvanePlugin::loadWebpage(const QString &address)
{
    const QString scheme = QUrl(address).scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        AppServices::log(
            QStringLiteral("Refusing to load \"%1\" in the catalog: not a web address").arg(address));
        return;
    }
    OVPlugin::loadWebpage(address);
}

std::unique_ptr<QMenu> OvanePlugin::menuForRightClickWithEvent(QMouseEvent *)
{
    return nullptr;
}

void OvanePlugin::webViewDidFinishLoad(OVWebView &view)
{
    OVPlugin::webViewDidFinishLoad(view);
    endFirstLoad();
}

void OvanePlugin::webViewDidFailProvisionalLoad(OVWebView &view, const OVWebLoadError &error)
{
    OVPlugin::webViewDidFailProvisionalLoad(view, error);
    // Any other failure loads the error page, whose end finishes the first load.
    if (error.code == OVWebLoadError::FrameLoadInterrupted)
        endFirstLoad();
}

void OvanePlugin::endFirstLoad()
{
    if (m_firstLoadEnded)
        return;
    m_firstLoadEnded = true;
    emit firstLoadEnded();
    const OVWebView *view = webView();
    const bool showsErrorPage = view && view->mainFrameURL() == QUrl::fromLocalFile(errorPageName());
    if (std::exchange(m_refreshAfterFirstLoad, false) && !showsErrorPage)
        navigationControlRefreshWebView();
}

void OvanePlugin::navigationControlRefreshWebView()
{
    // The base moves a call from another thread to the main thread, through this override.
    if (zuno::platform::RunLoop::isMainThread() && hasStartedLoadingMainPage() && !m_firstLoadEnded) {
        AppServices::log(QStringLiteral("Refreshing the catalog page once its first load has ended"));
        m_refreshAfterFirstLoad = true;
        return;
    }
    OVPlugin::navigationControlRefreshWebView();
}

void OvanePlugin::setRect(qint32 x, qint32 y, qint32 width, qint32 height)
{
    if (AppServices *services = AppServices::instance())
        services->setLastClickedOnImage(QRectF(x, y, width, height));
}

void OvanePlugin::handleLoginDetectionResult(const QVariant &result)
{
    AppServices *services = AppServices::instance();
    if (!services)
        return;
    const LoginDetector::Step step = m_loginDetector.feed(result, services->loggedInUsername());
    if (!step.report.isNull()) {
        services->setLoggedInUsername(step.report);
        OvaneWebscriptHelper::userLoggedIn(step.report);
    }
    if (step.setEmptyUsername)
        services->setLoggedInUsername(QLatin1String(""));
}

bool OvanePlugin::webViewShouldStartLoad(OVWebView &, const QUrl &url, bool)
{
    return shouldLoadInView(url);
}

bool OvanePlugin::shouldLoadInView(const QUrl &url)
{
    if (!isStorePage(url))
        return true;
    bool oldSystem = false;
    try {
        const auto os = zuno::support::ZUNOSystemInformation().currentOperatingSystem();
        oldSystem = os && os->isLessThanOrEqualToVersionString(QStringLiteral("10.8"));
    } catch (const std::exception &error) {
        // No version known: the page loads as on any later system.
        AppServices::log(
            QStringLiteral("Unable to read the OS version: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!oldSystem)
        return true;
    openInDefaultBrowser(url);
    return false;
}

} // namespace ovane

// The catalog page's bridge: the only file of the plug-in that sees the web engine.
//
// The page's scripts never see the channel. It lives in an isolated script world, where our
// relay opens it, and only in documents of the catalog's origin. In the page's own world a
// small shim defines window.OvaneWebscriptHelper and window.pluginObject (frozen, with exactly
// the page's names); each call dispatches one event, its detail a JSON text, on the top
// document when that is of the catalog's origin, else on its own. The relay forwards only the
// allowed names, and the application acts on a call only while the page on screen is of the
// catalog's origin. Documents of other origins get neither the objects nor the transport.
#include "catalog/app/OvanePlugin.h"
#include "catalog/app/OvaneWebscriptHelper.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OVWebView.h"
#include "platform/RunLoop.h"

#include <QFile>
#include <QPointer>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInterceptor>

namespace ovane {

namespace {

const QString kCallEvent = QStringLiteral("ovane-bridge-call");

// The one object of the channel; the relay reaches nothing else of the application.
class OvaneBridgeEndpoint : public QObject {
    Q_OBJECT
public:
    OvaneBridgeEndpoint(OvanePlugin &plugin, QWebEnginePage &page)
        : QObject(&page), m_plugin(&plugin), m_page(page)
    {
    }

public slots:
    void call(const QString &message)
    {
        if (!fromCatalog(QStringLiteral("call")))
            return;
        OvanePageCall::dispatchMessage(message);
    }
    void loginReport(const QString &name)
    {
        if (m_plugin && fromCatalog(QStringLiteral("login form")))
            m_plugin->handleLoginDetectionResult(name);
    }

private:
    bool fromCatalog(const QString &what) const
    {
        if (m_plugin && m_plugin->catalogOrigin().matches(m_page.url()))
            return true;
        AppServices::logDebug(
            QStringLiteral("Page bridge: %1 from %2 dropped").arg(what, m_page.url().toString()));
        return false;
    }

    QPointer<OvanePlugin> m_plugin;
    QWebEnginePage &m_page;
};

// The login detection's script, answered only by a document of the catalog's origin: any
// other counts as neither page. The document on screen may change between the request and
// the answer, so the page's address when the answer arrives does not tell who answered.
QString guardedLoginDetectionScript(const CatalogOrigin &origin)
{
    return QStringLiteral("if (location.origin === '%1') { %2 } else { '%3'; }")
        .arg(origin.serialized(), loginDetectionScript(), ZUNO_OVANE_NOT_MAIN_OR_LOGIN_PAGE);
}

// Every ".html" request of the page asks the page on screen what it is (login detection).
class LoginRequestWatch : public QWebEngineUrlRequestInterceptor {
public:
    LoginRequestWatch(OvanePlugin &plugin, QWebEnginePage &page)
        : QWebEngineUrlRequestInterceptor(&page), m_plugin(&plugin), m_page(&page)
    {
    }

    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        if (!info.requestUrl().path().contains(QLatin1String(".html")))
            return;
        zuno::platform::RunLoop::post(this, [this] { ask(); });
    }

private:
    void ask()
    {
        if (!m_page || !m_plugin)
            return;
        m_page->runJavaScript(guardedLoginDetectionScript(m_plugin->catalogOrigin()),
                              QWebEngineScript::ApplicationWorld,
                              [plugin = m_plugin, page = m_page](const QVariant &result) {
                                  if (plugin && page && plugin->catalogOrigin().matches(page->url()))
                                      plugin->handleLoginDetectionResult(result);
                              });
    }

    QPointer<OvanePlugin> m_plugin;
    QPointer<QWebEnginePage> m_page;
};

QString scriptText(const QString &body, const CatalogOrigin &origin)
{
    QString origin_literal = QStringLiteral("'%1'").arg(origin.serialized());
    return QString(body)
        .replace(QStringLiteral("__ORIGIN__"), origin_literal)
        .replace(QStringLiteral("__EVENT__"), QStringLiteral("'%1'").arg(kCallEvent));
}

// The isolated world: opens the channel and forwards the shim's calls with allowed names.
const char *const kRelay = R"JS(
(function () {
  if (location.origin !== __ORIGIN__ || typeof qt === 'undefined' || !qt.webChannelTransport) return;
  var allowed = { updateBadgeNumber_: 1, updateBadgeAndNotifications: 1, userLoggedIn_: 1,
                  setRectX_Y_Width_Height_: 1 };
  var bridge = null, queue = [];
  function send(fn) { if (bridge) fn(bridge); else queue.push(fn); }
  document.addEventListener(__EVENT__, function (e) {
    var m;
    try { m = JSON.parse(e.detail); } catch (x) { return; }
    if (!m || typeof m.name !== 'string' || !Object.prototype.hasOwnProperty.call(allowed, m.name)) return;
    var text = JSON.stringify({ name: m.name, args: Array.isArray(m.args) ? m.args : [] });
    send(function (b) { b.call(text); });
  }, true);
  document.addEventListener('submit', function (e) {
    var form = e.target;
    if (!form || form.getAttribute('name') !== 'loginForm' || !form.elements['username']) return;
    var name = String(form.elements['username'].value);
    send(function (b) { b.loginReport(name); });
  }, true);
  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.ovaneBridge;
    queue.splice(0).forEach(function (fn) { fn(bridge); });
  });
})();
)JS";

// The page's world: the two objects, with exactly the page's names.
const char *const kShim = R"JS(
(function () {
  if (location.origin !== __ORIGIN__) return;
  var target = document;
  try { if (window.top !== window && window.top.location.origin === __ORIGIN__) target = window.top.document; }
  catch (x) {}
  function send(name, args) {
    target.dispatchEvent(new CustomEvent(__EVENT__,
      { detail: JSON.stringify({ name: name, args: Array.prototype.slice.call(args) }) }));
  }
  var helper = Object.freeze({
    updateBadgeNumber_: function (n) { send('updateBadgeNumber_', [n]); },
    updateBadgeAndNotifications: function () { send('updateBadgeAndNotifications', []); },
    userLoggedIn_: function (name) { send('userLoggedIn_', [name]); }
  });
  var plugin = Object.freeze({
    setRectX_Y_Width_Height_: function (x, y, w, h) { send('setRectX_Y_Width_Height_', [x, y, w, h]); }
  });
  Object.defineProperty(window, 'OvaneWebscriptHelper', { value: helper });
  Object.defineProperty(window, 'pluginObject', { value: plugin });
})();
)JS";

QWebEngineScript makeScript(const QString &name, const QString &source, quint32 world)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setWorldId(world);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    return script;
}

// The channel's script library, from the resource of Qt's web channel library.
QString webChannelLibrary()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (file.open(QIODevice::ReadOnly))
        return QString::fromUtf8(file.readAll());
    AppServices::log(QStringLiteral("Unable to read %1: the catalog page cannot reach the application")
                         .arg(file.fileName()));
    return QString();
}

} // namespace

void OvanePlugin::viewWillAppear()
{
    OVPlugin::viewWillAppear();
    OVWebView *view = webView();
    if (m_pageHooksInstalled || !view || !view->page())
        return;
    m_pageHooksInstalled = true;
    QWebEnginePage &page = *view->page();
    auto *channel = new QWebChannel(&page);
    channel->registerObject(QStringLiteral("ovaneBridge"), new OvaneBridgeEndpoint(*this, page));
    page.setWebChannel(channel, QWebEngineScript::ApplicationWorld);
    page.scripts().insert(
        makeScript(QStringLiteral("ovane-relay"),
                   webChannelLibrary() + scriptText(QString::fromUtf8(kRelay), m_catalogOrigin),
                   QWebEngineScript::ApplicationWorld));
    page.scripts().insert(makeScript(QStringLiteral("ovane-shim"),
                                     scriptText(QString::fromUtf8(kShim), m_catalogOrigin),
                                     QWebEngineScript::MainWorld));
    page.setUrlRequestInterceptor(new LoginRequestWatch(*this, page));
}

void OvanePlugin::runPageScript(const QString &script, std::function<void()> ran)
{
    OVWebView *view = webView();
    if (!view || !view->page())
        return;
    if (!ran) {
        view->page()->runJavaScript(script);
        return;
    }
    view->page()->runJavaScript(script, QWebEngineScript::MainWorld,
                                [ran = std::move(ran)](const QVariant &) { ran(); });
}

} // namespace ovane

#include "OvanePageBridge.moc"

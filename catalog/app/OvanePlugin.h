#pragma once
// The main catalog plug-in: the sidebar's first entry, a web plug-in showing the management
// server's catalog page, and the bridge between that page and the application (the page's
// calls, the page functions the application runs, the login detection and the store-page
// rule). The page bridge itself lives in OvanePageBridge.cpp, the only file that sees the web
// engine; it is offered to documents of the catalog's own origin only (CatalogOrigin.h).

#include "catalog/app/CatalogOrigin.h"
#include "catalog/app/LoginDetector.h"
#include "catalog/sdk/OVMainPluginInterface.h"
#include "catalog/sdk/OVPlugin.h"

#include <QVariantMap>
#include <functional>
#include <memory>

namespace ovane {

class OvaneClientPreferences;
class OvaneURLBuilder;

class OvanePlugin : public OVPlugin, public OVMainPluginInterface {
    Q_OBJECT
public:
    // The host of the store's purchase service that the store-page rule looks for.
    static QString storePurchaseHost();
    // Tests point the rule at their own server; an empty host restores the default.
    static void setStorePurchaseHost(const QString &host);

    // The store's page for linking a volume-purchase account: its host contains the purchase
    // host and its path "associateVPPUserWithITSAccount".
    static bool isStorePage(const QUrl &url);

    // The plug-in, or none without client preferences. Made through makePlugin.
    static std::shared_ptr<OvanePlugin> create(const OvaneClientPreferences *clientPreferences,
                                               const OvaneURLBuilder &urlBuilder);
    ~OvanePlugin() override;

    // The search field's hooks move their work to the main thread without waiting.
    void searchFieldDidSearchText(QWidget *searchField, const QString &text) override;
    void searchFieldDidClear(QWidget *searchField) override;
    void searchForString(const QString &text);
    void clearSearch();
    static QString encodeSearchString(const QString &text);
    // entityid and messageid as numbers or decimal text, entitytype as text; retried every
    // second until the page has loaded.
    void showEntityFromNotification(const QVariantMap &notification);

    // Runs the page's reloadPolicyXML() on the main thread. From another thread it returns
    // once the page has run it (or no longer can: the view or the page went away); on the
    // main thread it returns at once.
    void reloadPolicyXML() override;
    // Loads only http and https addresses; any other is refused and logged.
    void loadWebpage(const QString &address) override;
    // A refresh asked for while the first load is under way waits for its end: loading the page
    // again then would take the place of the load that the watchdog guards. It is done once the
    // first load ended, unless that ended in the error page (the server did not answer).
    void navigationControlRefreshWebView() override;
    std::unique_ptr<QMenu> menuForRightClickWithEvent(QMouseEvent *event) override;
    void openInBrowser() override {}
    // The base's first appearance makes the web view; then the page hooks are installed once.
    void viewWillAppear() override;

    // The first page load has ended: some page (the error page included) finished loading, or
    // the load was interrupted and the reason-4 dialog shows. firstLoadEnded is emitted once,
    // on the main thread, when that happens.
    bool firstLoadHasEnded() const { return m_firstLoadEnded; }
    void webViewDidFinishLoad(OVWebView &view) override;
    void webViewDidFailProvisionalLoad(OVWebView &view, const OVWebLoadError &error) override;

    // The page's rectangle of the last clicked image, to the controller.
    void setRect(qint32 x, qint32 y, qint32 width, qint32 height);

    // The catalog's origin, that of vrq_url.
    const CatalogOrigin &catalogOrigin() const { return m_catalogOrigin; }
    // One answer of the login-detection script (or of the login form's submission).
    void handleLoginDetectionResult(const QVariant &result);

    // The store-page rule: on 10.8 or lower the store's page opens in the default browser and
    // the frame does not load it (a failing sw_vers counts as a later version).
    bool webViewShouldStartLoad(OVWebView &view, const QUrl &url, bool isMainFrame) override;
    // The same rule for one address: false when it went to the browser instead.
    bool shouldLoadInView(const QUrl &url);

protected:
    OvanePlugin(const OvaneClientPreferences &clientPreferences, const OvaneURLBuilder &urlBuilder);
    template <typename T, typename... Args> friend std::shared_ptr<T> makePlugin(Args &&...args);

signals:
    void firstLoadEnded();

private:
    void endFirstLoad();

    // The script in the page's main world, main frame; nothing without a web view. ran, when
    // given, is called once the page has run it.
    void runPageScript(const QString &script, std::function<void()> ran = {});

    CatalogOrigin m_catalogOrigin;
    bool m_pageHooksInstalled = false;
    bool m_firstLoadEnded = false;
    bool m_refreshAfterFirstLoad = false;
    LoginDetector m_loginDetector;
};

} // namespace ovane

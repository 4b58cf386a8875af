#pragma once
// The standard catalog plug-in. Made from a plug-in file's dictionary it is a web plug-in:
// it shows its address in an OVWebView in the right-hand pane, or opens it in the user's
// default browser. It is also the base of the main catalog plug-in and of the installer
// queue's pane, and it makes the plug-in of a loaded bundle (initWithBundle).
//
// A web plug-in makes its web view at its first appearance and starts its first load once,
// at its first viewDidAppear; that load has a watchdog, so a server that never answers
// ends in the error page instead of a launch that waits for ever. It serves its web view:
// a failed load shows the error page (or, when the load was interrupted, a reason-4
// dialog), an alert shows the dialog panel, a new window opens in the default browser.
//
// Threads: see OVPluginProtocol. loadMainPage, loadWebpage and
// navigationControlRefreshWebView may be called from any thread: they log on the caller's
// thread and load on the main thread, in the order they were asked (at once when asked there).
// No lock is held while the web view loads, so an observer of the load may load the plug-in
// again. Everything else that touches views is main-thread only.

#include "catalog/sdk/OVPluginProtocol.h"
#include "catalog/sdk/OVWebViewDelegate.h"

#include <QLabel>
#include <QPointer>
#include <QVariantMap>
#include <atomic>
#include <mutex>
#include <vector>

namespace ovane {

class OVBundle;
class OVWebView;

// The identifier of the main catalog plug-in.
inline const QString ZUNO_OVANE_PLUGIN_ID = QStringLiteral("com.zunosoftware.ovane.ovaneweb");

class OVPlugin : public OVPluginProtocol, public OVWebViewDelegate {
    Q_OBJECT
public:
    // How long the first page load may take before it is stopped and the error page shows.
    static constexpr qint64 FirstLoadWatchdogMs = 60000;

    // An empty plug-in: no view, texts, image, address or identifier; no address bar.
    OVPlugin();
    ~OVPlugin() override;

    // A web plug-in from a plug-in file's dictionary ("url", "title", "subtitle", "image",
    // "imagepath", "id", "openInBrowserAutomatically", "priority"), with the address bar on;
    // nullptr when it has no title, no subtitle and no image. A "priority" is recorded in the
    // application's priority table under the "id"; a priority without an "id" throws a
    // zuno::ZUNOException, which rejects the file.
    static std::shared_ptr<OVPlugin> initWithDictionary(const QVariantMap &dictionary);
    // The plug-in of a loaded bundle, made by its principal class; nullptr when the bundle has
    // none or the class makes none. A plug-in with RootAccess receives the application
    // controller unless the bundle lies in the user's home folder; the priority of the
    // bundle's "Contents/DeploymentInfo.plist" ("20" without one) is recorded under its
    // identifier.
    static std::shared_ptr<OVPluginProtocol> initWithBundle(const OVBundle &bundle);
    // A plug-in file's address made fit for the web view: every piece between "#" and "%"
    // percent-escaped in UTF-8 (so existing escapes and a fragment stay as written), and
    // "http://" in front when it has no scheme.
    static QString urlStringForWebViewFromPlistURLString(const QString &address);
    // Opens url in the user's default browser. Only web and mail addresses (http, https,
    // mailto) leave the application this way; any other is refused and logged.
    static bool openInDefaultBrowser(const QUrl &url);

    // The error page: "OVErrorPage.html" in the user's private temporary folder.
    static QString errorPageName();
    // text with the XML entities encoded and every character outside ASCII as "&#x...;".
    static QString encodedStringForDisplayInHTML(const QString &text);
    // Writes the error page for heading and message; its file URL.
    static QString createErrorPageWithHeading(const QString &heading, const QString &message);

    Capabilities capabilities() const override;
    QWidget *view() const override;
    QImage image() const override;
    QString title() const override;
    QString subtitle() const override;
    QString url() const override;
    QString pluginID() const override;
    // Replaces and deletes the current view.
    void setView(QWidget *view) override;
    void setImage(const QImage &image) override;
    void setTitle(const QString &title) override;
    void setSubtitle(const QString &subtitle) override;
    void setUrl(const QString &url) override;
    void setPluginID(const QString &pluginID);
    bool openInBrowserAutomatically() const override;
    // image from the file at path; a null image when it cannot be read.
    void setImageWithFile(const QString &path);
    bool isURLPlugin() const;

    void viewWillAppear() override;
    void viewDidAppear() override;
    // Makes the web view (replacing the current view) and serves it.
    void createWebView();
    // Loads url; the main catalog plug-in first takes the catalog page's current address.
    void loadMainPage();
    // Loads address without changing url.
    virtual void loadWebpage(const QString &address);
    // "title", "subtitle", "url" and "image" (TIFF data), each when it is set.
    QVariantMap toDictionary() const;
    // The dialog panel with heading, message and an "OK" button, hidden on click.
    void showErrorHeading(const QString &heading, const QString &message, int reason);

    void navigationControlBackClicked() override;
    void navigationControlForwardClicked() override;
    // The toolbar follows the web view's progress, then the main page loads again.
    void navigationControlHomeClicked() override;
    // A web view loads the main page again; a plug-in that opens in the browser opens its
    // address there again.
    virtual void navigationControlRefreshWebView();
    // The names the toolbar has long used.
    void navigationConrtolBackClicked() { navigationControlBackClicked(); }
    void navigationConrtolForwardClicked() { navigationControlForwardClicked(); }
    void navigationConrtolHomeClicked() { navigationControlHomeClicked(); }
    // For a URL plug-in, a menu whose one item opens the plug-in in the browser.
    std::unique_ptr<QMenu> menuForRightClickWithEvent(QMouseEvent *event) override;
    // For a URL plug-in, opens the page on screen (else url) in the default browser.
    virtual void openInBrowser();

    // The web view, when the view is one.
    OVWebView *webView() const;
    bool hasLoadedView() const { return m_hasLoadedView; }
    bool hasStartedLoadingMainPage() const { return m_hasStartedLoadingMainPage; }
    // Some page, the error page included, finished loading in the web view.
    bool hasLoadedMainPage() const { return m_hasLoadedMainPage; }
    void setHasLoadedMainPage(bool loaded) { m_hasLoadedMainPage = loaded; }
    // Whether the web view shows its hover address bar.
    bool showToolbar() const { return m_showToolbar; }
    void setShowToolbar(bool show) { m_showToolbar = show; }
    // The view shown instead of a web view by a plug-in that opens in the browser.
    QWidget *openInBrowserView() const { return m_openInBrowserView; }
    QLabel *openInBrowserImage() const { return m_openInBrowserImage; }
    QLabel *openInBrowserText() const { return m_openInBrowserText; }

    void webViewDidFinishLoad(OVWebView &view) override;
    void webViewDidFailProvisionalLoad(OVWebView &view, const OVWebLoadError &error) override;
    void webViewRunJavaScriptAlert(OVWebView &view, const QString &message) override;
    void webViewCreateWebViewWithRequest(OVWebView &view, const QUrl &url) override;
    QString webViewRunOpenPanel(OVWebView &view) override;

private:
    template <typename T> T read(const T &field) const;
    template <typename T> void write(T &field, T value);
    void createOpenInBrowserView();
    void loadMainPage(qint64 watchdogMs);
    // Logs the load, queues it and has the queue loaded on the main thread.
    void loadInWebView(const QString &address, qint64 watchdogMs);
    // Main thread: loads every queued load, in order.
    void runPendingLoads();
    void startListeningForWebStatus();

    struct PendingLoad {
        QString address;
        qint64 watchdogMs;
    };

    mutable std::mutex m_fieldLock; // the texts and the image
    std::mutex m_loadLock;          // the queued loads
    std::vector<PendingLoad> m_pendingLoads;
    bool m_loadingPending = false; // main thread: runPendingLoads is loading
    QPointer<QWidget> m_view;
    QImage m_image;
    QString m_title;
    QString m_subtitle;
    QString m_url;
    QString m_pluginID;
    QPointer<QLabel> m_openInBrowserText;
    std::atomic<bool> m_hasLoadedView{false};
    std::atomic<bool> m_hasStartedLoadingMainPage{false};
    std::atomic<bool> m_hasLoadedMainPage{false};
    std::atomic<bool> m_showToolbar{false};
    std::atomic<bool> m_openInBrowserAutomatically{false};
    QPointer<QWidget> m_openInBrowserView;
    QPointer<QLabel> m_openInBrowserImage;
};

} // namespace ovane

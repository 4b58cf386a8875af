#pragma once
// What an OVWebView tells the object that serves it (the plug-in that shows it): page loads,
// their failures, and the page's requests for an alert, a new window and a file. Every
// method is optional and called on the main thread.

#include <QString>
#include <QUrl>

namespace ovane {

class OVWebView;

// A load that failed before its page appeared.
struct OVWebLoadError {
    // The engine's network error (negative, as net::ERR_CONNECTION_REFUSED is -102), the
    // server's HTTP status, or FrameLoadInterrupted for a load that the page or a download
    // broke off.
    int code = 0;
    // NetworkDomain for the engine's network errors, HttpStatusDomain for an HTTP status,
    // InterruptedDomain otherwise.
    QString domain;
    // What went wrong in plain words of the application's own, naming the address by its
    // server and path, without its query (never the engine's text, which may be a template with
    // markup).
    QString description;
    QUrl url;

    static constexpr int FrameLoadInterrupted = 102;
    // A first load that ran past its watchdog is reported as the engine's time-out.
    static constexpr int TimedOut = -7;
    static inline const QString NetworkDomain = QStringLiteral("net");
    static inline const QString HttpStatusDomain = QStringLiteral("http");
    static inline const QString InterruptedDomain = QStringLiteral("com.zunosoftware.ovane.webview");

    // "Error Domain=<domain> Code=<code> \"<description>\" URL=<url>", for the log.
    QString toString() const
    {
        return QStringLiteral("Error Domain=%1 Code=%2 \"%3\" URL=%4")
            .arg(domain, QString::number(code), description, url.toString());
    }
};

class OVWebViewDelegate {
public:
    virtual ~OVWebViewDelegate() = default;

    // The main frame finished loading a page; an error page counts.
    virtual void webViewDidFinishLoad(OVWebView &) {}
    // A load failed before its page appeared. Loads that the view itself replaced or
    // stopped (stopLoading) are not reported.
    virtual void webViewDidFailProvisionalLoad(OVWebView &, const OVWebLoadError &) {}
    // The page's script called alert(message); the page goes on at once.
    virtual void webViewRunJavaScriptAlert(OVWebView &, const QString &) {}
    // The page asked for a new window showing url; no window ever opens.
    virtual void webViewCreateWebViewWithRequest(OVWebView &, const QUrl &) {}
    // The page's file control asks for one file: its path, or null to report nothing.
    virtual QString webViewRunOpenPanel(OVWebView &) { return {}; }
    // A frame (the main one or a subframe) is about to load url; false refuses the load, which
    // then ends without a failure report.
    virtual bool webViewShouldStartLoad(OVWebView &, const QUrl &, bool /*isMainFrame*/) { return true; }
};

} // namespace ovane

#pragma once
// The web view of every web plug-in: a browser engine view with a hover address bar
// (OVWebViewToolbar) that slides down from the top edge when the pointer rests near the top
// of the application's content area, and shows the address of the page on screen.
//
// The engine stays inside this class: callers load, stop and navigate through it, hear of
// loads through an OVWebViewDelegate, and follow progress through OVWebStatusHub. Code that
// needs the engine itself (the catalog page's script bridge) reaches engineView() and page()
// and includes the engine's headers in its own source file.
//
// A click into an inactive window reaches the page at once (the window system delivers the
// activating click). Main thread only.

#include <QRect>
#include <QUrl>
#include <QWidget>
#include <memory>

class QWebEngineLoadingInfo;
class QWebEnginePage;
class QWebEngineView;

namespace ovane {

class OVWebViewDelegate;
class OVWebViewToolbar;

class OVWebView : public QWidget {
    Q_OBJECT
public:
    // What a pointer move does to the address bar.
    enum class HoverDecision { Show, Hide, Keep };
    // pointer and area in window coordinates, area being the application's content area:
    // Show within 5 points of the area's top and right of its left edge, Hide 50 points or
    // more below its top, Keep in between. While a page loads, or with the bar switched off,
    // Keep.
    static HoverDecision hoverDecision(const QPointF &pointer, const QRectF &area, bool loading,
                                       bool shouldDisplayToolbar);

    explicit OVWebView(QWidget *parent = nullptr);
    ~OVWebView() override;

    // The hover address bar.
    OVWebViewToolbar *toolbar() const;
    // The bar's place when shown (the top 18 points) and when hidden (just above the top edge).
    QRect viewableToolbarFrame() const;
    QRect hiddenToolbarFrame() const;
    bool isToolbarHidden() const;
    bool shouldDisplayToolbar() const;
    // NO hides the bar for good; YES lets the pointer show it again.
    void setShouldDisplayToolbar(bool shouldDisplay);
    // Recomputes both frames from the view's size and puts the bar, hidden, above the top edge.
    void configure();
    // Slides the bar in (0.3 s) with the main frame's address, when it is hidden.
    void showToolbar();
    // Slides the bar out (0.3 s), when it is shown.
    void hideToolbar();

    // Not owned; nullptr for none.
    void setDelegate(OVWebViewDelegate *delegate);
    OVWebViewDelegate *delegate() const;

    // Loads url in the main frame. With a watchdog, unless the delegate has heard within
    // watchdogMs (on the process clock) of the end, finished or failed, of a load begun after
    // this request, whatever loads is stopped and the request is reported as failed with
    // OVWebLoadError::TimedOut, whether or not the engine ever reported it as started. Later
    // loads without a watchdog stay under this one; a later watchdog replaces it.
    void load(const QUrl &url, qint64 watchdogMs = 0);
    // Stops the load under way; not reported as a failure.
    void stopLoading();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;
    // Progress of the load under way, from 0.1 at its start to 1.0; 0 when nothing loads.
    double estimatedProgress() const;
    // The address of the page in the main frame.
    QUrl mainFrameURL() const;
    // The user-agent text the view sends.
    QString userAgent() const;

    QWebEngineView *engineView() const;
    QWebEnginePage *page() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void slideToolbarTo(const QRect &frame);
    // The application's content area in window coordinates.
    QRectF contentArea() const;
    void watchdogExpired();
    void loadStarted();
    void loadProgressed(int percent);
    void loadEnded(const QWebEngineLoadingInfo &info);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace ovane

#pragma once
// The one place where every OVWebView of the process reports the progress of its page
// loads, for the toolbar: a listener connects to the three signals and reads the reporting
// view's estimatedProgress, canGoBack and canGoForward. Signals come on the main thread.

#include <QObject>

namespace ovane {

class OVWebView;

class OVWebStatusHub : public QObject {
    Q_OBJECT
public:
    // The process's hub; use it on the main thread.
    static OVWebStatusHub &instance();

signals:
    // A load began; progress is under way.
    void progressStarted(ovane::OVWebView *view);
    void progressEstimateChanged(ovane::OVWebView *view);
    // The load ended (loaded, failed or stopped); the view's estimated progress is 0 again.
    void progressFinished(ovane::OVWebView *view);
};

} // namespace ovane

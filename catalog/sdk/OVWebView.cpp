#include "catalog/sdk/OVWebView.h"

#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "catalog/sdk/OVWebStatusHub.h"
#include "catalog/sdk/OVWebViewDelegate.h"
#include "catalog/sdk/OVWebViewToolbar.h"
#include "core/NSURLRequestWithIgnoreSSL.h"
#include "platform/Clock.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QWebEngineCertificateError>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace ovane {

using zuno::platform::Clock;

namespace {

constexpr qreal showWithin = 5.0;
constexpr qreal hideBelow = 50.0;
constexpr int slideMs = 300;
// A resize counts as ended when no further one follows within this time.
constexpr qint64 resizeSettleMs = 150;
// The engine's error for a navigation that was broken off (a download, a stop).
constexpr int engineAborted = -3;
// Where a load starts, as the progress bar shows it.
constexpr double initialProgress = 0.1;

// The page hands the script's alerts and file choosers to the view's delegate.
class OVWebPage : public QWebEnginePage {
public:
    explicit OVWebPage(OVWebView &view) : QWebEnginePage(&view), m_view(view)
    {
        // An untrusted server certificate: the process-wide decision for its host.
        connect(this, &QWebEnginePage::certificateError, this, [](QWebEngineCertificateError error) {
            if (zuno::core::NSURLRequestWithIgnoreSSL::allowsAnyHTTPSCertificateForHost(error.url().host()))
                error.acceptCertificate();
            else
                error.rejectCertificate();
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        // The application's own links go to its controller, from any page, never to the desktop.
        if (url.scheme().compare(QLatin1String("ovane"), Qt::CaseInsensitive) == 0) {
            if (AppServices *services = AppServices::instance())
                services->handleOvaneLink(url.toString());
            return refuse(url);
        }
        if (auto *delegate = m_view.delegate();
            delegate && !delegate->webViewShouldStartLoad(m_view, url, isMainFrame))
            return refuse(url);
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }
    void javaScriptAlert(const QUrl &, const QString &message) override
    {
        if (auto *delegate = m_view.delegate())
            delegate->webViewRunJavaScriptAlert(m_view, message);
    }
    QStringList chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) override
    {
        auto *delegate = m_view.delegate();
        const QString path = delegate ? delegate->webViewRunOpenPanel(m_view) : QString();
        return path.isEmpty() ? QStringList() : QStringList{path};
    }

public:
    // Whether the broken-off load of url is one this page refused (it is then not reported).
    bool takeRefused(const QUrl &url) { return m_refused.removeAll(url) > 0; }

private:
    bool refuse(const QUrl &url)
    {
        m_refused.append(url);
        while (m_refused.size() > 8)
            m_refused.removeFirst();
        return false;
    }

    OVWebView &m_view;
    QList<QUrl> m_refused; // the last refused navigations
};

// What went wrong, in words, for an error of the engine's network layer (its net error
// codes, which its errorString only names) or an HTTP status. The engine's own description of
// an HTTP status is the template of its error page, markup and all, without the address. The
// address is named by its server and path, which are enough to act on: its query (the
// catalog's holds the computer's hardware addresses, its identifier and the user's name),
// fragment and user are left out. It is filled in with the other value in one pass, so a "%2"
// in it stays as it is.
QString reasonInWords(const QString &domain, int code, const QUrl &url)
{
    const QString address =
        url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString();
    const auto words = [&](const char *key) {
        return localizedString(QString::fromLatin1(key)).arg(address);
    };
    if (domain == OVWebLoadError::HttpStatusDomain) {
        if (code == 404)
            return words("LOAD_ERROR_PAGE_NOT_FOUND");
        return localizedString(QStringLiteral("LOAD_ERROR_HTTP_STATUS")).arg(address, QString::number(code));
    }
    switch (code) {
    case -7:   // ERR_TIMED_OUT
    case -118: // ERR_CONNECTION_TIMED_OUT
        return words("LOAD_ERROR_TIMED_OUT");
    case -102: // ERR_CONNECTION_REFUSED
        return words("LOAD_ERROR_CONNECTION_REFUSED");
    case -105: // ERR_NAME_NOT_RESOLVED
    case -137: // ERR_NAME_RESOLUTION_FAILED
        return words("LOAD_ERROR_HOST_NOT_FOUND");
    case -106: // ERR_INTERNET_DISCONNECTED
        return words("LOAD_ERROR_NOT_CONNECTED");
    case -100: // ERR_CONNECTION_CLOSED
    case -101: // ERR_CONNECTION_RESET
    case -103: // ERR_CONNECTION_ABORTED
        return words("LOAD_ERROR_CONNECTION_LOST");
    default:
        break;
    }
    // The engine numbers its certificate errors from -200 to -299.
    if (code <= -200 && code > -300)
        return words("LOAD_ERROR_CERTIFICATE");
    return localizedString(QStringLiteral("LOAD_ERROR_OTHER")).arg(address, QString::number(code));
}

OVWebLoadError failure(const QString &domain, int code, const QUrl &url)
{
    return {code, domain, reasonInWords(domain, code, url), url};
}

OVWebLoadError loadError(const QWebEngineLoadingInfo &info)
{
    if (info.errorCode() == engineAborted)
        return {OVWebLoadError::FrameLoadInterrupted, OVWebLoadError::InterruptedDomain,
                QStringLiteral("Frame load interrupted"), info.url()};
    const bool httpStatus = info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain;
    return failure(httpStatus ? OVWebLoadError::HttpStatusDomain : OVWebLoadError::NetworkDomain,
                   info.errorCode(), info.url());
}

} // namespace

struct OVWebView::Private {
    QWebEngineView *engineView = nullptr;
    OVWebPage *page = nullptr;
    OVWebViewToolbar *toolbar = nullptr;
    QPropertyAnimation *slide = nullptr;
    QRect viewableFrame;
    QRect hiddenFrame;
    bool toolbarHidden = true;
    bool shouldDisplayToolbar = true;
    OVWebViewDelegate *delegate = nullptr;

    bool loading = false;
    double progress = 0.0;
    // Set when this view stops a load (stopLoading, the watchdog), whose end it then does not
    // report. Cleared when a load ends.
    bool stoppedByUs = false;
    // Numbers the load requests; startedRequest is the latest request when the engine last
    // reported a load as started, so a load that ends with startedRequest at or past the
    // guarded request began after it.
    quint64 requests = 0;
    quint64 startedRequest = 0;
    // The request the watchdog guards (0 for none), and the address last asked for.
    quint64 guardedRequest = 0;
    QUrl requestedUrl;
    // Counts resizes, so that a delayed call for an earlier one does nothing.
    quint64 resizeGeneration = 0;
};

OVWebView::HoverDecision OVWebView::hoverDecision(const QPointF &pointer, const QRectF &area, bool loading,
                                                  bool shouldDisplayToolbar)
{
    if (loading || !shouldDisplayToolbar)
        return HoverDecision::Keep;
    const qreal depth = pointer.y() - area.top();
    if (depth < showWithin && pointer.x() > area.left())
        return HoverDecision::Show;
    return depth >= hideBelow ? HoverDecision::Hide : HoverDecision::Keep;
}

OVWebView::OVWebView(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>())
{
    d->engineView = new QWebEngineView(this);
    d->page = new OVWebPage(*this);
    // Our own error page replaces the engine's; a page may open windows as the catalog
    // page expects, each of which goes to the delegate instead.
    d->page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    d->page->settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    d->engineView->setPage(d->page);
    d->engineView->installEventFilter(this);
    for (QObject *child : d->engineView->children())
        child->installEventFilter(this);

    connect(d->page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            loadStarted();
        else
            loadEnded(info);
    });
    connect(d->page, &QWebEnginePage::loadProgress, this, [this](int percent) { loadProgressed(percent); });
    connect(d->page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        if (d->delegate)
            d->delegate->webViewCreateWebViewWithRequest(*this, request.requestedUrl());
    });

    d->toolbar = new OVWebViewToolbar(this);
    d->slide = new QPropertyAnimation(d->toolbar, "geometry", this);
    d->slide->setDuration(slideMs);
    d->toolbar->hide();
    configure();
    d->toolbar->show();
}

OVWebView::~OVWebView()
{
    // The engine goes while this view is still whole and no longer listening: its teardown
    // sends events to the filter and may end a load. The view goes before its page.
    d->delegate = nullptr;
    d->page->disconnect(this);
    delete d->engineView;
    delete d->page;
}

OVWebViewToolbar *OVWebView::toolbar() const
{
    return d->toolbar;
}

QRect OVWebView::viewableToolbarFrame() const
{
    return d->viewableFrame;
}

QRect OVWebView::hiddenToolbarFrame() const
{
    return d->hiddenFrame;
}

bool OVWebView::isToolbarHidden() const
{
    return d->toolbarHidden;
}

bool OVWebView::shouldDisplayToolbar() const
{
    return d->shouldDisplayToolbar;
}

void OVWebView::setShouldDisplayToolbar(bool shouldDisplay)
{
    d->shouldDisplayToolbar = shouldDisplay;
    d->toolbar->setVisible(shouldDisplay);
}

void OVWebView::configure()
{
    d->viewableFrame = QRect(0, 0, width(), OVWebViewToolbar::Height);
    d->hiddenFrame = d->viewableFrame.translated(0, -OVWebViewToolbar::Height);
    d->slide->stop();
    d->toolbarHidden = true;
    d->toolbar->setGeometry(d->hiddenFrame);
    d->toolbar->raise();
}

void OVWebView::showToolbar()
{
    if (!d->toolbarHidden)
        return;
    d->toolbar->setText(mainFrameURL().toString());
    d->toolbarHidden = false;
    slideToolbarTo(d->viewableFrame);
}

void OVWebView::hideToolbar()
{
    if (d->toolbarHidden)
        return;
    d->toolbarHidden = true;
    slideToolbarTo(d->hiddenFrame);
}

void OVWebView::slideToolbarTo(const QRect &frame)
{
    d->slide->stop();
    d->slide->setStartValue(d->toolbar->geometry());
    d->slide->setEndValue(frame);
    d->slide->start();
}

void OVWebView::setDelegate(OVWebViewDelegate *delegate)
{
    d->delegate = delegate;
}

OVWebViewDelegate *OVWebView::delegate() const
{
    return d->delegate;
}

void OVWebView::load(const QUrl &url, qint64 watchdogMs)
{
    d->requestedUrl = url;
    const quint64 request = ++d->requests;
    // A load without a watchdog that replaces a guarded one stays under that watchdog: whoever
    // waits for the guarded load now waits for this one.
    if (watchdogMs > 0) {
        d->guardedRequest = request;
        // A later guarded request, or the end of this one, leaves this watchdog nothing to do.
        Clock::instance().singleShot(watchdogMs, this, [this, request] {
            if (d->guardedRequest == request)
                watchdogExpired();
        });
    }
    d->page->load(url);
}

void OVWebView::watchdogExpired()
{
    // No end of a load begun since the guarded request was reported. The engine may not have
    // reported that load as started at all, nor report the end of a load it is told to stop
    // (both seen on a loaded machine), so the time-out is reported here rather than at the
    // engine's end, which then goes unreported.
    d->guardedRequest = 0;
    d->stoppedByUs = true;
    d->page->triggerAction(QWebEnginePage::Stop);
    if (d->delegate)
        d->delegate->webViewDidFailProvisionalLoad(
            *this, failure(OVWebLoadError::NetworkDomain, OVWebLoadError::TimedOut, d->requestedUrl));
}

void OVWebView::stopLoading()
{
    if (!d->loading)
        return;
    d->stoppedByUs = true;
    d->page->triggerAction(QWebEnginePage::Stop);
}

void OVWebView::goBack()
{
    d->page->triggerAction(QWebEnginePage::Back);
}

void OVWebView::goForward()
{
    d->page->triggerAction(QWebEnginePage::Forward);
}

bool OVWebView::canGoBack() const
{
    return d->page->history()->canGoBack();
}

bool OVWebView::canGoForward() const
{
    return d->page->history()->canGoForward();
}

bool OVWebView::isLoading() const
{
    return d->loading;
}

double OVWebView::estimatedProgress() const
{
    return d->loading ? d->progress : 0.0;
}

QUrl OVWebView::mainFrameURL() const
{
    return d->page->url();
}

QString OVWebView::userAgent() const
{
    return d->page->profile()->httpUserAgent();
}

QWebEngineView *OVWebView::engineView() const
{
    return d->engineView;
}

QWebEnginePage *OVWebView::page() const
{
    return d->page;
}

void OVWebView::loadStarted()
{
    d->startedRequest = d->requests;
    if (d->loading)
        return;
    d->loading = true;
    d->progress = initialProgress;
    emit OVWebStatusHub::instance().progressStarted(this);
}

void OVWebView::loadProgressed(int percent)
{
    if (!d->loading || percent / 100.0 <= d->progress)
        return;
    d->progress = percent / 100.0;
    emit OVWebStatusHub::instance().progressEstimateChanged(this);
}

void OVWebView::loadEnded(const QWebEngineLoadingInfo &info)
{
    const bool stoppedByUs = std::exchange(d->stoppedByUs, false);
    d->loading = false;
    d->progress = 0.0;
    emit OVWebStatusHub::instance().progressFinished(this);
    const bool succeeded = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    // A load this view stopped or its page refused is not reported: nothing comes of it, so
    // the watchdog stays armed.
    if (!succeeded && info.errorCode() == engineAborted && (stoppedByUs || d->page->takeRefused(info.url())))
        return;
    // The end of a load begun before the guarded request (one that request replaced) leaves it
    // armed too.
    if (d->startedRequest >= d->guardedRequest)
        d->guardedRequest = 0;
    if (!d->delegate)
        return;
    if (succeeded)
        d->delegate->webViewDidFinishLoad(*this);
    else
        d->delegate->webViewDidFailProvisionalLoad(*this, loadError(info));
}

QRectF OVWebView::contentArea() const
{
    // The application's right-hand pane; a view shown on its own is its own content area.
    AppServices *services = AppServices::instance();
    QWidget *area = services ? services->rightView() : nullptr;
    if (!area || area->window() != window())
        area = const_cast<OVWebView *>(this);
    return QRectF(area->mapTo(window(), QPoint(0, 0)), area->size());
}

bool OVWebView::eventFilter(QObject *watched, QEvent *event)
{
    // The engine draws and takes the pointer in a child widget of its view, made when the
    // first page renders and made again after a renderer restart: watch every child.
    if (watched == d->engineView) {
        if (event->type() == QEvent::ChildAdded)
            static_cast<QChildEvent *>(event)->child()->installEventFilter(this);
        return false;
    }
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget)
        return false;
    if (event->type() == QEvent::MouseMove) {
        const QPointF local = static_cast<QMouseEvent *>(event)->position();
        const QPointF pointer = widget->mapTo(window(), local.toPoint());
        switch (hoverDecision(pointer, contentArea(), d->loading, d->shouldDisplayToolbar)) {
        case HoverDecision::Show:
            showToolbar();
            break;
        case HoverDecision::Hide:
            hideToolbar();
            break;
        case HoverDecision::Keep:
            break;
        }
    } else if (event->type() == QEvent::MouseButtonPress && d->shouldDisplayToolbar) {
        hideToolbar();
    }
    // The page handles every event as usual.
    return false;
}

void OVWebView::leaveEvent(QEvent *event)
{
    // Only leaving the whole view counts: moving onto the bar itself keeps it.
    if (d->shouldDisplayToolbar)
        hideToolbar();
    QWidget::leaveEvent(event);
}

void OVWebView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    d->engineView->setGeometry(rect());
    if (!d->shouldDisplayToolbar) {
        configure();
        return;
    }
    // There is no live resize here: the bar stays out of sight while resizes follow each
    // other, and takes its hidden place once they have settled.
    d->slide->stop();
    d->toolbar->hide();
    const quint64 generation = ++d->resizeGeneration;
    Clock::instance().singleShot(resizeSettleMs, this, [this, generation] {
        if (generation != d->resizeGeneration)
            return;
        configure();
        d->toolbar->setVisible(d->shouldDisplayToolbar);
    });
}

} // namespace ovane

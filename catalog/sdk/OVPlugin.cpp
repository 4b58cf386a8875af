/*
 * Builds catalog plug-ins from property-list dictionaries or loaded bundles and runs the life of a
 * web plug-in: its view, page loads, error pages and browser hand-offs. viewWillAppear makes the
 * view and viewDidAppear then starts the first load, so the two must run in that order. Page
 * addresses asked for by the plug-in go through a locked queue, which runPendingLoads empties on
 * the main thread into the web view. The web view reports back through the webView... callbacks,
 * which show dialogs or load the error page. Texts and image sit behind one lock and the queue
 * behind another, while the view pointers have none and belong to the main thread.
 */
#include "catalog/sdk/OVPlugin.h"

#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "catalog/sdk/OVBundle.h"
#include "catalog/sdk/OVStatusItemInterface.h"
#include "catalog/sdk/OVToolbarDelegateInterface.h"
#include "catalog/sdk/OVWebView.h"
#include "platform/ProcessRights.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/SystemLog.h"
#include "platform/UrlOpener.h"
#include "platform/ZUNOException.h"
#include "support/ZUNOTMP.h"
#include "support/ZUNOXml.h"

#include <QBoxLayout>
#include <QBuffer>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QImageWriter>
#include <QLabel>
#include <QMenu>

namespace ovane {

using zuno::platform::RunLoop;

namespace {

// The message names the address that failed, one long word: the paragraph breaks it where it
// must rather than let it run out of the page.
const QString errorPageTemplate = QStringLiteral(
    "<html><head><title>%1</title><style>body{font-family:-webkit-system-font;background-color:#F4F4F4;"
    "color:rgb(133, 133, 133);}div{margin:250px auto;text-align: center;min-width: 320px;max-width:580px;"
    "width:50%}h1{font-size: 28px;line-height: 34px;margin: 0 auto;}p{font-size: 13px;line-height: "
    "18px;padding: 0px 24px;overflow-wrap: anywhere;}</style></head><body><div><h1>%1</h1><p>%2</p></div>"
    "</body></html>");

// Characters a URL may hold as they are, besides letters, digits and "-._~".
const QByteArray urlLegalCharacters = "!*'();/?:@&=+$,";

// Used when a bundle's DeploymentInfo.plist gives no priority. A dictionary plug-in without a
// priority gets no entry at all.
const QString defaultBundlePriority = QStringLiteral("20");
constexpr int browserIconSide = 128;

// A plug-in file's boolean: a property-list boolean or number, or a text that starts
// with Y, T or a non-zero digit ("YES", "true", "1").
bool booleanValue(const QVariant &value)
{
    // A missing key arrives here as an invalid QVariant, which converts to false.
    if (value.typeId() != QMetaType::QString)
        return value.toBool();
    // Only the first character after trimming decides: " yes" and "10" are true, while "no", "on",
    // "01" and an empty text are false.
    const QString text = value.toString().trimmed();
    return !text.isEmpty() && QStringLiteral("YyTt123456789").contains(text.at(0));
}

// Only the current user's "~" is expanded: "~/a.png" becomes the home folder plus "/a.png", since
// mid(1) keeps the slash. "~ann/a.png" comes back as written.
QString expandTilde(const QString &path)
{
    if (path == QStringLiteral("~") || path.startsWith(QStringLiteral("~/")))
        return zuno::platform::homeFolder() + path.mid(1);
    return path;
}

// Resolves symbolic links where it can. Qt returns an empty canonical path for a file that does
// not exist, so such a path is only tidied lexically and its links stay unresolved.
QString canonicalOrClean(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// Both sides go through the same resolution, so a home folder reached by a symbolic link still
// matches. The added slash keeps "/home/anna/x" from counting as inside "/home/ann".
bool isInsideHomeFolder(const QString &path)
{
    const QString home = canonicalOrClean(zuno::platform::homeFolder());
    const QString candidate = canonicalOrClean(path);
    return candidate == home || candidate.startsWith(home + QLatin1Char('/'));
}

// Returns empty data, not a partial file, when the image cannot be written as TIFF.
QByteArray tiffData(const QImage &image)
{
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    return writer.write(image) ? data : QByteArray();
}

// Takes either an absolute file path or an icon theme name. The pixmap can be smaller than 128 by
// 128 if the icon has no larger size, and is null if no icon is found.
QPixmap browserIcon(const QString &iconName)
{
    const QIcon icon = QDir::isAbsolutePath(iconName) ? QIcon(iconName) : QIcon::fromTheme(iconName);
    return icon.pixmap(browserIconSide, browserIconSide);
}

QString applicationTitle()
{
    AppServices *services = AppServices::instance();
    return services ? services->appTitle() : QString();
}

} // namespace

OVPlugin::OVPlugin() = default;

// m_view is a QPointer, so a view already destroyed elsewhere reads as null here and is not
// deleted twice.
OVPlugin::~OVPlugin()
{
    // The view goes first, so that a web view never reports to a plug-in being destroyed.
    delete m_view.data();
}

// The returned copy is made before the lock is released, so a caller never holds a reference into
// a field that another thread may be writing.
template <typename T> T OVPlugin::read(const T &field) const
{
    std::lock_guard lock(m_fieldLock);
    return field;
}

// Taking the value by copy means the copying happens before the lock is taken; under the lock it
// is only moved into place.
template <typename T> void OVPlugin::write(T &field, T value)
{
    std::lock_guard lock(m_fieldLock);
    field = std::move(value);
}

// Keys that are absent leave their fields null, and later tests rely on that: a null url means no
// web plug-in, and a null title, subtitle and image together mean no plug-in.
std::shared_ptr<OVPlugin> OVPlugin::initWithDictionary(const QVariantMap &dictionary)
{
    auto plugin = makePlugin<OVPlugin>();
    plugin->setShowToolbar(true);
    if (dictionary.contains(QStringLiteral("url")))
        plugin->setUrl(
            urlStringForWebViewFromPlistURLString(dictionary.value(QStringLiteral("url")).toString()));
    if (dictionary.contains(QStringLiteral("title")))
        plugin->setTitle(dictionary.value(QStringLiteral("title")).toString());
    if (dictionary.contains(QStringLiteral("subtitle")))
        plugin->setSubtitle(dictionary.value(QStringLiteral("subtitle")).toString());
    // Embedded image data wins. A missing or undecodable "image" gives a null image, and only then
    // is "imagepath" tried.
    plugin->setImage(QImage::fromData(dictionary.value(QStringLiteral("image")).toByteArray()));
    if (plugin->image().isNull() && dictionary.contains(QStringLiteral("imagepath")))
        plugin->setImageWithFile(expandTilde(dictionary.value(QStringLiteral("imagepath")).toString()));
    if (dictionary.contains(QStringLiteral("id")))
        plugin->setPluginID(dictionary.value(QStringLiteral("id")).toString());
    plugin->m_openInBrowserAutomatically =
        booleanValue(dictionary.value(QStringLiteral("openInBrowserAutomatically")));

    // This must come after the "id" has been read, since the priority is filed under it.
    if (dictionary.contains(QStringLiteral("priority"))) {
        if (plugin->pluginID().isNull())
            throw zuno::ZUNOException(QStringLiteral("NSInvalidArgumentException"),
                                      QStringLiteral("A plug-in with a priority needs an id"));
        if (AppServices *services = AppServices::instance())
            services->setPluginPriority(plugin->pluginID(), dictionary.value(QStringLiteral("priority")));
    }
    // Null is tested rather than empty, so a title that is present but blank is enough to keep the
    // plug-in.
    if (plugin->title().isNull() && plugin->subtitle().isNull() && plugin->image().isNull())
        return nullptr;
    return plugin;
}

// Creation comes first, because the steps after it question the finished plug-in: whether it
// implements RootAccess and which identifier its priority is filed under.
std::shared_ptr<OVPluginProtocol> OVPlugin::initWithBundle(const OVBundle &bundle)
{
    zuno::platform::systemLog(QStringLiteral("Bundle Path: %1").arg(bundle.resourcePath()));
    // A bundle without a principal class logs this warning too before it is turned down; a class
    // that merely fails to declare the protocol goes on.
    const OVPrincipalClass *principal = bundle.principalClass();
    if (!principal || !principal->conformsToProtocol)
        AppServices::log(QStringLiteral("Warning: Plugin does not conform to \"OVPluginProtocol\""));
    if (!principal || !principal->initWithBundle)
        return nullptr;
    std::shared_ptr<OVPluginProtocol> plugin = principal->initWithBundle(bundle);
    if (!plugin)
        return nullptr;

    AppServices *services = AppServices::instance();
    // A bundle that any user can drop into a home folder gets no hold on the application.
    if (services && plugin->implements(RootAccess) && !isInsideHomeFolder(bundle.resourcePath()))
        plugin->rootAccessObject(services);
    // Anything other than a dictionary turns into an empty map here, so the lookup below falls
    // back to "20".
    const QVariantMap info =
        zuno::platform::readPropertyList(bundle.contentsPath() + QStringLiteral("/DeploymentInfo.plist"))
            .toMap();
    const QVariant priority = info.value(QStringLiteral("priority"), defaultBundlePriority);
    // A plug-in with a null identifier is kept without a recorded priority, unlike a dictionary
    // plug-in, where a priority without an id throws.
    if (services && !plugin->pluginID().isNull())
        services->setPluginPriority(plugin->pluginID(), priority);
    return plugin;
}

QString OVPlugin::urlStringForWebViewFromPlistURLString(const QString &address)
{
    QStringList pieces;
    for (const QString &piece : address.split(QLatin1Char('#'))) {
        QStringList parts;
        for (const QString &part : piece.split(QLatin1Char('%')))
            parts << QString::fromLatin1(QUrl::toPercentEncoding(part, urlLegalCharacters));
        pieces << parts.join(QLatin1Char('%'));
    }
    const QString escaped = pieces.join(QLatin1Char('#'));
    // The prefix is added only to an address that parses strictly and has no scheme. One that does
    // not parse is returned escaped but without a prefix.
    const QUrl parsed(escaped, QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme().isEmpty() ? QStringLiteral("http://") + escaped : escaped;
}

bool OVPlugin::openInDefaultBrowser(const QUrl &url)
{
    // An address without a scheme is refused as well, because its empty scheme is not in the list.
    static const QStringList allowed = {QStringLiteral("http"), QStringLiteral("https"),
                                        QStringLiteral("mailto")};
    if (!allowed.contains(url.scheme().toLower())) {
        AppServices::log(QStringLiteral("Refusing to open \"%1\" outside the application: only web and mail "
                                        "addresses are opened in the browser")
                             .arg(url.toString()));
        return false;
    }
    return zuno::platform::UrlOpener::instance().openUrl(url);
}

// createErrorPageWithHeading writes to this path and openInBrowser compares against it to
// recognise the error page, so both must take the name from here.
QString OVPlugin::errorPageName()
{
    return zuno::support::ZUNOTMP::zunoTmpFile(QStringLiteral("OVErrorPage.html"));
}

QString OVPlugin::encodedStringForDisplayInHTML(const QString &text)
{
    // The entities are encoded first; done after the loop, this would encode the "&" of the
    // character references again.
    const QString entities = zuno::support::ZUNOXml::xmlEntityEncode(text);
    QString encoded;
    // Going by code point rather than QChar keeps a surrogate pair together: U+1F600 becomes the
    // single reference "&#x1F600;", and "é" becomes "&#xE9;".
    for (const char32_t codePoint : entities.toUcs4()) {
        if (codePoint < 0x80)
            encoded += QChar(codePoint);
        else
            encoded += QStringLiteral("&#x%1;").arg(QString::number(uint(codePoint), 16).toUpper());
    }
    return encoded;
}

QString OVPlugin::createErrorPageWithHeading(const QString &heading, const QString &message)
{
    // Both texts go into one arg call, which fills the places in a single pass. With chained
    // calls, a "%2" inside the heading would be replaced by the message.
    const QString page =
        errorPageTemplate.arg(encodedStringForDisplayInHTML(heading), encodedStringForDisplayInHTML(message));
    const QString path = errorPageName();
    // A page that cannot be written leaves the view blank; there is nothing better to show.
    zuno::platform::writeFileAtomically(path, page.toUtf8());
    return QUrl::fromLocalFile(path).toString();
}

// RootAccess, which initWithBundle tests for, is not part of this set.
OVPluginProtocol::Capabilities OVPlugin::capabilities() const
{
    return ContextMenu | NavBack | NavForward | NavHome | OpenInBrowser | IsInstallerQueue;
}

QWidget *OVPlugin::view() const
{
    return m_view;
}

QImage OVPlugin::image() const
{
    return read(m_image);
}

QString OVPlugin::title() const
{
    return read(m_title);
}

QString OVPlugin::subtitle() const
{
    return read(m_subtitle);
}

QString OVPlugin::url() const
{
    return read(m_url);
}

QString OVPlugin::pluginID() const
{
    return read(m_pluginID);
}

// Takes ownership of view and destroys the old one at once, so pointers to the old view must not
// be used afterwards. Without the equality test, setting the current view again would delete it
// and then store it.
void OVPlugin::setView(QWidget *view)
{
    if (view == m_view)
        return;
    delete m_view.data();
    m_view = view;
}

void OVPlugin::setImage(const QImage &image)
{
    write(m_image, image);
}

void OVPlugin::setTitle(const QString &title)
{
    write(m_title, title);
}

void OVPlugin::setSubtitle(const QString &subtitle)
{
    write(m_subtitle, subtitle);
}

void OVPlugin::setUrl(const QString &url)
{
    write(m_url, url);
}

void OVPlugin::setPluginID(const QString &pluginID)
{
    write(m_pluginID, pluginID);
}

bool OVPlugin::openInBrowserAutomatically() const
{
    return m_openInBrowserAutomatically;
}

void OVPlugin::setImageWithFile(const QString &path)
{
    setImage(QImage(path));
}

bool OVPlugin::isURLPlugin() const
{
    return !url().isNull();
}

// Null both when there is no view and when the view is the browser notice; the loading and
// navigation methods use this to tell whether there is a page to act on.
OVWebView *OVPlugin::webView() const
{
    return qobject_cast<OVWebView *>(m_view.data());
}

// Prepares the view before it is shown; viewDidAppear finds nothing to load unless this has run or
// a view was set otherwise.
void OVPlugin::viewWillAppear()
{
    AppServices *services = AppServices::instance();
    QWidget *pane = services ? services->rightView() : nullptr;
    // The view takes the pane's size and vertical position but starts at x 0. Without a pane the
    // rectangle is empty.
    const QRect frame = pane ? QRect(QPoint(0, pane->y()), pane->size()) : QRect();
    // m_hasLoadedView is set only on the web view branch. The web view, with its page and history,
    // therefore survives later appearances, while the browser notice is rebuilt each time.
    if (isURLPlugin() && !m_hasLoadedView) {
        if (openInBrowserAutomatically()) {
            createOpenInBrowserView();
        } else {
            createWebView();
            m_hasLoadedView = true;
        }
    }
    if (!m_view)
        return;
    m_view->setGeometry(frame);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void OVPlugin::createOpenInBrowserView()
{
    // Made again at every appearance, so that the text and icon follow the current default.
    const zuno::platform::DefaultApplication browser =
        zuno::platform::UrlOpener::instance().defaultApplicationForScheme(QStringLiteral("http"));
    auto *view = new QWidget;
    m_openInBrowserImage = new QLabel(view);
    m_openInBrowserImage->setAlignment(Qt::AlignCenter);
    m_openInBrowserImage->setPixmap(browserIcon(browser.iconName));
    m_openInBrowserText = new QLabel(view);
    m_openInBrowserText->setAlignment(Qt::AlignCenter);
    // Plain text keeps QLabel from reading markup into the application's name.
    m_openInBrowserText->setTextFormat(Qt::PlainText);
    m_openInBrowserText->setText(
        QStringLiteral("This Plug-In has been automatically opened in %1").arg(browser.name));
    auto *layout = new QVBoxLayout(view);
    layout->addStretch();
    layout->addWidget(m_openInBrowserImage);
    layout->addWidget(m_openInBrowserText);
    layout->addStretch();
    // The label and view pointers already refer to the new widgets when setView deletes the
    // previous notice, so that deletion does not clear them.
    m_openInBrowserView = view;
    setView(view);
}

// The old view is gone before the new one is made. The toolbar setting is read here once, so a
// later setShowToolbar shows only in the next web view made. The delegate is set before any load
// can start, so that no report of a load is missed.
void OVPlugin::createWebView()
{
    setView(nullptr);
    auto *webView = new OVWebView;
    webView->setShouldDisplayToolbar(m_showToolbar);
    webView->setDelegate(this);
    zuno::platform::systemLog(webView->userAgent());
    setView(webView);
}

// The flag is raised before the load or the browser is started, so an appearance during that work
// does not start it twice. When neither branch applies it stays false, and the next appearance
// tries again.
void OVPlugin::viewDidAppear()
{
    if (m_hasStartedLoadingMainPage)
        return;
    if (webView()) {
        startListeningForWebStatus();
        m_hasStartedLoadingMainPage = true;
        loadMainPage(FirstLoadWatchdogMs);
    } else if (openInBrowserAutomatically()) {
        m_hasStartedLoadingMainPage = true;
        openInDefaultBrowser(QUrl(url()));
    }
}

// The application, its toolbar and the status item may each be absent; then nothing listens and
// the load goes on without it.
void OVPlugin::startListeningForWebStatus()
{
    AppServices *services = AppServices::instance();
    OVToolbarDelegateInterface *toolbar = services ? services->toolbarDelegate() : nullptr;
    if (OVStatusItemInterface *status = toolbar ? toolbar->itunesToolBarItem() : nullptr)
        status->startListeningForWebStatus();
}

// Loads after the first pass 0 where viewDidAppear passes FirstLoadWatchdogMs.
void OVPlugin::loadMainPage()
{
    loadMainPage(0);
}

void OVPlugin::loadMainPage(qint64 watchdogMs)
{
    AppServices *services = AppServices::instance();
    // Any plug-in other than the main catalog one loads its stored address as it is.
    if (!services || pluginID() != ZUNO_OVANE_PLUGIN_ID) {
        loadInWebView(url(), watchdogMs);
        return;
    }
    AppServices::log(QStringLiteral("Setting Ovane homepage URL..."));
    const QString address = services->getOvaneURL(true);
    // Storing the fresh address keeps url() in step with what is loaded, so openInBrowser and
    // toDictionary use it too. This may run off the main thread, which the field lock in setUrl
    // allows.
    setUrl(address);
    loadInWebView(address, watchdogMs);
}

void OVPlugin::loadWebpage(const QString &address)
{
    loadInWebView(address, 0);
}

// The load is queued before the main thread is called, so the run it triggers finds it. One run
// may empty the queue for several callers; the runs posted by the others then find nothing and
// end.
void OVPlugin::loadInWebView(const QString &address, qint64 watchdogMs)
{
    AppServices::log(QStringLiteral("Loading webpage \"%1\"").arg(address));
    {
        std::lock_guard lock(m_loadLock);
        m_pendingLoads.push_back({address, watchdogMs});
    }
    RunLoop::post(
        this, [this] { runPendingLoads(); }, RunLoop::Hop::NowOnMain);
}

// Suppose A and B are queued and an observer of A asks for C. The nested call returns at once, B
// loads next, and the following round of the loop picks up C, giving A, B, C.
void OVPlugin::runPendingLoads()
{
    // A load tells the page's observers at once, and one of them may load this plug-in again:
    // the loads are taken out under the lock and loaded after it, and a load asked meanwhile
    // waits for the one in progress, so the loads keep their order.
    if (m_loadingPending)
        return;
    m_loadingPending = true;
    for (;;) {
        std::vector<PendingLoad> loads;
        {
            std::lock_guard lock(m_loadLock);
            loads.swap(m_pendingLoads);
        }
        if (loads.empty())
            break;
        for (const PendingLoad &load : loads) {
            // The view is looked up for each load because an observer of the previous one may have
            // replaced it. Without a web view the load is dropped, not kept for later.
            if (OVWebView *view = webView())
                view->load(QUrl(load.address), load.watchdogMs);
        }
    }
    m_loadingPending = false;
}

// The keys are ones initWithDictionary reads back. The identifier, the priority and the browser
// setting are not written, so a plug-in made from this dictionary lacks them.
QVariantMap OVPlugin::toDictionary() const
{
    QVariantMap dictionary;
    auto addWhenSet = [&dictionary](const QString &key, const QVariant &value, bool set) {
        if (set)
            dictionary.insert(key, value);
    };
    // One copy serves both the null test and the TIFF data, so a setImage from another thread
    // cannot come between them.
    const QImage picture = image();
    addWhenSet(QStringLiteral("title"), title(), !title().isNull());
    addWhenSet(QStringLiteral("subtitle"), subtitle(), !subtitle().isNull());
    addWhenSet(QStringLiteral("url"), url(), !url().isNull());
    addWhenSet(QStringLiteral("image"), tiffData(picture), !picture.isNull());
    return dictionary;
}

// Without application services there is no panel to show, and the message is dropped.
void OVPlugin::showErrorHeading(const QString &heading, const QString &message, int reason)
{
    AppServices *services = AppServices::instance();
    if (!services)
        return;
    DialogRequest request;
    request.heading = heading;
    request.message = message;
    request.buttonTitle = QStringLiteral("OK");
    request.reason = reason;
    request.hideOnClick = true;
    services->dialog_panel()->show(request);
}

void OVPlugin::navigationControlBackClicked()
{
    if (OVWebView *view = webView())
        view->goBack();
}

void OVPlugin::navigationControlForwardClicked()
{
    if (OVWebView *view = webView())
        view->goForward();
}

void OVPlugin::navigationControlHomeClicked()
{
    // Listening starts before the load so that the toolbar can follow it from its beginning.
    startListeningForWebStatus();
    navigationControlRefreshWebView();
}

// Off the main thread the whole call is posted again, because choosing between web view and
// browser reads the view pointer, which has no lock.
void OVPlugin::navigationControlRefreshWebView()
{
    if (!RunLoop::isMainThread()) {
        RunLoop::post(this, [this] { navigationControlRefreshWebView(); });
        return;
    }
    if (webView())
        loadMainPage();
    else if (openInBrowserAutomatically())
        openInDefaultBrowser(QUrl(url()));
}

std::unique_ptr<QMenu> OVPlugin::menuForRightClickWithEvent(QMouseEvent *)
{
    if (!isURLPlugin())
        return nullptr;
    auto menu = std::make_unique<QMenu>();
    QAction *open = menu->addAction(localizedString(QStringLiteral("BROWSER_OPEN_ACTION")));
    open->setEnabled(true);
    // The plug-in is the connection's context, so a menu that outlives it no longer calls into it.
    // The lambda calls openInBrowser virtually, so a subclass's version is used.
    connect(open, &QAction::triggered, this, [this] { openInBrowser(); });
    return menu;
}

// The page on screen can differ from url() once the user has followed links, so it is preferred.
// openInDefaultBrowser still applies its scheme list to whichever address is chosen.
void OVPlugin::openInBrowser()
{
    if (!isURLPlugin())
        return;
    // Our own error page is no page of the plug-in: the plug-in's address opens instead.
    const OVWebView *view = webView();
    const QUrl shown = view ? view->mainFrameURL() : QUrl();
    const bool showsPage = !shown.isEmpty() && shown != QUrl::fromLocalFile(errorPageName());
    openInDefaultBrowser(showsPage ? shown : QUrl(url()));
}

void OVPlugin::webViewDidFinishLoad(OVWebView &)
{
    m_hasLoadedMainPage = true;
}

void OVPlugin::webViewDidFailProvisionalLoad(OVWebView &view, const OVWebLoadError &error)
{
    AppServices::log(QStringLiteral("Error Loading WebPage\n%1").arg(error.toString()));
    // An interrupted load gets a dialog only and leaves the web view alone; other failures replace
    // its content with the error page.
    if (error.code == OVWebLoadError::FrameLoadInterrupted) {
        showErrorHeading(
            localizedString(QStringLiteral("HEADING_WEBPAGE_FRAME_LOAD_ERROR")).arg(applicationTitle()),
            localizedString(QStringLiteral("BODY_WEBPAGE_FRAME_LOAD_ERROR"))
                .arg(view.mainFrameURL().toString()),
            DialogPanelReason::PageLoadError);
        return;
    }
    const QString page = createErrorPageWithHeading(
        localizedString(QStringLiteral("HEADING_ENCOUNTERED_PROBLEM")).arg(applicationTitle()),
        localizedString(QStringLiteral("URL_NOT_LOADED_PROBLEM")).arg(title(), error.description));
    // The error page is loaded straight into the reporting view and url() is left unchanged, so
    // Home and refresh try the plug-in's own address again.
    view.load(QUrl(page));
}

// The page's text is shown under a fixed heading. Without application services the alert is
// dropped.
void OVPlugin::webViewRunJavaScriptAlert(OVWebView &, const QString &message)
{
    AppServices *services = AppServices::instance();
    if (!services)
        return;
    DialogRequest request;
    request.image = services->imageNamed(ApplicationIconName);
    request.heading = QStringLiteral("Ovane");
    request.message = message;
    request.buttonTitle = QStringLiteral("OK");
    request.reason = DialogPanelReason::PageAlert;
    request.hideOnClick = true;
    services->dialog_panel()->show(request);
}

// No second web view is made. An address outside http, https and mailto is refused and logged, and
// the result is not passed back to the page.
void OVPlugin::webViewCreateWebViewWithRequest(OVWebView &, const QUrl &url)
{
    openInDefaultBrowser(url);
}

QString OVPlugin::webViewRunOpenPanel(OVWebView &view)
{
    // One existing file, no folders; Cancel reports nothing.
    return QFileDialog::getOpenFileName(&view);
}

} // namespace ovane

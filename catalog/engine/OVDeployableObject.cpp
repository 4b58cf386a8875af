#include "catalog/engine/OVDeployableObject.h"

#include "catalog/engine/OVInstallerQueueInterface.h"
#include "catalog/engine/UserLevelMdmInstaller.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "catalog/sdk/OVMainPluginInterface.h"
#include "catalog/sdk/OVStatusItemInterface.h"
#include "catalog/sdk/OVToolbarDelegateInterface.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/ZUNOHttpGet.h"
#include "core/ZUNOOsInfo.h"
#include "core/ZUNOProgressUpdater.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/RunLoop.h"
#include "platform/ToolMap.h"
#include "platform/Trace.h"
#include "platform/TrackedTask.h"
#include "platform/UrlOpener.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>

namespace ovane {

namespace dl = zuno::daemonlink;
using zuno::ZUNOError;
using zuno::platform::NotificationCenter;
using zuno::platform::RunLoop;

namespace {

constexpr int ResourceRequestTimeoutMs = 30000;
constexpr int ResourceFetchAttempts = 2;
constexpr qint64 ResourceRetryDelayMs = 5000;
constexpr qint64 PauseSliceMs = 10;

// The name-and-icon GET: a transfer time-out, so that a hanging server does not hold the
// item's thread for good; the body of an HTTP error as the failure's text; an untrusted
// certificate as the application's decision for the host says (the catalog page's server).
zuno::core::ZUNOHttpGet::Options resourceGetOptions()
{
    zuno::core::ZUNOHttpGet::Options options;
    options.transferTimeoutMs = ResourceRequestTimeoutMs;
    options.errorBodyAsFailure = true;
    options.certificateSwitch = true;
    return options;
}

OVStatusItemInterface *toolbarStatusItem()
{
    auto *services = AppServices::instance();
    auto *toolbar = services ? services->toolbarDelegate() : nullptr;
    return toolbar ? toolbar->itunesToolBarItem() : nullptr;
}

template <typename T> T lockedCopy(std::mutex &mutex, const T &value)
{
    std::lock_guard lock(mutex);
    return value;
}

// The value replaced goes after the lock: a callback may hold the last handle of something
// whose end waits.
template <typename T, typename U> void lockedAssign(std::mutex &mutex, T &target, U &&value)
{
    T replaced(std::forward<U>(value));
    std::lock_guard lock(mutex);
    std::swap(target, replaced);
}

} // namespace

bool clientToolInstalled()
{
    return QFileInfo::exists(zuno::platform::toolPath(QStringLiteral("/usr/local/zuno/bin/zuno")));
}

bool isWebLink(const QUrl &url)
{
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

OVDeployableObject::OVDeployableObject() : m_feedbackTimer([this] { timerExpirationForPolicyRetry(); }) {}

OVDeployableObject::~OVDeployableObject()
{
    removeObservers();
    m_feedbackTimer.stop();
}

void OVDeployableObject::setOvUrl(const QString &link)
{
    m_ovUrl = link;
    m_parameters = parseParamsFromUrl(link);
    m_entityId = dl::ZUNODaemonMessages::integerValue(m_parameters.value(QStringLiteral("product")));
}

std::optional<ZUNOError> OVDeployableObject::installError() const
{
    return lockedCopy(m_mutex, m_installError);
}

void OVDeployableObject::setInstallError(const std::optional<ZUNOError> &error)
{
    lockedAssign(m_mutex, m_installError, error);
}

QImage OVDeployableObject::image() const
{
    return lockedCopy(m_mutex, m_image);
}

void OVDeployableObject::setImage(const QImage &image)
{
    lockedAssign(m_mutex, m_image, image);
}

OVStatusItemInterface *OVDeployableObject::itunesToolBarItem() const
{
    return m_hasOwnStatusItem ? m_itunesToolBarItem.load() : toolbarStatusItem();
}

void OVDeployableObject::setItunesToolBarItem(OVStatusItemInterface *item)
{
    m_itunesToolBarItem = item;
    m_hasOwnStatusItem = true;
}

void OVDeployableObject::checkAndAddToQueue(OVInstallerQueueInterface &queue)
{
    if (queue.containsActiveID(m_entityId, classDisplayName()))
        return;
    queue.addProcess(shared_from_this());
}

QString OVDeployableObject::name() const
{
    return lockedCopy(m_mutex, m_name);
}

void OVDeployableObject::setName(const QString &name)
{
    lockedAssign(m_mutex, m_name, name);
}

QString OVDeployableObject::nameForMessages() const
{
    const QString itemName = name();
    return itemName.isEmpty() ? QStringLiteral("This item") : itemName;
}

QString OVDeployableObject::errorMsg() const
{
    return lockedCopy(m_mutex, m_errorMsg);
}

void OVDeployableObject::setErrorMsg(const QString &message)
{
    lockedAssign(m_mutex, m_errorMsg, message);
}

QString OVDeployableObject::redirectURL() const
{
    return lockedCopy(m_mutex, m_redirectURL);
}

void OVDeployableObject::setRedirectURL(const QString &link)
{
    lockedAssign(m_mutex, m_redirectURL, link);
}

void OVDeployableObject::startup()
{
    setErrorMsg({});
    m_isExecuting = true;
    updateItunesView(localizedString(QStringLiteral("GATHERING_INFORMATION")));
    startProgressUpdater();
}

QString OVDeployableObject::lastItunesProgressMessage() const
{
    return lockedCopy(m_mutex, m_lastItunesProgressMessage);
}

void OVDeployableObject::setNotifyCompleted(CompletedCallback callback)
{
    lockedAssign(m_mutex, m_notifyCompleted, std::move(callback));
}

void OVDeployableObject::setNotifyChange(ChangeCallback callback)
{
    lockedAssign(m_mutex, m_notifyChange, std::move(callback));
}

void OVDeployableObject::setNotifyPending(PendingCallback callback)
{
    lockedAssign(m_mutex, m_notifyPending, std::move(callback));
}

void OVDeployableObject::fetchImageAndNameInBackground()
{
    // The fetch holds the item until it ends, so nothing waits for it.
    zuno::platform::TrackedTask fetch(
        [self = shared_from_this()](const zuno::platform::TrackedTask::Mark &) mutable {
            self->getImageAndName();
            // The last handle must not go on the pool's worker: the item's end joins its worker.
            RunLoop::runOnMainThread([self = std::move(self)] {});
        });
    fetch.letGo();
}

void OVDeployableObject::getImageAndName()
{
    auto *services = AppServices::instance();
    if (!services)
        return;
    const QString url = QStringLiteral("%1/%2/id/%3")
                            .arg(services->getOvaneResourceURL(), m_entityType.toLower())
                            .arg(qint64(m_entityId));
    for (int attempt = 0; attempt < ResourceFetchAttempts; ++attempt) {
        if (fetchImageAndNameOnce(url))
            return;
        if (const auto plugin = services->ovanePlugin())
            RunLoop::runOnMainThread([plugin] { plugin->navigationControlRefreshWebView(); });
        zuno::platform::Clock::instance().sleepMs(ResourceRetryDelayMs);
    }
}

bool OVDeployableObject::fetchImageAndNameOnce(const QString &url)
{
    // No lock shared with the other items across the wait: one slow server would hold every
    // other item's name and icon. Each GET has its own connection and state.
    QString failure;
    const QByteArray data = zuno::core::ZUNOHttpGet::get(QUrl(url), resourceGetOptions(), &failure);
    const QVariant resource = failure.isNull() ? zuno::platform::propertyListFromData(data) : QVariant();
    if (resource.typeId() != QMetaType::QVariantMap) {
        // A body that is no dictionary is shown as it came, its start only.
        const QString detail = failure.isNull() ? zuno::core::ZUNOHttpGet::bodyExcerpt(data) : failure;
        ZUNO_TRACE_ERROR(QStringLiteral("There was a problem getting the data from %1: %2").arg(url, detail));
        setImage(defaultImage());
        return false;
    }
    const QVariantMap values = resource.toMap();
    if (shouldSetName())
        setName(values.value(QStringLiteral("name")).toString());
    const QImage fetched = QImage::fromData(values.value(QStringLiteral("image")).toByteArray());
    setImage(fetched.isNull() ? defaultImage() : fetched);
    if (const ChangeCallback callback = lockedCopy(m_mutex, m_notifyChange)) {
        RunLoop::runOnMainThread([self = shared_from_this(), callback] { callback(*self); });
        NotificationCenter::defaultCenter().post(TableRefreshNotification);
    }
    return true;
}

QImage OVDeployableObject::defaultImage() const
{
    auto *services = AppServices::instance();
    return services ? services->imageNamed(DefaultItemImageName) : QImage();
}

std::shared_ptr<zuno::core::ZUNOProgressUpdater> OVDeployableObject::progressUpdater() const
{
    return lockedCopy(m_mutex, m_progressUpdater);
}

void OVDeployableObject::setNotifyProgress(std::function<void(zuno::core::ZUNOProgressUpdater &)> callback)
{
    lockedAssign(m_mutex, m_notifyProgress, std::move(callback));
}

void OVDeployableObject::startProgressUpdater()
{
    // The listener is handed over outside the item's lock: the model takes its own lock for
    // it, and the item's lock and the model's come last in the queue's order, neither under
    // the other.
    std::shared_ptr<zuno::core::ZUNOProgressUpdater> updater;
    std::function<void(zuno::core::ZUNOProgressUpdater &)> listener;
    {
        std::lock_guard lock(m_mutex);
        if (m_progressUpdater)
            return;
        m_progressUpdater = updater = zuno::core::ZUNOProgressUpdater::create();
        listener = m_notifyProgress;
    }
    if (listener)
        updater->setNotifyProgressChange(std::move(listener));
    updater->start();
}

void OVDeployableObject::checkProgressSegments(int n)
{
    const auto updater = progressUpdater();
    if (!updater)
        return;
    std::lock_guard lock(updater->monitor());
    for (auto count = updater->progressSegments().size(); count < size_t(std::max(n, 0)); ++count)
        updater->addDefaultProgressSegment();
}

void OVDeployableObject::sendCompleted(const std::optional<ZUNOError> &error)
{
    m_waitingForStart = false;
    const CompletedCallback callback = lockedCopy(m_mutex, m_notifyCompleted);
    if (callback)
        callback(error);
}

void OVDeployableObject::sendPending()
{
    const PendingCallback callback = lockedCopy(m_mutex, m_notifyPending);
    if (callback)
        callback();
}

void OVDeployableObject::refreshCatalogPage()
{
    RunLoop::runOnMainThread([] {
        auto *services = AppServices::instance();
        if (const auto plugin = services ? services->ovanePlugin() : nullptr)
            plugin->navigationControlRefreshWebView();
    });
}

std::shared_ptr<UserLevelMdmInstaller> OVDeployableObject::userLevelMdmInstaller() const
{
    return lockedCopy(m_mutex, m_userLevelMdmInstaller);
}

void OVDeployableObject::startUserLevelMdmInstallation()
{
    std::shared_ptr<UserLevelMdmInstaller> installer;
    {
        std::lock_guard lock(m_mutex);
        if (!m_userLevelMdmInstaller)
            m_userLevelMdmInstaller = UserLevelMdmInstaller::create(weak_from_this());
        installer = m_userLevelMdmInstaller;
    }
    installer->startInstallation();
}

void OVDeployableObject::requestMDMActionFromDaemon(bool installed)
{
    registerForDaemonResponses();
    auto *services = AppServices::instance();
    if (const auto link = services ? services->zunoBinaryCommunication() : nullptr)
        link->notifyDaemonOfMDMRequest(m_entityId, m_entityType, QCoreApplication::applicationPid(),
                                       installed);
}

void OVDeployableObject::sendProgressChange()
{
    const auto updater = progressUpdater();
    const auto callback = lockedCopy(m_mutex, m_notifyProgress);
    if (updater && callback)
        callback(*updater);
}

QString OVDeployableObject::storedFailureText() const
{
    const QString message = errorMsg();
    if (!message.isEmpty())
        return message;
    const auto error = installError();
    return error ? error->localizedDescription() : QString();
}

void OVDeployableObject::kill()
{
    m_waitingForVpp = false;
    stopFeedbackTimer();
    // Only a run this item was told about is ended; a bare Kill would end whatever policy the
    // user's agent happens to run.
    if (const auto processId = runningProcessId()) {
        auto *services = AppServices::instance();
        if (const auto link = services ? services->zunoBinaryCommunication() : nullptr)
            link->postProcessKillRequestEvent(*processId);
    }
    if (auto *item = itunesToolBarItem())
        RunLoop::runOnMainThread([item] { item->stopIndicatorAndClearLabel(true); });
}

void OVDeployableObject::complete()
{
    m_isExecuting = false;
    sendCompleted(std::nullopt);
    updateItunesView(localizedString(QStringLiteral("CLEANING_UP")));
    NotificationCenter::defaultCenter().post(StatusLabelClearNotification);
    if (const auto updater = progressUpdater())
        updater->nextSegment();
}

void OVDeployableObject::registerForDaemonResponses()
{
    m_responses.listen([weak = weak_from_this()](const QVariantMap &response) -> std::shared_ptr<void> {
        auto self = weak.lock();
        if (self)
            self->zunoDaemonResponse(response);
        return self;
    });
}

void OVDeployableObject::removeObservers()
{
    m_responses.stop();
}

bool OVDeployableObject::isRegistered() const
{
    return m_responses.isListening();
}

bool OVDeployableObject::isOwnResponse(const QVariantMap &response) const
{
    return response.value(dl::EntityTypeKey).toString() == m_entityType &&
           response.value(dl::RequestTypeKey).toString() == m_requestType &&
           dl::ZUNODaemonMessages::integerValue(response.value(dl::EntityIdKey)) == m_entityId;
}

void OVDeployableObject::zunoDaemonResponse(const QVariantMap &response)
{
    const QString type = response.value(dl::ResponseTypeKey).toString();
    AppServices::logDebug(QStringLiteral("OVDeployableObject: Notification %1 received: %2")
                              .arg(DaemonMessageNotification, dl::ZUNODaemonMessages::describe(response)));
    // A "PolicyError" before "Started" is the agent's word that the run could not start (no
    // client tool): it ends an item that waits for its start, which nothing else would end
    // once "MessageReceived" has stopped its response timer.
    const bool runCouldNotStart = type == dl::PolicyErrorResponse && m_waitingForStart;
    if (!m_isExecuting && type != dl::MessageReceivedResponse && type != dl::StartedResponse &&
        !runCouldNotStart) {
        // Not compared by entity: an item that is not running sees every "Finished".
        if (type == dl::FinishedResponse)
            finishedAfterCancel();
        return;
    }
    if (isOwnResponse(response))
        dispatchOwnResponse(type, response);
}

void OVDeployableObject::dispatchOwnResponse(const QString &type, const QVariantMap &response)
{
    const auto error = response.value(dl::ErrorKey).value<ZUNOError>();
    if (type == dl::MessageReceivedResponse) {
        messageReceived();
    } else if (type == dl::StartedResponse) {
        started(response);
    } else if (type == dl::OutputDataResponse) {
        outputData(response);
    } else if (type == dl::FinishedResponse) {
        stopFeedbackTimer();
        finished();
    } else if (type == dl::ErrorResponse) {
        stopFeedbackTimer();
        {
            std::lock_guard lock(m_mutex);
            m_errorMsg = response.value(dl::ErrorMsgKey).toString();
            m_redirectURL = response.value(dl::RedirectURLKey).toString();
        }
        m_errorCode = dl::ZUNODaemonMessages::integerValue(response.value(dl::ErrorCodeKey));
        handleError(error);
    } else if (type == dl::PolicyErrorResponse) {
        stopFeedbackTimer();
        handlePolicyError(error);
    }
}

void OVDeployableObject::startFeedbackTimer()
{
    m_feedbackTimer.start(qint64(m_daemonResponseTimeout) * 1000);
}

void OVDeployableObject::stopFeedbackTimer()
{
    m_feedbackTimer.stop();
}

void OVDeployableObject::timerExpirationForPolicyRetry()
{
    ++m_runRetryCount;
    if (m_runRetryCount <= m_maxRunRetries) {
        run();
        return;
    }
    stopFeedbackTimer();
    handleTimeoutError(std::nullopt);
}

void OVDeployableObject::handleTimeoutError(const std::optional<ZUNOError> &error)
{
    auto *services = AppServices::instance();
    const QString message = clientToolInstalled() ? localizedString(QStringLiteral("QUIT_AND_REOPEN"))
                                                        .arg(services ? services->appTitle() : QString())
                                                  : localizedString(QStringLiteral("COMPUTER_NOT_MANAGED"));
    setErrorMsg(message);
    ZUNO_TRACE_ERROR(
        QStringLiteral("%1: %2").arg(message, error ? error->localizedDescription() : QString()));
    m_isExecuting = false;
    refreshCatalogPage();
    sendCompleted(ZUNOError::withMessage(ItemErrorDomain, ItemTimeoutErrorCode, message));
}

void OVDeployableObject::updateItunesView(const QString &text)
{
    {
        std::lock_guard lock(m_mutex);
        m_lastItunesProgressMessage = text;
    }
    if (auto *item = itunesToolBarItem())
        RunLoop::runOnMainThreadAndWait([item, text] { item->updateLabel(text); });
}

void OVDeployableObject::restoreProgressBar()
{
    auto *item = itunesToolBarItem();
    if (!item)
        return;
    const QVariantMap info = {{QStringLiteral("Message"), lastItunesProgressMessage()},
                              {QStringLiteral("Percent"), -1.0}};
    RunLoop::runOnMainThread([item, info] { item->startIndicatorWithInfo(info); });
}

void OVDeployableObject::pause(int seconds)
{
    auto &clock = zuno::platform::Clock::instance();
    const qint64 deadline = clock.monotonicMs() + qint64(seconds) * 1000;
    for (qint64 now = clock.monotonicMs(); now < deadline; now = clock.monotonicMs()) {
        RunLoop::runOnce();
        clock.sleepMs(std::min(deadline - now, PauseSliceMs));
    }
}

void OVDeployableObject::displayErrorPopup(const QString &heading, const QString &message,
                                           const QString &reason)
{
    const QVariantMap notice = {
        {QStringLiteral("heading"), heading},
        {QStringLiteral("message"), reason.isEmpty() ? message : message + QStringLiteral("\n\n") + reason},
        {QStringLiteral("buttonTitle"), QStringLiteral("OK")},
        {QStringLiteral("hideOnClick"), QStringLiteral("NO")}};
    NotificationCenter::defaultCenter().post(PresentErrorDialogNotification, nullptr,
                                             {{NotificationObjectKey, notice}});
}

bool OVDeployableObject::tenEightOrBelow() const
{
    return !systemVersionIsAtLeast(QStringLiteral("10.9"));
}

void OVDeployableObject::promptForVpp()
{
    updateItunesView(localizedString(QStringLiteral("CONFIRMING_INCOMPLETE_VPP")));
    auto *services = AppServices::instance();
    if (!services)
        return;
    DialogRequest request;
    request.message =
        localizedString(tenEightOrBelow() ? QStringLiteral("VPP_INCOMPLETE_DESCRIPTION_LEGACY_WORKAROUND")
                                          : QStringLiteral("VPP_INCOMPLETE_DESCRIPTION"));
    request.heading = localizedString(QStringLiteral("VPP_INCOMPLETE"));
    request.buttonTitle = localizedString(QStringLiteral("VPP_INCOMPLETE_BUTTON"));
    request.cancelTitle = localizedString(QStringLiteral("VPP_INCOMPLETE_CANCEL"));
    request.hideOnClick = true;
    request.delegate = shared_from_this();
    services->dialog_panel()->show(request);
}

void OVDeployableObject::buttonClicked(QObject *, int)
{
    auto *services = AppServices::instance();
    if (services && services->dialog_panel()->lastClickedButton() == 1) {
        processVpp();
        return;
    }
    setErrorMsg(localizedString(QStringLiteral("PROCESS_CANCELLED")));
    complete();
}

void OVDeployableObject::processVpp()
{
    const QString link = redirectURL();
    if (tenEightOrBelow()) {
        if (const QUrl url(link); isWebLink(url))
            zuno::platform::UrlOpener::instance().openUrl(url);
        else
            ZUNO_TRACE_ERROR(QStringLiteral("Not opening the invitation link %1: not a web link").arg(link));
        setErrorMsg(localizedString(QStringLiteral("FAILED_TO_INSTALL")).arg(nameForMessages()));
        complete();
        return;
    }
    auto *services = AppServices::instance();
    if (const auto plugin = services ? services->ovanePlugin() : nullptr)
        RunLoop::runOnMainThread([plugin, link] { plugin->loadWebpage(link); });
    m_waitingForVpp = true;
    if (lockedCopy(m_mutex, m_notifyPending)) {
        setItunesToolBarItem(nullptr);
        sendPending();
    }
}

void OVDeployableObject::userLevelMdmInstallationCompleted()
{
    m_userLevelMdmEnabled = true;
    pause(10);
    // An item stopped or timed out meanwhile sends nothing: its row has ended as failed.
    if (m_isExecuting)
        startMDMAction();
}

void OVDeployableObject::userLevelMdmInstallationFailed(const QString &text)
{
    displayErrorPopup(
        localizedString(QStringLiteral("CONFIG_PROFILE_INSTALL_ERROR_HEADING")),
        localizedString(QStringLiteral("FAILED_TO_INSTALL_USER_LEVEL_MDM")).arg(nameForMessages()));
    m_userLevelMdmEnabled = false;
    setErrorMsg(text);
    complete();
}

} // namespace ovane

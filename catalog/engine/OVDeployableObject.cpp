#include "catalog/engine/OVDeployableObject.h"

#include "catalog/app/AppServices.h"
#include "catalog/app/LocalizedStrings.h"
#include "catalog/app/OVMainPluginInterface.h"
#include "catalog/app/OVStatusItemInterface.h"
#include "catalog/app/OVToolbarDelegateInterface.h"
#include "catalog/app/OvaneNotifications.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/engine/daemonlink/ZUNODaemonMessages.h"
#include "core/ZUNOProgressUpdater.h"
#include "platform/RunLoop.h"
#include "platform/SerialExecutor.h"
#include "platform/ToolMap.h"
#include "platform/Trace.h"

#include <QFileInfo>

#include <algorithm>

namespace ovane {

namespace dl = zuno::daemonlink;
using zuno::ZUNOError;
using zuno::platform::NotificationCenter;
using zuno::platform::RunLoop;

namespace {

OVStatusItemInterface *statusItem()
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

template <typename T, typename U> void lockedAssign(std::mutex &mutex, T &target, U &&value)
{
    std::lock_guard lock(mutex);
    target = std::forward<U>(value);
}

void refreshCatalogPage()
{
    RunLoop::runOnMainThread([] {
        auto *services = AppServices::instance();
        if (const auto plugin = services ? services->ovanePlugin() : nullptr)
            plugin->navigationControlRefreshWebView();
    });
}

} // namespace

bool clientToolInstalled()
{
    return QFileInfo::exists(zuno::platform::toolPath(QStringLiteral("/usr/local/zuno/bin/zuno")));
}

OVDeployableObject::OVDeployableObject()
    : m_responseWorker(std::make_unique<zuno::platform::SerialExecutor>()),
      m_feedbackTimer([this] { timerExpirationForPolicyRetry(); })
{
}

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

QString OVDeployableObject::name() const
{
    return lockedCopy(m_mutex, m_name);
}

void OVDeployableObject::setName(const QString &name)
{
    lockedAssign(m_mutex, m_name, name);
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

QString OVDeployableObject::lastItunesProgressMessage() const
{
    return lockedCopy(m_mutex, m_lastItunesProgressMessage);
}

void OVDeployableObject::setNotifyCompleted(CompletedCallback callback)
{
    lockedAssign(m_mutex, m_notifyCompleted, std::move(callback));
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
    std::shared_ptr<zuno::core::ZUNOProgressUpdater> updater;
    {
        std::lock_guard lock(m_mutex);
        if (m_progressUpdater)
            return;
        m_progressUpdater = updater = zuno::core::ZUNOProgressUpdater::create();
        if (m_notifyProgress)
            updater->setNotifyProgressChange(m_notifyProgress);
    }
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
    const CompletedCallback callback = lockedCopy(m_mutex, m_notifyCompleted);
    if (callback)
        callback(error);
}

void OVDeployableObject::kill()
{
    stopFeedbackTimer();
    // Only a run this item was told about is ended; a bare Kill would end whatever policy the
    // user's agent happens to run.
    if (const auto processId = runningProcessId()) {
        auto *services = AppServices::instance();
        if (const auto link = services ? services->zunoBinaryCommunication() : nullptr)
            link->postProcessKillRequestEvent(*processId);
    }
    if (auto *item = statusItem())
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
    std::lock_guard lock(m_mutex);
    if (m_observer)
        return;
    std::weak_ptr<OVDeployableObject> weak = weak_from_this();
    m_observer = NotificationCenter::defaultCenter().addObserver(
        DaemonMessageNotification, nullptr, [this, weak](const zuno::platform::Notification &notification) {
            // Handed on at once: the link's worker must not wait for the item's handlers.
            m_responseWorker->async([weak, response = notification.userInfo] {
                auto self = weak.lock();
                if (!self)
                    return;
                self->zunoDaemonResponse(response);
                // The last handle must not go on this worker: the item's end joins it.
                RunLoop::runOnMainThread([self = std::move(self)] {});
            });
        });
}

void OVDeployableObject::removeObservers()
{
    std::optional<NotificationCenter::Token> token;
    {
        std::lock_guard lock(m_mutex);
        token.swap(m_observer);
    }
    if (token)
        NotificationCenter::defaultCenter().removeObserver(*token);
}

bool OVDeployableObject::isRegistered() const
{
    std::lock_guard lock(m_mutex);
    return m_observer.has_value();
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
    if (!m_isExecuting && type != dl::MessageReceivedResponse && type != dl::StartedResponse) {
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
    if (auto *item = statusItem())
        RunLoop::runOnMainThreadAndWait([item, text] { item->updateLabel(text); });
}

void OVDeployableObject::displayErrorPopup(const QString &heading, const QString &message)
{
    const QVariantMap notice = {{QStringLiteral("heading"), heading},
                                {QStringLiteral("message"), message},
                                {QStringLiteral("buttonTitle"), QStringLiteral("OK")},
                                {QStringLiteral("hideOnClick"), QStringLiteral("NO")}};
    NotificationCenter::defaultCenter().post(PresentErrorDialogNotification, nullptr,
                                             {{NotificationObjectKey, notice}});
}

} // namespace ovane

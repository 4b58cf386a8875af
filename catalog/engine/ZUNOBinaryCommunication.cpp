#include "catalog/engine/ZUNOBinaryCommunication.h"

#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/OVMainPluginInterface.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/Relauncher.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNODaemonObserver.h"
#include "daemonlink/ZUNODaemonSubscription.h"
#include "daemonlink/ZUNOLinkLog.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/Buses.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"
#include "platform/TrackedTask.h"
#include "platform/UserDatabase.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <atomic>
#include <mutex>

namespace ovane {

using namespace zuno::daemonlink;
using zuno::ZUNOError;
using Proxy = ZUNONotificationCenter::Proxy;

namespace {

const QString DaemonAbsentMessage = QStringLiteral("The daemon is not present");
// Milliseconds between the restart's relaunch and the terminate request.
constexpr qint64 KillDelayMs = 2000;

// The catalog application's build of the link's log: the failed proxy fetch and the
// registration failures go to the debug log, the rest are console error traces.
class OvaneLinkLog : public ZUNOLinkLog {
public:
    void debug(const QString &message) override { AppServices::logDebug(message); }
};

void postErrorNotice(const QVariantMap &notice)
{
    zuno::platform::NotificationCenter::defaultCenter().post(DaemonMessageNotification, nullptr,
                                                             {{NotificationObjectKey, notice}});
}

void registrationFailed(const ZUNOError &error)
{
    ZUNOLinkLog::instance().debug(
        QStringLiteral("registerEventListeners failed: %1").arg(error.localizedDescription()));
}

ZUNOError linkFailure(const QString &description)
{
    return ZUNOError::withMessage(OvaneErrorDomain, DaemonLinkErrorCode, description);
}

UpgradeRestartHooks applicationHooks()
{
    return {
        [](const QString &title, const QString &text) {
            QMessageBox alert(QMessageBox::NoIcon, title, text);
            alert.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
            alert.exec();
        },
        [] { return zuno::core::Relauncher::zunoRelaunch(*QCoreApplication::instance()); },
        [] { zuno::platform::RunLoop::post(QCoreApplication::instance(), [] { QCoreApplication::quit(); }); },
    };
}

} // namespace

// What the requests' tasks share with the link; it outlives the link while they run.
struct ZUNOBinaryCommunication::Link {
    mutable std::mutex mutex;
    Proxy center;
    QString observerPath;
    std::atomic<int> inFlight{0};

    Proxy current() const
    {
        std::lock_guard lock(mutex);
        return center;
    }
    void store(Proxy proxy)
    {
        // The proxy replaced goes with the parameter, after the lock.
        std::lock_guard lock(mutex);
        std::swap(center, proxy);
    }

    // The registration again on a fresh proxy, from a request's thread, before the request goes.
    void registerWith(const Proxy &proxy) const
    {
        ZUNOError error;
        if (proxy && !proxy->addDaemonObserver(observerPath, HandleMessageFromZunoDaemonSelector,
                                               DaemonResponseEventName, &error))
            registrationFailed(error);
    }

    // A fresh proxy, stored (null included) and registered with.
    Proxy reconnect()
    {
        const Proxy fresh = ZUNONotificationCenter::centerFromDaemon();
        store(fresh);
        registerWith(fresh);
        return fresh;
    }

    void post(QVariantMap request)
    {
        request.insert(LocalUsernameKey, zuno::platform::currentUserName());
        Proxy proxy = current();
        if (!proxy)
            proxy = reconnect();
        if (!proxy) {
            daemonAbsent();
            return;
        }
        ZUNOError error;
        if (!proxy->postNotificationName(DaemonRequestEventName, request, PostOptions, &error))
            handleCommunicationException(error, request);
    }

    // The single retry, taken only when the failed post proves that nothing was delivered:
    // after any other failure the daemon may have the request already, and a second post
    // could run a policy twice.
    void handleCommunicationException(ZUNOError error, const QVariantMap &request)
    {
        if (ZUNOLinkProtocol::provesNonDelivery(error)) {
            const Proxy fresh = reconnect();
            if (!fresh) {
                daemonAbsent();
                return;
            }
            if (fresh->postNotificationName(DaemonRequestEventName, request, PostOptions, &error))
                return;
        }
        ZUNO_LINK_ERROR(QStringLiteral("Could not notify daemon: %1").arg(error.localizedDescription()));
        QVariantMap notice = request;
        notice.insert(ErrorMsgKey, error.domain());
        notice.insert(ErrorKey, QVariant::fromValue(linkFailure(error.domain())));
        postErrorNotice(notice);
    }

    void daemonAbsent() const
    {
        ZUNO_LINK_ERROR(DaemonAbsentMessage);
        postErrorNotice({{QStringLiteral("errorMsg"), DaemonAbsentMessage},
                         {QStringLiteral("error"), QVariant::fromValue(linkFailure(DaemonAbsentMessage))}});
    }
};

ZUNOBinaryCommunication::ZUNOBinaryCommunication()
    : m_link(std::make_shared<Link>()),
      m_observer(std::make_unique<ZUNODaemonObserver>(zuno::platform::daemonBus())),
      m_subscription(std::make_unique<ZUNODaemonSubscription>(*m_observer)), m_hooks(applicationHooks())
{
    static OvaneLinkLog log;
    ZUNOLinkLog::install(&log);
    m_link->observerPath = m_observer->path();
    m_observer->answer(HandleMessageFromZunoDaemonSelector,
                       [this](const QVariantMap &response) { handleMessageFromZunoDaemon(response); });
    // A daemon that takes the centre's name later has the link registered at once, and the
    // requests go to it from then on.
    m_subscription->onRegistered([link = m_link](const Proxy &center) { link->store(center); });
    m_subscription->onFailed([](const ZUNOError &error) { registrationFailed(error); });
    m_link->store(ZUNONotificationCenter::defaultCenter());
    registerEventListeners();
}

ZUNOBinaryCommunication::~ZUNOBinaryCommunication()
{
    unregisterEventListeners();
}

std::shared_ptr<ZUNONotificationCenterProxy> ZUNOBinaryCommunication::notificationCenter() const
{
    return m_link->current();
}

void ZUNOBinaryCommunication::registerEventListeners()
{
    ZUNOError error;
    if (!m_subscription->observe(m_link->current(), DaemonResponseEventName,
                                 HandleMessageFromZunoDaemonSelector, &error) &&
        !error.isNull())
        registrationFailed(error);
}

void ZUNOBinaryCommunication::unregisterEventListeners()
{
    ZUNOError error;
    if (!m_subscription->forget(m_link->current(), DaemonResponseEventName, &error))
        ZUNOLinkLog::instance().debug(
            QStringLiteral("unregisterEventListeners failed: %1").arg(error.localizedDescription()));
}

void ZUNOBinaryCommunication::sendInBackground(const QVariantMap &request)
{
    ++m_link->inFlight;
    // A request handed over still reaches the daemon when the link has gone: the work holds
    // what it shares with the link, and nothing waits for it.
    zuno::platform::TrackedTask send([link = m_link, request](const zuno::platform::TrackedTask::Mark &) {
        link->post(request);
        --link->inFlight;
    });
    send.letGo();
}

void ZUNOBinaryCommunication::postBinaryRequestEvent(const QVariantMap &request)
{
    m_link->post(request);
}

void ZUNOBinaryCommunication::notifyDaemonOfPolicyRequest(qint64 policyId, qint64 ovanePid)
{
    sendInBackground(
        ZUNODaemonMessages::request(PolicyEntity, policyId, TriggerPolicyRequest, {{OvanePidKey, ovanePid}}));
}

void ZUNOBinaryCommunication::notifyDaemonOfPatchRequest(qint64 patchId, qint64 ovanePid)
{
    sendInBackground(
        ZUNODaemonMessages::request(PatchEntity, patchId, ApplyPatchRequest, {{OvanePidKey, ovanePid}}));
}

void ZUNOBinaryCommunication::postProcessKillRequestEvent(qint64 processId)
{
    sendInBackground(
        ZUNODaemonMessages::request(PolicyEntity, NoEntityId, KillRequest, {{ProcessIdKey, processId}}));
}

void ZUNOBinaryCommunication::notifyDaemonOfMDMRequest(qint64 entityId, const QString &entityType,
                                                       qint64 ovanePid, bool installationStatus)
{
    sendInBackground(ZUNODaemonMessages::request(
        entityType, entityId, ProcessProfileRequest,
        {{CurrentlyInstalledKey, QString::number(int(installationStatus))}, {OvanePidKey, ovanePid}}));
}

void ZUNOBinaryCommunication::postEnableUserLevelMdmRequestEvent(const QString &userName)
{
    sendInBackground(
        ZUNODaemonMessages::request(ConfigProfileEntity, NoEntityId, EnableUserLevelMdmRequest,
                                    {{UsernameKey, userName.isNull() ? QStringLiteral("") : userName}}));
}

void ZUNOBinaryCommunication::postKesmarRequestEvent()
{
    sendInBackground(ZUNODaemonMessages::request(GeneralEntity, NoEntityId, KesmarRequest));
}

void ZUNOBinaryCommunication::postUpdateBadgeAndNotifications()
{
    sendInBackground(ZUNODaemonMessages::request(GeneralEntity, NoEntityId, TriggerNotifyRequest));
}

void ZUNOBinaryCommunication::postUserLoggedInEvent(const QString &userName)
{
    sendInBackground(
        ZUNODaemonMessages::request(GeneralEntity, NoEntityId, UserLoggedInRequest,
                                    {{UsernameKey, userName.isNull() ? QStringLiteral("") : userName}}));
}

void ZUNOBinaryCommunication::postUpgradeRequestEvent()
{
    sendInBackground(ZUNODaemonMessages::request(GeneralEntity, NoEntityId, UpgradeRequest));
}

void ZUNOBinaryCommunication::handleMessageFromZunoDaemon(const QVariantMap &response)
{
    const QString entityType = response.value(EntityTypeKey).toString();
    const QString requestType = response.value(RequestTypeKey).toString();
    if (entityType != GeneralEntity) {
        // The worker keeps the daemon's order and the daemon does not wait for the items.
        m_responses.async([response] { sendNotificationInternally(response); });
        return;
    }
    if (requestType == KesmarRequest)
        handleKesmarFinishedResponse(response);
    else if (requestType == UpgradeRequest)
        handleUpgradeFinishedResponse(response);
}

void ZUNOBinaryCommunication::sendNotificationInternally(const QVariantMap &response)
{
    zuno::platform::NotificationCenter::defaultCenter().post(DaemonMessageNotification, nullptr, response);
}

void ZUNOBinaryCommunication::handleKesmarFinishedResponse(const QVariantMap &)
{
    AppServices *services = AppServices::instance();
    const std::shared_ptr<OVMainPluginInterface> plugin = services ? services->ovanePlugin() : nullptr;
    if (!plugin)
        return;
    zuno::platform::RunLoop::runOnMainThread([plugin] { plugin->navigationControlRefreshWebView(); });
}

void ZUNOBinaryCommunication::handleUpgradeFinishedResponse(const QVariantMap &response)
{
    if (ZUNODaemonMessages::integerValue(response.value(DidUpgradeKey)) == 0)
        return;
    zuno::platform::RunLoop::post(m_observer.get(), [this] { restartApp(); });
}

void ZUNOBinaryCommunication::restartApp()
{
    AppServices *services = AppServices::instance();
    if (!services)
        return;
    const QString title = services->appTitle();
    m_hooks.alert(
        QStringLiteral("Restarting %1").arg(title),
        QStringLiteral("%1 was automatically updated to the latest version and will restart.").arg(title));
    // The new instance, when the controller lets the application quit now.
    if (services->applicationShouldTerminate(nullptr) && !m_hooks.relaunch())
        ZUNO_LINK_ERROR(QStringLiteral("Failed to relaunch"));
    // This instance ends 2 seconds later, in any case.
    zuno::platform::Clock::instance().singleShot(KillDelayMs, m_observer.get(),
                                                 [terminate = m_hooks.terminate] { terminate(); });
}

void ZUNOBinaryCommunication::setUpgradeRestartHooks(UpgradeRestartHooks hooks)
{
    m_hooks = std::move(hooks);
}

int ZUNOBinaryCommunication::requestsInFlight() const
{
    return m_link->inFlight;
}

} // namespace ovane

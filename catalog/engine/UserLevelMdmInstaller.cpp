#include "catalog/engine/UserLevelMdmInstaller.h"

#include "catalog/engine/OVSystemVersion.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/UserDatabase.h"

namespace ovane {

namespace dl = zuno::daemonlink;

std::shared_ptr<UserLevelMdmInstaller> UserLevelMdmInstaller::create(std::weak_ptr<UserLevelMdmItem> item)
{
    return std::make_shared<UserLevelMdmInstaller>(Token{}, std::move(item));
}

UserLevelMdmInstaller::UserLevelMdmInstaller(Token, std::weak_ptr<UserLevelMdmItem> item)
    : m_deployableObject(std::move(item))
{
}

void UserLevelMdmInstaller::startInstallation()
{
    if (systemVersionIsAtLeast(QStringLiteral("10.10")))
        startUserLevelMdmEnablement();
    else
        promptUser();
}

void UserLevelMdmInstaller::promptUser()
{
    const auto item = m_deployableObject.lock();
    auto *services = AppServices::instance();
    if (!item || !services)
        return;
    item->updateItunesView(localizedString(QStringLiteral("CONFIRMING_USER_LEVEL_MDM")));
    DialogRequest request;
    request.message = localizedString(QStringLiteral("USER_LEVEL_MDM_ENABLEMENT_DESCRIPTION"));
    request.heading = localizedString(QStringLiteral("USER_LEVEL_MDM_HASNT_BEEN_ENABLED_YET"));
    request.buttonTitle = localizedString(QStringLiteral("USER_LEVEL_MDM_BUTTON"));
    request.cancelTitle = localizedString(QStringLiteral("USER_LEVEL_MDM_BUTTON_CANCEL"));
    request.hideOnClick = true;
    request.delegate = shared_from_this();
    services->dialog_panel()->show(request);
}

void UserLevelMdmInstaller::buttonClicked(QObject *, int)
{
    auto *services = AppServices::instance();
    if (services && services->dialog_panel()->lastClickedButton() == 1) {
        startUserLevelMdmEnablement();
        return;
    }
    if (const auto item = m_deployableObject.lock())
        item->userLevelMdmInstallationFailed(localizedString(QStringLiteral("PROCESS_CANCELLED")));
}

void UserLevelMdmInstaller::startUserLevelMdmEnablement()
{
    const auto item = m_deployableObject.lock();
    if (!item)
        return;
    // The item's timer guards this step too: a daemon that never answers ends the item.
    item->startFeedbackTimer();
    item->updateItunesView(localizedString(QStringLiteral("ENABLING_USER_LEVEL_MDM")));
    m_responses.listen([weak = weak_from_this()](const QVariantMap &response) -> std::shared_ptr<void> {
        const auto self = weak.lock();
        if (!self)
            return nullptr;
        std::shared_ptr<void> item = self->m_deployableObject.lock();
        self->zunoDaemonResponse(response);
        // The item holds its enabler: the item's handle is the one to drop on the main thread.
        return item ? item : std::shared_ptr<void>(self);
    });
    auto *services = AppServices::instance();
    if (const auto link = services ? services->zunoBinaryCommunication() : nullptr)
        link->postEnableUserLevelMdmRequestEvent(zuno::platform::currentUserName());
}

void UserLevelMdmInstaller::removeObservers()
{
    m_responses.stop();
}

void UserLevelMdmInstaller::zunoDaemonResponse(const QVariantMap &response)
{
    AppServices::logDebug(QStringLiteral("UserLevelMdmInstaller: Notification received: %1")
                              .arg(dl::ZUNODaemonMessages::describe(response)));
    const auto item = m_deployableObject.lock();
    if (!item || !item->isExecuting()) {
        // A late answer would enable, wait and send the item's request behind an ended row.
        removeObservers();
        return;
    }
    if (response.value(dl::EntityTypeKey).toString() != dl::ConfigProfileEntity ||
        response.value(dl::RequestTypeKey).toString() != dl::EnableUserLevelMdmRequest)
        return;
    const QString type = response.value(dl::ResponseTypeKey).toString();
    if (type == dl::FinishedResponse)
        enableMdmFinished(*item);
    else if (type == dl::ErrorResponse)
        enableMdmError(*item);
    else if (type == dl::MessageReceivedResponse)
        item->stopFeedbackTimer();
}

void UserLevelMdmInstaller::enableMdmFinished(UserLevelMdmItem &item)
{
    item.userLevelMdmInstallationCompleted();
    removeObservers();
}

void UserLevelMdmInstaller::enableMdmError(UserLevelMdmItem &item)
{
    // The daemon's own text is not passed on.
    item.userLevelMdmInstallationFailed(localizedString(QStringLiteral("ENABLING_USER_LEVEL_MDM_FAILED")));
    removeObservers();
}

} // namespace ovane

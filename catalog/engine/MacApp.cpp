#include "catalog/engine/MacApp.h"

#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/ZUNOLocalTask.h"
#include "core/ZUNOProgressUpdater.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/NotificationCenter.h"

namespace ovane {

namespace dl = zuno::daemonlink;
using zuno::ZUNOError;

std::shared_ptr<MacApp> MacApp::fromUrl(const QString &link)
{
    std::shared_ptr<MacApp> item(new MacApp);
    item->setOvUrl(link);
    item->setEntityType(dl::AppEntity);
    item->setRequestType(dl::ProcessProfileRequest);
    item->m_currentlyInstalled = linkBoolValue(item->parameters(), QStringLiteral("installed"));
    item->setEnableUserLevelMdm(item->parameters().value(QStringLiteral("enableUserLevelMdm")) ==
                                QLatin1String("true"));
    return item;
}

QImage MacApp::defaultImage() const
{
    auto *services = AppServices::instance();
    return services ? services->imageNamed(QStringLiteral("MacApp.icns")) : QImage();
}

void MacApp::run()
{
    startup();
    if (!canRunOnOS()) {
        setInstallError(ZUNOError(dl::CoreErrorsDomain, -1));
        kill();
        complete();
    } else if (enableUserLevelMdm()) {
        startUserLevelMdmInstallation();
    } else {
        startMDMAction();
    }
}

bool MacApp::canRunOnOS() const
{
    if (systemVersionIsAtLeast(QStringLiteral("10.7")))
        return true;
    displayErrorPopup(localizedString(QStringLiteral("MAC_APP_INSTALL_ERROR_HEADING")),
                      localizedString(QStringLiteral("MAC_APP_OS_TOO_OLD_BODY")));
    return false;
}

void MacApp::startMDMAction()
{
    m_gotResponse = false;
    updateItunesView(getStartingMessage());
    requestMDMAction();
}

QString MacApp::getStartingMessage() const
{
    return localizedString(m_currentlyInstalled ? QStringLiteral("UNINSTALLING_WITH_NAME")
                                                : QStringLiteral("INSTALLING_WITH_NAME"))
        .arg(name());
}

void MacApp::requestMDMAction()
{
    startFeedbackTimer();
    requestMDMActionFromDaemon(m_currentlyInstalled);
}

void MacApp::handleError(const ZUNOError &error)
{
    const bool invitationNeeded = errorCode() == dl::VppInvitationNeededCode;
    const bool hasLink = !redirectURL().isEmpty();
    if (invitationNeeded && !waitingForVpp() && hasLink) {
        // The item stays executing while the prompt is up.
        promptForVpp();
        removeObservers();
    } else if (!invitationNeeded && hasLink) {
        openInStore();
        complete();
    } else {
        setInstallError(error);
        displayErrorPopupForError();
        complete();
    }
}

void MacApp::handlePolicyError(const ZUNOError &error)
{
    setInstallError(error);
    kill();
    complete();
}

void MacApp::openInStore()
{
    const QString link = redirectURL().replace(QStringLiteral("https://"), QStringLiteral("macappstores://"));
    setRedirectURL(link);
    zuno::core::ZUNOLocalTask(QStringLiteral("/usr/bin/open"),
                              {QStringLiteral("-b"), QStringLiteral("com.apple.appstore"), link})
        .runWithError();
}

void MacApp::complete()
{
    if (!isExecuting())
        return;
    removeObservers();
    setExecuting(false);
    setWaitingForVpp(false);
    pause(3);
    refreshCatalogPage();
    sendCompleted(std::nullopt);
    updateItunesView(localizedString(QStringLiteral("CLEANING_UP")));
    zuno::platform::NotificationCenter::defaultCenter().post(StatusLabelClearNotification);
    if (const auto updater = progressUpdater())
        updater->nextSegment();
}

void MacApp::displayErrorPopupForError() const
{
    displayErrorPopup(localizedString(QStringLiteral("MAC_APP_INSTALL_ERROR_HEADING")),
                      localizedString(QStringLiteral("FAILED_TO_INSTALL")).arg(nameForMessages()),
                      storedFailureText());
}

} // namespace ovane

#include "catalog/engine/ConfigProfile.h"

#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "catalog/sdk/OvaneNotifications.h"
#include "core/ZUNOProgressUpdater.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/NotificationCenter.h"

namespace ovane {

namespace dl = zuno::daemonlink;
using zuno::ZUNOError;

std::shared_ptr<ConfigProfile> ConfigProfile::fromUrl(const QString &link)
{
    std::shared_ptr<ConfigProfile> item(new ConfigProfile);
    item->setOvUrl(link);
    item->setEntityType(dl::ConfigProfileEntity);
    item->setRequestType(dl::ProcessProfileRequest);
    item->setDaemonResponseTimeout(60);
    item->m_currentlyInstalled = linkBoolValue(item->parameters(), QStringLiteral("installed"));
    item->setEnableUserLevelMdm(item->parameters().value(QStringLiteral("enableUserLevelMdm")) ==
                                QLatin1String("true"));
    return item;
}

QImage ConfigProfile::defaultImage() const
{
    auto *services = AppServices::instance();
    return services ? services->imageNamed(QStringLiteral("ConfigurationProfile.icns")) : QImage();
}

void ConfigProfile::run()
{
    if (!canRunOnOS()) {
        setInstallError(ZUNOError(dl::CoreErrorsDomain, -1));
        startProgressUpdater();
        kill();
        complete();
        return;
    }
    startup();
    if (enableUserLevelMdm())
        startUserLevelMdmInstallation();
    else
        startMDMAction();
}

void ConfigProfile::startMDMAction()
{
    m_gotResponse = false;
    updateItunesView(getStartingMessage());
    startFeedbackTimer();
    requestMDMAction();
}

void ConfigProfile::requestMDMAction()
{
    requestMDMActionFromDaemon(m_currentlyInstalled);
}

QString ConfigProfile::getStartingMessage() const
{
    return localizedString(m_currentlyInstalled ? QStringLiteral("REMOVING_CONFIG_PROFILE_VARIABLE")
                                                : QStringLiteral("TRIGGERING_CONFIG_PROFILE_VARIABLE"))
        .arg(name());
}

bool ConfigProfile::canRunOnOS() const
{
    if (systemVersionIsAtLeast(QStringLiteral("10.7")))
        return true;
    displayErrorPopup(localizedString(QStringLiteral("CONFIG_PROFILE_OS_TOO_OLD_HEADING")),
                      localizedString(QStringLiteral("CONFIG_PROFILE_OS_TOO_OLD_BODY")));
    return false;
}

void ConfigProfile::turnPendingOnce()
{
    if (!m_gotResponse.exchange(true))
        sendPending();
}

void ConfigProfile::started(const QVariantMap &)
{
    stopFeedbackTimer();
    turnPendingOnce();
    setExecuting(true);
}

void ConfigProfile::outputData(const QVariantMap &)
{
    turnPendingOnce();
    // The output itself is not shown.
    updateItunesView(localizedString(m_currentlyInstalled ? QStringLiteral("REMOVING_CONFIG_PROFILE_VARIABLE")
                                                          : QStringLiteral("INSTALLING_WITH_NAME"))
                         .arg(name()));
}

void ConfigProfile::finished()
{
    messageReceived();
    pause(3);
    complete();
}

void ConfigProfile::complete()
{
    removeObservers();
    setExecuting(false);
    updateItunesView(localizedString(QStringLiteral("CLEANING_UP")));
    // The row reads the outcome through parseErrorMessage.
    sendCompleted(std::nullopt);
    refreshCatalogPage();
    zuno::platform::NotificationCenter::defaultCenter().post(StatusLabelClearNotification);
    if (const auto updater = progressUpdater())
        updater->nextSegment();
}

void ConfigProfile::finishedAfterCancel()
{
    refreshCatalogPage();
}

void ConfigProfile::handleError(const ZUNOError &error)
{
    setInstallError(error);
    displayErrorPopup();
    complete();
}

void ConfigProfile::handlePolicyError(const ZUNOError &error)
{
    setInstallError(error);
    kill();
    complete();
}

void ConfigProfile::displayErrorPopup() const
{
    displayErrorPopup(localizedString(QStringLiteral("CONFIG_PROFILE_INSTALL_ERROR_HEADING")),
                      localizedString(QStringLiteral("FAILED_TO_INSTALL")).arg(nameForMessages()),
                      storedFailureText());
}

} // namespace ovane

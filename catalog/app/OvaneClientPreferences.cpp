/*
 * Loads one property list into an optional dictionary, from which the getters then answer. A
 * failed load leaves that dictionary unset, writes to the log and, if the application services
 * exist, puts up a dialog. The getters work without a dictionary too, so they may be called in any
 * state.
 */
#include "catalog/app/OvaneClientPreferences.h"

#include "catalog/sdk/AppServices.h"
#include "catalog/sdk/DialogPanelController.h"
#include "catalog/sdk/LocalizedStrings.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"

namespace ovane {

QString OvaneClientPreferences::getZUNOPreferencesLocation()
{
    return QStringLiteral("/Library/Preferences/com.zunosoftware.zuno.plist");
}

bool OvaneClientPreferences::loadPrefs(DialogPanelButtonAction &target)
{
    const QString path = zuno::platform::mapPath(getZUNOPreferencesLocation());
    const QVariant contents = zuno::platform::readPropertyList(path);
    // A missing file and a property list with another root, such as an array, both fail this one
    // test.
    if (contents.typeId() == QMetaType::QVariantMap) {
        m_vrqPreferences = contents.toMap();
        return true;
    }
    // A failed repeat load must not leave the earlier dictionary in use.
    m_vrqPreferences.reset();
    AppServices::log(QStringLiteral("Unable to read prefereces located at \"%1\"").arg(path));
    AppServices *services = AppServices::instance();
    // The title and the panel both come from the services, so without them the log line is the
    // only report.
    if (!services)
        return false;
    DialogRequest request;
    request.heading =
        localizedString(QStringLiteral("HEADING_ENCOUNTERED_PROBLEM")).arg(services->appTitle());
    request.message = localizedString(QStringLiteral("BODY_PREFERENCE_PROBLEM"));
    request.buttonTitle = QStringLiteral("OK");
    request.reason = DialogPanelReason::FatalQuit;
    request.hideOnClick = false;
    request.delegate = DialogPanelButtonAction::unowned(&target);
    services->dialog_panel()->show(request);
    return false;
}

QString OvaneClientPreferences::vrqURL() const
{
    // Without the key, value() gives an invalid variant, whose string is null as well.
    return m_vrqPreferences ? m_vrqPreferences->value(QStringLiteral("vrq_url")).toString() : QString();
}

bool OvaneClientPreferences::allowInvalidCertificate() const
{
    return m_vrqPreferences && m_vrqPreferences->value(QStringLiteral("allowInvalidCertificate")).toBool();
}

} // namespace ovane

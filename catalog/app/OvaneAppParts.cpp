#include "catalog/app/OvaneAppParts.h"

#include "catalog/app/OVPluginRegistry.h"
#include "catalog/app/OVSplitView.h"
#include "catalog/app/OVSplitViewController.h"
#include "catalog/app/OVToolbarDelegate.h"
#include "catalog/app/OvaneBadge.h"
#include "catalog/app/OvaneCatalogPreferences.h"
#include "catalog/app/OvaneClientPreferences.h"
#include "catalog/app/OvaneMainWindow.h"
#include "catalog/app/OvanePlugin.h"
#include "catalog/app/OvaneURLBuilder.h"
#include "catalog/engine/InstallerQueueDelegate.h"
#include "catalog/engine/ZUNOBinaryCommunication.h"
#include "catalog/sdk/DialogPanelController.h"

namespace ovane {

OvaneAppParts::OvaneAppParts(QStringList arguments)
    : arguments(std::move(arguments)), registry(std::make_unique<OVPluginRegistry>()),
      catalogPreferences(std::make_unique<OvaneCatalogPreferences>()),
      badge(std::make_unique<OvaneBadge>(*catalogPreferences))
{
}

OvaneAppParts::~OvaneAppParts() = default;

bool OvaneAppParts::infoBool(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        return text.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0 ||
               text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toInt() != 0;
    }
    return value.toBool();
}

} // namespace ovane

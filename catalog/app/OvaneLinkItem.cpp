#include "catalog/app/OvaneLinkItem.h"

#include "catalog/engine/ConfigProfile.h"
#include "catalog/engine/Ebook.h"
#include "catalog/engine/MacApp.h"
#include "catalog/engine/ZUNOPolicyTrigger.h"

namespace ovane::OvaneLinkItem {

QString classForLink(const QString &link)
{
    if (link.contains(QLatin1String("entity=ebook")))
        return QStringLiteral("Ebook");
    if (link.contains(QLatin1String("entity=configprofile")))
        return QStringLiteral("ConfigProfile");
    if (link.contains(QLatin1String("entity=app")))
        return QStringLiteral("MacApp");
    return QStringLiteral("ZUNOPolicyTrigger");
}

std::shared_ptr<OVDeployableObject> itemForLink(const QString &link)
{
    const QString itemClass = classForLink(link);
    if (itemClass == QLatin1String("Ebook"))
        return Ebook::fromUrl(link);
    if (itemClass == QLatin1String("ConfigProfile"))
        return ConfigProfile::fromUrl(link);
    if (itemClass == QLatin1String("MacApp"))
        return MacApp::fromUrl(link);
    return ZUNOPolicyTrigger::fromUrl(link);
}

void queueItemForLink(const QString &link, OVStatusItemInterface *statusItem,
                      OVInstallerQueueInterface &queue)
{
    const std::shared_ptr<OVDeployableObject> item = itemForLink(link);
    item->setItunesToolBarItem(statusItem);
    // An e-book starts its own fetch once it knows where the book is.
    if (!std::dynamic_pointer_cast<Ebook>(item))
        item->fetchImageAndNameInBackground();
    item->checkAndAddToQueue(queue);
}

} // namespace ovane::OvaneLinkItem

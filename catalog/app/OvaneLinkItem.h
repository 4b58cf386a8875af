#pragma once
// The catalog item an ovane link asks for (a click in a web view, another start's OpenURL, the
// command line): its class by the first text the link contains, a new item of that class made
// from the link, and its way into the installer queue.
//
// Threads: the main thread.

#include <QString>
#include <memory>

namespace ovane {

class OVDeployableObject;
class OVInstallerQueueInterface;
class OVStatusItemInterface;

namespace OvaneLinkItem {

// "entity=ebook", "entity=configprofile", "entity=app", else a policy: "Ebook",
// "ConfigProfile", "MacApp", "ZUNOPolicyTrigger".
QString classForLink(const QString &link);
// A new item of that class for the link, its status item not yet set.
std::shared_ptr<OVDeployableObject> itemForLink(const QString &link);
// A new item for the link that shows in statusItem, its name and icon fetched (a book fetches
// its own once it knows where the book is), checked and added to queue.
void queueItemForLink(const QString &link, OVStatusItemInterface *statusItem,
                      OVInstallerQueueInterface &queue);

} // namespace OvaneLinkItem

} // namespace ovane

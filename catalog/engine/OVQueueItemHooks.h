#pragma once
// What the installer queue asks of a catalog item beyond the item base: the icon, the change
// and pending callbacks, the volume-purchase wait, the inventory and user-level MDM flags
// and the runner's operation queue. An item that offers them derives from OVQueueItemHooks
// beside OVDeployableObject; the queue reads them through the functions of namespace
// queueitem, which answer neutrally for any other item (a policy item's inventory flag comes
// from its link). Callable from any thread.

#include <QImage>

#include <functional>

namespace zuno::platform {
class OperationQueue;
}

namespace ovane {

class OVDeployableObject;

class OVQueueItemHooks {
public:
    virtual ~OVQueueItemHooks() = default;

    virtual QImage image() const { return {}; }
    // Called once the item's name and icon have arrived (main thread).
    virtual void setNotifyChange(std::function<void()>) {}
    // Called when the item waits for something outside and lets the queue move on.
    virtual void setNotifyPending(std::function<void()>) {}
    virtual bool waitingForVpp() const { return false; }
    virtual bool requiresKesmar() const { return false; }
    virtual bool enableUserLevelMdm() const { return false; }
    virtual void setEnableUserLevelMdm(bool) {}
    virtual bool userLevelMdmEnabled() const { return false; }
    virtual void setOperationQueue(zuno::platform::OperationQueue *) {}
};

namespace queueitem {

QImage image(const OVDeployableObject &item);
void setNotifyChange(OVDeployableObject &item, std::function<void()> callback);
void setNotifyPending(OVDeployableObject &item, std::function<void()> callback);
bool waitingForVpp(const OVDeployableObject &item);
bool requiresKesmar(const OVDeployableObject &item);
bool enableUserLevelMdm(const OVDeployableObject &item);
void setEnableUserLevelMdm(OVDeployableObject &item, bool enable);
bool userLevelMdmEnabled(const OVDeployableObject &item);
void setOperationQueue(OVDeployableObject &item, zuno::platform::OperationQueue *queue);
// The toolbar's status item shows the item's last status text with an indeterminate bar.
void restoreProgressBar(const OVDeployableObject &item);

} // namespace queueitem

} // namespace ovane

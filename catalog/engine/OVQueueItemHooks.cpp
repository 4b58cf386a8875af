#include "catalog/engine/OVQueueItemHooks.h"

#include "catalog/app/AppServices.h"
#include "catalog/app/OVStatusItemInterface.h"
#include "catalog/app/OVToolbarDelegateInterface.h"
#include "catalog/engine/OVDeployableObject.h"
#include "catalog/engine/ZUNOPolicyTrigger.h"
#include "platform/RunLoop.h"

namespace ovane::queueitem {

namespace {

const OVQueueItemHooks *hooks(const OVDeployableObject &item)
{
    return dynamic_cast<const OVQueueItemHooks *>(&item);
}

OVQueueItemHooks *hooks(OVDeployableObject &item)
{
    return dynamic_cast<OVQueueItemHooks *>(&item);
}

template <typename R, typename F> R ask(const OVDeployableObject &item, F question, R neutral)
{
    const auto *itemHooks = hooks(item);
    return itemHooks ? question(*itemHooks) : neutral;
}

} // namespace

QImage image(const OVDeployableObject &item)
{
    return ask(
        item, [](const OVQueueItemHooks &h) { return h.image(); }, QImage());
}

void setNotifyChange(OVDeployableObject &item, std::function<void()> callback)
{
    if (auto *itemHooks = hooks(item))
        itemHooks->setNotifyChange(std::move(callback));
}

void setNotifyPending(OVDeployableObject &item, std::function<void()> callback)
{
    if (auto *itemHooks = hooks(item))
        itemHooks->setNotifyPending(std::move(callback));
}

bool waitingForVpp(const OVDeployableObject &item)
{
    return ask(
        item, [](const OVQueueItemHooks &h) { return h.waitingForVpp(); }, false);
}

bool requiresKesmar(const OVDeployableObject &item)
{
    if (const auto *policy = dynamic_cast<const ZUNOPolicyTrigger *>(&item))
        return policy->requiresKesmar();
    return ask(
        item, [](const OVQueueItemHooks &h) { return h.requiresKesmar(); }, false);
}

bool enableUserLevelMdm(const OVDeployableObject &item)
{
    return ask(
        item, [](const OVQueueItemHooks &h) { return h.enableUserLevelMdm(); }, false);
}

void setEnableUserLevelMdm(OVDeployableObject &item, bool enable)
{
    if (auto *itemHooks = hooks(item))
        itemHooks->setEnableUserLevelMdm(enable);
}

bool userLevelMdmEnabled(const OVDeployableObject &item)
{
    return ask(
        item, [](const OVQueueItemHooks &h) { return h.userLevelMdmEnabled(); }, false);
}

void setOperationQueue(OVDeployableObject &item, zuno::platform::OperationQueue *queue)
{
    if (auto *itemHooks = hooks(item))
        itemHooks->setOperationQueue(queue);
}

void restoreProgressBar(const OVDeployableObject &item)
{
    auto *services = AppServices::instance();
    auto *toolbar = services ? services->toolbarDelegate() : nullptr;
    auto *statusItem = toolbar ? toolbar->itunesToolBarItem() : nullptr;
    if (!statusItem)
        return;
    const QVariantMap info = {{QStringLiteral("Message"), item.lastItunesProgressMessage()},
                              {QStringLiteral("Percent"), -1.0}};
    zuno::platform::RunLoop::runOnMainThread(
        [statusItem, info] { statusItem->startIndicatorWithInfo(info); });
}

} // namespace ovane::queueitem

#include "platform/DesktopNotifications.h"
#include "platform/Injectable.h"

namespace zuno::platform {

// In the Linux file: the system's desktop notifications, made on first use and kept for the process.
DesktopNotifications &systemDesktopNotifications();

DesktopNotifications &DesktopNotifications::shared()
{
    return InjectableSlot<DesktopNotifications>::instanceOr(systemDesktopNotifications);
}

void DesktopNotifications::install(DesktopNotifications *notifications)
{
    InjectableSlot<DesktopNotifications>::install(notifications);
}

} // namespace zuno::platform

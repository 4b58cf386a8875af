#include "platform/DesktopNotifications.h"

#include <atomic>

namespace zuno::platform {

// In the Linux file: the system's source, made on first use and kept for the process.
DesktopNotifications &systemDesktopNotifications();

namespace {
std::atomic<DesktopNotifications *> installedNotifications{nullptr};
} // namespace

DesktopNotifications &DesktopNotifications::shared()
{
    DesktopNotifications *installed = installedNotifications.load();
    return installed ? *installed : systemDesktopNotifications();
}

void DesktopNotifications::install(DesktopNotifications *notifications)
{
    installedNotifications.store(notifications);
}

} // namespace zuno::platform

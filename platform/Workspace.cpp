#include "platform/Workspace.h"
#include "platform/Injectable.h"

namespace zuno::platform {

// In the Linux file: the system's workspace, made on first use and kept for the process.
Workspace &systemWorkspace();

Workspace &Workspace::shared()
{
    return InjectableSlot<Workspace>::instanceOr(systemWorkspace);
}

void Workspace::install(Workspace *workspace)
{
    InjectableSlot<Workspace>::install(workspace);
}

void Workspace::setLaunchedProcess(QVariantMap &application, const std::optional<ProcessIdentity> &identity)
{
    application = withoutLaunchedProcess(application);
    if (!identity) {
        application.insert(ProcessEndedKey, true);
        return;
    }
    application.insert(ProcessStartTimeKey, qulonglong(identity->startTime));
    application.insert(ExecutableDeviceKey, qulonglong(identity->device));
    application.insert(ExecutableInodeKey, qulonglong(identity->inode));
}

std::optional<ProcessIdentity> Workspace::launchedProcess(const QVariantMap &application)
{
    if (application.value(ProcessEndedKey).toBool())
        return std::nullopt;
    ProcessIdentity identity;
    bool startOk = false;
    bool deviceOk = false;
    bool inodeOk = false;
    identity.startTime = application.value(ProcessStartTimeKey).toULongLong(&startOk);
    identity.device = application.value(ExecutableDeviceKey).toULongLong(&deviceOk);
    identity.inode = application.value(ExecutableInodeKey).toULongLong(&inodeOk);
    if (!startOk || !deviceOk || !inodeOk)
        return std::nullopt;
    return identity;
}

QVariantMap Workspace::withoutLaunchedProcess(QVariantMap application)
{
    for (const QString &key : {ProcessStartTimeKey, ExecutableDeviceKey, ExecutableInodeKey, ProcessEndedKey})
        application.remove(key);
    return application;
}

} // namespace zuno::platform

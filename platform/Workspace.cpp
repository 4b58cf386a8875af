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
    std::optional<ProcessIdentity> identity = launchedFile(application);
    bool startOk = false;
    if (identity)
        identity->startTime = application.value(ProcessStartTimeKey).toULongLong(&startOk);
    return startOk ? identity : std::nullopt;
}

void Workspace::setUnexaminedLaunch(QVariantMap &application, quint64 device, quint64 inode, bool ended)
{
    setLaunchedProcess(application, std::nullopt);
    application.insert(ExecutableDeviceKey, qulonglong(device));
    application.insert(ExecutableInodeKey, qulonglong(inode));
    if (!ended)
        application.insert(ProcessRunsAnotherProgramKey, true);
}

std::optional<ProcessIdentity> Workspace::launchedFile(const QVariantMap &application)
{
    ProcessIdentity identity;
    bool deviceOk = false;
    bool inodeOk = false;
    identity.device = application.value(ExecutableDeviceKey).toULongLong(&deviceOk);
    identity.inode = application.value(ExecutableInodeKey).toULongLong(&inodeOk);
    if (!deviceOk || !inodeOk)
        return std::nullopt;
    if (!application.value(ProcessEndedKey).toBool())
        identity.startTime = application.value(ProcessStartTimeKey).toULongLong();
    return identity;
}

bool Workspace::launchedProcessRunsAnotherProgram(const QVariantMap &application)
{
    return application.value(ProcessRunsAnotherProgramKey).toBool();
}

void Workspace::setLaunchedRun(QVariantMap &application, quint64 run)
{
    if (run != 0)
        application.insert(ProcessRunKey, qulonglong(run));
    else
        application.remove(ProcessRunKey);
}

quint64 Workspace::launchedRun(const QVariantMap &application)
{
    return application.value(ProcessRunKey).toULongLong();
}

QVariantMap Workspace::withoutLaunchedProcess(QVariantMap application)
{
    for (const QString &key : {ProcessStartTimeKey, ExecutableDeviceKey, ExecutableInodeKey, ProcessEndedKey,
                               ProcessRunsAnotherProgramKey, ProcessRunKey})
        application.remove(key);
    return application;
}

} // namespace zuno::platform

/*
 * Holds the process's backend slot from construction to destruction, noting each call under one
 * lock before answering with the status the test chose.
 */
#include "testing/FakePrivilegeBackend.h"

namespace zuno::testing {

FakePrivilegeBackend::FakePrivilegeBackend()
{
    install(this);
}

FakePrivilegeBackend::~FakePrivilegeBackend()
{
    install(nullptr);
}

int FakePrivilegeBackend::acquireAdminRight(const QList<zuno::platform::AuthorizationItem> &environment,
                                            bool allowInteraction)
{
    const std::lock_guard<std::mutex> lock(m_recordLock);
    requests.append(environment);
    interactionAllowed.append(allowInteraction);
    return acquireStatus;
}

int FakePrivilegeBackend::executeWithPrivileges(const QString &tool, const QStringList &args, int *stdio)
{
    {
        // The lock ends before the spawn, so a slow start holds up no other thread's recording.
        const std::lock_guard<std::mutex> lock(m_recordLock);
        executions.append(QStringList{tool} + args);
    }
    // A non-zero executeStatus wins over runForReal; in either case stdio is left untouched.
    if (executeStatus != 0 || !runForReal)
        return executeStatus;
    return zuno::platform::spawnWithTwoWayStream(QStringList{tool} + args, stdio);
}

} // namespace zuno::testing

#pragma once
// A privilege backend for tests: records every rights request and execution, answers with
// a chosen status, and runs executions for real (as the test's own user) when asked to.

#include "platform/PrivilegeBackend.h"

#include <QList>
#include <QStringList>
#include <mutex>

namespace zuno::testing {

class FakePrivilegeBackend : public zuno::platform::PrivilegeBackend {
public:
    // Installs itself as the process's backend while it lives.
    FakePrivilegeBackend();
    ~FakePrivilegeBackend() override;

    int acquireAdminRight(const QList<zuno::platform::AuthorizationItem> &environment,
                          bool allowInteraction) override;
    int executeWithPrivileges(const QString &tool, const QStringList &args, int *stdio) override;

    // Status answered by the next requests (0: granted).
    int acquireStatus = 0;
    int executeStatus = 0;
    // Whether executions start the tool; else they only record it.
    bool runForReal = true;

    // What was asked, in order. Recorded under a lock (several threads may ask at once); read
    // them once those threads have ended.
    QList<QList<zuno::platform::AuthorizationItem>> requests;
    QList<bool> interactionAllowed;
    QList<QStringList> executions; // tool first, then its arguments

private:
    std::mutex m_recordLock;
};

} // namespace zuno::testing

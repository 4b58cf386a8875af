#pragma once
// A catalog item for the installer queue's tests: its run is scripted by the test, which
// then turns it pending, reports a percentage, or ends it with or without an error or an
// error text. It records run, kill and complete in a log shared by the items of one test.

#include "catalog/engine/OVDeployableObject.h"
#include "core/ZUNOProgressUpdater.h"

#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace ovane::testing {

// What the items of one test did, in order ("run 1", "kill 2", "complete 2").
class ItemLog {
public:
    void add(const QString &entry)
    {
        std::lock_guard lock(m_mutex);
        m_entries << entry;
    }
    QStringList entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    QStringList matching(const QString &prefix) const
    {
        return entries().filter(QRegularExpression(QStringLiteral("^") + prefix));
    }

private:
    mutable std::mutex m_mutex;
    QStringList m_entries;
};

class FakeQueueItem : public OVDeployableObject {
public:
    FakeQueueItem(qint64 id, std::shared_ptr<ItemLog> log,
                  const QString &displayType = QStringLiteral("Mac App"))
        : m_log(std::move(log)), m_displayType(displayType)
    {
        setEntityId(id);
    }

    QString classDisplayName() const override { return m_displayType; }
    void run() override
    {
        ++runs;
        m_log->add(QStringLiteral("run %1").arg(entityId()));
        if (withProgress)
            startProgressUpdater();
        setExecuting(true);
        if (onRun)
            onRun(*this);
    }
    void kill() override
    {
        m_log->add(QStringLiteral("kill %1").arg(entityId()));
        OVDeployableObject::kill();
    }
    void complete() override
    {
        m_log->add(QStringLiteral("complete %1").arg(entityId()));
        OVDeployableObject::complete();
    }
    QString parseErrorMessage() override { return errorText; }
    // With a progress model, its value read under its lock (as a policy item reads it).
    double percentComplete() override
    {
        const auto updater = withProgress ? progressUpdater() : nullptr;
        if (!updater)
            return percent;
        std::lock_guard lock(updater->monitor());
        return updater->getCurrentProgressValue();
    }

    // The test's controls; any thread.
    void turnPending() { sendPending(); }
    void end(const std::optional<zuno::ZUNOError> &error = std::nullopt)
    {
        setExecuting(false);
        sendCompleted(error);
    }
    void askForInventory() { setRequiresKesmar(true); }
    // The user accepted to look at a volume-purchase invitation: the item waits for it.
    void waitForInvitation() { processVpp(); }

    std::atomic<int> runs{0};
    std::atomic<double> percent{-1.0};
    std::atomic<bool> withProgress{false};
    QString errorText; // set before the item ends
    std::function<void(FakeQueueItem &)> onRun;

protected:
    bool tenEightOrBelow() const override { return false; }

private:
    std::shared_ptr<ItemLog> m_log;
    QString m_displayType;
};

} // namespace ovane::testing

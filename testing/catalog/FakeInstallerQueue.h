#pragma once
// The installer queue for tests of the catalog items: keeps the items that join it, follows
// each one as a queue row would (completion, pending, name and icon, progress) and answers
// the duplicate test from the items that have not ended. Callable from any thread. Header
// only: a test that uses it links OvaneEngine.

#include "catalog/engine/OVDeployableObject.h"
#include "catalog/engine/OVInstallerQueueInterface.h"

#include <QList>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace zuno::testing {

class FakeInstallerQueue : public ovane::OVInstallerQueueInterface {
public:
    // What one item told its row.
    struct Row {
        std::shared_ptr<ovane::OVDeployableObject> item;
        bool ended = false;
        std::optional<ZUNOError> error; // the error it ended with
        int pendings = 0;
        int changes = 0;
    };

    bool containsActiveID(qint64 entityId, const QString &entityType) override
    {
        std::lock_guard lock(m_mutex);
        for (const Row &row : m_rows) {
            if (!row.ended && row.item->entityId() == entityId && row.item->classDisplayName() == entityType)
                return true;
        }
        return false;
    }

    void addProcess(std::shared_ptr<ovane::OVDeployableObject> item) override
    {
        const int index = [&] {
            std::lock_guard lock(m_mutex);
            Row row;
            row.item = item;
            m_rows.append(row);
            return int(m_rows.size()) - 1;
        }();
        // The callbacks hold the item weakly, as a row that the item outlives would not.
        item->setNotifyCompleted([this, index](const std::optional<ZUNOError> &error) {
            change(index, [&](Row &row) {
                row.ended = true;
                row.error = error;
            });
            ++endings;
        });
        item->setNotifyPending([this, index] { change(index, [](Row &row) { ++row.pendings; }); });
        item->setNotifyChange(
            [this, index](ovane::OVDeployableObject &) { change(index, [](Row &row) { ++row.changes; }); });
    }

    QList<Row> rows() const
    {
        std::lock_guard lock(m_mutex);
        return m_rows;
    }
    Row row(int index) const
    {
        std::lock_guard lock(m_mutex);
        return m_rows.value(index);
    }

    std::atomic<int> endings{0};

private:
    template <typename F> void change(int index, F fn)
    {
        std::lock_guard lock(m_mutex);
        fn(m_rows[index]);
    }

    mutable std::mutex m_mutex;
    QList<Row> m_rows;
};

} // namespace zuno::testing

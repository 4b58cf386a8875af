/*
 * Pairs each operation with a thread and holds both in a list under a mutex until a later add
 * finds the thread finished or a wait takes the list. Destruction waits without cancelling, so an
 * owner who wants a quick end calls cancelAllOperations first.
 */
#include "platform/OperationQueue.h"

#include "platform/Operation.h"

#include <algorithm>
#include <iterator>

namespace zuno::platform {

OperationQueue::~OperationQueue()
{
    waitUntilAllOperationsAreFinished();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    std::unique_ptr<QThread> worker(QThread::create([operation] { operation->start(); }));
    QThread *thread = worker.get();
    // The operations that have run go after the lock: one may be its last owner's.
    std::vector<Entry> finished;
    {
        std::lock_guard lock(m_mutex);
        const auto ran = std::stable_partition(m_entries.begin(), m_entries.end(), [](const Entry &entry) {
            // A worker not yet started is not finished either, so it stays.
            return !entry.worker->isFinished();
        });
        std::move(ran, m_entries.end(), std::back_inserter(finished));
        m_entries.erase(ran, m_entries.end());
        m_entries.push_back(Entry{std::move(operation), std::move(worker)});
    }
    thread->start();
}

void OperationQueue::cancelAllOperations()
{
    std::lock_guard lock(m_mutex);
    for (const Entry &entry : m_entries)
        entry.operation->cancel();
}

void OperationQueue::waitUntilAllOperationsAreFinished()
{
    std::vector<Entry> entries;
    {
        std::lock_guard lock(m_mutex);
        // Taken out so that the lock is free during the waits; operations added from here on are
        // not waited for.
        entries.swap(m_entries);
    }
    for (const Entry &entry : entries)
        entry.worker->wait();
}

} // namespace zuno::platform

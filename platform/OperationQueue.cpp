#include "platform/OperationQueue.h"

#include "platform/Operation.h"

namespace zuno::platform {

OperationQueue::~OperationQueue()
{
    waitUntilAllOperationsAreFinished();
}

void OperationQueue::addOperation(std::shared_ptr<Operation> operation)
{
    std::unique_ptr<QThread> worker(QThread::create([operation] { operation->start(); }));
    QThread *thread = worker.get();
    {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_entries, [](const Entry &entry) { return entry.worker->isFinished(); });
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
        entries.swap(m_entries);
    }
    for (const Entry &entry : entries)
        entry.worker->wait();
}

} // namespace zuno::platform

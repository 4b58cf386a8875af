#pragma once
// Runs operations, each on a worker QThread of its own, whose event loop serves the
// operation's timers while it works.

#include <QThread>
#include <memory>
#include <mutex>
#include <vector>

namespace zuno::platform {

class Operation;

class OperationQueue {
public:
    OperationQueue() = default;
    // Waits for the operations that still run.
    ~OperationQueue();
    OperationQueue(const OperationQueue &) = delete;
    OperationQueue &operator=(const OperationQueue &) = delete;

    // Starts the operation at once; the queue keeps it until it has run.
    void addOperation(std::shared_ptr<Operation> operation);
    void cancelAllOperations();
    void waitUntilAllOperationsAreFinished();

private:
    struct Entry {
        std::shared_ptr<Operation> operation;
        std::unique_ptr<QThread> worker;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

} // namespace zuno::platform

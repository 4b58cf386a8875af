#pragma once
// A unit of work for an OperationQueue: started on a worker thread, cancellable from any
// thread, with observers of its "isExecuting" and "isFinished" states.

#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace zuno::platform {

class Operation {
public:
    using Observer = std::function<void(const QString &key)>;

    virtual ~Operation() = default;

    // Called by the queue on its worker thread; runs main() unless cancelled.
    virtual void start();
    virtual void main() {}
    virtual bool isConcurrent() const { return false; }
    virtual bool isExecuting() const = 0;
    virtual bool isFinished() const = 0;

    // Only marks the operation: the work reads isCancelled() and stops itself.
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

    // Observer is called with the key after each change of "isExecuting" or "isFinished",
    // on the thread that made the change.
    void addObserver(Observer observer);

protected:
    void didChangeValueForKey(const QString &key);

private:
    std::atomic<bool> m_cancelled{false};
    std::mutex m_observersMutex;
    std::vector<Observer> m_observers;
};

} // namespace zuno::platform

/*
 * Skips the work when cancelled before the start, and passes state changes to observers.
 */
#include "platform/Operation.h"

namespace zuno::platform {

void Operation::start()
{
    if (!isCancelled())
        main();
}

void Operation::addObserver(Observer observer)
{
    std::lock_guard lock(m_observersMutex);
    m_observers.push_back(std::move(observer));
}

void Operation::didChangeValueForKey(const QString &key)
{
    // A copy, so that an observer may call addObserver without locking the mutex twice.
    std::vector<Observer> observers;
    {
        std::lock_guard lock(m_observersMutex);
        observers = m_observers;
    }
    for (const Observer &observer : observers)
        observer(key);
}

} // namespace zuno::platform

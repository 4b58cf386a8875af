#include "platform/LoadableLibrary.h"

#include "platform/Clock.h"

#include <utility>

namespace zuno::platform {

OurLibrarySymbol::OurLibrarySymbol(QString library, const char *symbol, qint64 retryMs)
    : m_library(std::move(library)), m_symbol(symbol), m_retryMs(retryMs)
{
}

void *OurLibrarySymbol::address(QString *why)
{
    // Read before our lock is taken, so that the clock's own lock never nests inside it.
    const qint64 now = Clock::instance().monotonicMs();
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_address)
            return m_address;
        if (m_failedAt && now - *m_failedAt < m_retryMs) {
            if (why)
                *why = m_why;
            return nullptr;
        }
    }
    // Loaded without the lock: the library's initialisers run in the load, and the loader
    // takes its own lock.
    QString reason;
    void *const found = symbolInOurLibrary(m_library, m_symbol, &reason);
    const qint64 triedAt = Clock::instance().monotonicMs();
    const std::lock_guard<std::mutex> lock(m_mutex);
    if (found) {
        m_address = found;
        return found;
    }
    m_failedAt = triedAt;
    m_why = reason;
    if (why)
        *why = reason;
    return nullptr;
}

} // namespace zuno::platform

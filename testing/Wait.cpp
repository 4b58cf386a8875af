#include "testing/Wait.h"

#include "platform/RunLoop.h"

#include <QThread>

namespace zuno::testing {

bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        // Handle what is pending, then sleep briefly so that a condition met by another
        // thread or process does not cost a busy loop.
        platform::RunLoop::runOnce();
        QThread::usleep(500);
    }
    return true;
}

} // namespace zuno::testing

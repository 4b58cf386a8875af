#include "core/ZUNOTaskDelegate.h"

namespace zuno::core {

void ZUNOTaskDelegate::taskReceivedStdout(ZUNOBaseTask &, const QString &)
{
    m_skipsStdoutChunks.store(true, std::memory_order_relaxed);
}

void ZUNOTaskDelegate::taskReceivedStderr(ZUNOBaseTask &, const QString &)
{
    m_skipsStderrChunks.store(true, std::memory_order_relaxed);
}

void ZUNOTaskDelegate::taskReceivedLine(ZUNOBaseTask &, const QString &) {}

} // namespace zuno::core

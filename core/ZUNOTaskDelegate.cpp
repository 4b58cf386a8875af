#include "core/ZUNOTaskDelegate.h"

namespace zuno::core {

void ZUNOTaskDelegate::taskReceivedStdout(ZUNOBaseTask &, const QString &) {}

void ZUNOTaskDelegate::taskReceivedStderr(ZUNOBaseTask &, const QString &) {}

void ZUNOTaskDelegate::taskReceivedLine(ZUNOBaseTask &, const QString &) {}

} // namespace zuno::core

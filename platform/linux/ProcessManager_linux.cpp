#include "platform/ProcessManager.h"

namespace zuno::platform::ProcessManager {

int getProcessForPID(qint64, ProcessSerialNumber &)
{
    return procNotFound;
}

int killProcess(const ProcessSerialNumber &)
{
    return procNotFound;
}

} // namespace zuno::platform::ProcessManager

#include "platform/MachineType.h"

#include <sys/utsname.h>

namespace zuno::platform {

QString machineType()
{
    utsname names{};
    return ::uname(&names) == 0 ? QString::fromLocal8Bit(names.machine) : QString();
}

} // namespace zuno::platform

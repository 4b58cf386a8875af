#include "agent/CanRunOnThisOSXVersionCommand.h"

#include "agent/ZBLogging.h"

namespace zuno::agent {

int CanRunOnThisOSXVersionCommand::execute()
{
    const bool supported = m_systemInformation.currentOperatingSystem()->isGreaterThanOrEqualToVersionString(
        QStringLiteral("10.7"));
    ZBLogging::println(supported ? QStringLiteral("YES") : QStringLiteral("NO"));
    return supported ? 0 : 1;
}

} // namespace zuno::agent

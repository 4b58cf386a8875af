#include "agent/VersionCommand.h"

#include "agent/ZBLogging.h"

namespace zuno::agent {

int VersionCommand::execute()
{
    ZBLogging::println(QStringLiteral("version=%1").arg(ZBBuildVersion));
    return 0;
}

} // namespace zuno::agent

#include "agent/LaunchAgentCommand.h"

#include "agent/ZBLogging.h"

namespace zuno::agent {

int LaunchAgentCommand::execute()
{
    ZBLogging::println(QStringLiteral("The agent is not built yet."));
    return 1;
}

} // namespace zuno::agent

#pragma once
// The verb that runs the per-user agent: "launchAgent", and every word zunoAgent does not
// know. The agent's event loop is not built yet: for now the verb says so and ends with
// status 1.

#include "agent/ZBCommand.h"
#include "agent/ZBHelpDelegate.h"

namespace zuno::agent {

class LaunchAgentCommand : public ZBCommand, public ZBHelpDelegate {
public:
    int execute() override;

    QString helpText() const override { return QStringLiteral("\nUsage:\t zuno launchAgent\n"); }
    QString hiddenHelp() const override { return ZBCommand::hiddenHelp(); }
    QString shortHelpText() const override
    {
        return QStringLiteral("Sends events on a per user basis to the zuno daemon.");
    }
    bool hiddenVerb() const override { return true; }
    bool rootRequired() const override { return false; }

protected:
    QString className() const override { return QStringLiteral("LaunchAgentCommand"); }
};

} // namespace zuno::agent

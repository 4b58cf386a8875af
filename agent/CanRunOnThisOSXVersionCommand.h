#pragma once
// The verb "canRunOnThisOSXVersion": prints "YES" and ends with status 0 when the running
// OS is 10.7 or later, else "NO" with status 1.

#include "agent/ZBCommand.h"
#include "agent/ZBHelpDelegate.h"
#include "support/ZUNOSystemInformation.h"

namespace zuno::agent {

class CanRunOnThisOSXVersionCommand : public ZBCommand, public ZBHelpDelegate {
public:
    int execute() override;

    QString helpText() const override { return QStringLiteral("\nUsage:\tzuno canRunOnThisOSXVersion\n"); }
    QString hiddenHelp() const override { return ZBCommand::hiddenHelp(); }
    QString shortHelpText() const override
    {
        return QStringLiteral("Prints YES if this version is compatible with this OSX version.");
    }
    bool hiddenVerb() const override { return true; }
    bool rootRequired() const override { return false; }

protected:
    QString className() const override { return QStringLiteral("CanRunOnThisOSXVersionCommand"); }

private:
    support::ZUNOSystemInformation m_systemInformation;
};

} // namespace zuno::agent

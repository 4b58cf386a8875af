#pragma once
// The verb "version": prints "version=<the build's version>" and ends with status 0.

#include "agent/ZBCommand.h"
#include "agent/ZBHelpDelegate.h"

namespace zuno::agent {

inline const QString ZBBuildVersion = QStringLiteral("9.96+LEG");

class VersionCommand : public ZBCommand, public ZBHelpDelegate {
public:
    int execute() override;

    QString helpText() const override { return QStringLiteral("\nUsage:\tzuno version\n"); }
    QString hiddenHelp() const override { return ZBCommand::hiddenHelp(); }
    QString shortHelpText() const override
    {
        return QStringLiteral("Prints the version of this application");
    }
    bool hiddenVerb() const override { return ZBCommand::hiddenVerb(); }
    bool rootRequired() const override { return false; }

protected:
    QString className() const override { return QStringLiteral("VersionCommand"); }
};

} // namespace zuno::agent

#pragma once
// What every verb tells the client tool's help listing about itself; zunoAgent prints none
// of it. The answers are facts of the verb's class.

#include <QString>

namespace zuno::agent {

class ZBHelpDelegate {
public:
    virtual ~ZBHelpDelegate() = default;
    virtual QString helpText() const = 0;
    virtual QString hiddenHelp() const = 0;
    virtual QString shortHelpText() const = 0;
    virtual bool hiddenVerb() const = 0;
    virtual bool rootRequired() const = 0;
};

} // namespace zuno::agent

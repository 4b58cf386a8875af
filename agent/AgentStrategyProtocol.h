#pragma once
// What the agent's event loop tells a strategy: workspace, power, screen and session events,
// each with the event's details. Every operation is optional.

#include <QVariant>

namespace zuno::agent {

class AgentStrategyProtocol {
public:
    virtual ~AgentStrategyProtocol() = default;

    virtual void activatedApplication(const QVariant &) {}
    virtual void launchingApplication(const QVariant &) {}
    virtual void launchedApplication(const QVariant &) {}
    virtual void blacklistedApplication(const QVariant &) {}
    virtual void terminatedApplication(const QVariant &) {}
    virtual void systemSleep(const QVariant &) {}
    virtual void systemWake(const QVariant &) {}
    virtual void systemPowerOff(const QVariant &) {}
    virtual void screenSaverActivated(const QVariant &) {}
    virtual void screenSaverDeactivated(const QVariant &) {}
    virtual void screenLocked(const QVariant &) {}
    virtual void screenUnlocked(const QVariant &) {}
    virtual void workspaceActivated(const QVariant &) {}
    virtual void workspaceDeactivated(const QVariant &) {}
    virtual void kesmarStarting(const QVariant &) {}
    virtual void manageFramework(const QVariant &) {}
    virtual void userLogOut(const QVariant &) {}
};

} // namespace zuno::agent

#pragma once
// What the agent's tests share: a computer-name source of their own, and a fixture with a
// temporary root that restores the agent's process-wide state.

#include "agent/ZBCommand.h"
#include "agent/ZBEnvironmentInfo.h"
#include "agent/ZBLogging.h"
#include "platform/ComputerName.h"
#include "testing/TempRoot.h"

namespace zuno::agent::testkit {

class FixedComputerName : public platform::ComputerName {
public:
    QString machineName() const override { return machine; }
    QString configuredName() const override { return configured; }

    QString machine = QStringLiteral("Test Mac");
    QString configured = QStringLiteral("");
};

class AgentTest : public zuno::testing::TempRootTest {
protected:
    AgentTest() { reset(); }
    ~AgentTest() override
    {
        reset();
        platform::ComputerName::install(nullptr);
    }

    void reset()
    {
        platform::ComputerName::install(&computerName);
        ZBEnvironmentInfo::invalidateCachedData();
        ZBLogging::resetStaticVariables();
        ZBCommand::resetGlobals();
    }

    FixedComputerName computerName;
};

} // namespace zuno::agent::testkit

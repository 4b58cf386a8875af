#pragma once
// What the agent's tests share: a computer-name source of their own, a fixture with a
// temporary root that restores the agent's process-wide state, and the system version that
// the sw_vers stand-in reports.

#include "agent/ZBCommand.h"
#include "agent/ZBEnvironmentInfo.h"
#include "agent/ZBLogging.h"
#include "platform/ComputerName.h"
#include "support/ZUNOSystemInformation.h"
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

// The OS version that the sw_vers stand-in reports in root.
inline void writeOsVersion(const zuno::testing::ScopedTempRoot &root, const QByteArray &version)
{
    root.writeFile("etc/zuno/com.zunosoftware.zuno.sw_vers.plist",
                   "<plist version=\"1.0\"><dict><key>ProductVersion</key><string>" + version +
                       "</string></dict></plist>");
}

// An agent test that sets the version this process reads.
class OsVersionTest : public AgentTest {
protected:
    ~OsVersionTest() override { support::ZUNOSystemInformation::resetStaticVariables(); }

    void setOsVersion(const QByteArray &version)
    {
        writeOsVersion(root, version);
        support::ZUNOSystemInformation::resetStaticVariables();
    }
};

} // namespace zuno::agent::testkit

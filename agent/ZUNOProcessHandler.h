#pragma once
// Ends one process of the computer: through the desktop's process manager when the process
// has a serial number there (systems before 10.9), else with SIGKILL. Either reaches the
// process only while it is still the one that was examined, never a successor that took
// over its id, and a process that was never examined is never ended.

#include "platform/ProcessManager.h"
#include "platform/ProcessSignal.h"
#include "support/ZUNOSystemInformation.h"

#include <optional>

namespace zuno::agent {

class ZUNOProcessHandler {
public:
    using ProcessSerialNumber = platform::ProcessSerialNumber;

    // Examines pid now; a process that cannot be examined is never signalled.
    ZUNOProcessHandler(qint64 pid, ProcessSerialNumber psn,
                       const platform::ProcessSignal &signal = platform::ProcessSignal::system());
    // With the identity read when the process was examined earlier (a process table's
    // entry); nothing when it could not be examined, and the process is then never signalled.
    ZUNOProcessHandler(qint64 pid, ProcessSerialNumber psn,
                       const std::optional<platform::ProcessIdentity> &identity,
                       const platform::ProcessSignal &signal = platform::ProcessSignal::system());

    // The serial number is not taken from psn: before 10.9 the process manager is asked for
    // pid's; otherwise, or when it has none, psn stays empty.
    void setProcessSerialNumber(ProcessSerialNumber psn, qint64 pid);
    bool isProcessSerialNumberEmpty() const;
    // Whether the running system is older than 10.9; NO when its version cannot be read.
    bool isOsVesionLessThanTenNine() const;
    // Ends the process, and says what became of it: killed, had ended, or left alone (it runs
    // another program now, or could not be examined or signalled). The process manager's kill
    // is told as killed, with no run.
    platform::ProcessKill killRunningProcess();

    ProcessSerialNumber psn() const { return m_psn; }
    void setPsn(ProcessSerialNumber psn) { m_psn = psn; }
    qint64 pid() const { return m_pid; }
    // Another process: examined now.
    void setPid(qint64 pid);
    const support::ZUNOSystemInformation &systemInfo() const { return m_systemInfo; }
    void setSystemInfo(const support::ZUNOSystemInformation &systemInfo) { m_systemInfo = systemInfo; }

private:
    // Whether pid still names the process with the examined identity (the serial number was
    // looked up by pid, after the examination).
    bool isStillExamined() const;

    ProcessSerialNumber m_psn;
    qint64 m_pid = 0;
    support::ZUNOSystemInformation m_systemInfo;
    const platform::ProcessSignal *m_signal;
    std::optional<platform::ProcessIdentity> m_identity;
};

} // namespace zuno::agent

#include "agent/ZUNOProcessHandler.h"

#include "platform/ZUNOException.h"

namespace zuno::agent {

ZUNOProcessHandler::ZUNOProcessHandler(qint64 pid, ProcessSerialNumber psn,
                                       const platform::ProcessSignal &signal)
    : m_signal(&signal)
{
    setPid(pid);
    setProcessSerialNumber(psn, pid);
}

ZUNOProcessHandler::ZUNOProcessHandler(qint64 pid, ProcessSerialNumber psn,
                                       const std::optional<platform::ProcessIdentity> &identity,
                                       const platform::ProcessSignal &signal)
    : m_pid(pid), m_signal(&signal), m_identity(identity)
{
    setProcessSerialNumber(psn, pid);
}

void ZUNOProcessHandler::setProcessSerialNumber(ProcessSerialNumber, qint64 pid)
{
    if (!isOsVesionLessThanTenNine())
        return;
    ProcessSerialNumber found;
    if (platform::ProcessManager::getProcessForPID(pid, found) == 0)
        m_psn = found;
}

bool ZUNOProcessHandler::isProcessSerialNumberEmpty() const
{
    return m_psn.highLongOfPSN == 0 && m_psn.lowLongOfPSN == 0;
}

bool ZUNOProcessHandler::isOsVesionLessThanTenNine() const
{
    try {
        return !m_systemInfo.currentOperatingSystem()->isGreaterThanOrEqualToVersionString(
            QStringLiteral("10.9"));
    } catch (const ZUNOException &) {
        return false;
    }
}

platform::ProcessKill ZUNOProcessHandler::killRunningProcess()
{
    // Neither way reaches a process that was not examined, nor one that is no longer the
    // examined one.
    if (!m_identity)
        return {};
    if (isOsVesionLessThanTenNine() && !isProcessSerialNumberEmpty() && isStillExamined() &&
        platform::ProcessManager::killProcess(m_psn) == 0)
        return {platform::ProcessKill::Outcome::Killed, 0};
    return m_signal->killIfSame(m_pid, *m_identity);
}

bool ZUNOProcessHandler::isStillExamined() const
{
    platform::ProcessIdentity now;
    return m_identity && m_signal->identityOf(m_pid, now) && now == *m_identity;
}

void ZUNOProcessHandler::setPid(qint64 pid)
{
    m_pid = pid;
    platform::ProcessIdentity identity;
    m_identity = m_signal->identityOf(pid, identity) ? std::optional(identity) : std::nullopt;
}

} // namespace zuno::agent

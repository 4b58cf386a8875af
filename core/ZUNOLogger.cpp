#include "core/ZUNOLogger.h"

namespace zuno::core {

ZUNOLogger::ZUNOLogger(const QString &logFile, const QString &debugFile)
    : m_mainLogger(std::make_unique<ZUNOLogFile>(logFile)),
      m_debugLogger(std::make_unique<ZUNOLogFile>(debugFile))
{
}

ZUNOLogger::ZUNOLogger(bool personalLogs)
    : ZUNOLogger(personalLogs ? personalZunoLogLocation : zunoLogLocation,
                 personalLogs ? persinalZUNODebugLogLocation : ZUNODebugLogLocation)
{
}

void ZUNOLogger::logConsole(const QString &message)
{
    if (m_stdoutLogger)
        m_stdoutLogger->log(message);
}

void ZUNOLogger::log(const QString &message)
{
    logConsole(message);
    logDebug(message);
    m_mainLogger->log(message);
}

void ZUNOLogger::logDebug(const QString &message)
{
    if (m_debugEnabled)
        m_debugLogger->log(message);
}

void ZUNOLogger::logConsoleOnly(const QString &message)
{
    logConsole(message);
    logDebug(message);
}

} // namespace zuno::core

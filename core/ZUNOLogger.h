#pragma once
// An application's logs: a main log, a debug log and an optional console log, and which of
// them each kind of message reaches.

#include "core/ZUNOLogFile.h"

#include <QString>
#include <atomic>
#include <memory>

namespace zuno::core {

inline const QString zunoLogLocation = QStringLiteral("/Library/Logs/ZUNO/ZUNOApplications.log");
inline const QString ZUNODebugLogLocation = QStringLiteral("/Library/Logs/ZUNO/ZUNODebug.log");
inline const QString personalZunoLogLocation = QStringLiteral("~/Library/Logs/ZUNO/ZUNOApplications.log");
inline const QString persinalZUNODebugLogLocation = QStringLiteral("~/Library/Logs/ZUNO/ZUNODebug.log");

class ZUNOLogger {
public:
    // Opens both files at once, so an empty debug log exists beside the main log even
    // while debug output is off.
    ZUNOLogger(const QString &logFile, const QString &debugFile);
    // The logs of the current user's log folder, or the system-wide ones.
    explicit ZUNOLogger(bool personalLogs);

    // Console log, then the debug log when debug is on, then the main log.
    void log(const QString &message);
    // The debug log only, and only when debug is on.
    void logDebug(const QString &message);
    // The console log and, when debug is on, the debug log; never the main log.
    void logConsoleOnly(const QString &message);

    bool isDebugEnabled() const { return m_debugEnabled; }
    void setDebugEnabled(bool enabled) { m_debugEnabled = enabled; }

    ZUNOLogFile *mainLogger() const { return m_mainLogger.get(); }
    ZUNOLogFile *debugLogger() const { return m_debugLogger.get(); }
    ZUNOLogFile *stdoutLogger() const { return m_stdoutLogger.get(); }
    // A host that wants console output sets a log made on a descriptor; set it before
    // logging starts, the logger takes no lock.
    void setStdoutLogger(std::unique_ptr<ZUNOLogFile> logger) { m_stdoutLogger = std::move(logger); }

private:
    void logConsole(const QString &message);

    std::unique_ptr<ZUNOLogFile> m_stdoutLogger;
    std::unique_ptr<ZUNOLogFile> m_mainLogger;
    std::atomic<bool> m_debugEnabled{false};
    std::unique_ptr<ZUNOLogFile> m_debugLogger;
};

} // namespace zuno::core

#pragma once
// The agent's process runner: every child of the agent and of its command wrappers goes
// through it. It is ZUNOTask with three hooks filled in:
// - the child's environment is the agent's own with ":/usr/local/zuno/bin" appended to PATH,
//   so the bare name "zuno" finds the client tool. An agent running with root's effective
//   uid for a session user who is not root gives its children a fixed environment instead
//   (childEnvironmentForRoot), so nothing of that user's environment reaches a root child;
// - console echo goes through ZBLogging::synchronizedPrintln, one line per chunk;
// - failures become client-log lines, on the console always or only in verbose mode.
// Each thread makes its own runner; one runner serves one run at a time.

#include "clientlib/ZUNOTask/ZUNOTask.h"

#include <QStringList>

namespace zuno::agent {

inline const QString ZBClientToolFolder = QStringLiteral("/usr/local/zuno/bin");

// The client tool's command line for arguments (its verb and options).
inline QStringList ZBClientToolCommand(const QStringList &arguments)
{
    return QStringList{ZBClientToolFolder + QStringLiteral("/zuno")} + arguments;
}

class ZBLocalTask : public ZUNOTask {
public:
    // The agent's environment ("NAME=value" entries) with the client tool's folder appended
    // to PATH; without a PATH there is nothing to extend.
    static QStringList childEnvironment();
    // PATH "/usr/sbin:/usr/bin:/sbin:/bin:/usr/local/zuno/bin", HOME, USER and LOGNAME of
    // root, and the agent's LANG, LC_* and TZ; nothing else.
    static QStringList childEnvironmentForRoot();

protected:
    void setupEnvironment() override;
    void writeToConsole(const QString &text) override;
    void logError(const QString &message, bool verbose) override;
};

} // namespace zuno::agent

#pragma once
// An application's own relaunch through the relauncher helper that lies beside its
// executable: the helper waits for this process to end, then starts the executable again.

#include <QCoreApplication>
#include <QString>
#include <functional>

namespace zuno::core::Relauncher {

inline const QString RelauncherToolName = QStringLiteral("relauncher");
inline const QString RelauncherCopyName = QStringLiteral("zuno-relauncher");
// The pause between starting the helper and ending the application.
constexpr qint64 RelaunchPauseMs = 2000;

// The current process id as decimal text.
QString zunoProcessId();

// Copies the helper into a fresh private folder (mode 0700) in the user's temporary folder,
// removing the copy made by an earlier call, and answers the copy's path; a null string
// (with the trace "Unable to relocate relauncher tool: %@") when there is no helper to copy.
QString zunoInstallHelper(QCoreApplication &application);

// Starts the helper with the executable, the process id and "NoAuth", waits 2 seconds and
// asks the application to terminate. false when the helper could not be installed or started;
// the application then keeps running.
bool zunoRelaunch(QCoreApplication &application);

// The same with administrator rights: true at once for root; otherwise authenticates, then
// starts the helper as root, handing it the authorization's external form on its standard
// input (never on its command line, where "StdinAuth" stands in its place).
bool zunoRelaunchAsRoot(QCoreApplication &application);

// What "ask the application to terminate" does; the default quits the application's event
// loop. Tests install their own so that the process survives.
void setTerminateHandler(std::function<void(QCoreApplication &)> handler);

} // namespace zuno::core::Relauncher

#pragma once
// zunoHelper's launchd job: outside a graphical session the run hands itself to launchd,
// which starts it again inside the console's session; "-kill" removes the job.

#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zuno::helper {

inline const QString JobLabel = QStringLiteral("com.zunosoftware.zunohelper");
inline const QString JobFile = QStringLiteral("/Library/LaunchAgents/com.zunosoftware.zunohelper.plist");

// The job: the program with the run's arguments (after the program's name) and
// "-startlaunchd", run as root at load; limited to the login window's and the users'
// sessions when nobody is logged in.
QVariantMap jobDictionary(const QString &executable, const QStringList &arguments, bool nobodyLoggedIn);

// True when the login window's last user is "loggedout" in any letter case; when that cannot
// be known somebody counts as logged in.
bool nobodyLoggedIn();

// Removes an earlier job, writes the job file, loads it (for the login window when nobody is
// logged in) and deletes the file again. arguments: the whole command line. Every launchctl
// run gets an argument vector, no shell, and is waited for. True when the load succeeded;
// otherwise failure says why in one line (what launchctl said, or how it ended). The remove
// is not examined: it fails whenever no earlier job is loaded.
bool handOverToLaunchd(const QStringList &arguments, QString *failure = nullptr);

// Deletes the job file and replaces this process with "/bin/launchctl remove <label>", whose
// exit status becomes the run's. Returns 0 only when launchctl could not be started.
int killHelper();

} // namespace zuno::helper

#include "support/auth/ZUNOPrivilegedAppRelauncher.h"

#include "platform/ChildProcess.h"
#include "platform/GraphicalSession.h"
#include "support/auth/ZUNOAuthorization.h"

#include <QDir>

namespace zuno::support {

namespace {

// The start as root goes through env, since the way to root may clear the environment.
const QString kEnv = QStringLiteral("/usr/bin/env");

} // namespace

bool ZUNOPrivilegedAppRelauncher::relaunchApplicationAtPath(const QString &path,
                                                            ZUNOAuthorization *authorization,
                                                            qint32 parentPID)
{
    // env would take a word with "=" for a variable, and a relative path for one of its own.
    if (!authorization || !QDir::isAbsolutePath(path) || path.contains(QLatin1Char('=')))
        return false;
    platform::ChildProcess::ProcessWatch parent(parentPID);
    if (!authorization->executeCommand(kEnv, platform::currentDisplayEnvironment().displayEntries() << path,
                                       nullptr))
        return false;
    parent.waitForEnd();
    return true;
}

} // namespace zuno::support

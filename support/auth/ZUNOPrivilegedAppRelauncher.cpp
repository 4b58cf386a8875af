#include "support/auth/ZUNOPrivilegedAppRelauncher.h"

#include "platform/ChildProcess.h"
#include "support/auth/ZUNOAuthorization.h"

#include <QDir>

namespace zuno::support {

namespace {

// The start as root goes through env, since the way to root may clear the environment.
const QString kEnv = QStringLiteral("/usr/bin/env");

// The variables that let the program reach the user's display, as NAME=value.
QStringList displayVariables()
{
    QStringList variables;
    for (const char *name : {"DISPLAY", "XAUTHORITY"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            variables << QString::fromLatin1(name) + QLatin1Char('=') + value;
    }
    QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!wayland.isEmpty() && !QDir::isAbsolutePath(wayland) && !runtime.isEmpty())
        wayland = runtime + QLatin1Char('/') + wayland;
    if (!wayland.isEmpty())
        variables << QStringLiteral("WAYLAND_DISPLAY=") + wayland;
    return variables;
}

} // namespace

bool ZUNOPrivilegedAppRelauncher::relaunchApplicationAtPath(const QString &path,
                                                            ZUNOAuthorization *authorization,
                                                            qint32 parentPID)
{
    // env would take a word with "=" for a variable, and a relative path for one of its own.
    if (!authorization || !QDir::isAbsolutePath(path) || path.contains(QLatin1Char('=')))
        return false;
    platform::ChildProcess::ProcessWatch parent(parentPID);
    if (!authorization->executeCommand(kEnv, displayVariables() << path, nullptr))
        return false;
    parent.waitForEnd();
    return true;
}

} // namespace zuno::support

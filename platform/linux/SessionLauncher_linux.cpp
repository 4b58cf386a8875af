#include "platform/SessionLauncher.h"

#include "platform/ChildProcess.h"
#include "platform/PathMap.h"
#include "platform/ToolRun.h"
#include "platform/UserDatabase.h"

#include <QFileInfo>
#include <unistd.h>

namespace zuno::platform {

namespace {

bool systemdRuns()
{
    return QFileInfo(mapPath(QStringLiteral("/private/var/run/systemd/system"))).isDir();
}

SessionLaunch startWithSystemd(const QStringList &command, const QString &userName,
                               const ConsoleSession &session, const QString &unitName)
{
    // Type=exec: systemd-run answers once the program itself was executed.
    QStringList args = {QStringLiteral("--uid=") + userName, QStringLiteral("--collect"),
                        QStringLiteral("--quiet"), QStringLiteral("--property=Type=exec")};
    if (!unitName.isEmpty())
        args.prepend(QStringLiteral("--unit=") + unitName);
    for (const QString &entry : session.environment)
        args << QStringLiteral("--setenv=") + entry;
    args << QStringLiteral("--") << command;
    const ToolRun run = runToCompletion(QStringLiteral("/usr/bin/systemd-run"), args);
    SessionLaunch launch;
    if (!run.started || run.status != 0 || run.endedBySignal) {
        launch.errorText = run.started ? QString::fromLocal8Bit(run.standardError).trimmed() : run.errorText;
        return launch;
    }
    launch.started = true;
    launch.unit = unitName;
    return launch;
}

// The child needs nothing of ours and is stopped as a group; the reaper collects it.
SessionLaunch startDetached(const QStringList &command, const QStringList &extraEnvironment)
{
    ChildProcess::Options options;
    options.stdio = ChildProcess::Stdio::Null;
    options.processGroup = true;
    options.extraEnvironment = extraEnvironment;
    ChildProcess child;
    SessionLaunch launch;
    launch.started = child.start(command.constFirst(), command.mid(1), options, &launch.errorText);
    if (launch.started)
        launch.pid = child.pid();
    return launch;
}

// runuser is what gets executed here, so the program is looked at first, as the user would
// find it: a missing or unusable one is a failed start, not a runuser that ends at once.
SessionLaunch startAsOtherUser(const QStringList &command, const QString &userName,
                               const ConsoleSession &session)
{
    SessionLaunch launch;
    const QFileInfo program(command.constFirst());
    if (!program.isAbsolute() || !program.isFile() || !program.isExecutable()) {
        launch.errorText = command.constFirst() + QStringLiteral(": no program to run");
        return launch;
    }
    return startDetached(QStringList{QStringLiteral("/usr/sbin/runuser"), QStringLiteral("-u"), userName,
                                     QStringLiteral("--")} +
                             command,
                         session.environment);
}

} // namespace

SessionLaunch startInSession(const QStringList &command, const QString &userName,
                             const ConsoleSession &session, const QString &unitName)
{
    if (command.isEmpty() || command.constFirst().isEmpty())
        return {false, 0, {}, QStringLiteral("no program to run")};
    if (systemdRuns())
        return startWithSystemd(command, userName, session, unitName);
    if (userName == currentUserName())
        return startDetached(command, session.environment);
    if (::geteuid() != 0)
        return {false, 0, {}, QStringLiteral("only root can run a program as ") + userName};
    return startAsOtherUser(command, userName, session);
}

SessionLaunch launchInUserSession(const QStringList &command)
{
    if (command.isEmpty() || command.constFirst().isEmpty())
        return {false, 0, {}, QStringLiteral("no program to run")};
    if (::geteuid() != 0)
        return startDetached(command, {});
    const auto session = activeConsoleSession();
    if (!session)
        return {false, 0, {}, QStringLiteral("no graphical session at the console")};
    return startInSession(command, session->userName, *session);
}

} // namespace zuno::platform

// zunoAgent: checks the OS release, settles the process-wide settings from the command line
// and runs the verb that argv[1] names: version, canRunOnThisOSXVersion, or the agent.

#include "agent/CanRunOnThisOSXVersionCommand.h"
#include "agent/InvalidSyntaxException.h"
#include "agent/LaunchAgentCommand.h"
#include "agent/VersionCommand.h"
#include "agent/ZBEnvironmentInfo.h"
#include "agent/ZBLogging.h"
#include "platform/CurrentProcess.h"
#include "platform/DesktopNotifications.h"
#include "platform/SetUidStart.h"

#include <QCoreApplication>

using namespace zuno::agent;

namespace {

// The verb is chosen by the second argument alone, exactly as written.
bool isVersionVerb(const QString &verb)
{
    return verb == QLatin1String("version") || verb == QLatin1String("-version");
}

bool isCanRunVerb(const QString &verb)
{
    return verb == QLatin1String("canRunOnThisOSXVersion") ||
           verb == QLatin1String("-canRunOnThisOSXVersion");
}

std::unique_ptr<ZBCommand> commandFor(const QStringList &arguments)
{
    const QString verb = arguments.value(1);
    if (isVersionVerb(verb))
        return ZBCommand::create<VersionCommand>(arguments);
    if (isCanRunVerb(verb))
        return ZBCommand::create<CanRunOnThisOSXVersionCommand>(arguments);
    return ZBCommand::create<LaunchAgentCommand>(arguments);
}

int run(const QStringList &arguments)
{
    ZBEnvironmentInfo::supportedOSCheck();
    const QString program = arguments.value(0);
    ZBEnvironmentInfo::setApplicationLocation(
        program == QLatin1String("zunoAgent") ? QStringLiteral("/usr/local/zuno/bin/zunoAgent") : program);
    // A plain command settles the process-wide settings (verbose, the PID line, the delay). Its
    // description is made only to be printed: it maps Qt's JSON code.
    const std::unique_ptr<ZBCommand> state = ZBCommand::create<ZBCommand>(arguments);
    if (ZBCommand::verbose())
        ZBLogging::printlnVerbose(
            QStringLiteral("Initializing command state with %1").arg(state->description()));
    return commandFor(arguments)->validateAndExecute();
}

} // namespace

int main(int argc, char **argv)
{
    // Before anything else: a set-uid start keeps nothing of its starter's but its user.
    const QStringList unreset = zuno::platform::resetStartersState();
    // Root's rights: the kernel hands the agent descriptors with every program start it follows.
    if (zuno::platform::effectiveUserId() == 0)
        zuno::platform::raiseDescriptorLimit();
    // The agent hears the end of the user's session as the system's end request; that must be
    // held before any thread starts.
    const QString verb = argc > 1 ? QString::fromUtf8(argv[1]) : QString();
    const bool runsTheAgent = !isVersionVerb(verb) && !isCanRunVerb(verb);
    if (runsTheAgent)
        zuno::platform::DesktopNotifications::holdTerminationRequest();
    // The agent may be installed set-uid; its own start-up decides what that means.
    QCoreApplication::setSetuidAllowed(true);
    QCoreApplication application(argc, argv);
    // One line at the agent's start; a run that only prints writes nothing to root's client log.
    if (runsTheAgent && !unreset.isEmpty())
        ZBLogging::logEvent(QStringLiteral("Warning: the set-uid start could not reset %1")
                                .arg(unreset.join(QStringLiteral("; "))));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    try {
        return run(arguments);
    } catch (const InvalidSyntaxException &exception) {
        ZBLogging::synchronizedPrintln(
            QStringLiteral("\nThere is an error in your syntax.\n\n     Error: %1\n\nType "
                           "\"zuno help\" for more information.\n")
                .arg(exception.reason()));
    } catch (const zuno::ZUNOException &exception) {
        ZBLogging::synchronizedPrintln(
            QStringLiteral("\nThere was an error.\n\n     %1\n").arg(exception.reason()));
    }
    return 1;
}

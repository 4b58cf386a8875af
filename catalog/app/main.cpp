// Ovane: the badge command line, else the windowed catalog application.
#include "catalog/app/OvaneAppDelegate.h"
#include "catalog/app/OvaneBadgeCommand.h"
#include "catalog/app/OvaneSingleInstance.h"
#include "platform/CurrentProcess.h"
#include "platform/GraphicalSession.h"
#include "platform/ProcessRights.h"
#include "platform/TerminationWatcher.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLoggingCategory>
#include <cstdio>
#include <memory>

namespace {

// The browser engine refuses to run as root with its sandbox on, and says so only deep in a
// dump of its own: true when that is about to happen.
bool engineSandboxRefusesRoot(const QStringList &arguments)
{
    if (zuno::platform::effectiveUserId() != 0 && zuno::platform::realUserId() != 0)
        return false;
    if (!zuno::platform::environmentValue("QTWEBENGINE_DISABLE_SANDBOX").isNull())
        return false;
    const QString noSandbox = QStringLiteral("--no-sandbox");
    return !zuno::platform::environmentValue("QTWEBENGINE_CHROMIUM_FLAGS")
                .split(QLatin1Char(' '))
                .contains(noSandbox) &&
           !arguments.contains(noSandbox);
}

} // namespace

int main(int argc, char **argv)
{
    if (const auto command = ovane::OvaneBadgeCommand::fromArguments(argc, argv)) {
        // No window and no display: the agent runs this outside any graphical session.
        QCoreApplication application(argc, argv);
        return command->run();
    }

    // The terminate signal is read by the watcher alone: made before any other thread, so
    // that every thread started later holds it back.
    ovane::OvaneAppDelegate *controller = nullptr;
    zuno::platform::TerminationWatcher termination(
        [&controller] {
            if (controller)
                controller->terminate(nullptr);
        },
        zuno::platform::TerminationWatcher::Requests::TerminateOnly);

    // Without a display the application object would end the process with an abort.
    if (!zuno::platform::processHasGraphicalSession()) {
        std::fprintf(stderr, "Ovane: no display could be opened (DISPLAY, WAYLAND_DISPLAY)\n");
        return 1;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // The browser engine prints a dump of its settings at every start. It stays out unless
    // asked for: QT_LOGGING_RULES (and QT_LOGGING_CONF) are applied after these rules.
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // Closing the window leaves the application running.
    QApplication::setQuitOnLastWindowClosed(false);
    termination.startWatching();
    const QStringList arguments = QCoreApplication::arguments();
    const QString link = ovane::OvaneAppDelegate::argumentLink(arguments);

    // One Ovane per session: a second start hands its link, or a reopen, to the first.
    ovane::OvaneSingleInstance single;
    QString error;
    switch (single.claim(link, &error)) {
    case ovane::OvaneSingleInstance::Claim::Forwarded:
        return 0;
    case ovane::OvaneSingleInstance::Claim::ForwardFailed:
        std::fprintf(stderr, "Ovane: the running Ovane did not answer: %s\n", qPrintable(error));
        return 1;
    case ovane::OvaneSingleInstance::Claim::NoBus:
        ovane::AppServices::log(
            QStringLiteral("No session bus: Ovane runs without the single-instance name"));
        break;
    case ovane::OvaneSingleInstance::Claim::Owner:
        break;
    }

    if (engineSandboxRefusesRoot(arguments)) {
        std::fprintf(stderr, "Ovane: the web engine does not run as root with its sandbox on: start Ovane "
                             "as a user, or set QTWEBENGINE_DISABLE_SANDBOX=1\n");
        return 1;
    }
    ovane::OvaneAppDelegate::configureEngineProfile(arguments);
    auto delegate = std::make_unique<ovane::OvaneAppDelegate>(arguments);
    controller = delegate.get();
    controller->attachSingleInstance(single);
    // The command line's link is handled once the launch is over.
    controller->launch();
    const int status = controller->exec();
    controller = nullptr;
    delegate.reset();
    return status;
}

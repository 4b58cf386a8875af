// zunoHelper: shows a heads-up, utility or full-screen message window from its options and
// reports the answer on standard output and as its exit status. Started outside a graphical
// session, it hands itself to launchd, which starts it again inside the console's session.

#include "messages/helper/HelperWindows.h"
#include "messages/helper/LaunchdJob.h"
#include "messages/helper/ResultSink.h"
#include "platform/GraphicalSession.h"

#include <QApplication>

using namespace zuno::helper;

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    HelperDefaults args(arguments);
    // Asked before the application object is made, which would end a process without a display.
    const StartDecision decision = decideStart(arguments, args, osVersionString(swVersResults()),
                                               zuno::platform::processHasGraphicalSession);
    switch (decision.action) {
    case StartDecision::Action::Report:
        printResult(decision.printed);
        return decision.status;
    case StartDecision::Action::Kill:
        return killHelper();
    case StartDecision::Action::HandOver:
        handOverToLaunchd(arguments);
        return 0;
    case StartDecision::Action::OpenWindow:
        break;
    }

    QApplication application(argc, argv);
    // A closed window reports its own result.
    QApplication::setQuitOnLastWindowClosed(false);
    if (decision.windowType == WindowType::FullScreen) {
        const auto controllers = openFullScreenWindows(args);
        return QApplication::exec();
    }
    const auto delegate = openMessageWindow(args, decision.windowType, decision.lockHUD);
    return QApplication::exec();
}

// zunoHelper: shows a heads-up, utility or full-screen message window from its options and
// reports the answer on standard output and as its exit status. Started outside a graphical
// session, it hands itself to launchd, which starts it again inside the console's session.

#include "messages/helper/HelperWindows.h"
#include "messages/helper/LaunchdJob.h"
#include "messages/helper/ResultSink.h"
#include "platform/CurrentProcess.h"
#include "platform/GraphicalSession.h"

#include <QApplication>
#include <cstdio>

using namespace zuno::helper;

namespace {

// A run that shows nothing prints nothing on standard output: only why, on standard error.
int nothingShown(const QString &why)
{
    std::fprintf(stderr, "zunoHelper: nothing shown: %s\n", qPrintable(why));
    return NothingShownStatus;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromUtf8(argv[i]);
    HelperDefaults args(arguments);
    // Asked before the application object is made, which would end a process without a display.
    const StartDecision decision =
        decideStart(arguments, args, osVersionString(swVersResults()),
                    zuno::platform::processHasGraphicalSession, zuno::platform::effectiveUserId() == 0);
    switch (decision.action) {
    case StartDecision::Action::Report:
        if (!decision.failure.isEmpty())
            return nothingShown(decision.failure);
        printResult(decision.printed);
        return decision.status;
    case StartDecision::Action::Kill:
        return killHelper();
    case StartDecision::Action::HandOver: {
        QString failure;
        if (!handOverToLaunchd(arguments, &failure))
            return nothingShown(QStringLiteral("the hand-over to the console's session failed: ") + failure);
        return 0;
    }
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

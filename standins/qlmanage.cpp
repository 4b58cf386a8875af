// qlmanage: "-p <paths...>" previews the files in the preview panel until it is closed.
#include "standins/QuickLookTool.h"
#include "standins/StandInMessages.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Every argument after "-p" is a path: Qt gets the program's name alone, so that none of
    // them is taken as one of its own options ("-reverse", "-platformpluginpath DIR") and
    // removed. The platform comes from the environment (QT_QPA_PLATFORM) as for any program.
    const QStringList arguments = zuno::platform::standin::arguments(argc, argv);
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return zuno::standins::quickLookToolMain(arguments, out, err);
}

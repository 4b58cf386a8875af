// A small program that relaunches itself once: it appends "start <pid>" to the file named by
// ZUNO_RELAUNCH_PROBE_LOG, and on its first start asks the relauncher to start it again.
#include "core/Relauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QFile log(qEnvironmentVariable("ZUNO_RELAUNCH_PROBE_LOG"));
    if (!log.open(QIODevice::Append | QIODevice::ReadWrite))
        return 2;
    const bool first = log.size() == 0;
    log.write("start " + QByteArray::number(QCoreApplication::applicationPid()) + "\n");
    log.close();
    if (!first)
        return 0;
    QTimer::singleShot(0, &app, [&app] {
        if (!zuno::core::Relauncher::zunoRelaunch(app))
            app.exit(3);
    });
    return app.exec();
}

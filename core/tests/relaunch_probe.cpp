// A small program that relaunches itself once: it appends "start <pid>" to the file named by
// ZUNO_RELAUNCH_PROBE_LOG, and on its first start asks the relauncher to start it again.
// The second start then writes to its standard output and adds " stdout ok" to its line.
// The pause before the first start ends runs on a manual clock, so it takes no time: the
// tests here are about the relaunch, and the relauncher's own tests measure the pause.
//   ZUNO_RELAUNCH_PROBE_REPLACEMENT  a file moved over the probe's own executable before the
//                                    relaunch, as an in-place update does
//   ZUNO_RELAUNCH_PROBE_AS_ROOT      relaunch as root, through the test kit's privilege backend
#include "core/Relauncher.h"
#include "platform/AppInfo.h"
#include "testing/FakePrivilegeBackend.h"
#include "testing/ManualClock.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const zuno::testing::ManualClock clock;
    QFile log(qEnvironmentVariable("ZUNO_RELAUNCH_PROBE_LOG"));
    if (!log.open(QIODevice::Append | QIODevice::ReadWrite | QIODevice::Unbuffered))
        return 2;
    const bool first = log.size() == 0;
    log.write("start " + QByteArray::number(QCoreApplication::applicationPid()));
    if (!first) {
        const bool wrote = ::write(STDOUT_FILENO, "second start\n", 13) == 13;
        log.write(wrote ? " stdout ok\n" : " stdout failed\n");
        return 0;
    }
    log.write("\n");
    log.close();
    const QString replacement = qEnvironmentVariable("ZUNO_RELAUNCH_PROBE_REPLACEMENT");
    if (!replacement.isEmpty())
        std::rename(QFile::encodeName(replacement).constData(),
                    QFile::encodeName(QString::fromLocal8Bit(argv[0])).constData());
    const bool asRoot = qEnvironmentVariableIsSet("ZUNO_RELAUNCH_PROBE_AS_ROOT");
    zuno::testing::FakePrivilegeBackend backend;
    QTimer::singleShot(0, &app, [&app, asRoot] {
        const bool relaunched = asRoot ? zuno::core::Relauncher::zunoRelaunchAsRoot(app)
                                       : zuno::core::Relauncher::zunoRelaunch(app);
        if (!relaunched)
            app.exit(3);
    });
    return app.exec();
}

// Prints the environment that a child started through ZBLocalTask gets, one entry a line,
// then "rootPrefix=" and the path map's root prefix. Tests run it with root's effective uid
// for another real user too, as a set-uid start would.

#include "agent/ZBLocalTask.h"
#include "platform/PathMap.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication::setSetuidAllowed(true);
    QCoreApplication application(argc, argv);
    zuno::agent::ZBLocalTask task;
    std::printf("%s\nrootPrefix=%s\n", task.execute({QStringLiteral("/usr/bin/env")}).toUtf8().constData(),
                zuno::platform::rootPrefix().toUtf8().constData());
    return 0;
}

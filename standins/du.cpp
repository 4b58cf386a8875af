// Stand-in for the system's du: GNU du in 512-byte blocks, as the system's du counts by
// default (GNU du counts kilobytes).

#include "platform/ChildProcess.h"
#include "standins/StandInMessages.h"

using namespace zuno::platform;
using namespace zuno::platform::standin;

int main(int argc, char **argv)
{
    const QString reason = ChildProcess::replaceCurrentProcess(
        QStringLiteral("/usr/bin/du"), QStringList{QStringLiteral("-B512")} + arguments(argc, argv));
    return fail("du", QStringLiteral("/usr/bin/du: ") + reason);
}

#include "core/ZUNOProcessInfo.h"

#include "core/ZUNOLocalTask.h"
#include "platform/ProcessOwner.h"

#include <QCoreApplication>

namespace zuno::core {

qint64 ZUNOProcessInfo::currentProcessId()
{
    return QCoreApplication::applicationPid();
}

QString ZUNOProcessInfo::getOsInfoRawDataForProcessId(qint64 pid)
{
    ZUNOLocalTask task(QStringLiteral("/bin/ps"),
                       {QStringLiteral("u"), QStringLiteral("-p"), QString::number(pid)});
    // Nothing to say to the tool: its input is closed at once, so it never waits on it.
    return task.runWithInputData(QByteArray());
}

QString ZUNOProcessInfo::userNameForProcessId(qint64 pid)
{
    // Not from ps's USER column: ps shortens long names, and for a missing process its
    // header alone would answer "USER".
    return platform::processOwnerName(pid);
}

} // namespace zuno::core

#include "testing/ProcessState.h"

#include <QFile>

namespace zuno::testing {

char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    // "<pid> (<command name>) <state> ...": the name may hold any character, ")" too.
    const QByteArray line = stat.readAll();
    const qsizetype nameEnd = line.lastIndexOf(')');
    return nameEnd >= 0 && nameEnd + 2 < line.size() ? line.at(nameEnd + 2) : char(0);
}

} // namespace zuno::testing

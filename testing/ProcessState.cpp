#include "testing/ProcessState.h"

#include <QDir>
#include <QFile>
#include <sys/sysmacros.h>
#include <unistd.h>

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

QStringList fanotifyMarks(qint64 pid)
{
    QStringList marks;
    const QByteArray process = "/proc/" + QByteArray::number(pid);
    for (const QString &fd : QDir(QString::fromLatin1(process + "/fd")).entryList(QDir::System)) {
        char target[64] = {};
        const QByteArray link = process + "/fd/" + fd.toLatin1();
        if (::readlink(link.constData(), target, sizeof(target) - 1) <= 0 ||
            QByteArray(target) != "anon_inode:[fanotify]")
            continue;
        QFile info(QString::fromLatin1(process + "/fdinfo/") + fd);
        if (!info.open(QIODevice::ReadOnly))
            continue;
        // "fanotify sdev:28 mflags:0 mask:40000 ignored_mask:0", after the group's own line.
        for (const QByteArray &line : info.readAll().split('\n')) {
            if (line.startsWith("fanotify ") && !line.startsWith("fanotify flags:"))
                marks << QString::fromLatin1(line.mid(9, line.indexOf(" mflags:") - 9));
        }
    }
    marks.sort();
    return marks;
}

QString fileSystemMark(quint64 device)
{
    // The kernel's own numbering of devices: the major number above twenty bits of the minor.
    return QStringLiteral("sdev:%1").arg((quint64(major(device)) << 20) | minor(device), 0, 16);
}

} // namespace zuno::testing

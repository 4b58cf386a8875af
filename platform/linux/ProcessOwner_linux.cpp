#include "platform/ProcessOwner.h"
#include "platform/UserDatabase.h"

#include <QFile>

namespace zuno::platform {

namespace {

// The effective user id from /proc/<pid>/status ("Uid: real effective saved fs").
bool effectiveUid(qint64 pid, uint &uid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // Read whole: /proc files report a size of 0, so atEnd() cannot be trusted.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool ok = false;
        uid = ids.value(1).toUInt(&ok);
        return ok;
    }
    return false;
}

} // namespace

QString processOwnerName(qint64 pid)
{
    uint uid = 0;
    if (pid <= 0 || !effectiveUid(pid, uid))
        return QString();
    const QString name = userNameForUid(uid);
    return name.isNull() ? QString::number(uid) : name;
}

} // namespace zuno::platform

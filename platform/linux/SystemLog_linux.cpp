/*
 * Sends each message to syslog at notice level and to standard error, there with local time,
 * program name and process id.
 */
#include "platform/SystemLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <syslog.h>
#include <unistd.h>

namespace zuno::platform {

void systemLog(const QString &message)
{
    const QByteArray text = message.toUtf8();
    // The fixed format keeps a percent sign in the message from being read as a conversion.
    syslog(LOG_NOTICE, "%s", text.constData());
    const QByteArray stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toUtf8();
    const QByteArray program = QCoreApplication::applicationName().toUtf8();
    std::fprintf(stderr, "%s %s[%d] %s\n", stamp.constData(), program.constData(), int(getpid()),
                 text.constData());
}

} // namespace zuno::platform

#include "agent/ZBLocalTask.h"

#include "agent/ZBEnvironmentInfo.h"
#include "agent/ZBLogging.h"
#include "platform/UserDatabase.h"

#include <QProcessEnvironment>

namespace zuno::agent {

QStringList ZBLocalTask::childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (environment.contains(QStringLiteral("PATH")))
        environment.insert(QStringLiteral("PATH"),
                           environment.value(QStringLiteral("PATH")) + QLatin1Char(':') + ZBClientToolFolder);
    return environment.toStringList();
}

QStringList ZBLocalTask::childEnvironmentForRoot()
{
    const QString root = platform::userNameForUid(0);
    QStringList entries = {
        QStringLiteral("PATH=/usr/sbin:/usr/bin:/sbin:/bin:") + ZBClientToolFolder,
        QStringLiteral("HOME=") + platform::homeFolderForUid(0),
        QStringLiteral("USER=") + root,
        QStringLiteral("LOGNAME=") + root,
    };
    const QProcessEnvironment own = QProcessEnvironment::systemEnvironment();
    for (const QString &name : own.keys()) {
        if (name == QLatin1String("LANG") || name == QLatin1String("TZ") ||
            name.startsWith(QLatin1String("LC_")))
            entries << name + QLatin1Char('=') + own.value(name);
    }
    return entries;
}

void ZBLocalTask::setupEnvironment()
{
    setEnvironment(ZBEnvironmentInfo::isElevatedForSessionUser() ? childEnvironmentForRoot()
                                                                 : childEnvironment());
}

void ZBLocalTask::writeToConsole(const QString &text)
{
    ZBLogging::synchronizedPrintln(text);
}

void ZBLocalTask::logError(const QString &message, bool verbose)
{
    if (verbose)
        ZBLogging::logEventAndPrintVerbose(message);
    else
        ZBLogging::logEventAndPrint(message);
}

} // namespace zuno::agent

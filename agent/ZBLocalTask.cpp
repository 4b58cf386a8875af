#include "agent/ZBLocalTask.h"

#include "agent/ZBEnvironmentInfo.h"
#include "agent/ZBLogging.h"
#include "platform/ProcessRights.h"
#include "platform/UserDatabase.h"

namespace zuno::agent {

QStringList ZBLocalTask::childEnvironment()
{
    QStringList entries = platform::currentEnvironment();
    for (QString &entry : entries) {
        if (entry.startsWith(QLatin1String("PATH=")))
            entry += QLatin1Char(':') + ZBClientToolFolder;
    }
    return entries;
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
    for (const QString &entry : platform::currentEnvironment()) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        if (name == QLatin1String("LANG") || name == QLatin1String("TZ") ||
            name.startsWith(QLatin1String("LC_")))
            entries << entry;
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

#include "messages/helper/LaunchdJob.h"

#include "platform/AppInfo.h"
#include "platform/ChildProcess.h"
#include "platform/LoginWindow.h"
#include "platform/PathMap.h"
#include "platform/PropertyList.h"
#include "platform/ToolMap.h"
#include "platform/ToolRun.h"
#include "platform/Trace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zuno::helper {

namespace {

platform::ToolRun runLaunchctl(const QStringList &arguments)
{
    return platform::runToCompletion(platform::toolPath(QStringLiteral("/bin/launchctl")), arguments);
}

// Why a launchctl run failed, in one line; empty when it succeeded.
QString failureOf(const platform::ToolRun &run)
{
    if (!run.started)
        return QStringLiteral("launchctl could not be started: ") + run.errorText;
    if (run.endedBySignal)
        return QStringLiteral("launchctl ended by signal %1").arg(run.status);
    if (run.status == 0)
        return QString();
    const QStringList said =
        QString::fromUtf8(run.standardError).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return said.isEmpty() ? QStringLiteral("launchctl ended with status %1").arg(run.status)
                          : said.constLast();
}

} // namespace

QVariantMap jobDictionary(const QString &executable, const QStringList &arguments, bool nobodyLoggedIn)
{
    QVariantMap job = {
        {QStringLiteral("Label"), JobLabel},
        {QStringLiteral("ProgramArguments"),
         QStringList{executable} + arguments + QStringList{QStringLiteral("-startlaunchd")}},
        {QStringLiteral("RunAtLoad"), true},
        {QStringLiteral("UserName"), QStringLiteral("root")},
    };
    if (nobodyLoggedIn)
        job.insert(QStringLiteral("LimitLoadToSessionType"),
                   QStringList{QStringLiteral("LoginWindow"), QStringLiteral("Aqua")});
    return job;
}

bool nobodyLoggedIn()
{
    return platform::LoginWindow::instance().lastUser().compare(QLatin1String("loggedout"),
                                                                Qt::CaseInsensitive) == 0;
}

bool handOverToLaunchd(const QStringList &arguments, QString *failure)
{
    const bool nobody = nobodyLoggedIn();
    // On the system the program is a bundle's executable; here the executable stands alone.
    const QVariantMap job =
        jobDictionary(platform::AppInfo::instance().executablePath(), arguments.mid(1), nobody);
    const QString path = platform::mapPath(JobFile);
    runLaunchctl({QStringLiteral("remove"), JobLabel});
    QDir().mkpath(QFileInfo(path).absolutePath());
    ZUNOError error;
    if (!platform::writePropertyList(path, job, &error)) {
        if (failure)
            *failure = error.localizedDescription();
        return false;
    }
    platform::ToolRun load;
    if (nobody) {
        load =
            runLaunchctl({QStringLiteral("load"), QStringLiteral("-S"), QStringLiteral("LoginWindow"), path});
        // Restarting the login window would end every graphical session here.
        platform::writeTrace(
            QStringLiteral("NOTICE"), __func__, __LINE__,
            QStringLiteral("Nobody is logged in: %1 is loaded for the login window, which is "
                           "not restarted")
                .arg(JobLabel));
    } else {
        load = runLaunchctl({QStringLiteral("load"), path});
    }
    QFile::remove(path);
    const QString why = failureOf(load);
    if (failure)
        *failure = why;
    return why.isEmpty();
}

int killHelper()
{
    QFile::remove(platform::mapPath(JobFile));
    platform::ChildProcess::replaceCurrentProcess(platform::toolPath(QStringLiteral("/bin/launchctl")),
                                                  {QStringLiteral("remove"), JobLabel});
    return 0;
}

} // namespace zuno::helper

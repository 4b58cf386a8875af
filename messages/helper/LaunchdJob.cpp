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

void runLaunchctl(const QStringList &arguments)
{
    platform::runToCompletion(platform::toolPath(QStringLiteral("/bin/launchctl")), arguments);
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

void handOverToLaunchd(const QStringList &arguments)
{
    const bool nobody = nobodyLoggedIn();
    // On the system the program is a bundle's executable; here the executable stands alone.
    const QVariantMap job =
        jobDictionary(platform::AppInfo::instance().executablePath(), arguments.mid(1), nobody);
    const QString path = platform::mapPath(JobFile);
    runLaunchctl({QStringLiteral("remove"), JobLabel});
    QDir().mkpath(QFileInfo(path).absolutePath());
    platform::writePropertyList(path, job);
    if (nobody) {
        runLaunchctl({QStringLiteral("load"), QStringLiteral("-S"), QStringLiteral("LoginWindow"), path});
        // Restarting the login window would end every graphical session here.
        platform::writeTrace(
            QStringLiteral("NOTICE"), __func__, __LINE__,
            QStringLiteral("Nobody is logged in: %1 is loaded for the login window, which is "
                           "not restarted")
                .arg(JobLabel));
    } else {
        runLaunchctl({QStringLiteral("load"), path});
    }
    QFile::remove(path);
}

int killHelper()
{
    QFile::remove(platform::mapPath(JobFile));
    platform::ChildProcess::replaceCurrentProcess(platform::toolPath(QStringLiteral("/bin/launchctl")),
                                                  {QStringLiteral("remove"), JobLabel});
    return 0;
}

} // namespace zuno::helper

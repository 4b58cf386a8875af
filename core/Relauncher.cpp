#include "core/Relauncher.h"

#include "core/ZUNOAuthorization.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/LowLevelIO.h"
#include "platform/OutputFile.h"
#include "platform/PrivilegeBackend.h"
#include "platform/RunLoop.h"
#include "platform/StreamPump.h"
#include "platform/Trace.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <cerrno>
#include <cstring>
#include <utility>

namespace zuno::core::Relauncher {

namespace {

// What the helper says once it has what it needs and will do the relaunch.
const QByteArray kHelperReady = QByteArrayLiteral("READY\n");
// How long the helper may take to say so; a relaunch as root may wait for the user's password.
constexpr qint64 kHelperReadyTimeoutMs = 120000;

QMutex g_mutex;
QString g_lastCopy;
std::function<void(QCoreApplication &)> g_terminate = [](QCoreApplication &application) {
    platform::RunLoop::post(&application, [] { QCoreApplication::quit(); });
};

void removeCopy(const QString &copy)
{
    if (!copy.isEmpty())
        platform::removeFileAndFolder(copy);
}

// Copies source to a new file that nobody else can have made or linked in its place, and that
// has its name only once it is whole.
bool copyExclusively(const QString &source, const QString &target, QString *reason)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *reason = in.errorString();
        return false;
    }
    ZUNOError error;
    platform::OutputFile out;
    bool ok = out.open(target, platform::OutputFile::Creation::New, 0700, &error);
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        // A read that fails takes nothing and would be asked again for ever.
        if (chunk.isEmpty()) {
            *reason = in.errorString();
            return false;
        }
        ok = out.write(chunk, &error);
    }
    if (ok && out.close(&error))
        return true;
    *reason = platform::posixError(int(error.code())).localizedDescription();
    return false;
}

QStringList helperArguments(const QString &mode)
{
    return {platform::AppInfo::instance().executablePath(), zunoProcessId(), mode};
}

// Hands message to the helper on its standard input and waits for its word on its standard
// output, both the two-way stream (closed here): true when it is ready, false when it refused
// (its output ended) or said nothing in time. Real time, not the process's clock: this waits
// on another process.
bool helperIsReady(int stream, const QByteArray &message)
{
    using Channel = platform::StreamPump::Channel;
    platform::StreamPump pump;
    pump.adopt(stream, stream, -1);
    pump.writeToStdin(message);
    pump.closeStdinWhenWritten();
    QByteArray said;
    const QDeadlineTimer deadline(kHelperReadyTimeoutMs);
    while (pump.isOutputOpen(Channel::Stdout) && !said.contains('\n') && !deadline.hasExpired())
        pump.pump(int(deadline.remainingTime()), [&said](Channel, const QByteArray &data) { said += data; });
    return said.startsWith(kHelperReady);
}

void pauseAndTerminate(QCoreApplication &application)
{
    platform::Clock::instance().sleepMs(RelaunchPauseMs);
    std::function<void(QCoreApplication &)> terminate;
    {
        QMutexLocker lock(&g_mutex);
        terminate = g_terminate;
    }
    terminate(application);
}

// Keeps copy as the last one made and answers the one it replaces. The lock is held only for
// the exchange: the copies are made and removed after it.
QString keepAsLastCopy(const QString &copy)
{
    QMutexLocker lock(&g_mutex);
    return std::exchange(g_lastCopy, copy);
}

} // namespace

QString zunoProcessId()
{
    return QString::number(QCoreApplication::applicationPid());
}

QString zunoInstallHelper(QCoreApplication &)
{
    removeCopy(keepAsLastCopy(QString()));

    const QString source = QDir(platform::AppInfo::instance().helperFolder()).filePath(RelauncherToolName);
    QString reason;
    if (!QFileInfo(source).isFile()) {
        reason =
            QStringLiteral("The file \u201c%1\u201d couldn\u2019t be opened because there is no such file.")
                .arg(RelauncherToolName);
    } else {
        const QString folder =
            platform::makePrivateFolder(platform::temporaryFolder(), QStringLiteral("zuno-relaunch."));
        if (folder.isNull()) {
            reason = QString::fromLocal8Bit(std::strerror(errno));
        } else {
            const QString copy = folder + QLatin1Char('/') + RelauncherCopyName;
            if (copyExclusively(source, copy, &reason)) {
                // A copy that another call made meanwhile goes, as an earlier one does.
                removeCopy(keepAsLastCopy(copy));
                return copy;
            }
            removeCopy(copy);
        }
    }
    ZUNO_TRACE_ERROR(QStringLiteral("Unable to relocate relauncher tool: %1").arg(reason));
    return QString();
}

bool zunoRelaunch(QCoreApplication &application)
{
    const QString helper = zunoInstallHelper(application);
    if (helper.isNull())
        return false;
    int stream = -1;
    if (platform::spawnWithTwoWayStream(QStringList{helper} + helperArguments(QStringLiteral("NoAuth")),
                                        &stream) != platform::errAuthorizationSuccess ||
        !helperIsReady(stream, QByteArray())) {
        removeCopy(helper);
        return false;
    }
    pauseAndTerminate(application);
    return true;
}

bool zunoRelaunchAsRoot(QCoreApplication &application)
{
    if (platform::runningAsRoot())
        return true;
    const QString helper = zunoInstallHelper(application);
    ZUNOAuthorization &authorization = ZUNOAuthorization::sharedAuthorization();
    ZUNOError error;
    if (!authorization.authenticate(&error)) {
        ZUNO_TRACE_ERROR(QStringLiteral("Failed to authenticate for relaunch as root: %1")
                             .arg(error.localizedDescription()));
        removeCopy(helper);
        return false;
    }
    if (helper.isNull())
        return false;
    int stdio = -1;
    if (!authorization.executeCommand(helper, helperArguments(QStringLiteral("StdinAuth")), &stdio, &error)) {
        ZUNO_TRACE_ERROR(error.localizedDescription());
        removeCopy(helper);
        return false;
    }
    const QByteArray token = authorization.externalRef().toBase64() + '\n';
    if (!helperIsReady(stdio, token)) {
        removeCopy(helper);
        return false;
    }
    pauseAndTerminate(application);
    return true;
}

void setTerminateHandler(std::function<void(QCoreApplication &)> handler)
{
    QMutexLocker lock(&g_mutex);
    g_terminate = std::move(handler);
}

} // namespace zuno::core::Relauncher

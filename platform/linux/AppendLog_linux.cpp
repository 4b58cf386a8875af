#include "platform/AppendLog.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/LowLevelIO.h"
#include "platform/ProcessRights.h"
#include "platform/SidecarFileLock.h"
#include "platform/ToolMap.h"
#include "platform/ToolRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <shared_mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

const QString kCompressor = QStringLiteral("/usr/bin/gzip");
constexpr int kFreshNameAttempts = 16;

QString generationPath(const QString &logPath, int generation)
{
    return QStringLiteral("%1.%2.gz").arg(logPath).arg(generation);
}

// Compresses the log under a fresh name and checks the result; the compressed file's path, or
// a null string when compression failed. The log stays in place and whole meanwhile: a second
// link to it is what gzip compresses and removes.
QString compressToFreshName(const QString &logPath)
{
    const QByteArray log = QFile::encodeName(logPath);
    QString fresh;
    for (int attempt = 0; fresh.isNull() && attempt < kFreshNameAttempts; ++attempt) {
        const QString candidate = QStringLiteral("%1.%2").arg(logPath).arg(
            QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        if (::link(log.constData(), QFile::encodeName(candidate).constData()) == 0)
            fresh = candidate;
        else if (errno != EEXIST)
            return QString();
    }
    if (fresh.isNull())
        return QString();
    const ToolRun run =
        runToCompletion(toolPath(kCompressor), {QStringLiteral("-f"), QStringLiteral("-n"), fresh});
    QFile::remove(fresh);
    const QString compressed = fresh + QStringLiteral(".gz");
    const QFileInfo result(compressed);
    if (run.started && run.status == 0 && !run.endedBySignal && result.isFile() && result.size() > 0)
        return compressed;
    QFile::remove(compressed);
    return QString();
}

// The oldest generation is dropped, each other one moves one step older.
void shiftGenerations(const QString &logPath, int generations)
{
    for (int generation = generations - 1; generation >= 1; --generation) {
        QFile::remove(generationPath(logPath, generation + 1));
        QFile::rename(generationPath(logPath, generation), generationPath(logPath, generation + 1));
    }
    QFile::remove(generationPath(logPath, 1));
}

void giveRights(int fd, uid_t owner, gid_t group, mode_t mode)
{
    [[maybe_unused]] const int ignored = ::fchown(fd, owner, group);
    ::fchmod(fd, mode);
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

struct AppendLog::Private {
    Options options;
    std::shared_mutex mutex;
    QString path;
    std::atomic<int> fd{-1};
    std::atomic<qint64> threshold{0};
    // The file's size at the last look plus what this process appended since, and when that
    // look was.
    std::atomic<qint64> knownSize{0};
    std::atomic<qint64> lastLookMs{0};
    // Why the last open failed (with the mutex held alone).
    int openErrno = 0;

    // Whether the file must be looked at before the next line: it may be near the threshold,
    // or the last look is old.
    bool mustLook(qint64 nowMs) const
    {
        if (!options.rotation)
            return false;
        const qint64 limit = threshold;
        return knownSize >= limit - std::min(options.rotation->lookMarginBytes, limit / 10) ||
               nowMs - lastLookMs >= options.rotation->lookIntervalMs;
    }

    // Whether the open file still takes lines: it still has its name (every rotation, ours and
    // other writers', removes it) and is below the threshold.
    bool stillServes(qint64 nowMs)
    {
        struct stat current {};
        if (::fstat(fd, &current) != 0 || current.st_nlink == 0 || current.st_size >= threshold)
            return false;
        knownSize = current.st_size;
        lastLookMs = nowMs;
        return true;
    }

    // Rotates the log when it is still at the threshold once the rotation lock is held; the
    // rotated log's status when it did.
    std::optional<struct stat> rotate(const QString &logPath)
    {
        const QByteArray log = QFile::encodeName(logPath);
        const SidecarFileLock lock(logPath, options.rotation->lockWaitMs);
        struct stat before {};
        if (!lock.isHeld() || ::stat(log.constData(), &before) != 0 || before.st_size < threshold)
            return std::nullopt;
        const QString compressed = compressToFreshName(logPath);
        if (compressed.isNull())
            return std::nullopt;
        shiftGenerations(logPath, options.rotation->generations);
        QFile::rename(compressed, generationPath(logPath, 1));
        struct stat now {};
        if (::stat(log.constData(), &now) == 0 && sameFile(now, before))
            ::unlink(log.constData());
        return before;
    }

    void makeFolderOf(const QString &logPath) const
    {
        const QString folder = QFileInfo(logPath).absolutePath();
        if (QFileInfo::exists(folder))
            return;
        if (options.makeFolder)
            options.makeFolder(folder);
        else
            QDir().mkpath(folder);
    }

    // Opens the log at logPath in place of the one open, with the mutex held alone: its folder
    // first, then a rotation when one is due.
    bool reopen(const QString &logPath)
    {
        int opened = fd.exchange(-1);
        closeDescriptor(opened);
        path = logPath;
        const UserFileAccess asUser(logPath);
        makeFolderOf(logPath);
        const QByteArray name = QFile::encodeName(logPath);
        struct stat current {};
        std::optional<struct stat> rotated;
        if (options.rotation && ::stat(name.constData(), &current) == 0 && current.st_size >= threshold)
            rotated = rotate(logPath);
        const bool existed = QFileInfo::exists(logPath);
        const int noFollow = options.followLinks ? 0 : O_NOFOLLOW;
        opened = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | noFollow, 0644);
        if (opened < 0) {
            openErrno = errno;
            return false;
        }
        // The log that replaces a rotated one is its owner's as the rotated one was, also when
        // an elevated process rotated a user's log: the user's next line must still go in.
        // Without root the file keeps its owner, as the log's readers expect of a user's run.
        if (!existed && rotated)
            giveRights(opened, rotated->st_uid, rotated->st_gid, rotated->st_mode & 07777);
        else if (!existed && options.newFileRights)
            giveRights(opened, options.newFileRights->owner, options.newFileRights->group,
                       mode_t(options.newFileRights->mode));
        fd = opened;
        if (options.rotation)
            stillServes(Clock::instance().monotonicMs());
        return true;
    }

    void write(const QByteArray &line)
    {
        // One write keeps the line whole beside the other writers of the file.
        while (::write(fd, line.constData(), size_t(line.size())) < 0 && errno == EINTR) {
        }
        knownSize += line.size();
    }
};

AppendLog::AppendLog(Options options) : d(std::make_unique<Private>())
{
    if (options.rotation)
        d->threshold = options.rotation->thresholdBytes;
    d->options = std::move(options);
}

AppendLog::AppendLog(int fileDescriptor) : d(std::make_unique<Private>())
{
    d->fd = fileDescriptor < 0 ? -1 : fileDescriptor;
}

AppendLog::~AppendLog()
{
    int opened = d->fd.exchange(-1);
    closeDescriptor(opened);
}

bool AppendLog::open(const QString &path)
{
    std::unique_lock alone(d->mutex);
    return d->reopen(path);
}

bool AppendLog::append(const QString &path, const QByteArray &line, ZUNOError *error)
{
    {
        std::shared_lock lines(d->mutex);
        const qint64 nowMs = d->options.rotation ? Clock::instance().monotonicMs() : 0;
        if (d->fd >= 0 && (path.isNull() || path == d->path) &&
            (!d->mustLook(nowMs) || d->stillServes(nowMs))) {
            d->write(line);
            return true;
        }
    }
    std::unique_lock alone(d->mutex);
    const QString target = path.isNull() ? d->path : path;
    if (target.isNull()) {
        if (error)
            *error = posixError(EBADF);
        return false;
    }
    if (d->reopen(target)) {
        d->write(line);
        return true;
    }
    if (error)
        *error = posixError(d->openErrno, target);
    return false;
}

int AppendLog::descriptor() const
{
    return d->fd;
}

void AppendLog::setRotationThreshold(qint64 bytes)
{
    d->threshold = bytes;
}

} // namespace zuno::platform

#include "platform/AppendLog.h"

#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemIds.h"
#include "platform/LowLevelIO.h"
#include "platform/ProcessRights.h"
#include "platform/SidecarFileLock.h"
#include "platform/SystemLog.h"
#include "platform/ToolMap.h"
#include "platform/ToolRun.h"
#include "platform/linux/ErrnoText.h"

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
#include <utility>

namespace zuno::platform {

namespace {

const QString kCompressor = QStringLiteral("/usr/bin/gzip");
constexpr int kFreshNameAttempts = 16;
// The compressor gets the log this much at a time, so that a rotation holds no more of it in
// memory. Each piece becomes a gzip member of its own; gzip and zlib read the members of a
// file as one stream.
constexpr qsizetype kPieceBytes = 8 * 1024 * 1024;

QByteArray generationName(const QByteArray &logName, int generation)
{
    return logName + '.' + QByteArray::number(generation) + ".gz";
}

QString errnoFailure(int number)
{
    return errnoText(number) + QLatin1Char('.');
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void giveRights(int fd, uid_t owner, gid_t group, mode_t mode)
{
    [[maybe_unused]] const int ignored = ::fchown(fd, owner, group);
    ::fchmod(fd, mode);
}

// Whether the calling thread acts on files with root's rights; an elevated process that acts
// for its user in the user's home folder (UserFileAccess) does not.
bool actsAsRoot()
{
    return ScopedFileSystemIds::threadFileSystemUid() == 0;
}

// Who rotates a log in a folder for a thread with root's rights. Root's steps in a folder that
// another user may write must gain that user nothing, whatever the user put there (a hard
// link in the log's place, say): taken as that user, they are steps the user could take
// alone. The owner of a folder can always give themselves the right to write it; no one user
// stands for a group or for everyone, so a folder that those may write is not rotated in.
enum class Rotator { Root, Owner, Nobody };

Rotator rotatorFor(const struct stat &folder)
{
    if ((folder.st_mode & S_IWOTH) || ((folder.st_mode & S_IWGRP) && folder.st_gid != 0))
        return Rotator::Nobody;
    return folder.st_uid == 0 ? Rotator::Root : Rotator::Owner;
}

// A new file beside the log for its compressed generation, under a name that nothing else
// has; the name, or a null one with errno set.
QByteArray makeFreshFile(int folder, const QByteArray &logName, UniqueDescriptor *file)
{
    for (int attempt = 0; attempt < kFreshNameAttempts; ++attempt) {
        const QByteArray candidate =
            logName + '.' +
            QByteArray::number(QRandomGenerator::global()->generate64(), 16).rightJustified(16, '0') + ".gz";
        file->reset(::openat(folder, candidate.constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file->isOpen())
            return candidate;
        if (errno != EEXIST)
            return QByteArray();
    }
    return QByteArray();
}

// The next piece of fd from where the last one ended, shorter than a whole piece at the end;
// false when a read fails.
bool readPiece(int fd, QByteArray *piece)
{
    piece->resize(kPieceBytes);
    qsizetype filled = 0;
    while (filled < kPieceBytes) {
        const qint64 got = readSome(fd, piece->data() + filled, kPieceBytes - filled);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        filled += qsizetype(got);
    }
    piece->resize(filled);
    return true;
}

// Compresses the log, to the end it has by then, into out. The compressor only ever sees its
// own standard streams, never a name in the folder that it could be led astray by, since it
// runs with all of root's rights even when our thread does not. Why it failed, or an empty
// text.
QString compress(int log, int out)
{
    QByteArray piece;
    do {
        if (!readPiece(log, &piece))
            return errnoFailure(errno);
        const ToolRun run =
            runToCompletion(toolPath(kCompressor), {QStringLiteral("-c"), QStringLiteral("-n")},
                            ChildProcess::Options(), piece);
        if (!run.started || run.endedBySignal || run.status != 0 || run.standardOutput.isEmpty())
            return QStringLiteral("The log could not be compressed: %1.").arg(toolRunOutput(run));
        if (!writeFully(out, run.standardOutput))
            return errnoFailure(errno);
    } while (piece.size() == kPieceBytes);
    return QString();
}

// The oldest generation is dropped, each other one moves one step older.
void shiftGenerations(int folder, const QByteArray &logName, int generations)
{
    for (int generation = generations - 1; generation >= 1; --generation) {
        const QByteArray older = generationName(logName, generation + 1);
        ::unlinkat(folder, older.constData(), 0);
        ::renameat(folder, generationName(logName, generation).constData(), folder, older.constData());
    }
    ::unlinkat(folder, generationName(logName, 1).constData(), 0);
}

// What a rotation did: the rotated log's status when it rotated; why not when it did not,
// empty when there was nothing to do (another process rotated the log first); what went wrong
// when it rotated all the same.
struct Rotated {
    std::optional<struct stat> log;
    QString failure;
};

// What became of a line: whether the log took it, why not, and what the system log must hear.
struct LineOutcome {
    bool taken = false;
    ZUNOError why;
    QStringList notices;
};

// A file that is not regular (a named pipe, a socket, a device) takes no line: a pipe's reader
// decides whether a write ever returns, and such a file has no size to rotate at. The code is
// what the kernel answers a non-blocking open of a pipe that no one reads.
ZUNOError notARegularFile(const QString &path)
{
    return ZUNOError::withMessage(NSPOSIXErrorDomain, ENXIO, path + QStringLiteral(": Not a regular file"));
}

// Marks, while it lives, the calling thread as making the folder of one log. A makeFolder
// callback that logs to the log whose folder it makes must not be asked to make it again.
class FolderMaking {
public:
    explicit FolderMaking(const void *log) : m_log(log), m_outer(t_innermost) { t_innermost = this; }
    ~FolderMaking() { t_innermost = m_outer; }
    FolderMaking(const FolderMaking &) = delete;
    FolderMaking &operator=(const FolderMaking &) = delete;

    static bool isMaking(const void *log)
    {
        for (const FolderMaking *making = t_innermost; making; making = making->m_outer)
            if (making->m_log == log)
                return true;
        return false;
    }

private:
    static thread_local const FolderMaking *t_innermost;
    const void *m_log;
    const FolderMaking *m_outer;
};

thread_local const FolderMaking *FolderMaking::t_innermost = nullptr;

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
    ZUNOError openFailure;
    // A rotation that was due and not done is tried again only once its file has grown by
    // another threshold: a lock that another program keeps costs one wait, not one per line.
    // Changed with the mutex held alone.
    struct PassedOver {
        // The file passed over (none while both are 0) and its size then, which its limit adds
        // to the threshold.
        dev_t device = 0;
        ino_t inode = 0;
        qint64 size = 0;
        // Whether it is the file open now, as the open's last look found.
        bool isOpen = false;

        bool is(const struct stat &file) const { return file.st_dev == device && file.st_ino == inode; }
        // What the limit of file, or of the file open, is raised by.
        qint64 limitRaiseFor(const struct stat &file) const { return is(file) ? size : 0; }
        qint64 openLimitRaise() const { return isOpen ? size : 0; }
    };
    PassedOver passedOver;
    // What the last open has to tell the system log, said once the mutex is released.
    QString notice;
    // Lines that the log refuses (a full disk, an immutable file) are said once, and again only
    // once it has taken a threshold's bytes since: a full disk costs one notice, not one per line.
    std::atomic<bool> refusalSaid{false};
    std::atomic<qint64> takenSinceRefusal{0};

    // The size from which the open file is rotated.
    qint64 openLimit() const { return threshold + passedOver.openLimitRaise(); }

    // The size from which the file is rotated.
    qint64 limitFor(const struct stat &file) const { return threshold + passedOver.limitRaiseFor(file); }

    // Whether the file must be looked at before the next line: it may be near the threshold,
    // or the last look is old.
    bool mustLook(qint64 nowMs) const
    {
        if (!options.rotation)
            return false;
        const qint64 limit = openLimit();
        return knownSize >= limit - std::min(options.rotation->lookMarginBytes, limit / 10) ||
               nowMs - lastLookMs >= options.rotation->lookIntervalMs;
    }

    // Whether the open file, as a look just taken at it found it, still takes lines: it still
    // has its name (every rotation, ours and other writers', removes it) and is below its limit.
    bool takesLines(const struct stat &current) const
    {
        return current.st_nlink != 0 && current.st_size < openLimit();
    }

    // The size that a look just taken at the open file found becomes the size known, as of nowMs.
    void noteSizeSeen(const struct stat &current, qint64 nowMs)
    {
        knownSize = current.st_size;
        lastLookMs = nowMs;
    }

    // Looks at the open file: whether it still takes lines (the look is then the last look).
    bool openLogTakesLines(qint64 nowMs)
    {
        struct stat current {};
        if (::fstat(fd, &current) != 0 || !takesLines(current))
            return false;
        noteSizeSeen(current, nowMs);
        return true;
    }

    // Rotates the log named name in folder when it still holds limit's bytes once the
    // rotation lock is held, every step in that folder, whatever is done to its path meanwhile.
    // With root's rights, a folder that another user may write is rotated as its owner or
    // not at all.
    Rotated rotate(int folder, const QByteArray &name, qint64 limit) const
    {
        struct stat folderInfo {};
        if (::fstat(folder, &folderInfo) != 0)
            return {std::nullopt, errnoFailure(errno)};
        std::optional<ScopedFileSystemIds> asOwner;
        if (actsAsRoot()) {
            switch (rotatorFor(folderInfo)) {
            case Rotator::Nobody:
                return {std::nullopt, QStringLiteral("Users other than root may write its folder.")};
            case Rotator::Owner:
                asOwner.emplace(folderInfo.st_uid, folderInfo.st_gid);
                if (!asOwner->failure().isEmpty())
                    return {std::nullopt, asOwner->failure() + QLatin1Char('.')};
                break;
            case Rotator::Root:
                break;
            }
        }
        const SidecarFileLock lock(folder, QFile::decodeName(name), options.rotation->lockWaitMs);
        if (!lock.isHeld())
            return {std::nullopt, lock.failure()};
        // Not blocking, so that a named pipe in the log's place cannot hold the rotation up.
        const UniqueDescriptor log(
            ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat before {};
        if (!log.isOpen())
            return {std::nullopt, errno == ENOENT ? QString() : errnoFailure(errno)};
        if (::fstat(log.get(), &before) != 0)
            return {std::nullopt, errnoFailure(errno)};
        if (!S_ISREG(before.st_mode))
            return {std::nullopt, QStringLiteral("It is not a regular file.")};
        if (before.st_size < limit)
            return {};
        UniqueDescriptor generation;
        const QByteArray fresh = makeFreshFile(folder, name, &generation);
        if (fresh.isNull())
            return {std::nullopt, errnoFailure(errno)};
        const QString failure = compress(log.get(), generation.get());
        if (!failure.isEmpty()) {
            ::unlinkat(folder, fresh.constData(), 0);
            return {std::nullopt, failure};
        }
        // As the compressor would have kept them.
        giveRights(generation.get(), before.st_uid, before.st_gid, before.st_mode & 07777);
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        ::futimens(generation.get(), times);
        // The log goes before its generation takes a generation's name: a log that cannot be
        // removed (append-only, immutable) keeps its lines, and no generation copies them.
        struct stat now {};
        if (::fstatat(folder, name.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(now, before) &&
            ::unlinkat(folder, name.constData(), 0) != 0) {
            const QString failure = QStringLiteral("It cannot be removed: %1").arg(errnoFailure(errno));
            ::unlinkat(folder, fresh.constData(), 0);
            return {std::nullopt, failure};
        }
        shiftGenerations(folder, name, options.rotation->generations);
        // Its lines are in the generation alone now, which keeps the name it has if it cannot
        // have the first generation's.
        if (::renameat(folder, fresh.constData(), folder, generationName(name, 1).constData()) != 0)
            return {before, QStringLiteral("Its lines are kept in %1: %2")
                                .arg(QFile::decodeName(fresh), errnoFailure(errno))};
        return {before, QString()};
    }

    // Rotates the log when it holds its limit's bytes; the rotated log's status when it did.
    // A rotation not done is passed over until the file has grown by another threshold, and
    // the system log hears why.
    std::optional<struct stat> rotateWhenDue(int folder, const QByteArray &name, const QString &logPath)
    {
        struct stat current {};
        if (::fstatat(folder, name.constData(), &current, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        const qint64 limit = limitFor(current);
        if (current.st_size < limit)
            return std::nullopt;
        const Rotated rotated = rotate(folder, name, limit);
        if (rotated.failure.isEmpty())
            return rotated.log;
        if (rotated.log) {
            notice = QStringLiteral("%1 is rotated. %2").arg(logPath, rotated.failure);
            return rotated.log;
        }
        passedOver = {.device = current.st_dev, .inode = current.st_ino, .size = current.st_size};
        notice = QStringLiteral("%1 is not rotated: %2 Rotating it is tried again once it has grown by "
                                "another %3 bytes.")
                     .arg(logPath, rotated.failure)
                     .arg(qint64(threshold));
        return std::nullopt;
    }

    // Makes the log's folder when it is missing, with no lock of ours held: the callback that
    // makes it may log, also to this log. A line that this thread's callback gives this log
    // before the folder is there finds no log.
    void makeFolderOf(const QString &logPath) const
    {
        if (FolderMaking::isMaking(this))
            return;
        const UserFileAccess asUser(logPath);
        const QString folder = QFileInfo(logPath).absolutePath();
        if (QFileInfo::exists(folder))
            return;
        const FolderMaking making(this);
        if (options.makeFolder)
            options.makeFolder(folder);
        else
            QDir().mkpath(folder);
    }

    // The open log, -1 when none, in place of the one open before, which is closed.
    void replaceDescriptor(int opened)
    {
        int previous = fd.exchange(opened);
        closeDescriptor(previous);
    }

    bool failOpen(ZUNOError failure)
    {
        replaceDescriptor(-1);
        openFailure = std::move(failure);
        return false;
    }

    // Opens the log at logPath in place of the one open, with the mutex held alone and its
    // folder made: a rotation first when one is due. The log open stays when it is still the
    // file at logPath, such as a log whose rotation was not done: a folder that no longer takes
    // a new file (made read-only, say) loses none of its lines.
    bool reopen(const QString &logPath)
    {
        const bool sameLog = fd >= 0 && path == logPath;
        path = logPath;
        const UserFileAccess asUser(logPath);
        const QFileInfo info(logPath);
        const int noFollow = options.followLinks ? 0 : O_NOFOLLOW;
        // The log is rotated, made and opened in the folder opened here: a folder swapped for a
        // link meanwhile leads none of it elsewhere.
        const UniqueDescriptor folder(::open(QFile::encodeName(info.absolutePath()).constData(),
                                             O_PATH | O_DIRECTORY | O_CLOEXEC | noFollow));
        if (!folder.isOpen())
            return failOpen(posixError(errno, logPath));
        const QByteArray name = QFile::encodeName(info.fileName());
        const std::optional<struct stat> rotated =
            options.rotation ? rotateWhenDue(folder.get(), name, logPath) : std::nullopt;
        struct stat existing {};
        const bool existed = ::fstatat(folder.get(), name.constData(), &existing, 0) == 0;
        struct stat now {};
        if (sameLog && existed && !rotated && ::fstat(fd, &now) == 0 && sameFile(now, existing)) {
            noteOpenLog(now);
            return true;
        }
        // Not blocking and used only when regular: a named pipe in the log's place would hold
        // the open, and every line after it, until someone read it.
        UniqueDescriptor opened(::openat(folder.get(), name.constData(),
                                         O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC | noFollow,
                                         0644));
        if (!opened.isOpen())
            return failOpen(errno == ENXIO ? notARegularFile(logPath) : posixError(errno, logPath));
        if (::fstat(opened.get(), &now) != 0)
            return failOpen(posixError(errno, logPath));
        if (!S_ISREG(now.st_mode))
            return failOpen(notARegularFile(logPath));
        // The log that replaces a rotated one is its owner's as the rotated one was, also when
        // an elevated process rotated a user's log: the user's next line must still go in.
        // Without root the file keeps its owner, as the log's readers expect of a user's run.
        if (!existed && rotated)
            giveRights(opened.get(), rotated->st_uid, rotated->st_gid, rotated->st_mode & 07777);
        else if (!existed && options.newFileRights)
            giveRights(opened.get(), options.newFileRights->owner, options.newFileRights->group,
                       mode_t(options.newFileRights->mode));
        // O_NONBLOCK stays: it means nothing to a regular file's writes.
        replaceDescriptor(opened.release());
        noteOpenLog(now);
        return true;
    }

    // now: a look just taken at the log open, whose status the next lines go by.
    void noteOpenLog(const struct stat &now)
    {
        if (!options.rotation)
            return;
        passedOver.isOpen = passedOver.is(now);
        if (takesLines(now))
            noteSizeSeen(now, Clock::instance().monotonicMs());
    }

    // Appends line to the log open; false, with errno set, when the log refused it or took only
    // a part.
    bool write(const QByteArray &line)
    {
        // One write keeps the line whole beside the other writers of the file. A file that takes
        // only a part (a disk that is full but for it) is given the rest: what it refuses then
        // says why.
        for (qsizetype done = 0; done < line.size();) {
            const ssize_t written = ::write(fd, line.constData() + done, size_t(line.size() - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return false;
            done += written;
        }
        knownSize += line.size();
        if (refusalSaid.load(std::memory_order_relaxed) &&
            (takenSinceRefusal += line.size()) >= std::max<qint64>(threshold, 1))
            refusalSaid = false;
        return true;
    }

    // A line that the log open refused: why, and the notice when no refusal has been said since the
    // log last took a threshold's bytes (any, for a log that is not rotated).
    LineOutcome refused(int number)
    {
        const QString name = path.isNull() ? QStringLiteral("The log") : path;
        LineOutcome outcome{false, posixError(number, path), {}};
        if (refusalSaid.exchange(true))
            return outcome;
        takenSinceRefusal = 0;
        const QString again = options.rotation
                                  ? QStringLiteral("it has taken another %1 bytes").arg(qint64(threshold))
                                  : QStringLiteral("it has taken lines again");
        outcome.notices << QStringLiteral("%1 refused a line: %2 The lines it refuses are not said again "
                                          "before %3.")
                               .arg(name, errnoFailure(number), again);
        return outcome;
    }

    QString takeNotice() { return std::exchange(notice, QString()); }
};

namespace {

// Said with no lock of ours held.
void tell(const QString &notice)
{
    if (!notice.isNull())
        systemLog(notice);
}

// What append answers for a line, once no lock of ours is held.
bool deliver(const LineOutcome &outcome, ZUNOError *error)
{
    for (const QString &notice : outcome.notices)
        tell(notice);
    if (!outcome.taken && error)
        *error = outcome.why;
    return outcome.taken;
}

} // namespace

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
    d->makeFolderOf(path);
    std::unique_lock alone(d->mutex);
    const bool opened = d->reopen(path);
    const QString notice = d->takeNotice();
    alone.unlock();
    tell(notice);
    return opened;
}

bool AppendLog::append(const QString &path, const QByteArray &line, ZUNOError *error)
{
    QString target;
    {
        std::shared_lock lines(d->mutex);
        const qint64 nowMs = d->options.rotation ? Clock::instance().monotonicMs() : 0;
        if (d->fd >= 0 && (path.isNull() || path == d->path) &&
            (!d->mustLook(nowMs) || d->openLogTakesLines(nowMs))) {
            if (d->write(line))
                return true;
            const LineOutcome outcome = d->refused(errno);
            lines.unlock();
            return deliver(outcome, error);
        }
        target = path.isNull() ? d->path : path;
    }
    if (!target.isNull())
        d->makeFolderOf(target);
    std::unique_lock alone(d->mutex);
    // The log open now, as another thread may have opened another one meanwhile.
    if (path.isNull())
        target = d->path;
    if (target.isNull()) {
        alone.unlock();
        return deliver({false, posixError(EBADF), {}}, error);
    }
    LineOutcome outcome;
    if (!d->reopen(target))
        outcome.why = d->openFailure;
    else if (!d->write(line))
        outcome = d->refused(errno);
    else
        outcome.taken = true;
    outcome.notices.prepend(d->takeNotice());
    alone.unlock();
    return deliver(outcome, error);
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

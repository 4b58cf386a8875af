#include "agent/ZBLogging.h"

#include "agent/ZBCommand.h"
#include "agent/ZBEnvironmentInfo.h"
#include "agent/ZBLogLevelSettings.h"
#include "clientlib/ZUNOTask/ZUNOTask.h"
#include "platform/Clock.h"
#include "platform/Groups.h"
#include "platform/LowLevelIO.h"
#include "platform/PathMap.h"
#include "support/FolderItems.h"
#include "support/PERMISSIONS.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zuno::agent {

namespace {

const QString kLogFolder = QStringLiteral("/private/var/log");
const QString kLogName = QStringLiteral("zuno.log");
constexpr qint64 kRotationBytes = 100000000;
constexpr int kGenerations = 10;
constexpr int kLevelNotRead = 2;
// A rotation by another of our processes (compressing 100 MB) takes a few seconds.
constexpr qint64 kRotationLockWaitMs = 10000;
constexpr qint64 kRotationLockRetryMs = 50;
// Looking at the file costs a system call, as much as the line's own write. The log is looked
// at for every line once it may be near the threshold, and otherwise at least this often:
// other writers cannot append the margin's worth of lines in that time.
constexpr qint64 kLookIntervalMs = 100;
constexpr qint64 kLookMarginBytes = 10000000;

std::atomic<qint64> g_rotationThreshold{kRotationBytes};
std::atomic<int> g_globalLogLevel{kLevelNotRead};
std::mutex g_globalLogLevelMutex;

// The console lock (the system knows it by the text "enzl479").
std::mutex &consoleLock()
{
    static std::mutex mutex;
    return mutex;
}

// The descriptor that lines are appended to, kept open between lines. Lines share the
// mutex; reopening and rotating take it alone, so no line of this process is written to a
// descriptor that is being replaced or to a log that is being compressed.
struct ClientLog {
    std::shared_mutex mutex;
    QByteArray path;
    int fd = -1;
    // The file's size at the last look plus what this process appended since, and when that
    // look was.
    std::atomic<qint64> knownSize{0};
    std::atomic<qint64> lastLookMs{0};
};

ClientLog &clientLog()
{
    static ClientLog log;
    return log;
}

// Where the log lies. The map puts it below the root prefix, so each thread works the place
// out again only when that prefix changes (every line asks).
struct LogPlace {
    QString folder;
    QByteArray path;
};

const LogPlace &logPlace()
{
    thread_local QString prefix;
    thread_local LogPlace place;
    const QString current = platform::rootPrefix();
    if (place.path.isEmpty() || current != prefix) {
        prefix = current;
        place.folder = platform::mapPath(kLogFolder);
        place.path = QFile::encodeName(place.folder + QLatin1Char('/') + kLogName);
    }
    return place;
}

QString generationPath(const QString &folder, int generation)
{
    return QStringLiteral("%1/%2.%3.gz").arg(folder, kLogName).arg(generation);
}

// "EEE MMM dd HH:mm:ss" in the process's locale and time zone. A busy log writes many lines
// a second, so each thread keeps the text of the current second.
QByteArray dateText()
{
    thread_local qint64 formattedSecond = std::numeric_limits<qint64>::min();
    thread_local QByteArray formatted;
    const qint64 second = platform::Clock::instance().secondsSinceEpoch();
    if (second == formattedSecond)
        return formatted;
    const time_t time = time_t(second);
    struct tm local {};
    char text[64];
    if (!localtime_r(&time, &local))
        return QByteArray();
    formatted = QByteArray(text, qsizetype(strftime(text, sizeof text, "%a %b %d %H:%M:%S", &local)));
    formattedSecond = second;
    return formatted;
}

// " <computer name> zuno[<pid>]: ". Both rarely change, so each thread keeps the text.
QByteArray lineSource()
{
    thread_local QString formattedName;
    thread_local qint32 formattedPid = 0;
    thread_local QByteArray formatted;
    const QString name = ZBEnvironmentInfo::getComputerName();
    const qint32 pid = ZBEnvironmentInfo::getProcessId();
    if (name == formattedName && pid == formattedPid && !formatted.isEmpty())
        return formatted;
    formatted = ' ' + name.toUtf8() + " zuno[" + QByteArray::number(pid) + "]: ";
    formattedName = name;
    formattedPid = pid;
    return formatted;
}

QByteArray formatLine(const QString &message)
{
    const QByteArray date = dateText();
    const QByteArray source = lineSource();
    const QByteArray text = message.toUtf8();
    QByteArray line;
    line.reserve(date.size() + source.size() + text.size() + 1);
    line.append(date).append(source).append(text).append('\n');
    return line;
}

// An exclusive flock on "zuno.log.lock" beside the log while it lives, so that two of our
// processes never rotate at once. The wait is bounded: a rotation that cannot start now is
// tried again with a later line.
class RotationLock {
public:
    explicit RotationLock(const QString &folder)
    {
        const QByteArray path =
            QFile::encodeName(folder + QLatin1Char('/') + kLogName + QStringLiteral(".lock"));
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        platform::Clock &clock = platform::Clock::instance();
        const qint64 deadline = clock.monotonicMs() + kRotationLockWaitMs;
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || clock.monotonicMs() >= deadline)
                platform::closeDescriptor(m_fd);
            else
                clock.sleepMs(kRotationLockRetryMs);
        }
    }
    ~RotationLock() { platform::closeDescriptor(m_fd); }
    RotationLock(const RotationLock &) = delete;
    RotationLock &operator=(const RotationLock &) = delete;

    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// Compresses the log under a fresh name and checks the result; the compressed file's path,
// or a null string when compression failed. The log stays in place and whole meanwhile: a
// second link to it is what gzip compresses and removes.
QString compressToFreshName(const QString &folder, const QByteArray &logPath)
{
    QString fresh;
    for (int attempt = 0; fresh.isNull() && attempt < 16; ++attempt) {
        const QString candidate =
            QStringLiteral("%1/%2.%3")
                .arg(folder, kLogName)
                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        if (::link(logPath.constData(), QFile::encodeName(candidate).constData()) == 0)
            fresh = candidate;
        else if (errno != EEXIST)
            return QString();
    }
    if (fresh.isNull())
        return QString();
    // The tool runs on a thread of its own: a run serves its thread's event loop while it
    // waits, and a handler there that logs would wait on this rotation for ever. The plain
    // runner logs nothing of its own failures, which would come back here just the same.
    const QString compressed = fresh + QStringLiteral(".gz");
    ZUNOError error;
    std::thread([&] {
        ZUNOTask().execute(
            {QStringLiteral("/usr/bin/gzip"), QStringLiteral("-f"), QStringLiteral("-n"), fresh}, &error);
    }).join();
    QFile::remove(fresh);
    const QFileInfo result(compressed);
    if (error.isNull() && result.isFile() && result.size() > 0)
        return compressed;
    QFile::remove(compressed);
    return QString();
}

// The old generation 10 is dropped, each other generation moves one step older.
void shiftGenerations(const QString &folder)
{
    for (int generation = kGenerations - 1; generation >= 1; --generation) {
        QFile::remove(generationPath(folder, generation + 1));
        QFile::rename(generationPath(folder, generation), generationPath(folder, generation + 1));
    }
    QFile::remove(generationPath(folder, 1));
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Rotates the log when it is still at the threshold once the rotation lock is held. When
// compression fails the log keeps its content, and the next line tries again.
void rotate(const QString &folder, const QByteArray &logPath)
{
    const RotationLock lock(folder);
    struct stat before {};
    if (!lock.isHeld() || ::stat(logPath.constData(), &before) != 0 || before.st_size < g_rotationThreshold)
        return;
    const QString compressed = compressToFreshName(folder, logPath);
    if (compressed.isNull())
        return;
    shiftGenerations(folder);
    QFile::rename(compressed, generationPath(folder, 1));
    struct stat now {};
    if (::stat(logPath.constData(), &now) == 0 && sameFile(now, before))
        ::unlink(logPath.constData());
}

// Whether the log must be looked at before the next line: it may be near the threshold, or
// the last look is old.
bool mustLook(const ClientLog &log, qint64 nowMs)
{
    const qint64 threshold = g_rotationThreshold;
    return log.knownSize >= threshold - std::min(kLookMarginBytes, threshold / 10) ||
           nowMs - log.lastLookMs >= kLookIntervalMs;
}

// Whether the open log still takes lines: it still has its name (every rotation, ours and the
// client tool's through gzip, removes it) and is below the threshold.
bool stillServes(ClientLog &log, qint64 nowMs)
{
    struct stat current {};
    if (::fstat(log.fd, &current) != 0 || current.st_nlink == 0 || current.st_size >= g_rotationThreshold)
        return false;
    log.knownSize = current.st_size;
    log.lastLookMs = nowMs;
    return true;
}

// Opens the log for appending, creating it (owner 0, the admin group, mode 0644) when missing.
bool openLog(ClientLog &log, const QByteArray &path)
{
    platform::closeDescriptor(log.fd);
    const bool existed = QFileInfo::exists(QFile::decodeName(path));
    log.fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (log.fd < 0)
        return false;
    if (!existed) {
        // Without root the file keeps its owner, as the log's readers expect of a user's run.
        [[maybe_unused]] const int ignored =
            ::fchown(log.fd, 0, platform::hostGroupId(platform::kAdminGroupId));
        ::fchmod(log.fd, 0644);
    }
    log.path = path;
    stillServes(log, platform::Clock::instance().monotonicMs());
    return true;
}

// The slow path of a line, with the log held alone: folder, rotation and a fresh descriptor.
bool prepareLog(ClientLog &log, const QString &folder, const QByteArray &path)
{
    if (!QFileInfo::exists(folder))
        support::FolderItems::createDirectories(
            folder, support::PERMISSIONS::permissionsDictionaryWithOwner(0, platform::kAdminGroupId, 0755));
    struct stat current {};
    if (::stat(path.constData(), &current) == 0 && current.st_size >= g_rotationThreshold)
        rotate(folder, path);
    return openLog(log, path);
}

void writeLine(ClientLog &log, const QByteArray &line)
{
    // One write keeps the line whole beside the other writers of the file.
    while (::write(log.fd, line.constData(), size_t(line.size())) < 0 && errno == EINTR) {
    }
    log.knownSize += line.size();
}

void appendLine(const QByteArray &line)
{
    const LogPlace &place = logPlace();
    const QByteArray &path = place.path;
    ClientLog &log = clientLog();
    {
        std::shared_lock lines(log.mutex);
        const qint64 nowMs = platform::Clock::instance().monotonicMs();
        if (log.fd >= 0 && log.path == path && (!mustLook(log, nowMs) || stillServes(log, nowMs))) {
            writeLine(log, line);
            return;
        }
    }
    std::unique_lock alone(log.mutex);
    if (prepareLog(log, place.folder, path))
        writeLine(log, line);
}

void printLine(const QString &text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

// "Error Domain=<domain> Code=<code> "<description>"", as the platform describes an error.
QString describeError(const ZUNOError &error)
{
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"")
        .arg(error.domain())
        .arg(error.code())
        .arg(error.localizedDescription());
}

} // namespace

void ZBLogging::synchronizedPrintln(const QString &text)
{
    if (text.isNull())
        return;
    std::lock_guard lock(consoleLock());
    printLine(text);
}

void ZBLogging::println(const QString &text)
{
    synchronizedPrintln(text);
}

void ZBLogging::printlnVerbose(const QString &text)
{
    if (!text.isNull() && ZBCommand::verbose())
        synchronizedPrintln(QStringLiteral(" verbose: ") + text);
}

void ZBLogging::debugPrintln(const QString &text)
{
    if (!text.isNull() && ZBCommand::debug())
        synchronizedPrintln(text);
}

void ZBLogging::logEvent(const QString &message)
{
    if (!message.isNull())
        appendLine(formatLine(message));
}

void ZBLogging::logEventAndPrint(const QString &message)
{
    logEvent(message);
    println(message);
}

void ZBLogging::logEventAndPrintVerbose(const QString &message)
{
    logEvent(message);
    printlnVerbose(message);
}

void ZBLogging::logExtreme(const QString &message)
{
    if (!message.isNull() && globalLogLevel() == ZBLogLevelSettings::ZBLogLevelDebug)
        logEvent(QStringLiteral("[DEBUG] ") + message);
}

void ZBLogging::logError(const QString &message)
{
    logEventAndPrintVerbose(message);
}

void ZBLogging::logError(const ZUNOError &error, const QString &message)
{
    if (!error.isNull() && !message.isNull())
        logEventAndPrintVerbose(message + QStringLiteral(": ") + describeError(error));
}

int ZBLogging::globalLogLevel()
{
    const int level = g_globalLogLevel;
    if (level != kLevelNotRead)
        return level;
    std::lock_guard lock(g_globalLogLevelMutex);
    if (g_globalLogLevel == kLevelNotRead)
        g_globalLogLevel = ZBLogLevelSettings().readGlobalLogLevel();
    return g_globalLogLevel;
}

QString ZBLogging::logFilePath()
{
    return QFile::decodeName(logPlace().path);
}

void ZBLogging::setRotationThreshold(qint64 bytes)
{
    g_rotationThreshold = bytes;
}

void ZBLogging::resetStaticVariables()
{
    g_globalLogLevel = kLevelNotRead;
    g_rotationThreshold = kRotationBytes;
}

} // namespace zuno::agent

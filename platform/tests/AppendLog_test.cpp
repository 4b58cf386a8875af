#include "platform/AppendLog.h"
#include "platform/FileSystemIds.h"
#include "platform/SidecarFileLock.h"
#include "testing/ManualClock.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <optional>
#include <sched.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using zuno::ZUNOError;
using zuno::platform::AppendLog;
using zuno::platform::SidecarFileLock;
using zuno::testing::readFile;

namespace {

constexpr qint64 kNeverLookByTime = 3600 * 1000;

// A rotating log that looks at its file near the threshold, or for every line with a look
// interval of 0.
AppendLog::Options rotating(qint64 threshold, int generations, qint64 lookIntervalMs = kNeverLookByTime)
{
    AppendLog::Options options;
    options.rotation = AppendLog::Rotation{.thresholdBytes = threshold,
                                           .generations = generations,
                                           .lockWaitMs = 10000,
                                           .lookIntervalMs = lookIntervalMs,
                                           .lookMarginBytes = threshold};
    return options;
}

QByteArray gunzip(const QString &path)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    gzip.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(60)));
    return gzip.readAllStandardOutput();
}

uint fileMode(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Sets the umask while it lives.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_previous(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

class AppendLogTest : public zuno::testing::TempRootTest {
protected:
    QString logPath() const { return root.path() + QStringLiteral("/logs/app.log"); }
    QString generation(int n) const { return logPath() + QStringLiteral(".%1.gz").arg(n); }
};

} // namespace

TEST_F(AppendLogTest, RotatesAtTheThresholdAndKeepsItsGenerations)
{
    AppendLog log(rotating(100, 3));
    // Below the threshold the lines stay together.
    log.append(logPath(), "small one\n");
    log.append(logPath(), "small two\n");
    EXPECT_EQ(readFile(logPath()), "small one\nsmall two\n");
    EXPECT_FALSE(QFileInfo::exists(generation(1)));

    // Each line reaches the threshold on its own: the next one rotates it away first.
    const auto line = [](int n) {
        return QByteArray("line ") + QByteArray::number(n) + QByteArray(100, 'x') + '\n';
    };
    for (int n = 1; n <= 5; ++n)
        log.append(logPath(), line(n));
    EXPECT_EQ(readFile(logPath()), line(5));
    EXPECT_EQ(gunzip(generation(1)), line(4)) << "the newest generation";
    EXPECT_EQ(gunzip(generation(2)), line(3));
    EXPECT_EQ(gunzip(generation(3)), line(2));
    EXPECT_FALSE(QFileInfo::exists(generation(4))) << "only three generations are kept";
    EXPECT_EQ(QDir(root.path() + QStringLiteral("/logs")).entryList(QDir::Files),
              QStringList({"app.log", "app.log.1.gz", "app.log.2.gz", "app.log.3.gz", "app.log.lock"}));

    // A lower threshold counts from the next line on.
    log.setRotationThreshold(10);
    log.append(logPath(), "after\n");
    EXPECT_EQ(gunzip(generation(1)), line(5));
}

// A log of many megabytes reaches the compressor a piece at a time; its generation still holds
// every line in order.
TEST_F(AppendLogTest, AGenerationHoldsAWholeLogOfManyMegabytes)
{
    QByteArray full;
    for (int n = 0; full.size() < 9 * 1024 * 1024; ++n)
        full += "line " + QByteArray::number(n) + ' ' + QByteArray(1000, 'x') + '\n';
    root.writeFile(QStringLiteral("logs/app.log"), full);
    AppendLog(rotating(1000, 3)).append(logPath(), "after\n");
    const QByteArray kept = gunzip(generation(1));
    EXPECT_EQ(kept.size(), full.size());
    EXPECT_TRUE(kept == full);
    EXPECT_EQ(readFile(logPath()), "after\n");
}

TEST_F(AppendLogTest, WithoutRotationTheFileIsOpenedOnceAndKept)
{
    AppendLog log{AppendLog::Options()};
    ASSERT_TRUE(log.open(logPath())) << "the folder is made";
    const int descriptor = log.descriptor();
    log.append(QString(), "first\n");
    ASSERT_TRUE(QFile::remove(logPath()));
    log.append(QString(), "to the removed file\n");
    log.append(logPath(), "also\n");
    EXPECT_FALSE(QFileInfo::exists(logPath())) << "another writer's removal is not looked at";
    EXPECT_EQ(log.descriptor(), descriptor);

    // A log on a descriptor writes to it alone.
    const QString other = root.path() + QStringLiteral("/other.log");
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    AppendLog adopted(::dup(file.handle()));
    adopted.append(QString(), "adopted\n");
    EXPECT_EQ(readFile(other), "adopted\n");
    AppendLog none(-1);
    EXPECT_EQ(none.descriptor(), -1);
    none.append(QString(), "nowhere\n");
}

TEST_F(AppendLogTest, NewFilesGetTheirRightsAndLinksAreFollowedOnlyWhenAsked)
{
    const ScopedUmask mask(077);
    AppendLog::Options withRights;
    withRights.newFileRights =
        AppendLog::NewFileRights{.owner = ::geteuid(), .group = ::getegid(), .mode = 0640};
    QStringList madeFolders;
    withRights.makeFolder = [&](const QString &folder) {
        madeFolders << folder;
        QDir().mkpath(folder);
    };
    AppendLog log(withRights);
    log.append(logPath(), "line\n");
    EXPECT_EQ(madeFolders, QStringList{root.path() + QStringLiteral("/logs")});
    EXPECT_EQ(fileMode(logPath()), 0640u) << "the mode as given, not as the umask leaves it";
    ASSERT_TRUE(QFile::setPermissions(logPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    AppendLog(withRights).append(logPath(), "again\n");
    EXPECT_EQ(fileMode(logPath()), 0600u) << "a file that exists keeps its mode";
    AppendLog plain{AppendLog::Options()};
    plain.append(root.path() + QStringLiteral("/plain.log"), "line\n");
    EXPECT_EQ(fileMode(root.path() + QStringLiteral("/plain.log")), 0600u) << "0644 as the umask allows";

    const QString target = root.writeFile(QStringLiteral("target"), "target\n");
    const QString link = root.path() + QStringLiteral("/link.log");
    ASSERT_TRUE(QFile::link(target, link));
    AppendLog refusing{AppendLog::Options()};
    EXPECT_FALSE(refusing.open(link));
    ZUNOError error;
    EXPECT_FALSE(refusing.append(link, "refused\n", &error))
        << "the caller learns that the line went nowhere";
    EXPECT_EQ(error.code(), ELOOP);
    EXPECT_TRUE(error.localizedDescription().startsWith(link + QStringLiteral(": ")))
        << error.localizedDescription().toStdString();
    EXPECT_EQ(refusing.descriptor(), -1);
    AppendLog::Options following;
    following.followLinks = true;
    AppendLog(following).append(link, "through the link\n");
    EXPECT_EQ(readFile(target), "target\nthrough the link\n");
}

TEST_F(AppendLogTest, TwoProcessesRotateOneAtATime)
{
    // Both writers look at the log for every line, so both find it full at about the same
    // moment. Without the rotation lock both would compress the same lines into a generation.
    constexpr int kLines = 300;
    const auto writeLines = [&](char writer) {
        AppendLog log(rotating(3000, 1000, 0));
        for (int i = 0; i < kLines; ++i)
            log.append(logPath(), QByteArray(1, writer) + ' ' + QByteArray::number(i) + ' ' +
                                      QByteArray(80, 'x') + '\n');
    };
    QList<pid_t> writers;
    for (const char writer : {'a', 'b'}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            writeLines(writer);
            ::_exit(0);
        }
        writers << pid;
    }
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    QByteArray all = readFile(logPath());
    int generations = 0;
    while (QFileInfo::exists(generation(generations + 1)))
        all += gunzip(generation(++generations));
    EXPECT_GE(generations, 10) << "the writers rotated the log between them";
    static const QRegularExpression whole(QStringLiteral("^[ab] \\d+ x{80}$"));
    QSet<QByteArray> seen;
    QList<QByteArray> lines = all.split('\n');
    EXPECT_EQ(lines.takeLast(), QByteArray());
    for (const QByteArray &line : lines) {
        EXPECT_TRUE(whole.match(QString::fromLatin1(line)).hasMatch()) << line.left(40).toStdString();
        EXPECT_FALSE(seen.contains(line)) << "rotated twice: " << line.left(40).toStdString();
        seen.insert(line);
    }
}

// A user's log that an elevated process (root acting for that user) rotates stays the user's:
// the new log and the compressed generation have the owner, group and mode the log had, so
// the user's own runs go on writing it.
TEST_F(AppendLogTest, ALogRotatedByAnElevatedProcessStaysTheUsers)
{
    ZUNO_SKIP_UNLESS_ROOT("acting for another user");
    const uint user = zuno::testing::UnprivilegedId;
    const QString full = root.writeFile(QStringLiteral("logs/app.log"), QByteArray(200, 'x') + '\n');
    ASSERT_EQ(::chown(QFile::encodeName(full).constData(), user, user), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(full).constData(), 0620), 0);
    const int result = zuno::testing::runElevatedFor(user, [&] {
        AppendLog(rotating(100, 3)).append(logPath(), "after the rotation\n");
        return 0;
    });
    ASSERT_EQ(result, 0);
    EXPECT_EQ(readFile(logPath()), "after the rotation\n");
    EXPECT_EQ(gunzip(generation(1)), QByteArray(200, 'x') + '\n');
    for (const QString &path : {logPath(), generation(1)}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        EXPECT_EQ(info.st_uid, user) << path.toStdString();
        EXPECT_EQ(info.st_gid, user) << path.toStdString();
        EXPECT_EQ(info.st_mode & 07777, 0620u) << path.toStdString();
    }
}

namespace {

// Makes a folder with the owner, group and mode given (mode exactly, whatever the umask).
bool makeFolderFor(const QString &path, uid_t owner, gid_t group, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return QDir().mkpath(path) && ::chown(name.constData(), owner, group) == 0 &&
           ::chmod(name.constData(), mode) == 0;
}

uint ownerOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_uid : uint(-1);
}

// Runs test-owned code on a thread of its own while it lives and stops it when it goes.
class Racer {
public:
    explicit Racer(std::function<void(const std::atomic<bool> &stop)> body)
        : m_thread([this, body = std::move(body)] { body(m_stop); })
    {
    }
    ~Racer()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

// A lock that another program keeps costs one wait: the log goes on without rotating and the
// system log says so once; the lock is tried again when the log has grown by another threshold.
TEST_F(AppendLogTest, ARotationPassedOverForAHeldLockWaitsOnceAndIsTriedAgainAtTheNextThreshold)
{
    zuno::testing::ManualClock clock;
    AppendLog log(rotating(100, 3));
    const QByteArray full = QByteArray(150, 'f') + '\n';
    log.append(logPath(), full);
    std::optional<SidecarFileLock> held(std::in_place, logPath());
    ASSERT_TRUE(held->isHeld());

    ::testing::internal::CaptureStderr();
    const qint64 start = clock.monotonicMs();
    log.append(logPath(), "first\n");
    const qint64 afterWait = clock.monotonicMs();
    EXPECT_GE(afterWait - start, 10000) << "the line waited for the lock";
    QByteArray expected = full + "first\n";
    for (int n = 1; n <= 5; ++n) {
        const QByteArray line = "more " + QByteArray::number(n) + '\n';
        log.append(logPath(), line);
        expected += line;
    }
    EXPECT_EQ(clock.monotonicMs(), afterWait) << "no line after the first waited";
    held.reset();
    log.append(logPath(), "lock free\n");
    expected += "lock free\n";
    EXPECT_EQ(readFile(logPath()), expected) << "not rotated before the next threshold";
    EXPECT_FALSE(QFileInfo::exists(generation(1)));
    const QString said = QString::fromLocal8Bit(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(said.count(logPath()), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("held the lock"))) << said.toStdString();

    const QByteArray grown = QByteArray(100, 'g') + '\n';
    log.append(logPath(), grown);
    expected += grown;
    log.append(logPath(), "rotated\n");
    EXPECT_EQ(gunzip(generation(1)), expected);
    EXPECT_EQ(readFile(logPath()), "rotated\n");
    EXPECT_EQ(clock.monotonicMs(), afterWait);
}

// Root rotates a log in a folder that a user may write as that folder's owner, so that what
// lies in the folder can lead it nowhere the owner could not go; in a folder that a group or
// everyone may write, it does not rotate at all.
TEST_F(AppendLogTest, AFolderThatAnotherUserMayWriteIsRotatedAsItsOwnerOrNotAtAll)
{
    ZUNO_SKIP_UNLESS_ROOT("folders of other users");
    const uint user = zuno::testing::UnprivilegedId;
    struct Case {
        const char *name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool rotated;
        uint generationOwner; // the rotated log is root's
    };
    const Case cases[] = {
        {"root's folder", 0, 0, 0755, true, 0},
        {"root's folder that root's group may write", 0, 0, 0775, true, 0},
        {"the user's folder", user, user, 0755, true, user},
        {"a folder that a group may write", 0, user, 0775, false, 0},
        {"a folder that everyone may write", 0, 0, 01777, false, 0},
    };
    const QByteArray full = QByteArray(150, 'f') + '\n';
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = root.path() + QStringLiteral("/") + QString::fromLatin1(c.name);
        ASSERT_TRUE(makeFolderFor(folder, c.owner, c.group, c.mode));
        const QString path = folder + QStringLiteral("/app.log");
        root.writeFile(path.mid(root.path().size() + 1), full);
        AppendLog log(rotating(100, 3));
        ::testing::internal::CaptureStderr();
        log.append(path, "one\n");
        log.append(path, "two\n");
        const QString said = QString::fromLocal8Bit(::testing::internal::GetCapturedStderr());
        const QString first = path + QStringLiteral(".1.gz");
        if (c.rotated) {
            EXPECT_EQ(gunzip(first), full);
            EXPECT_EQ(readFile(path), "one\ntwo\n");
            EXPECT_EQ(ownerOf(first), c.generationOwner);
            EXPECT_EQ(ownerOf(path), 0u) << "the new log is the rotated one's owner's";
            EXPECT_EQ(said.count(path), 0) << said.toStdString();
        } else {
            EXPECT_FALSE(QFileInfo::exists(first));
            EXPECT_EQ(readFile(path), full + "one\ntwo\n");
            EXPECT_EQ(said.count(path), 1) << said.toStdString();
        }
    }
}

// The user swaps the folder, over and over, for a link to a folder that only root may write
// while root rotates the user's log in it: root's steps stay in the folder it opened, so it
// makes nothing in the other folder, least of all a file of the user's.
TEST_F(AppendLogTest, AFolderSwappedForALinkDuringRotationsGetsNothingOfTheUsersElsewhere)
{
    ZUNO_SKIP_UNLESS_ROOT("a user's folder that root rotates a log in");
    const uint user = zuno::testing::UnprivilegedId;
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0755), 0);
    const QString shared = root.path() + QStringLiteral("/shared");
    const QString logs = shared + QStringLiteral("/logs");
    const QString rootOnly = root.path() + QStringLiteral("/root-only");
    ASSERT_TRUE(makeFolderFor(shared, user, user, 0755));
    ASSERT_TRUE(makeFolderFor(logs, user, user, 0755));
    ASSERT_TRUE(makeFolderFor(rootOnly, 0, 0, 0700));
    const QString path = logs + QStringLiteral("/app.log");
    root.writeFile(QStringLiteral("shared/logs/app.log"), QByteArray(150, 'f') + '\n');
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), user, user), 0);

    std::atomic<int> swaps{0};
    {
        const QByteArray folder = QFile::encodeName(logs);
        const QByteArray link = QFile::encodeName(shared + QStringLiteral("/link"));
        ASSERT_EQ(::symlink(QFile::encodeName(rootOnly).constData(), link.constData()), 0);
        ASSERT_EQ(::lchown(link.constData(), user, user), 0);
        // The user is a thread with the user's file-system ids, which are what the kernel checks
        // for these steps. One exchange puts the link in the folder's place, the next puts the
        // folder back, so the folder's name is never missing.
        const Racer swapper([&](const std::atomic<bool> &stop) {
            const zuno::platform::ScopedFileSystemIds asUser(user, user);
            while (!stop) {
                if (::renameat2(AT_FDCWD, folder.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE) !=
                    0)
                    return;
                ++swaps;
            }
            if (swaps % 2 != 0)
                ::renameat2(AT_FDCWD, folder.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);
        });
        ASSERT_TRUE(zuno::testing::waitUntil([&] { return swaps > 0; }));
        AppendLog log(rotating(100, 3, 0));
        // A line goes in only when the folder's name is the folder as the log opens it, and each
        // one is over the threshold: the next open rotates. On a busy machine the swapper may
        // be preempted on the link's side for the whole of a short loop, so the lines go on
        // until 200 have gone in.
        int written = 0;
        const QDeadlineTimer deadline(zuno::testing::scaled(std::chrono::seconds(30)));
        while (written < 200 && !deadline.hasExpired()) {
            if (log.append(path, QByteArray(120, 'x') + '\n'))
                ++written;
        }
        EXPECT_EQ(written, 200);
    }
    EXPECT_GT(swaps, 100) << "the swaps raced the rotations";
    EXPECT_TRUE(QFileInfo::exists(path + QStringLiteral(".1.gz"))) << "the log was rotated in its folder";
    EXPECT_EQ(QDir(rootOnly).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList())
        << "nothing of the user's, nor of root's, in the other folder";
}

// A named pipe in the log's place, read by someone or not, takes no line and holds none up: the
// line returns at once, and the caller learns that no log took it. A regular file in its place
// later takes the next line.
TEST_F(AppendLogTest, ANamedPipeInTheLogsPlaceIsNoLogAndHoldsNoLineUp)
{
    const struct {
        const char *what;
        bool rotates;
        bool read;
    } cases[] = {
        {"no reader", false, false},
        {"a reader", false, true},
        {"no reader, rotating", true, false},
    };
    const QByteArray pipe = QFile::encodeName(logPath());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(logPath()).path()));
        QFile::remove(logPath());
        ASSERT_EQ(::mkfifo(pipe.constData(), 0644), 0);
        int reader = c.read ? ::open(pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
        AppendLog log(c.rotates ? rotating(100, 3, 0) : AppendLog::Options());
        std::atomic<bool> returned{false};
        bool taken = true;
        ZUNOError error;
        std::thread line([&] {
            taken = log.append(logPath(), "line\n", &error);
            returned = true;
        });
        const bool inTime =
            zuno::testing::waitUntil([&] { return returned.load(); }, std::chrono::seconds(10));
        if (!inTime && reader < 0) // lets a writer held in its open go on, so the case ends
            reader = ::open(pipe.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        line.join();
        EXPECT_TRUE(inTime) << "the line waited for the pipe";
        EXPECT_FALSE(taken);
        EXPECT_EQ(error.code(), ENXIO);
        EXPECT_EQ(error.localizedDescription(), logPath() + QStringLiteral(": Not a regular file"));
        EXPECT_EQ(log.descriptor(), -1);
        if (reader >= 0) {
            char got[16];
            EXPECT_LE(::read(reader, got, sizeof got), 0) << "nothing reached the pipe";
            ::close(reader);
        }
        ASSERT_TRUE(QFile::remove(logPath()));
        if (taken)
            continue; // a line to the pipe kept would end the test with SIGPIPE
        EXPECT_TRUE(log.append(logPath(), "in a file\n"));
        EXPECT_EQ(readFile(logPath()), "in a file\n");
        QFile::remove(logPath());
    }
}

// The folder is made with no lock of the log's held, so a makeFolder callback that logs, also
// to the log whose folder it makes, does not hang it.
TEST_F(AppendLogTest, AMakeFolderCallbackThatLogsToTheLogDoesNotHangIt)
{
    const QString path = logPath();
    const struct {
        const char *what;
        std::function<void(AppendLog &, const QString &folder)> make;
        QByteArray expected;
    } cases[] = {
        {"on its own thread, before and after making it",
         [&](AppendLog &log, const QString &folder) {
             // No log takes a line before its folder is there; the caller sends it elsewhere.
             if (log.append(path, "before the folder\n"))
                 ::_exit(3);
             QDir().mkpath(folder);
             log.append(path, "made the folder\n");
         },
         "made the folder\nfirst\n"},
        {"through another thread that it waits for",
         [&](AppendLog &log, const QString &folder) {
             QDir().mkpath(folder);
             std::thread([&] { log.append(path, "from another thread\n"); }).join();
         },
         "from another thread\nfirst\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(QFileInfo(path).path()).removeRecursively();
        const int status = zuno::testing::runInChildWithin(std::chrono::seconds(10), [&] {
            std::optional<AppendLog> log;
            AppendLog::Options options = rotating(1000, 3, 0);
            options.makeFolder = [&](const QString &folder) { c.make(*log, folder); };
            log.emplace(options);
            return log->append(path, "first\n") ? 0 : 2;
        });
        EXPECT_EQ(status, 0) << "-1: the child hung or died";
        EXPECT_EQ(readFile(path), c.expected);
    }
}

// A rotation that a folder made read-only meanwhile refuses leaves the log open: every line
// still goes in, and the system log hears why the log is not rotated.
TEST_F(AppendLogTest, AFolderMadeReadOnlyMidRunLosesNoLine)
{
    ZUNO_SKIP_UNLESS_ROOT("a read-only bind mount in a mount namespace of its own");
    constexpr int kNoNamespace = 77;
    constexpr int kLines = 120;
    constexpr int kReadOnlyFrom = 60;
    const QString path = logPath();
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    const auto lineText = [](int n) {
        return QByteArray("line ") + QByteArray::number(n).rightJustified(3, '0') + ' ' +
               QByteArray(50, 'x') + '\n';
    };
    ::testing::internal::CaptureStderr();
    const int status = zuno::testing::runInChildWithin(std::chrono::seconds(60), [&] {
        // The mount is the child's alone and goes with it.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return kNoNamespace;
        AppendLog log(rotating(1000, 100, 0));
        int taken = 0;
        for (int n = 0; n < kLines; ++n) {
            if (n == kReadOnlyFrom &&
                (::mount(folder.constData(), folder.constData(), nullptr, MS_BIND, nullptr) != 0 ||
                 ::mount(nullptr, folder.constData(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
                     0))
                return kNoNamespace;
            taken += log.append(path, lineText(n)) ? 1 : 0;
        }
        return taken == kLines ? 0 : 1;
    });
    const QString said = QString::fromLocal8Bit(::testing::internal::GetCapturedStderr());
    if (status == kNoNamespace)
        GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(status, 0) << "1: a line found no log; -1: the child hung or died";

    QByteArray all;
    for (int n = 100; n >= 1; --n)
        if (QFileInfo::exists(generation(n)))
            all += gunzip(generation(n));
    EXPECT_TRUE(QFileInfo::exists(generation(1))) << "rotated before the folder was made read-only";
    const QByteArray current = readFile(path);
    all += current;
    QByteArray expected;
    for (int n = 0; n < kLines; ++n)
        expected += lineText(n);
    EXPECT_EQ(all, expected);
    EXPECT_TRUE(current.contains(lineText(kLines - 1)));
    EXPECT_GE(said.count(path + QStringLiteral(" is not rotated")), 1) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("Read-only file system"))) << said.toStdString();
}

namespace {

// Sets or clears an inode flag of a file (append-only, immutable); why not, or an empty text.
QString changeFileFlag(const QString &path, int flag, bool set)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = set ? flags | flag : flags & ~flag;
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    const QString why = done ? QString() : QString::fromLocal8Bit(::strerror(errno));
    if (fd >= 0)
        ::close(fd);
    return why;
}

// An inode flag set while it lives, and cleared again so that the temporary root can be removed.
class ScopedFileFlag {
public:
    ScopedFileFlag(const QString &path, int flag)
        : m_path(path), m_flag(flag), m_failure(changeFileFlag(path, flag, true))
    {
    }
    ~ScopedFileFlag()
    {
        if (m_failure.isEmpty())
            changeFileFlag(m_path, m_flag, false);
    }
    ScopedFileFlag(const ScopedFileFlag &) = delete;
    ScopedFileFlag &operator=(const ScopedFileFlag &) = delete;

    // Why the flag could not be set; empty when it is set.
    QString failure() const { return m_failure; }

private:
    QString m_path;
    int m_flag;
    QString m_failure;
};

} // namespace

// A log that cannot be removed (append-only) cannot be rotated: it keeps its lines, no generation
// copies them, and it is tried once for the threshold it reached, which the system log hears once.
TEST_F(AppendLogTest, AnAppendOnlyLogIsTriedOncePerThresholdAndKeepsItsLines)
{
    ZUNO_SKIP_UNLESS_ROOT("an append-only file");
    const QByteArray full = QByteArray(5000, 'f') + '\n';
    root.writeFile(QStringLiteral("logs/app.log"), full);
    const ScopedFileFlag appendOnly(logPath(), FS_APPEND_FL);
    if (!appendOnly.failure().isEmpty())
        GTEST_SKIP() << "the temporary folder's file system takes no append-only flag: "
                     << appendOnly.failure().toStdString();
    // Every line looks at the file and each one is past the threshold; together they stay below
    // the next one.
    AppendLog log(rotating(4000, 3, 0));
    QByteArray expected = full;
    ::testing::internal::CaptureStderr();
    for (int n = 0; n < 300; ++n) {
        const QByteArray line = "line " + QByteArray::number(n).rightJustified(3, '0') + '\n';
        EXPECT_TRUE(log.append(logPath(), line)) << n;
        expected += line;
    }
    const QString said = QString::fromLocal8Bit(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(readFile(logPath()), expected);
    EXPECT_EQ(QDir(root.path() + QStringLiteral("/logs")).entryList(QDir::Files),
              QStringList({"app.log", "app.log.lock"}))
        << "no generation, nothing left of one";
    EXPECT_EQ(said.count(logPath() + QStringLiteral(" is not rotated")), 1) << said.toStdString();
}

// A log that refuses lines, an immutable file or one on a full disk, loses none without append
// saying so, and the system log hears of it once. Each case runs in a child of its own, which
// mounts the small file system in a mount namespace of its own.
TEST_F(AppendLogTest, ALineTheLogRefusesIsSaidByAppendAndOnceToTheSystemLog)
{
    ZUNO_SKIP_UNLESS_ROOT("an immutable file, a file system of 64 KiB");
    constexpr int kCannotRefuse = 77;
    constexpr int kLines = 600;
    const QString folder = root.path() + QStringLiteral("/logs");
    const QString report = root.path() + QStringLiteral("/report");
    const struct {
        const char *what;
        int code;
        // Before the log opens, and after it took its first line; false when it cannot be done here.
        std::function<bool()> beforeOpening;
        std::function<bool()> afterFirstLine;
    } cases[] = {
        {"an immutable log", EPERM, [] { return true; },
         [&] { return changeFileFlag(logPath(), FS_IMMUTABLE_FL, true).isEmpty(); }},
        {"a full disk", ENOSPC,
         [&] {
             const QByteArray target = QFile::encodeName(folder);
             return ::unshare(CLONE_NEWNS) == 0 &&
                    ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                    ::mount("tmpfs", target.constData(), "tmpfs", 0, "size=64k") == 0;
         },
         [] { return true; }},
    };
    const auto lineText = [](int n) {
        return QByteArray("line ") + QByteArray::number(n).rightJustified(3, '0') + ' ' +
               QByteArray(190, 'x') + '\n';
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        ::testing::internal::CaptureStderr();
        // The child writes, for each line, whether the log took it and the code of why not, and
        // what the log holds, outside the log's folder.
        const int status = zuno::testing::runInChildWithin(std::chrono::seconds(60), [&] {
            if (!c.beforeOpening())
                return kCannotRefuse;
            AppendLog log(rotating(1000000, 3, 0));
            QFile out(report);
            if (!log.append(logPath(), lineText(0)) || !c.afterFirstLine() || !out.open(QIODevice::WriteOnly))
                return kCannotRefuse;
            for (int n = 1; n < kLines; ++n) {
                ZUNOError error;
                const bool taken = log.append(logPath(), lineText(n), &error);
                out.write(taken ? "taken\n" : "refused " + QByteArray::number(error.code()) + '\n');
            }
            out.write(readFile(logPath()));
            return 0;
        });
        // The flag that the child set stays with the file.
        changeFileFlag(logPath(), FS_IMMUTABLE_FL, false);
        const QString said = QString::fromLocal8Bit(::testing::internal::GetCapturedStderr());
        if (status == kCannotRefuse)
            GTEST_SKIP() << c.what << " cannot be had here";
        ASSERT_EQ(status, 0) << "-1: the child hung or died";
        QList<QByteArray> outcomes = readFile(report).split('\n');
        ASSERT_GE(outcomes.size(), kLines);
        QByteArray taken = lineText(0);
        int refused = 0;
        for (int n = 1; n < kLines; ++n) {
            if (outcomes[n - 1] == "taken") {
                taken += lineText(n);
                continue;
            }
            ++refused;
            EXPECT_EQ(outcomes[n - 1], "refused " + QByteArray::number(c.code)) << n;
        }
        const QByteArray held = outcomes.mid(kLines - 1).join('\n');
        EXPECT_GT(refused, 0) << "the log took every line";
        EXPECT_TRUE(held.startsWith(taken)) << "a line that append said it took is not in the log";
        EXPECT_LT(held.size() - taken.size(), lineText(0).size()) << "at most a piece of a refused line";
        EXPECT_EQ(said.count(logPath()), 1) << said.toStdString();
    }
}

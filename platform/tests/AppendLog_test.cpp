#include "platform/AppendLog.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using zuno::ZUNOError;
using zuno::platform::AppendLog;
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
    gzip.waitForFinished(60000);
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

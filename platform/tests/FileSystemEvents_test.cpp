#include "platform/FileSystemEvents.h"
#include "testing/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/inotify.h>

using namespace zuno::platform;
using zuno::testing::waitUntil;

namespace {

constexpr double kLatency = 0.2;

// Folders in a temporary folder, and a stream over it that keeps every delivery.
class StreamTest : public ::testing::Test {
protected:
    QString path(const QString &relative) const { return m_dir.path() + u'/' + relative; }
    void mkdir(const QString &relative) const { ASSERT_TRUE(QDir().mkpath(path(relative))); }
    void touch(const QString &relative) const
    {
        QFile file(path(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << relative.toStdString();
    }

    void start(const QString &relative = QString())
    {
        stream = FileSystemEventStream::create({path(relative)}, kLatency,
                                               [this](const QStringList &folders) { deliveries << folders; });
    }
    // Waits until some delivery names folder (a path below the temporary folder, "/" at the end).
    bool reported(const QString &relative)
    {
        return waitUntil([&] {
            for (const QStringList &delivery : deliveries) {
                if (delivery.contains(path(relative)))
                    return true;
            }
            return false;
        });
    }
    QStringList allReported() const
    {
        QStringList all;
        for (const QStringList &delivery : deliveries)
            all << delivery;
        return all;
    }

    // Every inotify watch of this process, from the descriptors' information files.
    static int watchesOfProcess()
    {
        int count = 0;
        for (const QString &fd : QDir("/proc/self/fdinfo").entryList(QDir::Files)) {
            QFile info("/proc/self/fdinfo/" + fd);
            if (!info.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : info.readAll().split('\n'))
                count += line.startsWith("inotify wd:") ? 1 : 0;
        }
        return count;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<FileSystemEventStream> stream;
    QList<QStringList> deliveries;
};

TEST_F(StreamTest, AFolderMadeAfterTheStartIsWatchedAndReportedWithASlash)
{
    start();
    mkdir("late");
    ASSERT_TRUE(reported("")) << "the new folder's parent";
    touch("late/file");
    EXPECT_TRUE(reported("late/")) << allReported().join(u' ').toStdString();
}

TEST_F(StreamTest, ABurstGivesOneReportPerFolderWithinTheLatency)
{
    mkdir("a");
    mkdir("b/c");
    start();
    QElapsedTimer elapsed;
    elapsed.start();
    for (int i = 0; i < 10; ++i) {
        touch(QStringLiteral("a/%1").arg(i));
        touch(QStringLiteral("b/c/%1").arg(i));
    }
    ASSERT_TRUE(waitUntil([&] { return !deliveries.isEmpty(); }));
    EXPECT_LT(elapsed.elapsed(), qint64(kLatency * 1000) + 2000);
    QStringList first = deliveries.first();
    EXPECT_EQ(first, (QStringList{path("a/"), path("b/c/")})) << "in order of the first change, once each";
}

TEST_F(StreamTest, AMoveReportsBothFolders)
{
    mkdir("from");
    mkdir("to");
    touch("from/file");
    start();
    ASSERT_TRUE(QFile::rename(path("from/file"), path("to/file")));
    EXPECT_TRUE(reported("from/"));
    EXPECT_TRUE(reported("to/"));
}

TEST_F(StreamTest, DeletingAWatchedFolderReportsItsParentAndDropsItsWatches)
{
    mkdir("keep");
    mkdir("gone/x");
    mkdir("gone/y");
    const int before = watchesOfProcess();
    start();
    ASSERT_EQ(watchesOfProcess(), before + 5) << "the root, keep, gone, gone/x, gone/y";
    ASSERT_TRUE(QDir(path("gone")).removeRecursively());
    EXPECT_TRUE(reported(""));
    EXPECT_TRUE(waitUntil([&] { return watchesOfProcess() == before + 2; }));
}

TEST_F(StreamTest, SymbolicLinksAreNotFollowedAndEarlierChangesNeverArrive)
{
    QTemporaryDir outside;
    ASSERT_TRUE(QFile::link(outside.path(), path("link")));
    mkdir("marker");
    touch("before");
    start();
    {
        QFile file(outside.path() + "/inside");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    touch("marker/now");
    ASSERT_TRUE(reported("marker/"));
    EXPECT_EQ(allReported(), QStringList{path("marker/")});
}

// One kernel record as the descriptor gives it, its name padded to a multiple of 16.
QByteArray record(int wd, uint32_t mask, const QByteArray &name = {})
{
    const uint32_t len = name.isEmpty() ? 0 : uint32_t((name.size() / 16 + 1) * 16);
    inotify_event event{};
    event.wd = wd;
    event.mask = mask;
    event.len = len;
    QByteArray bytes(reinterpret_cast<const char *>(&event), sizeof event);
    QByteArray padded = name;
    padded.resize(len, '\0');
    return bytes + padded;
}

TEST(InotifyRecordDecoder, RecordsBecomeReportsAndWatchChanges)
{
    InotifyRecordDecoder decoder({"/r/", "/s/"});
    decoder.addWatch(1, "/r/");
    decoder.addWatch(2, "/r/a/");
    decoder.addWatch(3, "/r/a/b/");
    decoder.addWatch(4, "/s/");

    auto result = decoder.decode(record(-1, IN_Q_OVERFLOW));
    EXPECT_EQ(result.reports, (QStringList{"/r/", "/s/"})) << "an overflow reports the roots";

    result = decoder.decode(record(2, IN_CREATE, "f") + record(1, IN_CREATE | IN_ISDIR, "new") +
                            record(9, IN_CREATE, "x"));
    EXPECT_EQ(result.reports, (QStringList{"/r/a/", "/r/"})) << "an unknown watch is passed over";
    EXPECT_EQ(result.foldersToWatch, QStringList{"/r/new/"});

    result = decoder.decode(record(3, IN_DELETE_SELF) + record(3, IN_IGNORED) + record(3, IN_ATTRIB, "f"));
    EXPECT_EQ(result.reports, QStringList{"/r/a/"}) << "a deleted folder reports its parent";
    EXPECT_EQ(decoder.watchCount(), 3);

    result =
        decoder.decode(record(1, IN_MOVED_FROM | IN_ISDIR, "a") + record(4, IN_MOVED_TO | IN_ISDIR, "a"));
    EXPECT_EQ(result.reports, (QStringList{"/r/", "/s/"}));
    EXPECT_EQ(result.watchesToRemove, QList<int>{2}) << "the moved folder's watches go";
    EXPECT_EQ(result.foldersToWatch, QStringList{"/s/a/"});

    const QByteArray cut = record(4, IN_CLOSE_WRITE, "file");
    EXPECT_TRUE(decoder.decode(cut.left(cut.size() - 1)).reports.isEmpty()) << "a record cut short";
}

} // namespace

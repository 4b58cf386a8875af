/*
 * Exercises preference domains kept as property list files below a temporary root: where the files
 * go, when a change reaches them, and what happens with competing writers, damaged contents and a
 * held lock. The tests set stores, threads or forked children against one file, then compare the
 * file itself with what a store answers. Stores of one domain in one process share their pending
 * changes, so a second store sees a value before it is on disk. The lock is a file beside the
 * plist, its path plus ".lock", which LockHolder takes to play another writer.
 */
#include "platform/Clock.h"
#include "platform/PathMap.h"
#include "platform/PreferenceStore.h"
#include "platform/PropertyList.h"
#include "testing/ManualClock.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zuno::platform;
using zuno::ZUNOError;

namespace {

// The path test spells this name out again in its expected file names, so both change together.
const QString kDomain = QStringLiteral("com.zunosoftware.ovane");

// Reads the file itself, past any store and its cache. Contents that are no dictionary become an
// empty map through toMap().
QVariantMap fileContents(const QString &path)
{
    return readPropertyList(path).toMap();
}

// Runs body in a forked child and answers whether it exited with status 0.
template <typename Body> bool inChild(Body body, pid_t *started = nullptr)
{
    const pid_t pid = fork();
    // _exit keeps the child from running on into the rest of the test and from flushing output
    // buffers copied from the parent.
    if (pid == 0)
        _exit(body() ? 0 : 1);
    // With started given, the call doesn't wait: true then says only that the fork worked, and the
    // caller has to reap the pid, as childSucceeded does.
    if (started) {
        *started = pid;
        return pid > 0;
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Blocks until the child ends and reaps it, so it can be asked once for a pid. A child killed by a
// signal counts as failed.
bool childSucceeded(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using PreferenceStoreTest = zuno::testing::TempRootTest;
using namespace std::chrono_literals;
using zuno::testing::modeOf;
using zuno::testing::waitUntil;

// The domain's lock, held through a descriptor opened for reading only, as any program
// that can open the lock file could.
class LockHolder {
public:
    explicit LockHolder(const QString &domainFile)
    {
        // The folder may not exist yet, as the lock can be taken before a store has written
        // anything.
        QDir().mkpath(QFileInfo(domainFile).absolutePath());
        m_fd =
            ::open(QFile::encodeName(domainFile + ".lock").constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        // A flock belongs to the open file description, so a store in this same process that opens
        // the lock file itself is kept out as another process would be.
        held = m_fd >= 0 && ::flock(m_fd, LOCK_EX) == 0;
    }
    ~LockHolder() { release(); }
    // Closing the descriptor drops the lock. The -1 makes a second call, such as the destructor's
    // after an early release, do nothing.
    void release()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }
    // Says whether the lock was obtained, which tests assert before relying on it; release()
    // doesn't clear it.
    bool held = false;

private:
    int m_fd = -1;
};

// The real clock, telling when somebody pauses on it.
class WatchedClock : public SystemClock {
public:
    // Stands in as the process's clock until the destructor installs nullptr, so threads that may
    // sleep on it are joined before it goes.
    WatchedClock() { Clock::install(this); }
    ~WatchedClock() override { Clock::install(nullptr); }
    void sleepMs(qint64 ms) override
    {
        // Set before the real sleep, so that another thread learns of the pause while it is still
        // going on.
        paused = true;
        SystemClock::sleepMs(ms);
    }
    std::atomic<bool> paused{false};
};

} // namespace

TEST_F(PreferenceStoreTest, FilesLiveWhereThePathMapPutsThem)
{
    EXPECT_EQ(PreferenceStore(kDomain).filePath(),
              mapPath("~/Library/Preferences/com.zunosoftware.ovane.plist"));
    EXPECT_EQ(PreferenceStore(kDomain, PreferenceStore::Scope::System).filePath(),
              root.path() + QStringLiteral("/etc/zuno/com.zunosoftware.ovane.plist"));
    // Keeps the tests away from the preferences of whoever runs them.
    EXPECT_TRUE(PreferenceStore(kDomain).filePath().startsWith(root.path()));
}

TEST_F(PreferenceStoreTest, AWriteIsVisibleAtOnceAndReachesTheFileOnSynchronize)
{
    PreferenceStore writer(kDomain);
    const QVariantMap values{{"OvaneBadgeNbr", qint64(-3)},
                             {"FirstLogin", true},
                             {"Servers", QVariantList{"a", "b"}},
                             {"LastUser", "alice"}};
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        writer.setValue(it.key(), it.value());

    PreferenceStore reader(kDomain);
    EXPECT_EQ(reader.value("OvaneBadgeNbr"), QVariant(qint64(-3)));
    EXPECT_EQ(reader.dictionary(), values);
    // With no file yet, the reader's answers above can only have come from memory.
    EXPECT_FALSE(QFileInfo::exists(writer.filePath()));

    ZUNOError error;
    ASSERT_TRUE(writer.synchronize(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(fileContents(writer.filePath()), values);

    writer.removeValue("LastUser");
    EXPECT_FALSE(reader.value("LastUser").isValid());
    // The reader writes out the removal that the writer made: pending changes belong to the
    // domain, not to the store object that made them.
    ASSERT_TRUE(reader.synchronize());
    EXPECT_FALSE(fileContents(writer.filePath()).contains("LastUser"));
}

TEST_F(PreferenceStoreTest, KeysOfOtherWritersSurviveAWrite)
{
    PreferenceStore store(kDomain);
    QDir().mkpath(QFileInfo(store.filePath()).absolutePath());
    ASSERT_TRUE(writePropertyList(store.filePath(), QVariantMap{{"Theirs", 1}, {"Mine", 1}}));
    EXPECT_EQ(store.value("Mine"), QVariant(qint64(1))); // loads the cache

    // Another program writes after this process loaded the domain.
    ASSERT_TRUE(writePropertyList(store.filePath(), QVariantMap{{"Theirs", 2}, {"Mine", 1}, {"New", "x"}}));
    // Only the changed key may be laid over what the file holds now. The cache still has Theirs as
    // 1; writing it back whole would undo the other program's 2 and lose New.
    store.setValue("Mine", 5);
    ASSERT_TRUE(store.synchronize());
    const QVariantMap expected{{"Theirs", qint64(2)}, {"Mine", qint64(5)}, {"New", "x"}};
    EXPECT_EQ(fileContents(store.filePath()), expected);
    EXPECT_EQ(store.dictionary(), expected) << "synchronize rereads the file";
}

TEST_F(PreferenceStoreTest, AnUnreadableFileIsNeverOverwritten)
{
    // The first text doesn't parse, the second parses but holds an array at its top; each has its
    // own reason in the message.
    const struct {
        QByteArray contents;
        const char *reason;
    } cases[] = {
        {"<plist><dict><key>half", "The data is not a property list."},
        {"<plist version=\"1.0\"><array/></plist>", "The file holds no dictionary."},
    };
    for (const auto &c : cases) {
        PreferenceStore store(kDomain);
        QDir().mkpath(QFileInfo(store.filePath()).absolutePath());
        QFile file(store.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.contents);
        file.close();

        EXPECT_FALSE(store.value("Anything").isValid());
        store.setValue("Anything", 1);
        // The second attempt shows that one failure doesn't let the next write through.
        for (int attempt = 0; attempt < 2; ++attempt) {
            ZUNOError error;
            EXPECT_FALSE(store.synchronize(&error));
            EXPECT_EQ(error.domain(), PreferenceStoreErrorDomain);
            EXPECT_EQ(error.code(), PreferenceStore::UnreadableFile);
            EXPECT_EQ(error.localizedDescription(), "Unable to read preferences '" + store.filePath() +
                                                        "': " + c.reason + " It is left as it is.");
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.contents);
        file.close();
        // The pending change outlives this store object, so without the removal the next case
        // would start with Anything set and fail its first check.
        store.removeValue("Anything");
    }
}

TEST_F(PreferenceStoreTest, AWriteGivesUpOnALockHeldElsewhereAndKeepsItsChanges)
{
    zuno::testing::ManualClock clock;
    PreferenceStore store(kDomain, PreferenceStore::Scope::System);
    store.setValue("Mine", 1);
    LockHolder holder(store.filePath());
    ASSERT_TRUE(holder.held);

    std::atomic<bool> done{false};
    bool written = true;
    ZUNOError error;
    // The write has a thread of its own so that an endless wait shows as a failed check, not a
    // hung test. written and error are plain variables and are read only after the join.
    std::thread writer([&] {
        written = store.synchronize(&error);
        done = true;
    });
    const bool finished = waitUntil([&] { return done.load(); }, 10s);
    holder.release(); // a writer that waits for ever goes on, and the test ends
    writer.join();
    ASSERT_TRUE(finished) << "the write waited for the lock without end";
    EXPECT_FALSE(written);
    EXPECT_EQ(error.code(), PreferenceStore::LockFailed);
    EXPECT_TRUE(error.localizedDescription().contains(store.filePath()));
    EXPECT_FALSE(QFileInfo::exists(store.filePath()));

    // The failed write kept its change pending: it is still answered, and the next synchronize,
    // with the lock free, puts it in the file.
    EXPECT_EQ(store.value("Mine"), QVariant(qint64(1)));
    ASSERT_TRUE(store.synchronize());
    EXPECT_EQ(fileContents(store.filePath()), (QVariantMap{{"Mine", qint64(1)}}));
}

TEST_F(PreferenceStoreTest, ReadersAnswerWhileAWriteWaitsForTheLock)
{
    WatchedClock clock;
    PreferenceStore store(kDomain);
    store.setValue("Mine", 1);
    LockHolder holder(store.filePath());
    ASSERT_TRUE(holder.held);

    std::atomic<bool> written{false};
    std::thread writer([&] { written = store.synchronize(); });
    // A pause on the clock means the writer has found the lock taken, so the reader started next
    // meets a waiting write. The outcome is kept and checked after the joins, since leaving the
    // test with a thread unjoined would end the process.
    const bool writerWaits = waitUntil([&] { return clock.paused.load(); });
    std::atomic<bool> read{false};
    QVariant value;
    std::thread reader([&] {
        value = PreferenceStore(kDomain).value("Mine");
        read = true;
    });
    const bool answered = waitUntil([&] { return read.load(); }, 2s);
    // Released whether or not the reader answered, so that both joins return.
    holder.release();
    writer.join();
    reader.join();
    EXPECT_TRUE(writerWaits) << "the write did not wait in steps on the clock";
    EXPECT_TRUE(answered) << "a reader waited for the lock";
    EXPECT_EQ(value, QVariant(qint64(1)));
    EXPECT_TRUE(written.load());
}

// Being able to read the lock file is enough to take the lock and hold up writers, so it is 0600
// even beside a system plist that everyone may read.
TEST_F(PreferenceStoreTest, LockAndUserFilesAreTheirOwnersAlone)
{
    PreferenceStore system(kDomain, PreferenceStore::Scope::System);
    PreferenceStore user(kDomain);
    const QString lockPath = system.filePath() + ".lock";
    // A lock file made when they were readable by all.
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    QFile old(lockPath);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.close();
    // Sets 0644 whatever the umask, so the 0600 expected below shows that synchronize also
    // tightens a lock file it finds.
    ASSERT_EQ(::chmod(QFile::encodeName(lockPath).constData(), 0644), 0);

    for (PreferenceStore *store : {&system, &user}) {
        store->setValue("Mine", 1);
        ASSERT_TRUE(store->synchronize());
    }
    EXPECT_EQ(modeOf(lockPath), 0600u);
    EXPECT_EQ(modeOf(user.filePath() + ".lock"), 0600u);
    EXPECT_EQ(modeOf(system.filePath()), 0644u);
    EXPECT_EQ(modeOf(user.filePath()), 0600u);

    if (::geteuid() != 0)
        return; // another user's view needs root
    // The other user must be able to pass through these folders, or the EACCES could come from a
    // folder and say nothing about the lock file.
    for (const QString &folder : {root.path(), root.path() + "/etc"})
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    const int opened = zuno::testing::runUnprivileged([&] {
        const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
        // Only EACCES counts as success; a missing file would give ENOENT and fail the test.
        return fd < 0 && errno == EACCES ? 0 : 1;
    });
    EXPECT_EQ(opened, 0) << "another user could open the lock file";
}

TEST_F(PreferenceStoreTest, AnotherProcessReadsTheSynchronizedFile)
{
    // The child starts before this process touches the domain, so it has nothing cached
    // and must read the file.
    int ready[2];
    // The pipe sets the order: the child blocks in read until the byte written after synchronize
    // arrives, so it finds the finished file.
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = -1;
    ASSERT_TRUE(inChild(
        [&] {
            char byte = 0;
            if (read(ready[0], &byte, 1) != 1)
                return false;
            PreferenceStore store(kDomain);
            return store.value("OvaneBadgeNbr") == QVariant(qint64(7)) && store.value("LastUser") == "bob";
        },
        &child));
    PreferenceStore store(kDomain);
    store.setValue("OvaneBadgeNbr", 7);
    store.setValue("LastUser", "bob");
    ASSERT_TRUE(store.synchronize());
    ASSERT_EQ(write(ready[1], "x", 1), 1);
    EXPECT_TRUE(childSucceeded(child));
    close(ready[0]);
    close(ready[1]);
}

TEST_F(PreferenceStoreTest, TwoProcessesAddingToOneKeyLoseNothing)
{
    const int rounds = 100;
    auto addRounds = [&] {
        PreferenceStore store(kDomain);
        for (int i = 0; i < rounds; ++i) {
            // Reading, adding and writing back must be one step against the other process. With
            // separate calls both could read 5 and both write 6, and one addition would be lost.
            const bool ok = store.modify([](QVariantMap &values) {
                // A missing key counts as 0, since toLongLong on an invalid QVariant gives 0.
                values.insert("OvaneBadgeNbr", values.value("OvaneBadgeNbr").toLongLong() + 1);
            });
            if (!ok)
                return false;
        }
        return true;
    };
    pid_t first = -1, second = -1;
    // Given a pid to fill, inChild returns right after the fork, so both children add at the same
    // time.
    ASSERT_TRUE(inChild(addRounds, &first));
    ASSERT_TRUE(inChild(addRounds, &second));
    EXPECT_TRUE(childSucceeded(first));
    EXPECT_TRUE(childSucceeded(second));

    PreferenceStore store(kDomain);
    ASSERT_TRUE(store.synchronize());
    // Two children of 100 rounds each make 200; a lost update would leave less.
    EXPECT_EQ(store.value("OvaneBadgeNbr"), QVariant(qint64(2 * rounds)));
}

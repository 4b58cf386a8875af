#include "platform/PathMap.h"
#include "platform/PreferenceStore.h"
#include "platform/PropertyList.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace zuno::platform;
using zuno::ZUNOError;

namespace {

const QString kDomain = QStringLiteral("com.zunosoftware.ovane");

QVariantMap fileContents(const QString &path)
{
    return readPropertyList(path).toMap();
}

// Runs body in a forked child and answers whether it exited with status 0.
template <typename Body> bool inChild(Body body, pid_t *started = nullptr)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(body() ? 0 : 1);
    if (started) {
        *started = pid;
        return pid > 0;
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool childSucceeded(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

using PreferenceStoreTest = zuno::testing::TempRootTest;

} // namespace

TEST_F(PreferenceStoreTest, FilesLiveWhereThePathMapPutsThem)
{
    EXPECT_EQ(PreferenceStore(kDomain).filePath(),
              mapPath("~/Library/Preferences/com.zunosoftware.ovane.plist"));
    EXPECT_EQ(PreferenceStore(kDomain, PreferenceStore::Scope::System).filePath(),
              root.path() + QStringLiteral("/etc/zuno/com.zunosoftware.ovane.plist"));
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
    EXPECT_FALSE(QFileInfo::exists(writer.filePath()));

    ZUNOError error;
    ASSERT_TRUE(writer.synchronize(&error)) << error.localizedDescription().toStdString();
    EXPECT_EQ(fileContents(writer.filePath()), values);

    writer.removeValue("LastUser");
    EXPECT_FALSE(reader.value("LastUser").isValid());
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
    store.setValue("Mine", 5);
    ASSERT_TRUE(store.synchronize());
    const QVariantMap expected{{"Theirs", qint64(2)}, {"Mine", qint64(5)}, {"New", "x"}};
    EXPECT_EQ(fileContents(store.filePath()), expected);
    EXPECT_EQ(store.dictionary(), expected) << "synchronize rereads the file";
}

TEST_F(PreferenceStoreTest, AnUnreadableFileIsNeverOverwritten)
{
    PreferenceStore store(kDomain);
    QDir().mkpath(QFileInfo(store.filePath()).absolutePath());
    const QByteArray garbage = "<plist><dict><key>half";
    QFile file(store.filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(garbage);
    file.close();

    EXPECT_FALSE(store.value("Anything").isValid());
    store.setValue("Anything", 1);
    ZUNOError error;
    EXPECT_FALSE(store.synchronize(&error));
    EXPECT_EQ(error.domain(), PreferenceStoreErrorDomain);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), garbage);
}

TEST_F(PreferenceStoreTest, AnotherProcessReadsTheSynchronizedFile)
{
    // The child starts before this process touches the domain, so it has nothing cached
    // and must read the file.
    int ready[2];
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
            const bool ok = store.modify([](QVariantMap &values) {
                values.insert("OvaneBadgeNbr", values.value("OvaneBadgeNbr").toLongLong() + 1);
            });
            if (!ok)
                return false;
        }
        return true;
    };
    pid_t first = -1, second = -1;
    ASSERT_TRUE(inChild(addRounds, &first));
    ASSERT_TRUE(inChild(addRounds, &second));
    EXPECT_TRUE(childSucceeded(first));
    EXPECT_TRUE(childSucceeded(second));

    PreferenceStore store(kDomain);
    ASSERT_TRUE(store.synchronize());
    EXPECT_EQ(store.value("OvaneBadgeNbr"), QVariant(qint64(2 * rounds)));
}

// Acting on files as another user on one thread while the rest of the process stays root.

#include "platform/FileSystemIds.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <fcntl.h>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using zuno::platform::ScopedFileSystemIds;
namespace zt = zuno::testing;

namespace {

// The owner of a file made now by the calling thread; -1 when it cannot be made.
long long ownerOfNewFile(const QString &path)
{
    // O_EXCL refuses a path that exists already, so each call needs a name of its own and the
    // owner read back is that of a file made here, by this thread's ids.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st {};
    ::fstat(fd, &st);
    ::close(fd);
    // long long holds the full range of an unsigned uid, so -1 can't be mistaken for an owner.
    return st.st_uid;
}

// Asks getgroups for the count, then for the ids, and trims the list to what the second call
// returned; a failing call counts as zero groups.
std::vector<gid_t> threadGroupList()
{
    std::vector<gid_t> groups(size_t(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(size_t(std::max(::getgroups(int(groups.size()), groups.data()), 0)));
    return groups;
}

} // namespace

TEST(ScopedFileSystemIds, OnlyTheCallingThreadActsAsTheUserAndOnlyWhileTheScopeLasts)
{
    ZUNO_SKIP_UNLESS_ROOT("takes another user's file-system ids");
    const zt::ScopedTempRoot root;
    // Open to everyone, so that the unprivileged id can make "mine" here; chmod sets these bits
    // whatever the umask is.
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0777), 0);
    const QString rootOnly = root.path() + "/root-only";
    ASSERT_TRUE(QDir().mkpath(rootOnly));
    ASSERT_EQ(::chmod(QFile::encodeName(rootOnly).constData(), 0700), 0);
    const uint nobody = zt::UnprivilegedId;
    const std::vector<gid_t> groupsBefore = threadGroupList();
    // A thread that runs already (one started inside the scope would inherit its ids).
    std::promise<void> go;
    // Neither an owner nor the helper's -1, so a thread that never got as far as making its file
    // shows up as -2.
    long long otherThread = -2;
    std::vector<gid_t> otherGroups;
    std::thread other([&, started = go.get_future()]() mutable {
        started.wait();
        otherThread = ownerOfNewFile(rootOnly + "/other");
        otherGroups = threadGroupList();
    });
    {
        const ScopedFileSystemIds owner(nobody, nobody);
        EXPECT_TRUE(owner.isActive());
        EXPECT_TRUE(owner.failure().isEmpty()) << owner.failure().toStdString();
        EXPECT_EQ(ownerOfNewFile(root.path() + "/mine"), nobody);
        EXPECT_EQ(ownerOfNewFile(rootOnly + "/refused"), -1) << "root's rights are gone on this thread";
        EXPECT_EQ(threadGroupList(), std::vector<gid_t>{nobody});
        // Released while the scope is still active, and joined before its results are read: the
        // join makes the two plain variables visible here without a lock.
        go.set_value();
        other.join();
        EXPECT_EQ(otherThread, 0) << "another thread keeps root's rights";
        EXPECT_EQ(otherGroups, groupsBefore);
    }
    EXPECT_EQ(ownerOfNewFile(rootOnly + "/after"), 0);
    EXPECT_EQ(threadGroupList(), groupsBefore);

    // The thread has its old ids back by now, so this asks for the ones it already acts with.
    const ScopedFileSystemIds same(::geteuid(), ::getegid());
    EXPECT_FALSE(same.isActive()) << "nothing to change";
}

// The kernel's records of the execs, for a program whose path the kernel cannot give.

#include "platform/linux/ExecRecords.h"
#include "testing/Unprivileged.h"

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace zuno::platform;

namespace {

// Folders nested below a temporary one until their path is longer than PATH_MAX, made (and
// removed) one below the other, as no path that long can be given to the kernel.
class DeepFolder {
public:
    DeepFolder()
    {
        int folder = ::open(QFile::encodeName(m_top.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (size_t length = size_t(m_top.path().size()); folder >= 0 && length <= PATH_MAX;
             length += m_name.size() + 1) {
            m_folders.push_back(folder);
            if (::mkdirat(folder, m_name.c_str(), 0755) != 0)
                return;
            folder = ::openat(folder, m_name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        }
        m_folders.push_back(folder);
    }
    ~DeepFolder()
    {
        ::unlinkat(deepest(), "program", 0);
        for (size_t i = m_folders.size(); i-- > 0;) {
            if (i + 1 < m_folders.size())
                ::unlinkat(m_folders[i], m_name.c_str(), AT_REMOVEDIR);
            ::close(m_folders[i]);
        }
    }
    DeepFolder(const DeepFolder &) = delete;
    DeepFolder &operator=(const DeepFolder &) = delete;

    int deepest() const { return m_folders.back(); }

private:
    QTemporaryDir m_top;
    const std::string m_name = std::string(200, 'd');
    std::vector<int> m_folders;
};

quint64 monotonicNs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return quint64(now.tv_sec) * 1000000000u + quint64(now.tv_nsec);
}

// The exec of a program whose path is longer than PATH_MAX: the kernel's record of the file it
// maps first has no path, and the program is unknown, not the dynamic loader mapped next.
TEST(ExecRecords, AProgramWhosePathTheKernelCannotGiveIsUnknown)
{
    ZUNO_SKIP_UNLESS_ROOT("the exec records of the whole machine take root");
    ExecRecords records;
    if (!records.isOpen())
        GTEST_SKIP() << "the kernel's exec records cannot be had here: " << records.failure().toStdString();
    const DeepFolder folder;
    ASSERT_GE(folder.deepest(), 0) << std::strerror(errno);
    QFile original("/bin/true");
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    const int copy = ::openat(folder.deepest(), "program", O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755);
    ASSERT_GE(copy, 0) << std::strerror(errno);
    ASSERT_EQ(::write(copy, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(copy);

    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addfchdir_np(&actions, folder.deepest());
    char program[] = "./program";
    char *const arguments[] = {program, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program, &actions, nullptr, arguments, environ), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    records.drain();
    const std::optional<ExecRecords::Program> started = records.programOf(pid, 0, monotonicNs());
    ASSERT_TRUE(started) << "no record of the exec";
    EXPECT_TRUE(started->path.isNull()) << started->path.toStdString();
}

} // namespace

// A set-uid start keeps nothing of its starter's but its user: a probe that resets what it
// inherits, copied set-uid root and run by nobody from the state a hostile starter gives it
// (nice 19 at the idle policy on one processor, 96 descriptors, core files and a small file size
// limit, an alarm, ignored, blocked and pending signals, supplementary groups, a
// terminal, a foreign working folder, an extra descriptor, a closed mask, an environment of its
// own choosing), as a session's leader on its terminal and as a job of a shell there.

#include "platform/SetUidStart.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QByteArrayList>
#include <QFile>
#include <QMultiMap>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Whether this machine lets root raise a hard limit (CAP_SYS_RESOURCE in the bounding set; a
// container may take it away).
bool hardLimitsCanBeRaised()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("CapBnd:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> 24) & 1;
    }
    return false;
}

// Root's supplementary groups as the group database has them, as the probe prints them.
QByteArray rootsGroups()
{
    std::vector<gid_t> groups(256);
    int count = int(groups.size());
    if (::getgrouplist("root", 0, groups.data(), &count) < 0)
        return {};
    groups.resize(size_t(count));
    std::sort(groups.begin(), groups.end());
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    QByteArrayList list;
    for (const gid_t group : groups)
        list << QByteArray::number(group);
    return list.join(',');
}

// Writes "job=<how it ended>" for the fake shell: with a forked child of this threaded process,
// only calls that are safe there.
void writeJobEnd(int fd, int status)
{
    char text[32] = "job=";
    size_t length = 4;
    const auto append = [&](const char *word, int number) {
        for (; *word; ++word)
            text[length++] = *word;
        char digits[12];
        int count = 0;
        do
            digits[count++] = char('0' + number % 10);
        while ((number /= 10) > 0);
        while (count > 0)
            text[length++] = digits[--count];
    };
    if (WIFSTOPPED(status))
        append("stopped:", WSTOPSIG(status));
    else if (WIFSIGNALED(status))
        append("signal:", WTERMSIG(status));
    else
        append("exit:", WEXITSTATUS(status));
    text[length++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(fd, text, length);
}

enum class Shape {
    // The probe leads the session whose controlling terminal it has.
    SessionLeader,
    // A fake shell leads the session; the probe is its job: the leader of a process group of its
    // own in the terminal's foreground. The shell prints "job=" and how the job ended (or stopped).
    Job,
};

// The hostile state, then the probe (a forked child of this process: only calls that are safe
// there).
[[noreturn]] void becomeHostileProbe(const QByteArray &program, const QByteArray &work, char *const argv[],
                                     char *const envp[])
{
    const int extra = ::open("/dev/null", O_RDONLY);
    ::dup2(extra, 7);
    ::setpriority(PRIO_PROCESS, 0, 19);
    const sched_param idle{};
    ::sched_setscheduler(0, SCHED_IDLE, &idle);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    ::sched_setaffinity(0, sizeof(one), &one);
    const rlimit descriptors{96, 96};
    ::setrlimit(RLIMIT_NOFILE, &descriptors);
    const rlimit core{RLIM_INFINITY, RLIM_INFINITY};
    ::setrlimit(RLIMIT_CORE, &core);
    rlimit fileSize{};
    ::getrlimit(RLIMIT_FSIZE, &fileSize);
    fileSize.rlim_cur = 1024 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &fileSize);
    ::signal(SIGINT, SIG_IGN);
    ::signal(SIGTERM, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    // Blocked, and some sent: a stop signal and one that ends the process would arrive once the
    // program empties its mask.
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : {SIGUSR1, SIGTERM, SIGTSTP})
        sigaddset(&blocked, signal);
    ::sigprocmask(SIG_BLOCK, &blocked, nullptr);
    ::raise(SIGUSR1);
    ::raise(SIGTSTP);
    // An alarm that would end the program an hour into its run (one due sooner could come while
    // the program still starts at the idle policy, before it resets anything).
    const itimerval alarm{{0, 0}, {3600, 0}};
    ::setitimer(ITIMER_REAL, &alarm, nullptr);
    ::umask(077);
    const gid_t groups[] = {100, 4242};
    if (::chdir(work.constData()) != 0 || ::setgroups(2, groups) != 0 ||
        ::setgid(zuno::testing::UnprivilegedId) != 0 || ::setuid(zuno::testing::UnprivilegedId) != 0)
        ::_exit(126);
    ::execve(program.constData(), argv, envp);
    ::_exit(127);
}

// The lines the probe printed, by name; run as nobody from the hostile state, its folder of work
// folder, with arguments.
QMultiMap<QByteArray, QByteArray> runHostile(const QString &probe, const QString &folder, Shape shape,
                                             const QByteArrayList &arguments)
{
    QMultiMap<QByteArray, QByteArray> lines;
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return lines;
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0)
        return lines;
    const QByteArray side = ::ptsname(terminal);
    const QByteArray program = QFile::encodeName(probe);
    const QByteArray work = QFile::encodeName(folder);
    std::vector<QByteArray> environment{"PATH=" + work,           "XDG_DATA_DIRS=",   "XDG_DATA_HOME=" + work,
                                        "QT_PLUGIN_PATH=" + work, "HOME=" + work,     "DISPLAY=:99",
                                        "LANG=C.UTF-8",           "XDG_SESSION_ID=c7"};
    for (const char *kept : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char *value = ::getenv(kept))
            environment.push_back(QByteArray(kept) + "=" + value);
    }
    std::vector<char *> envp;
    for (QByteArray &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    QByteArrayList words{program};
    words += arguments;
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        // The terminal becomes the session's own, on standard input.
        ::setsid();
        const int tty = ::open(side.constData(), O_RDWR);
        ::ioctl(tty, TIOCSCTTY, 0);
        ::dup2(tty, STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        if (shape == Shape::SessionLeader)
            becomeHostileProbe(program, work, argv.data(), envp.data());
        // As a shell starts a job: a process group of its own, put in the terminal's foreground
        // by both, so that neither waits for the other.
        const pid_t job = ::fork();
        if (job == 0) {
            ::setpgid(0, 0);
            becomeHostileProbe(program, work, argv.data(), envp.data());
        }
        ::setpgid(job, job);
        ::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(tty, job);
        int status = 0;
        while (::waitpid(job, &status, WUNTRACED) < 0 && errno == EINTR) {
        }
        writeJobEnd(STDOUT_FILENO, status);
        if (WIFSTOPPED(status))
            ::kill(job, SIGKILL);
        ::_exit(0);
    }
    ::close(output[1]);
    QByteArray text;
    const auto deadline = std::chrono::steady_clock::now() + zuno::testing::scaled(std::chrono::seconds(30));
    for (;;) {
        pollfd ready{output[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || ::poll(&ready, 1, int(left.count())) <= 0)
            break;
        char chunk[4096];
        const ssize_t count = ::read(output[0], chunk, sizeof(chunk));
        if (count <= 0)
            break;
        text.append(chunk, count);
    }
    ::close(output[0]);
    ::close(terminal);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            lines.insert(line.left(equals), line.mid(equals + 1));
    }
    return lines;
}

class SetUidStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZUNO_SKIP_UNLESS_ROOT("a program set-uid root, run by another user");
        ASSERT_TRUE(folder.isValid());
        struct statvfs mount {};
        ASSERT_EQ(::statvfs(QFile::encodeName(folder.path()).constData(), &mount), 0);
        if (mount.f_flag & ST_NOSUID)
            GTEST_SKIP() << folder.path().toStdString() << " lies on a nosuid mount";
        ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
        probe = folder.path() + "/probe";
        ASSERT_TRUE(QFile::copy(ZUNO_SETUID_START_PROBE, probe));
        ASSERT_EQ(::chmod(QFile::encodeName(probe).constData(), 04755), 0);
        work = folder.path() + "/work";
        ASSERT_EQ(::mkdir(QFile::encodeName(work).constData(), 0777), 0);
        // A file that root alone may read.
        rootsOwn = folder.path() + "/roots-own";
        QFile file(rootsOwn);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("root's alone");
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(rootsOwn).constData(), 0600), 0);
    }

    QTemporaryDir folder;
    QString probe;
    QString work;
    QString rootsOwn;
};

TEST_F(SetUidStart, ASetUidStartKeepsNothingOfItsStartersButItsUser)
{
    const QMultiMap<QByteArray, QByteArray> state =
        runHostile(probe, work, Shape::SessionLeader, {QFile::encodeName(rootsOwn)});
    ASSERT_FALSE(state.isEmpty()) << "the probe printed nothing";

    // Without the right to raise a hard limit, the limits whose hard limits are lower than their
    // own stay at those (the 96 descriptors among them) and are said.
    const bool raisable = hardLimitsCanBeRaised();
    const QByteArrayList unreset = state.values("unreset");
    if (raisable) {
        EXPECT_TRUE(unreset.isEmpty()) << unreset.join("; ").constData();
    } else {
        EXPECT_TRUE(unreset.contains("the descriptors limit: Operation not permitted"))
            << unreset.join("; ").constData();
        for (const QByteArray &item : unreset)
            EXPECT_TRUE(item.endsWith(" limit: Operation not permitted")) << item.constData();
    }
    EXPECT_EQ(state.value("policy"), QByteArray::number(SCHED_OTHER));
    EXPECT_EQ(state.value("nice"), "0");
    if (::sysconf(_SC_NPROCESSORS_ONLN) > 1) {
        EXPECT_NE(state.value("processors"), "1");
    }
    EXPECT_EQ(state.value("descriptors"),
              raisable ? QByteArray::number(zuno::platform::kRootDescriptorLimit) + "/" +
                             QByteArray::number(zuno::platform::kRootDescriptorLimit)
                       : QByteArray("96/96"));
    EXPECT_EQ(state.value("core"), "0/0");
    EXPECT_TRUE(state.value("stack").startsWith("8388608/")) << state.value("stack").constData();
    EXPECT_TRUE(state.value("filesize").startsWith("unlimited/")) << state.value("filesize").constData();
    EXPECT_EQ(state.value("timer"), "0") << "the starter's alarm is off";
    for (const int signal : {SIGHUP, SIGINT, SIGTERM, SIGUSR1})
        EXPECT_EQ(state.value("signal" + QByteArray::number(signal)), "default") << signal;
    EXPECT_EQ(state.value("signal" + QByteArray::number(SIGPIPE)), "ignored");
    EXPECT_EQ(state.value("blocked"), "0");
    EXPECT_EQ(state.value("pending"), "0") << "the starter's signals are discarded";
    EXPECT_EQ(state.value("terminal"), "0") << "no controlling terminal";
    EXPECT_EQ(state.value("session-leader"), "yes");
    EXPECT_EQ(state.value("group"), "0/0");
    EXPECT_EQ(state.value("groups"), rootsGroups()) << "root's supplementary groups";
    EXPECT_EQ(state.value("folder"), "/");
    EXPECT_EQ(state.value("descriptors-open"), "0,1,2");
    EXPECT_EQ(state.value("umask"), "22");
    const passwd *nobody = ::getpwuid(zuno::testing::UnprivilegedId);
    ASSERT_NE(nobody, nullptr);
    QByteArrayList environment = state.values("environment");
    std::sort(environment.begin(), environment.end());
    EXPECT_EQ(environment,
              QByteArrayList({"HOME=" + QByteArray(nobody->pw_dir), "LANG=C.UTF-8",
                              "LOGNAME=" + QByteArray(nobody->pw_name),
                              "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
                              "USER=" + QByteArray(nobody->pw_name), "XDG_SESSION_ID=c7"}));
    // Root as its real user too, it still acts for the user who started it.
    EXPECT_EQ(state.value("root"), "yes");
    EXPECT_EQ(state.value("home"), QByteArray(nobody->pw_dir));
    EXPECT_EQ(state.value("read-as-user"), "refused");
}

// A job leads its process group, so it may not make a session: it goes on in a child that does,
// while the job in the terminal waits for it and ends as it ends. A stop signal left pending for
// the job would stop it (its group is not orphaned), and the shell would see it stopped.
TEST_F(SetUidStart, AJobGoesOnInASessionOfItsOwnAndTheJobEndsAsItEnds)
{
    const struct {
        QByteArray end;
        QByteArray job;
    } cases[] = {{"exit:7", "exit:7"}, {"kill:15", "signal:15"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.end.constData());
        const QMultiMap<QByteArray, QByteArray> state = runHostile(probe, work, Shape::Job, {"-", c.end});
        ASSERT_FALSE(state.isEmpty()) << "the probe printed nothing";
        EXPECT_EQ(state.value("session-leader"), "yes");
        EXPECT_EQ(state.value("terminal"), "0") << "no controlling terminal";
        EXPECT_EQ(state.value("group"), "0/0");
        EXPECT_EQ(state.value("job"), c.job);
    }
}

} // namespace

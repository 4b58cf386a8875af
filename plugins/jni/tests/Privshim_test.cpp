// The built Privshim.so, as it ships: its two calls taken by name from the file and run in
// forked children (a set-id call in the test runner would change the ids of every later
// test), and what the library exports and needs.
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <gtest/gtest.h>
#include <mutex>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using zuno::testing::runInChild;
using zuno::testing::runUnprivileged;
using zuno::testing::UnprivilegedId;

namespace {

// The C signature of both native methods: environment, class or object, uid.
using ShimCall = int (*)(void *, void *, int);

const char *const kSetuid = "Java_com_zunosoftware_vrqdbutil_MacOSXPrivshim_setuid";
const char *const kSeteuid = "Java_com_zunosoftware_vrqdbutil_MacOSXPrivshim_seteuid";

class PrivshimTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_library = ::dlopen(ZUNO_PRIVSHIM, RTLD_NOW | RTLD_LOCAL); }
    static void TearDownTestSuite()
    {
        if (s_library)
            ::dlclose(s_library);
        s_library = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_library, nullptr) << ::dlerror();
        setuidCall = reinterpret_cast<ShimCall>(::dlsym(s_library, kSetuid));
        seteuidCall = reinterpret_cast<ShimCall>(::dlsym(s_library, kSeteuid));
        ASSERT_NE(setuidCall, nullptr);
        ASSERT_NE(seteuidCall, nullptr);
    }

    static void *s_library;
    ShimCall setuidCall = nullptr;
    ShimCall seteuidCall = nullptr;
};

void *PrivshimTest::s_library = nullptr;

struct Step {
    bool effective; // seteuid, else setuid
    int uid;
    int result;
    int error; // errno after a failure
    int euidAfter;
};

struct Sequence {
    const char *name;
    std::vector<Step> steps;
};

// Runs the steps in order; 0 when each answered as expected, else the number of the first
// step that did not.
int runSteps(const std::vector<Step> &steps, ShimCall setuidCall, ShimCall seteuidCall)
{
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        errno = 0;
        const int result = (step.effective ? seteuidCall : setuidCall)(nullptr, nullptr, step.uid);
        if (result != step.result || (result != 0 && errno != step.error) ||
            int(::geteuid()) != step.euidAfter)
            return int(i) + 1;
    }
    return 0;
}

// The four uids (real, effective, saved, file system) of one thread of this process.
std::vector<int> threadUids(pid_t tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Uid:", 0) != 0)
            continue;
        std::istringstream fields(line.substr(4));
        std::vector<int> uids;
        for (int uid = 0; fields >> uid;)
            uids.push_back(uid);
        return uids;
    }
    return {};
}

QStringList toolLines(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(30))) ||
        process.exitCode() != 0)
        return {QStringLiteral("%1 failed: %2")
                    .arg(tool, QString::fromLocal8Bit(process.readAllStandardError()))};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

TEST_F(PrivshimTest, AsRootEachCallAnswersAsTheCLibraryDoes)
{
    ZUNO_SKIP_UNLESS_ROOT("the calls change the user ids");
    const int nobody = UnprivilegedId;
    const std::vector<Sequence> sequences = {
        {"seteuid away and back", {{true, nobody, 0, 0, nobody}, {true, 0, 0, 0, 0}}},
        {"setuid to itself", {{false, 0, 0, 0, 0}}},
        {"setuid away for good", {{false, nobody, 0, 0, nobody}, {false, 0, -1, EPERM, nobody}}},
        {"-1 is no uid", {{true, -1, -1, EINVAL, 0}, {false, -1, -1, EINVAL, 0}}},
    };
    for (const Sequence &sequence : sequences)
        EXPECT_EQ(runInChild([&] { return runSteps(sequence.steps, setuidCall, seteuidCall); }), 0)
            << sequence.name << ": the step numbered failed";
}

TEST_F(PrivshimTest, AsAnotherUserOnlyItsOwnUidIsTaken)
{
    ZUNO_SKIP_UNLESS_ROOT("dropping to uid 65534");
    const int nobody = UnprivilegedId;
    const std::vector<Step> steps = {
        {false, 0, -1, EPERM, nobody}, {true, 0, -1, EPERM, nobody}, {false, nobody, 0, 0, nobody}};
    EXPECT_EQ(runUnprivileged([&] { return runSteps(steps, setuidCall, seteuidCall); }), 0)
        << "the step numbered failed";
}

// Root's group and supplementary groups go with root's uid: a file that root's group may
// write no longer opens for writing, and a uid without a user is refused with the ids as they were.
TEST_F(PrivshimTest, SetuidFromRootTakesTheUsersGroups)
{
    ZUNO_SKIP_UNLESS_ROOT("the calls change the user ids");
    const zuno::testing::ScopedTempRoot root;
    ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0711), 0);
    const QByteArray file = QFile::encodeName(root.makePath("root-group"));
    const int made = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    ASSERT_GE(made, 0);
    ASSERT_EQ(::fchown(made, 0, 0), 0);
    ASSERT_EQ(::fchmod(made, 0660), 0);
    ::close(made);
    const passwd *nobody = ::getpwuid(UnprivilegedId);
    ASSERT_NE(nobody, nullptr);
    const gid_t nobodyGroup = nobody->pw_gid;

    const int answer = runInChild([&] {
        const gid_t rootGroups[] = {0, 4};
        if (::setgroups(2, rootGroups) != 0)
            return 9;
        errno = 0;
        // No user has this uid: refused before any id changes.
        if (setuidCall(nullptr, nullptr, 0x7ffffff0) != -1 || errno != EINVAL || ::getuid() != 0 ||
            ::getgid() != 0 || ::getgroups(0, nullptr) != 2)
            return 1;
        if (setuidCall(nullptr, nullptr, UnprivilegedId) != 0)
            return 2;
        gid_t real = 1, effective = 1, saved = 1;
        ::getresgid(&real, &effective, &saved);
        if (real != nobodyGroup || effective != nobodyGroup || saved != nobodyGroup)
            return 3;
        gid_t groups[64];
        const int count = ::getgroups(64, groups);
        if (count < 0 || std::find(groups, groups + count, gid_t(0)) != groups + count ||
            std::find(groups, groups + count, gid_t(4)) != groups + count)
            return 4;
        const int opened = ::open(file.constData(), O_WRONLY | O_CLOEXEC);
        return opened < 0 && errno == EACCES ? 0 : 5;
    });
    EXPECT_EQ(answer, 0) << "1: an unknown uid changed ids; 2: setuid failed; 3: a gid stayed root's; "
                            "4: a supplementary group stayed root's; 5: the root-group file opened";
}

TEST_F(PrivshimTest, SetuidChangesEveryThreadOfTheProcess)
{
    ZUNO_SKIP_UNLESS_ROOT("the calls change the user ids");
    const int answer = runInChild([&] {
        std::mutex mutex;
        std::condition_variable changed;
        pid_t tid = 0;
        bool done = false;
        std::thread other([&] {
            std::unique_lock lock(mutex);
            tid = pid_t(::syscall(SYS_gettid));
            changed.notify_all();
            changed.wait(lock, [&] { return done; });
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return tid != 0; });
        const int result = setuidCall(nullptr, nullptr, UnprivilegedId);
        const std::vector<int> uids = threadUids(tid);
        done = true;
        changed.notify_all();
        lock.unlock();
        other.join();
        if (result != 0)
            return 1;
        return uids == std::vector<int>(4, UnprivilegedId) ? 0 : 2;
    });
    EXPECT_EQ(answer, 0) << "1: setuid failed; 2: the other thread kept another uid";
}

TEST_F(PrivshimTest, ExportsTheTwoCallsAndNeedsTheCLibraryAlone)
{
    QStringList exported;
    for (const QString &line : toolLines("nm", {"-D", "--defined-only", ZUNO_PRIVSHIM}))
        exported << line.split(' ', Qt::SkipEmptyParts).last();
    exported.sort();
    EXPECT_EQ(exported, QStringList({kSeteuid, kSetuid}));

    QStringList needed;
    static const QRegularExpression neededEntry(QStringLiteral("\\(NEEDED\\).*\\[(.*)\\]"));
    for (const QString &line : toolLines("readelf", {"-d", ZUNO_PRIVSHIM})) {
        const QRegularExpressionMatch match = neededEntry.match(line);
        if (match.hasMatch())
            needed << match.captured(1);
    }
    EXPECT_EQ(needed, QStringList{"libc.so.6"});
}

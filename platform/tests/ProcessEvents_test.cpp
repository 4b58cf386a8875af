// The user's applications starting and ending, from the kernel's exec events (root, on a tmpfs of
// the test's own, the only file system these tests mark) and from the /proc poller, with programs
// that a desktop entry of a temporary data folder names.

#include "platform/ChildProcess.h"
#include "platform/linux/ProcessEvents.h"
#include "testing/ChildLines.h"
#include "testing/ManualClock.h"
#include "testing/TmpfsMount.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <spawn.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

using namespace zuno::platform;
using zuno::testing::waitUntil;

namespace {

// A data folder with "Chess" (a copy of /bin/sleep) and "Shell" (a copy of /bin/sh), which a
// user other than root can run too; as root, on a tmpfs mounted in it, whose starts a test may
// follow.
class Programs {
public:
    Programs()
    {
        // Group too: a thread that became another user alone keeps root's group.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
        if (::geteuid() == 0) {
            tmpfs = std::make_unique<zuno::testing::TmpfsMount>(watchedFolder() + "/bin");
            if (!tmpfs->failure().isEmpty())
                tmpfs.reset();
        }
        const QString bin = tmpfs ? tmpfs->path() : dir.path() + "/bin";
        QDir().mkpath(bin);
        QDir(dir.path()).mkpath("share/applications");
        chess = copy("/bin/sleep", bin + "/chess");
        shell = copy("/bin/sh", bin + "/shell");
        entry("chess", "Chess", "\"" + chess + "\" %U");
        entry("shell", "Shell", "env LANG=C " + shell);
    }
    applications::ApplicationClassifier classifier(uint uid = ::geteuid()) const
    {
        return applications::ApplicationClassifier(
            uid, applications::DesktopEntryIndex({dir.path() + "/share/applications"}, {}));
    }
    // The exec events' choices of these tests: the tmpfs below the data folder, and nothing else.
    ExecEvents::Options exec() const
    {
        ExecEvents::Options options;
        options.testFolder = watchedFolder();
        return options;
    }
    QString watchedFolder() const { return dir.path() + "/watched"; }
    // A copy of program beside the others, that every user can run.
    static QString copy(const QString &from, const QString &to)
    {
        QFile::copy(from, to);
        QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ExeOther | QFileDevice::ReadOther);
        return to;
    }
    void entry(const QString &file, const QString &name, const QString &exec) const
    {
        QFile desktop(dir.path() + "/share/applications/" + file + ".desktop");
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        desktop.write(("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n").toUtf8());
    }

    QTemporaryDir dir;
    std::unique_ptr<zuno::testing::TmpfsMount> tmpfs;
    QString chess;
    QString shell;
};

struct Recorded {
    QStringList events; // "launched:<name>:<pid>" / "terminated:<name>:<pid>"
    QStringList missed;
    QStringList unattributed;
    ProcessEvents::Handlers handlers()
    {
        const auto line = [](const char *what, const QVariantMap &application) {
            return QString("%1:%2:%3")
                .arg(what, application.value("NSApplicationName").toString(),
                     application.value("NSApplicationProcessIdentifier").toString());
        };
        return {[this, line](const QVariantMap &a) { events << line("launched", a); },
                [this, line](const QVariantMap &a) { events << line("terminated", a); },
                [this](const QString &reason) { missed << reason; },
                [this](const QString &reason) { unattributed << reason; }};
    }
    // The starts told as whose user is unknown, on their own or with a loss.
    int unattributedCount() const
    {
        static const QRegularExpression count(
            "(?:^|, and )([0-9]+) (?:program starts )?ended before they were read");
        int total = 0;
        for (const QString &reason : missed + unattributed) {
            const QRegularExpressionMatch match = count.match(reason);
            total += match.hasMatch() ? match.captured(1).toInt() : 0;
        }
        return total;
    }
};

bool start(ChildProcess &child, const QString &program, const QStringList &args)
{
    ChildProcess::Options options;
    options.stdio = ChildProcess::Stdio::Null;
    return child.start(program, args, options);
}

enum class Watch { Poller, ExecEvents };

class ProcessEventsBackends : public ::testing::TestWithParam<Watch> {
protected:
    void SetUp() override
    {
        if (GetParam() == Watch::ExecEvents) {
            ZUNO_SKIP_UNLESS_ROOT("the kernel's exec events take root");
            if (!programs.tmpfs)
                GTEST_SKIP() << "a tmpfs cannot be mounted here";
        }
    }
    // The watch; nothing when the kernel refuses exec events here.
    std::unique_ptr<ProcessEvents> make(Recorded &recorded)
    {
        if (GetParam() == Watch::Poller)
            return std::make_unique<ProcessEvents>(recorded.handlers(), programs.classifier(),
                                                   ProcessEvents::Backend::Poller, 50);
        auto events = std::make_unique<ProcessEvents>(recorded.handlers(), programs.classifier(),
                                                      ProcessEvents::Backend::Automatic, 50, programs.exec());
        if (!events->followsExecEvents())
            return nullptr;
        events->setWatching(true);
        return events;
    }

    Programs programs;
};

TEST_P(ProcessEventsBackends, AnApplicationsStartAndEnd)
{
    Recorded recorded;
    const auto events = make(recorded);
    if (!events)
        GTEST_SKIP() << "the kernel tells no program starts here";
    ChildProcess chess;
    ASSERT_TRUE(start(chess, programs.chess, {"60"}));
    const QString launched = QString("launched:Chess:%1").arg(chess.pid());
    ASSERT_TRUE(waitUntil([&] { return recorded.events.contains(launched); }))
        << recorded.events.join(", ").toStdString();
    EXPECT_EQ(events->applications().size(), 1);
    chess.kill();
    chess.waitForExit();
    EXPECT_TRUE(waitUntil([&] { return recorded.events.size() >= 2; }));
    EXPECT_EQ(recorded.events, QStringList({launched, QString("terminated:Chess:%1").arg(chess.pid())}));
    EXPECT_TRUE(events->applications().isEmpty());
}

TEST_P(ProcessEventsBackends, ForksAndOtherUsersProcessesAreNoApplicationsAndAVanishedOneIsTold)
{
    Recorded recorded;
    const auto events = make(recorded);
    if (!events)
        GTEST_SKIP() << "the kernel tells no program starts here";
    // The shell's subshell runs the shell's executable and waits for its own child.
    ChildProcess shell;
    ASSERT_TRUE(start(shell, programs.shell, {"-c", "(/bin/sleep 60; true) & wait"}));
    ChildProcess other;
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_TRUE(start(other, "/usr/sbin/runuser", {"-u", "nobody", "--", programs.chess, "60"}));
    }
    // Once they all run, a last application marks the turn that saw them.
    const auto running = [&] {
        QList<ProcessEntry> entries;
        ProcessTable::system().snapshot(entries);
        QHash<qint64, qint64> parents;
        for (const ProcessEntry &entry : entries)
            parents.insert(entry.pid, entry.parentPid);
        bool subshellsChild = false;
        bool nobodysChess = !root;
        for (const ProcessEntry &entry : entries) {
            subshellsChild = subshellsChild || parents.value(entry.parentPid) == shell.pid();
            nobodysChess = nobodysChess || (entry.path == programs.chess && entry.uid == 65534);
        }
        return subshellsChild && nobodysChess;
    };
    ASSERT_TRUE(waitUntil(running));
    // The shell is told first (else a turn that sees it with the marker below tells them in the
    // order of their pids, which wrap).
    const QString shellLaunch = QString("launched:Shell:%1").arg(shell.pid());
    ASSERT_TRUE(waitUntil([&] { return recorded.events.contains(shellLaunch); }));
    ChildProcess marker;
    ASSERT_TRUE(start(marker, programs.chess, {"61"}));
    const QString markerLaunch = QString("launched:Chess:%1").arg(marker.pid());
    ASSERT_TRUE(waitUntil([&] { return recorded.events.contains(markerLaunch); }));
    EXPECT_EQ(recorded.events, QStringList({shellLaunch, markerLaunch}))
        << "the subshell, its sleep and nobody's chess give nothing";
    for (ChildProcess *child : {&marker, &other, &shell}) {
        if (child->pid() > 0) {
            child->terminate();
            child->waitForExit();
        }
    }
    QList<ProcessEntry> entries;
    ProcessTable::system().snapshot(entries);
    for (const ProcessEntry &entry : entries)
        if (entry.path == programs.chess)
            ::kill(pid_t(entry.pid), SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(Backends, ProcessEventsBackends, ::testing::Values(Watch::Poller, Watch::ExecEvents),
                         [](const auto &info) {
                             return info.param == Watch::Poller ? std::string("Poller")
                                                                : std::string("ExecEvents");
                         });

// The kernel's exec events only: root, a tmpfs of the test's, and a kernel that tells of starts.
class ExecEventStarts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZUNO_SKIP_UNLESS_ROOT("the kernel's exec events take root");
        if (!programs.tmpfs)
            GTEST_SKIP() << "a tmpfs cannot be mounted here";
    }
    // The watch of uid's applications (of the programs' tmpfs unless exec names another folder);
    // nothing when the kernel refuses exec events here.
    std::unique_ptr<ProcessEvents> make(Recorded &recorded, uint uid = ::geteuid(),
                                        ExecEvents::Options exec = {})
    {
        if (exec.testFolder.isEmpty())
            exec.testFolder = programs.watchedFolder();
        auto events =
            std::make_unique<ProcessEvents>(recorded.handlers(), programs.classifier(uid),
                                            ProcessEvents::Backend::Automatic, 1000, std::move(exec));
        if (!events->followsExecEvents())
            return nullptr;
        events->setWatching(true);
        return events;
    }

    Programs programs;
};

// A program that execs another application at once is one application at a time: the shell ends
// as the chess starts, whether or not the shell was seen running.
TEST_F(ExecEventStarts, AProgramThatExecsAnotherIsOneApplicationAtATime)
{
    Recorded recorded;
    const auto events = make(recorded);
    if (!events)
        GTEST_SKIP() << "the kernel tells no program starts here";
    ChildProcess shell;
    ASSERT_TRUE(start(shell, programs.shell, {"-c", "exec \"" + programs.chess + "\" 60"}));
    const QString chess = QString("launched:Chess:%1").arg(shell.pid());
    ASSERT_TRUE(waitUntil([&] { return recorded.events.contains(chess); }))
        << recorded.events.join(", ").toStdString();
    EXPECT_EQ(recorded.events, QStringList({QString("launched:Shell:%1").arg(shell.pid()),
                                            QString("terminated:Shell:%1").arg(shell.pid()), chess}));
    EXPECT_EQ(events->applications().size(), 1);
    shell.kill();
    shell.waitForExit();
}

// The PT_INTERP of the ELF program at path set to interpreter (no longer than what it replaces).
bool setInterpreter(const QString &path, const QByteArray &interpreter)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return false;
    QByteArray image = file.readAll();
    Elf64_Ehdr header;
    if (image.size() < qsizetype(sizeof(header)))
        return false;
    std::memcpy(&header, image.constData(), sizeof(header));
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, image.constData() + header.e_phoff + i * sizeof(segment), sizeof(segment));
        if (segment.p_type != PT_INTERP || qsizetype(segment.p_filesz) <= interpreter.size())
            continue;
        image.replace(qsizetype(segment.p_offset), qsizetype(segment.p_filesz),
                      interpreter + QByteArray(qsizetype(segment.p_filesz) - interpreter.size(), '\0'));
        return file.seek(0) && file.write(image) == image.size();
    }
    return false;
}

// The path the ELF program at path names as its loader.
QByteArray interpreterOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray image = file.readAll();
    Elf64_Ehdr header;
    std::memcpy(&header, image.constData(), sizeof(header));
    for (int i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, image.constData() + header.e_phoff + i * sizeof(segment), sizeof(segment));
        if (segment.p_type == PT_INTERP)
            return QByteArray(image.constData() + segment.p_offset);
    }
    return {};
}

// What the kernel opens for exec on the way to a program is no start of its own: the loader of a
// program, and the script whose interpreter runs it. Each is told as one launch, of the program
// and of the interpreter: the loader and the script, each named by an entry of its own, are not.
TEST_F(ExecEventStarts, TheLoaderAndAScriptAreNoLaunchesOfTheirOwn)
{
    // A copy of sleep whose loader is a copy on the tmpfs too, reached through a link whose path
    // is no longer than the loader's own.
    const QString loader = Programs::copy(QFileInfo(interpreterOf("/bin/sleep")).canonicalFilePath(),
                                          programs.tmpfs->path() + "/loader");
    const QByteArray link = "/tmp/zuno-ld." + QByteArray::number(::getpid());
    QFile::remove(link);
    ASSERT_TRUE(QFile::link(loader, link));
    const std::shared_ptr<void> removeLink(nullptr, [&](void *) { QFile::remove(link); });
    const QString loaded = Programs::copy("/bin/sleep", programs.tmpfs->path() + "/loaded");
    ASSERT_TRUE(setInterpreter(loaded, link)) << "no loader named in /bin/sleep";
    const QString script = programs.tmpfs->path() + "/script";
    QFile scriptFile(script);
    ASSERT_TRUE(scriptFile.open(QIODevice::WriteOnly));
    // The shell stops itself and stays so until it is killed.
    scriptFile.write("#!" + QFile::encodeName(programs.shell) + "\nkill -STOP $$\n");
    scriptFile.close();
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    programs.entry("loaded", "Loaded", loaded);
    programs.entry("loader", "Loader", loader);
    programs.entry("script", "Script", script);

    Recorded recorded;
    const auto events = make(recorded);
    if (!events)
        GTEST_SKIP() << "the kernel tells no program starts here";
    const struct {
        QString program;
        QString told;
    } cases[] = {{loaded, "Loaded"}, {script, "Shell"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        recorded.events.clear();
        ChildProcess run;
        ASSERT_TRUE(start(run, c.program, {"60"}));
        const QString launched = QString("launched:%1:%2").arg(c.told).arg(run.pid());
        EXPECT_TRUE(waitUntil([&] { return recorded.events.contains(launched); }))
            << recorded.events.join(", ").toStdString();
        run.kill();
        run.waitForExit();
        const QStringList told{launched, QString("terminated:%1:%2").arg(c.told).arg(run.pid())};
        EXPECT_TRUE(waitUntil([&] { return recorded.events.size() >= 2; }));
        EXPECT_EQ(recorded.events, told);
    }
}

// Short runs (10 ms) of nobody's applications, started in the ways that leave no process of
// nobody's to ask about them by the time their start could be read after the fact: from a shell
// that ends right after, orphaned, from root's runuser, as a set-uid root program that nobody
// runs, beside their parent from a process of root's (CLONE_PARENT), and from a thread of a
// process of root's that alone became nobody. Each run read while its process was there is told,
// as nobody's, and each that had gone (reaped) by then is counted as a start whose user is
// unknown; root's own runs of the same program are never told. Nobody's runs are counted on their
// own: root's are left unreaped until the end (their user can be told whenever they are read),
// and the starter of the threads' and the parent's shapes lies off the followed tmpfs, so that
// every start of an unknown user is one of nobody's runs.
TEST_F(ExecEventStarts, EveryShortRunIsToldAsTheRunOfTheUserWhoStartedIt)
{
    const uint nobodyId = zuno::testing::UnprivilegedId;
    const QString nobody = QString::number(nobodyId);
    const QString bin = programs.tmpfs->path();
    const QString shapes = Programs::copy(ZUNO_EXEC_SHAPES, programs.dir.path() + "/shapes");
    const QString setUidChess = Programs::copy("/bin/sleep", bin + "/chess-setuid");
    ASSERT_EQ(::chmod(QFile::encodeName(setUidChess).constData(), 04755), 0);
    // Each run has a name of its own: a link of the program named by an entry of its own.
    const auto named = [&](const QString &way, int run) {
        const QString name = QString("%1-%2").arg(way).arg(run, 2, 10, QChar('0'));
        const QString link = bin + "/" + name;
        EXPECT_EQ(::link(QFile::encodeName(way == "setuid" ? setUidChess : programs.chess).constData(),
                         QFile::encodeName(link).constData()),
                  0);
        programs.entry(name, name, link);
        return std::pair(name, link);
    };
    const QStringList asNobody{"/usr/bin/setpriv", "--reuid=" + nobody, "--regid=" + nobody, "--clear-groups",
                               "--"};
    struct Way {
        QString name;
        std::function<QStringList(const QString &program)> command;
        bool besideItsParent = false; // it writes the pid of a child of ours, which we reap
        bool reapedAtTheEnd = false;  // a child of ours, reaped once every run was told
    };
    const Way ways[] = {
        {"root",
         [](const QString &program) {
             return QStringList{program, "0.01"};
         },
         false, true},
        {"shell",
         [&](const QString &program) {
             return asNobody + QStringList{"/bin/sh", "-c", "\"$0\" 0.01; :", program};
         }},
        {"orphan",
         [&](const QString &program) {
             return asNobody + QStringList{"/bin/sh", "-c", "(\"$0\" 0.01 &)", program};
         }},
        {"runuser",
         [](const QString &program) {
             return QStringList{"/usr/sbin/runuser", "-u", "nobody", "--", program, "0.01"};
         }},
        {"setuid",
         [&](const QString &program) {
             return asNobody + QStringList{program, "0.01"};
         }},
        {"thread",
         [&](const QString &program) {
             return QStringList{shapes, "thread-user", nobody, program, "0.01"};
         }},
        {"beside",
         [&](const QString &program) {
             return asNobody + QStringList{shapes, "clone-parent", program, "0.01"};
         },
         true},
    };
    struct Run {
        QString name;
        QStringList command;
        bool besideItsParent;
        bool reapedAtTheEnd;
    };
    QList<Run> runs;
    for (const Way &way : ways) {
        for (int run = 0; run < 20; ++run) {
            const auto [name, link] = named(way.name, run);
            runs.append({name, way.command(link), way.besideItsParent, way.reapedAtTheEnd});
        }
    }
    std::vector<pid_t> unreaped;
    const std::shared_ptr<void> reap(nullptr, [&](void *) {
        for (const pid_t pid : unreaped)
            ::waitpid(pid, nullptr, 0);
    });

    zuno::testing::ManualClock clock;
    Recorded recorded;
    const auto events = make(recorded, nobodyId);
    if (!events)
        GTEST_SKIP() << "the kernel tells no program starts here";
    for (const Run &run : std::as_const(runs)) {
        if (run.reapedAtTheEnd) {
            const QByteArray program = QFile::encodeName(run.command.first());
            char *const arguments[] = {const_cast<char *>(program.constData()), const_cast<char *>("0.01"),
                                       nullptr};
            pid_t pid = 0;
            ASSERT_EQ(::posix_spawn(&pid, program.constData(), nullptr, nullptr, arguments, environ), 0);
            unreaped.push_back(pid);
            continue;
        }
        zuno::testing::ChildLines child(run.command.first(), run.command.mid(1));
        ASSERT_TRUE(child.isStarted()) << run.name.toStdString();
        if (run.besideItsParent) {
            const pid_t beside = pid_t(child.nextLine(std::chrono::seconds(10)).trimmed().toLongLong());
            ASSERT_GT(beside, 0) << run.name.toStdString();
            int status = -1;
            EXPECT_TRUE(waitUntil([&] { return ::waitpid(beside, &status, WNOHANG) == beside; }))
                << run.name.toStdString();
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << run.name.toStdString();
        }
        EXPECT_EQ(child.waitForExit(std::chrono::seconds(10)), 0)
            << run.name.toStdString() << ": " << child.standardError().constData();
    }
    // The nobody's runs not told as launched, as their names.
    const auto untold = [&] {
        QStringList names;
        for (const Run &run : std::as_const(runs)) {
            if (!run.name.startsWith("root") &&
                recorded.events.filter("launched:" + run.name + ":").isEmpty())
                names << run.name;
        }
        return names;
    };
    // Starts whose user is unknown are told at most once a minute: the clock moves on until all
    // that went by were told.
    EXPECT_TRUE(waitUntil(
        [&] {
            clock.advance(60'000);
            return untold().size() <= recorded.unattributedCount();
        },
        std::chrono::seconds(60)))
        << untold().size() << " of 120 runs never told, " << recorded.unattributedCount()
        << " starts of an unknown user: " << untold().join(", ").toStdString()
        << "; losses: " << recorded.missed.join("; ").toStdString();
    EXPECT_TRUE(recorded.events.filter(":root-").isEmpty()) << recorded.events.join(", ").toStdString();
}

// Starts of files that are no program, one of each: each exec fails (ENOEXEC) once the kernel
// has opened the file for it and told of the start, and this process goes on, without a process
// made for each. The kernel merges the starts of one file by one process that wait in its queue:
// each file is a link of its own.
void flood(const QStringList &files)
{
    for (const QString &file : files) {
        const QByteArray path = QFile::encodeName(file);
        char *const arguments[] = {const_cast<char *>(path.constData()), nullptr};
        ASSERT_EQ(::execve(path.constData(), arguments, environ), -1);
        ASSERT_EQ(errno, ENOEXEC);
    }
}

// While this thread takes no records in, more starts come than the reader's queue and the
// kernel's together hold: the loss is told at once, without a count (the kernel gives none), the
// application whose start went unexamined meanwhile is told from /proc, and a second loss within
// the minute is told only once the minute is over.
TEST_F(ExecEventStarts, StartsThatWentUnexaminedAreToldAtMostOnceAMinute)
{
    zuno::testing::ManualClock clock;
    QFile queued("/proc/sys/fs/fanotify/max_queued_events");
    ASSERT_TRUE(queued.open(QIODevice::ReadOnly));
    const int overflowing = queued.readAll().trimmed().toInt() + ExecEvents::kMostQueued + 100;
    const QString junk = programs.tmpfs->path() + "/junk";
    QFile file(junk);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("no program\n");
    file.close();
    QFile::setPermissions(junk, QFile::permissions(junk) | QFileDevice::ExeOwner);
    QStringList others;
    for (int link = 0; link < overflowing; ++link) {
        others << QString("%1-%2").arg(junk).arg(link);
        ASSERT_EQ(::link(QFile::encodeName(junk).constData(), QFile::encodeName(others.last()).constData()),
                  0);
    }
    Recorded recorded;
    const auto events = make(recorded);
    if (!events)
        GTEST_SKIP() << "the kernel tells no program starts here";
    flood(others);
    ChildProcess chess;
    ASSERT_TRUE(start(chess, programs.chess, {"60"}));
    const QString launched = QString("launched:Chess:%1").arg(chess.pid());
    ASSERT_TRUE(waitUntil([&] { return recorded.events.contains(launched); }))
        << recorded.events.join(", ").toStdString();
    ASSERT_EQ(recorded.missed.size(), 1);
    EXPECT_TRUE(recorded.missed.at(0).startsWith(
        "program starts went by unexamined (the kernel's queue of exec events was full)"))
        << recorded.missed.at(0).toStdString();

    flood(others);
    ChildProcess marker;
    ASSERT_TRUE(start(marker, programs.chess, {"60"}));
    const QString markerLaunch = QString("launched:Chess:%1").arg(marker.pid());
    ASSERT_TRUE(waitUntil([&] { return recorded.events.contains(markerLaunch); }));
    EXPECT_EQ(recorded.missed.size(), 1) << "within the minute";
    clock.advance(60'000);
    EXPECT_EQ(recorded.missed.size(), 2);
    for (ChildProcess *child : {&chess, &marker}) {
        child->kill();
        child->waitForExit();
    }
}

// A failure of the reader (a failed poll, an exception) is a loss said at once: the reader starts
// again, and an application started afterwards is told; failures in a row, without a read
// between them, end it, which is said too (once the minute of the first telling is over).
TEST_F(ExecEventStarts, AFailureOfTheReaderIsSaidAndItStartsAgainOrEnds)
{
    zuno::testing::ManualClock clock;
    const struct {
        const char *what;
        int failures;
        const char *said;
    } cases[] = {
        {"two failures", 2,
         "the reader of exec events failed (an exception: a test's fault) and started again"},
        {"failures without end", INT_MAX,
         "the reader of exec events failed (an exception: a test's fault): program starts can no longer "
         "be followed"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> failing{c.failures};
        ExecEvents::Options exec;
        exec.readerTurn = [&failing] {
            if (failing.fetch_sub(1) > 0)
                throw std::runtime_error("a test's fault");
        };
        Recorded recorded;
        const auto events = make(recorded, ::geteuid(), std::move(exec));
        if (!events)
            GTEST_SKIP() << "the kernel tells no program starts here";
        ASSERT_TRUE(waitUntil([&] { return !recorded.missed.isEmpty(); }));
        EXPECT_TRUE(recorded.missed.first().startsWith(
            "the reader of exec events failed (an exception: a test's fault)"))
            << recorded.missed.first().toStdString();
        if (c.failures != INT_MAX) {
            ChildProcess chess;
            ASSERT_TRUE(start(chess, programs.chess, {"60"}));
            EXPECT_TRUE(waitUntil([&] {
                return recorded.events.contains(QString("launched:Chess:%1").arg(chess.pid()));
            })) << recorded.events.join(", ").toStdString();
            chess.kill();
            chess.waitForExit();
        }
        // What gathered after the first telling is told once its minute is over.
        EXPECT_TRUE(waitUntil([&] {
            clock.advance(60'000);
            return recorded.missed.last() == c.said;
        })) << recorded.missed.join("; ").toStdString();
    }
}

// Where the root folder's file system names no file by handle (a ramfs stands for it here), its
// mount is followed all the same, through the group of the descriptor kind: an application
// started from it is told.
TEST_F(ExecEventStarts, TheRootFoldersMountIsFollowedWhereItsFileSystemNamesNoFileByHandle)
{
    const QString root = programs.dir.path() + "/root";
    ASSERT_TRUE(QDir().mkpath(root));
    ASSERT_EQ(::mount("zuno-test", QFile::encodeName(root).constData(), "ramfs", MS_NODEV, "mode=0755"), 0)
        << std::strerror(errno);
    const std::shared_ptr<void> unmount(
        nullptr, [&](void *) { ::umount2(QFile::encodeName(root).constData(), MNT_DETACH); });
    const QString game = Programs::copy("/bin/sleep", root + "/game");
    programs.entry("game", "Game", game);
    ExecEvents::Options exec;
    exec.testFolder = root;
    Recorded recorded;
    const auto events = make(recorded, ::geteuid(), std::move(exec));
    if (!events)
        GTEST_SKIP() << "the kernel tells no program starts here";
    ChildProcess run;
    ASSERT_TRUE(start(run, game, {"60"}));
    EXPECT_TRUE(waitUntil([&] {
        return recorded.events.contains(QString("launched:Game:%1").arg(run.pid()));
    })) << recorded.events.join(", ").toStdString();
    run.kill();
    run.waitForExit();
}

} // namespace

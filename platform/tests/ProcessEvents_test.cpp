// The user's applications starting and ending, from the kernel's process connector (root)
// and from the /proc poller, with programs that a desktop entry of a temporary data folder
// names.

#include "platform/ChildProcess.h"
#include "platform/linux/ExecRecords.h"
#include "platform/linux/ProcessEvents.h"
#include "testing/ProgramChurn.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace zuno::platform;
using zuno::testing::waitUntil;

namespace {

// A data folder with "Chess" (a copy of /bin/sleep) and "Shell" (a copy of /bin/sh), which a
// user other than root can run too.
class Programs {
public:
    Programs()
    {
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
        QDir(dir.path()).mkpath("bin");
        QDir(dir.path()).mkpath("share/applications");
        copy("/bin/sleep", chess);
        copy("/bin/sh", shell);
        entry("chess", "Chess", "\"" + chess + "\" %U");
        entry("shell", "Shell", "env LANG=C " + shell);
    }
    applications::ApplicationClassifier classifier() const
    {
        return applications::ApplicationClassifier(
            ::geteuid(), applications::DesktopEntryIndex({dir.path() + "/share/applications"}, {}));
    }

    QTemporaryDir dir;
    QString chess = dir.path() + "/bin/chess";
    QString shell = dir.path() + "/bin/shell";

private:
    static void copy(const QString &from, const QString &to)
    {
        QFile::copy(from, to);
        QFile::setPermissions(to, QFile::permissions(to) | QFileDevice::ExeOther | QFileDevice::ReadOther);
    }
    void entry(const QString &file, const QString &name, const QString &exec) const
    {
        QFile desktop(dir.path() + "/share/applications/" + file + ".desktop");
        ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
        desktop.write(("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n").toUtf8());
    }
};

struct Recorded {
    QStringList events; // "launched:<name>:<pid>" / "terminated:<name>:<pid>"
    QStringList missed;
    ProcessEvents::Handlers handlers()
    {
        const auto line = [](const char *what, const QVariantMap &application) {
            return QString("%1:%2:%3")
                .arg(what, application.value("NSApplicationName").toString(),
                     application.value("NSApplicationProcessIdentifier").toString());
        };
        return {[this, line](const QVariantMap &a) { events << line("launched", a); },
                [this, line](const QVariantMap &a) { events << line("terminated", a); },
                [this](const QString &reason) { missed << reason; }};
    }
};

class ProcessEventsBackends : public ::testing::TestWithParam<ProcessEvents::Backend> {
protected:
    std::unique_ptr<ProcessEvents> make(Recorded &recorded)
    {
        auto events =
            std::make_unique<ProcessEvents>(recorded.handlers(), programs.classifier(), GetParam(), 50);
        if (GetParam() == ProcessEvents::Backend::Automatic && !events->usesConnector())
            return nullptr;
        return events;
    }
    bool start(ChildProcess &child, const QString &program, const QStringList &args)
    {
        ChildProcess::Options options;
        options.stdio = ChildProcess::Stdio::Null;
        return child.start(program, args, options);
    }

    Programs programs;
};

TEST_P(ProcessEventsBackends, AnApplicationsStartAndEnd)
{
    Recorded recorded;
    const auto events = make(recorded);
    if (!events)
        GTEST_SKIP() << "the process connector cannot be bound here";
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
        GTEST_SKIP() << "the process connector cannot be bound here";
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
    // A chess that has ended and been reaped before the event loop turns again: its exec is
    // read only after the process is gone. The kernel's exec records still name its program;
    // the poller never sees it.
    ChildProcess gone;
    ASSERT_TRUE(start(gone, programs.chess, {"0"}));
    EXPECT_EQ(gone.waitForExit(), 0);
    ChildProcess marker;
    ASSERT_TRUE(start(marker, programs.chess, {"61"}));
    const QString markerLaunch = QString("launched:Chess:%1").arg(marker.pid());
    ASSERT_TRUE(waitUntil([&] { return recorded.events.contains(markerLaunch); }));
    QStringList expected{shellLaunch};
    if (events->usesConnector() && ExecRecords().isOpen()) {
        expected << QString("launched:Chess:%1").arg(gone.pid())
                 << QString("terminated:Chess:%1").arg(gone.pid());
    }
    EXPECT_EQ(recorded.events, expected << markerLaunch)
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

// The next event that the process connector's socket fd lets through, waiting until deadline.
std::optional<proc_event> nextConnectorEvent(int fd, const QDeadlineTimer &deadline)
{
    while (!deadline.hasExpired()) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, int(std::max<qint64>(deadline.remainingTime(), 0))) <= 0)
            continue;
        alignas(nlmsghdr) char buffer[4096];
        const ssize_t length = ::recv(fd, buffer, sizeof(buffer), 0);
        if (length < ssize_t(NLMSG_HDRLEN + sizeof(cn_msg) + sizeof(proc_event)))
            continue;
        const auto *message = static_cast<const cn_msg *>(NLMSG_DATA(reinterpret_cast<nlmsghdr *>(buffer)));
        proc_event event;
        std::memcpy(&event, message->data, sizeof(event));
        return event;
    }
    return std::nullopt;
}

// A program that execs another application before its events are read is one application at a
// time: the shell, told from the kernel's exec records, ends as the chess starts (each exec
// event was a look at the process as it ran then, which told of the chess twice).
TEST(ProcessEventsConnector, AProgramThatExecsAnotherIsOneApplicationAtATime)
{
    ZUNO_SKIP_UNLESS_ROOT("the process connector takes root");
    Programs programs;
    Recorded recorded;
    ProcessEvents events(recorded.handlers(), programs.classifier());
    const int fd = openProcessConnector();
    if (!events.usesConnector() || fd < 0)
        GTEST_SKIP() << "the process connector cannot be bound here";
    ChildProcess shell;
    ChildProcess::Options options;
    options.stdio = ChildProcess::Stdio::Null;
    ASSERT_TRUE(shell.start(programs.shell, {"-c", "exec \"" + programs.chess + "\" 60"}, options));
    // The event loop turns only once the kernel has told of both execs (the shell's, the chess').
    int execs = 0;
    const QDeadlineTimer deadline(zuno::testing::scaled(std::chrono::seconds(10)));
    while (execs < 2) {
        const std::optional<proc_event> event = nextConnectorEvent(fd, deadline);
        ASSERT_TRUE(event) << "the kernel told of " << execs << " execs";
        execs +=
            event->what == proc_event::PROC_EVENT_EXEC && event->event_data.exec.process_tgid == shell.pid();
    }
    ::close(fd);
    const QString chess = QString("launched:Chess:%1").arg(shell.pid());
    ASSERT_TRUE(waitUntil([&] { return recorded.events.contains(chess); }))
        << recorded.events.join(", ").toStdString();
    QStringList expected;
    if (ExecRecords().isOpen())
        expected << QString("launched:Shell:%1").arg(shell.pid())
                 << QString("terminated:Shell:%1").arg(shell.pid());
    expected << chess;
    EXPECT_EQ(recorded.events, expected);
    EXPECT_EQ(events.applications().size(), 1);
    shell.kill();
    shell.waitForExit();
    const QString ended = QString("terminated:Chess:%1").arg(shell.pid());
    EXPECT_TRUE(waitUntil([&] { return recorded.events.contains(ended); }));
    EXPECT_EQ(recorded.events, expected << ended);
}

// What the connector's socket lets through of a program that starts a thread, changes its user
// (every thread does) and lets the thread end before it ends itself: its fork, its exec, its own
// change of user and its end, nothing of the thread's. (Other processes' events come too.)
TEST(ProcessEventsConnector, TheFilterLetsThroughWhatAProcessDoesNotWhatItsThreadsDo)
{
    ZUNO_SKIP_UNLESS_ROOT("the process connector takes root");
    const int fd = openProcessConnector();
    if (fd < 0)
        GTEST_SKIP() << "the process connector cannot be bound here";
    ChildProcess threads;
    ChildProcess::Options options;
    options.stdio = ChildProcess::Stdio::Null;
    ASSERT_TRUE(threads.start("/usr/bin/python3",
                              {"-c", "import os, threading\ndone = threading.Event()\n"
                                     "t = threading.Thread(target=done.wait)\nt.start()\n"
                                     "os.setresuid(65534, 65534, 0)\ndone.set()\nt.join()\n"},
                              options));
    const qint64 pid = threads.pid();
    QStringList seen;
    const QDeadlineTimer deadline(zuno::testing::scaled(std::chrono::seconds(10)));
    while (!seen.contains("exit")) {
        const std::optional<proc_event> event = nextConnectorEvent(fd, deadline);
        if (!event)
            break;
        const auto &data = event->event_data;
        switch (event->what) {
        case proc_event::PROC_EVENT_FORK:
            if (data.fork.child_tgid == pid)
                seen << (data.fork.child_pid == pid ? "fork" : "thread's start");
            break;
        case proc_event::PROC_EVENT_EXEC:
            if (data.exec.process_tgid == pid)
                seen << "exec";
            break;
        case proc_event::PROC_EVENT_UID:
            if (data.id.process_tgid == pid)
                seen << (data.id.process_pid == pid ? QString("user %1").arg(data.id.r.ruid)
                                                    : "thread's user");
            break;
        case proc_event::PROC_EVENT_EXIT:
            if (data.exit.process_tgid == pid)
                seen << (data.exit.process_pid == pid ? "exit" : "thread's end");
            break;
        default:
            seen << QString("event %1").arg(event->what);
            break;
        }
    }
    ::close(fd);
    EXPECT_EQ(threads.waitForExit(), 0);
    EXPECT_EQ(seen, QStringList({"fork", "exec", "user 65534", "exit"}));
}

// Short runs (10 ms) of nobody's applications, started in the ways that leave no process of
// nobody's to ask about them by the time their exec is read, while another process starts
// /bin/true without pause (so that the events are read in batches): from a shell that ends right
// after, orphaned, from root's runuser, and as a set-uid root program that nobody runs. Each is
// told, as nobody's; root's own runs of the same program are not.
TEST(ProcessEventsConnector, EveryShortRunIsToldAsTheRunOfTheUserWhoStartedIt)
{
    ZUNO_SKIP_UNLESS_ROOT("runs programs as nobody, through runuser and set-uid root");
    const QString nobody = QString::number(zuno::testing::UnprivilegedId);
    // Each run has a name of its own: a link of the program named by an entry of its own.
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(),
                          QFile::permissions(dir.path()) | QFileDevice::ReadOther | QFileDevice::ExeOther);
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(QFile::encodeName(dir.path()).constData(), &volume), 0);
    if (volume.f_flag & ST_NOSUID)
        GTEST_SKIP() << "the temporary folder's file system ignores the set-uid bit";
    QDir(dir.path()).mkpath("bin");
    QDir(dir.path()).mkpath("applications");
    const QString chess = dir.path() + "/bin/chess";
    const QString setUidChess = dir.path() + "/bin/chess-setuid";
    for (const QString &copy : {chess, setUidChess})
        ASSERT_TRUE(QFile::copy("/bin/sleep", copy));
    ASSERT_EQ(::chmod(QFile::encodeName(chess).constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(setUidChess).constData(), 04755), 0);
    const auto named = [&](const QString &way, int run) {
        const QString name = QString("%1-%2").arg(way).arg(run, 2, 10, QChar('0'));
        const QString link = dir.path() + "/bin/" + name;
        EXPECT_EQ(::link(QFile::encodeName(way == "setuid" ? setUidChess : chess).constData(),
                         QFile::encodeName(link).constData()),
                  0);
        QFile entry(dir.path() + "/applications/" + name + ".desktop");
        EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(("[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + link + "\n").toUtf8());
        return std::pair(name, link);
    };
    const QStringList asNobody{"/usr/bin/setpriv", "--reuid=" + nobody, "--regid=" + nobody, "--clear-groups",
                               "--"};
    struct Way {
        QString name;
        std::function<QStringList(const QString &program)> command;
    };
    const Way ways[] = {
        {"root",
         [](const QString &program) {
             return QStringList{"/bin/sh", "-c", "\"$0\" 0.01; :", program};
         }},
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
    };
    QList<std::pair<QString, QStringList>> runs; // the name, the command
    for (const Way &way : ways) {
        for (int run = 0; run < 20; ++run) {
            const auto [name, link] = named(way.name, run);
            runs.append({name, way.command(link)});
        }
    }

    Recorded recorded;
    ProcessEvents events(recorded.handlers(),
                         applications::ApplicationClassifier(
                             zuno::testing::UnprivilegedId,
                             applications::DesktopEntryIndex({dir.path() + "/applications"}, {})));
    if (!events.usesConnector() || !ExecRecords().isOpen())
        GTEST_SKIP() << "the process connector or the kernel's exec records cannot be had here";
    ChildProcess::Options quiet;
    quiet.stdio = ChildProcess::Stdio::Null;
    const zuno::testing::ProgramChurn churn;
    ASSERT_TRUE(churn.started());
    for (const auto &[name, command] : std::as_const(runs)) {
        ChildProcess child;
        ASSERT_TRUE(child.start(command.first(), command.mid(1), quiet)) << name.toStdString();
        ASSERT_TRUE(waitUntil([&] { return child.hasExited(); })) << name.toStdString();
        EXPECT_EQ(child.waitForExit(), 0) << name.toStdString();
    }
    // The runs not told as launched, as their names.
    const auto untold = [&] {
        QStringList names;
        for (const auto &run : std::as_const(runs)) {
            if (!run.first.startsWith("root") &&
                recorded.events.filter("launched:" + run.first + ":").isEmpty())
                names << run.first;
        }
        return names;
    };
    EXPECT_TRUE(waitUntil([&] { return untold().isEmpty(); }, std::chrono::seconds(60)))
        << untold().size() << " of 80 runs never told: " << untold().join(", ").toStdString();
    EXPECT_TRUE(recorded.events.filter(":root-").isEmpty()) << recorded.events.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, ProcessEventsBackends,
                         ::testing::Values(ProcessEvents::Backend::Poller, ProcessEvents::Backend::Automatic),
                         [](const auto &info) {
                             return info.param == ProcessEvents::Backend::Poller ? std::string("Poller")
                                                                                 : std::string("Connector");
                         });

} // namespace

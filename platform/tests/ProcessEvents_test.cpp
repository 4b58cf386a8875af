// The user's applications starting and ending, from the kernel's process connector (root)
// and from the /proc poller, with programs that a desktop entry of a temporary data folder
// names.

#include "platform/ChildProcess.h"
#include "platform/linux/ExecRecords.h"
#include "platform/linux/ProcessEvents.h"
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
#include <gtest/gtest.h>
#include <linux/cn_proc.h>
#include <linux/connector.h>
#include <linux/netlink.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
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
    ProcessEvents::Handlers handlers()
    {
        const auto line = [](const char *what, const QVariantMap &application) {
            return QString("%1:%2:%3")
                .arg(what, application.value("NSApplicationName").toString(),
                     application.value("NSApplicationProcessIdentifier").toString());
        };
        return {[this, line](const QVariantMap &a) { events << line("launched", a); },
                [this, line](const QVariantMap &a) { events << line("terminated", a); }};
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
    QStringList expected{QString("launched:Shell:%1").arg(shell.pid())};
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

// What the connector's socket lets through, from a program that starts a thread and lets it end
// before it ends itself: its exec and its end. Nothing else of the machine's comes either (no
// fork, no thread's end, no other kind of event).
TEST(ProcessEventsConnector, TheFilterLetsOnlyExecsAndProcessEndsThrough)
{
    ZUNO_SKIP_UNLESS_ROOT("the process connector takes root");
    const int fd = openProcessConnector();
    if (fd < 0)
        GTEST_SKIP() << "the process connector cannot be bound here";
    ChildProcess threads;
    ChildProcess::Options options;
    options.stdio = ChildProcess::Stdio::Null;
    ASSERT_TRUE(threads.start("/usr/bin/python3",
                              {"-c", "import threading\nt = threading.Thread(target=lambda: None)\n"
                                     "t.start()\nt.join()\n"},
                              options));
    QStringList others;
    bool execed = false;
    bool ended = false;
    const QDeadlineTimer deadline(zuno::testing::scaled(std::chrono::seconds(10)));
    while (!(execed && ended)) {
        const std::optional<proc_event> event = nextConnectorEvent(fd, deadline);
        if (!event)
            break;
        if (event->what == proc_event::PROC_EVENT_EXEC) {
            execed = execed || event->event_data.exec.process_tgid == threads.pid();
        } else if (event->what == proc_event::PROC_EVENT_EXIT &&
                   event->event_data.exit.process_pid == event->event_data.exit.process_tgid) {
            ended = ended || event->event_data.exit.process_tgid == threads.pid();
        } else {
            others << QString("event %1 (%2, %3)")
                          .arg(event->what)
                          .arg(event->event_data.exit.process_pid)
                          .arg(event->event_data.exit.process_tgid);
        }
    }
    ::close(fd);
    EXPECT_EQ(threads.waitForExit(), 0);
    EXPECT_TRUE(execed);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(others.isEmpty()) << others.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Backends, ProcessEventsBackends,
                         ::testing::Values(ProcessEvents::Backend::Poller, ProcessEvents::Backend::Automatic),
                         [](const auto &info) {
                             return info.param == ProcessEvents::Backend::Poller ? std::string("Poller")
                                                                                 : std::string("Connector");
                         });

} // namespace

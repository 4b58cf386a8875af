#pragma once
// The built zunoAgent as root with a restricted application, for the tests of its launch check on
// the real kernel: what it needs of the machine and the agent itself. The agent follows the
// program starts of the test's own tmpfs alone (the harness's watched folder).

#include "agent/tests/AgentHarness.h"
#include "agent/tests/RestrictionFakes.h"
#include "platform/ChildProcess.h"
#include "testing/CgroupFreezer.h"
#include "testing/ChildLines.h"
#include "testing/TempRoot.h"
#include "testing/TmpfsMount.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace zuno::agent::testkit {

// Why a root agent cannot follow the program starts here (the kernel's fanotify exec events with
// a pidfd of the starting process); empty when it can.
inline QString whyStartsCannotBeFollowed()
{
    const int group = ::fanotify_init(FAN_CLASS_NOTIF | FAN_CLOEXEC | FAN_REPORT_PIDFD, O_RDONLY | O_CLOEXEC);
    if (group < 0)
        return QStringLiteral("the kernel tells no program starts here: %1").arg(std::strerror(errno));
    ::close(group);
    return QString();
}

// The built agent as root (through a wrapper command when given), hearing of its user's
// applications from the kernel; its application "chess" (a copy of sleep on a tmpfs of the test's,
// which a desktop entry of the user's data folder names) is restricted by a killing entry, which
// is reported at every match.
class AgentWithRestrictedChess {
public:
    struct Start {
        QStringList wrapper;
        // More programs the list restricts the same way, by their paths below the watched folder
        // (they need not be there yet).
        QStringList alsoRestricted;
    };

    explicit AgentWithRestrictedChess(const Start &start = {})
    {
        if (!harness.isReady() || !watched.failure().isEmpty())
            return;
        chess = watched.copyProgram(QStringLiteral("/bin/sleep"), QStringLiteral("chess"));
        writeEntry("chess", "Chess", chess);
        harness.environment().set("XDG_DATA_HOME", QFile::encodeName(harness.root().path() + "/data"));
        QList<testkit::Entry> list{{"7", chess, true, true}};
        for (const QString &program : start.alsoRestricted)
            list.append({"8", harness.watchedFolder() + QLatin1Char('/') + program, true, true});
        harness.root().writeFile("var/lib/zuno/.blacklist.xml", testkit::listXml(list));
        agent = start.wrapper.isEmpty()
                    ? harness.start()
                    : std::make_unique<zuno::testing::ChildLines>(
                          start.wrapper.first(),
                          start.wrapper.mid(1) + QStringList{QStringLiteral(ZUNO_AGENT), "-verbose"});
        if (!harness.waitForReport("agentStart"))
            return;
        QString line;
        do {
            line = agent->nextLine(std::chrono::seconds(30));
        } while (!line.isNull() && !line.contains("Monitoring for events..."));
        listening = !line.isNull();
    }
    ~AgentWithRestrictedChess()
    {
        if (agent) {
            agent->terminate();
            agent->waitForExit(std::chrono::seconds(15));
        }
    }

    // A desktop entry of the user's data folder named file, for the program at path.
    void writeEntry(const QByteArray &file, const QByteArray &name, const QString &path) const
    {
        harness.root().writeFile("data/applications/" + file + ".desktop",
                                 "[Desktop Entry]\nType=Application\nName=" + name +
                                     "\nExec=" + QFile::encodeName(path) + "\n");
    }
    // The pids of the runs of program (chess unless given) that the agent reported as restricted.
    QSet<qint64> reported(const QString &program = QString())
    {
        QSet<qint64> pids;
        for (const auto &post : harness.daemon().posts(testkit::EventPrefix + "blacklistEvent")) {
            if (post.userInfo.value("AppPath").toString() == (program.isNull() ? chess : program))
                pids.insert(post.userInfo.value("ProcessID").toLongLong());
        }
        return pids;
    }
    QByteArray clientLog() const
    {
        return zuno::testing::readFile(harness.root().path() + "/var/log/zuno.log");
    }

    testkit::AgentHarness harness;
    // Root's own, mounted below the folder whose starts the agent follows.
    zuno::testing::TmpfsMount watched{harness.watchedFolder() + QStringLiteral("/fs")};
    QString chess;
    std::unique_ptr<zuno::testing::ChildLines> agent;
    bool listening = false;
};

// How long a restricted run lasts unless it is ended: longer than its check takes on a busy
// machine, stretched by the time scale.
inline QString restrictedRunSeconds()
{
    return QString::number(double(zuno::testing::scaled(std::chrono::seconds(3)).count()) / 1000.0);
}

// The device of the file system that path lies on; 0 when it cannot be read.
inline quint64 deviceOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : 0;
}

// Runs program to its end, quietly; its status (the signal's number for one that a signal ended).
inline int runToEnd(const QString &program, const QStringList &arguments = {})
{
    platform::ChildProcess::Options quiet;
    quiet.stdio = platform::ChildProcess::Stdio::Null;
    platform::ChildProcess run;
    if (!run.start(program, arguments, quiet))
        return -1;
    return run.waitForExit();
}

// The ways a test holds an agent without ending it: stopped (SIGSTOP, as a terminal's ^Z stops
// it) and frozen in a cgroup (as its user's service manager can freeze it; left out, and said,
// where freezer could not make its cgroup).
struct AgentHold {
    const char *what;
    std::function<bool()> hold;
    std::function<bool()> release;
};
// Whether every thread of process pid is stopped by a signal (a stop reaches each thread on its
// own way back from the kernel).
inline bool stoppedWhole(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return !threads.isEmpty() && std::all_of(threads.cbegin(), threads.cend(), [&](const QString &thread) {
        const QByteArray stat = zuno::testing::readFile(tasks + '/' + thread + "/stat");
        return stat.mid(stat.lastIndexOf(')') + 2, 1) == "T";
    });
}

inline std::vector<AgentHold> agentHolds(qint64 pid, zuno::testing::CgroupFreezer &freezer)
{
    std::vector<AgentHold> holds{{"stopped", [pid] { return ::kill(pid_t(pid), SIGSTOP) == 0; },
                                  [pid] { return ::kill(pid_t(pid), SIGCONT) == 0; }}};
    if (freezer.failure().isEmpty())
        holds.push_back({"frozen", [&freezer, pid] { return freezer.freeze(pid); },
                         [&freezer] { return freezer.thaw(); }});
    else
        std::printf("not frozen: %s\n", qPrintable(freezer.failure()));
    return holds;
}

// The launch check's tests on the real kernel: skipped where root cannot follow program starts.
class RestrictedLaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZUNO_SKIP_UNLESS_ROOT("the agent follows program starts only as root");
        if (const QString why = whyStartsCannotBeFollowed(); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
    }
    // Whether the agent came up and listens for the kernel's events, else what it lacked.
    static ::testing::AssertionResult listens(const AgentWithRestrictedChess &agent)
    {
        if (!agent.harness.isReady())
            return ::testing::AssertionFailure() << "dbus-daemon or python3-dbusmock missing";
        if (!agent.watched.failure().isEmpty())
            return ::testing::AssertionFailure() << agent.watched.failure().toStdString();
        if (!agent.listening)
            return ::testing::AssertionFailure() << "the agent never listened for events";
        return ::testing::AssertionSuccess();
    }
};

} // namespace zuno::agent::testkit

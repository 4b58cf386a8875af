#pragma once
// The built zunoAgent run as a child against the test kit's doubles: two private buses (system
// and daemon on one, the session on the other), the management daemon's stand-in in-process,
// a fake login manager holding an active seat0 session of the current user, a temporary root,
// a libexec folder with the built sw_vers and a fake launchctl that records what the agent asks
// of it, and a folder whose program starts a root agent follows: none unless a test mounts a tmpfs
// there.

#include "AgentTestKit.h"
#include "platform/UserDatabase.h"
#include "testing/ChildLines.h"
#include "testing/FakeLogin1.h"
#include "testing/FakeTool.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"
#include "testing/daemon/FakeManagementDaemon.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace zuno::agent::testkit {

inline const QString EventPrefix = QStringLiteral("com.zunosoftware.zuno.");

class AgentHarness {
public:
    // The session the fake login manager holds for this user.
    static inline const QString SessionId = QStringLiteral("e2e");

    AgentHarness()
        : m_libexec(m_root.makePath(QStringLiteral("libexec/"))),
          m_launchctl(m_libexec, QStringLiteral("launchctl"))
    {
        m_launchctl.setReadsStdin(false);
        QFile::link(QStringLiteral(ZUNO_SW_VERS), m_libexec + QStringLiteral("/sw_vers"));
        writeOsVersion(m_root, "10.15");
        m_environment.set("ZUNO_LIBEXEC_DIR", m_libexec.toUtf8());
        m_environment.set("XDG_SESSION_ID", SessionId.toUtf8());
        // A user's agent keeps its pid file in the runtime folder: the test's own, whoever runs
        // it and whether a login gave one or not.
        m_environment.set("XDG_RUNTIME_DIR",
                          QFile::encodeName(m_root.makePrivateFolder(QStringLiteral("run"))));
        m_environment.unset("DISPLAY");
        // A root agent follows the program starts of the tmpfs mounts below this folder alone (none
        // unless a test mounts one there), never the machine's.
        m_environment.set("ZUNO_TEST_EXEC_EVENTS_FOLDER", QFile::encodeName(watchedFolder()));
        m_login1 = std::make_unique<testing::FakeLogin1>(m_systemBus.address());
        m_daemon = std::make_unique<testing::FakeManagementDaemon>();
        if (m_login1->isRunning())
            m_login1->addSession(SessionId, QStringLiteral("seat0"), ::getuid(), platform::currentUserName(),
                                 true);
    }

    bool isReady() const
    {
        return m_systemBus.isRunning() && m_sessionBus.isRunning() && m_login1->isRunning();
    }

    const testing::ScopedTempRoot &root() const { return m_root; }
    // The folder below which a root agent follows program starts: those of a tmpfs mounted there.
    QString watchedFolder() const { return m_root.makePath(QStringLiteral("watched/")).chopped(1); }
    testing::FakeManagementDaemon &daemon() { return *m_daemon; }
    testing::FakeLogin1 &login1() { return *m_login1; }
    const testing::FakeTool &launchctl() const { return m_launchctl; }
    testing::ScopedEnvironment &environment() { return m_environment; }
    QString systemBusAddress() const { return m_systemBus.address(); }
    QString sessionBusAddress() const { return m_sessionBus.address(); }

    // Lets every user reach both buses and read the root, for an agent run as another user.
    void openToEveryone() const
    {
        const auto open = [](const QString &folder) {
            QFile::setPermissions(folder, QFile::permissions(folder) | QFileDevice::ReadOther |
                                              QFileDevice::ExeOther);
        };
        for (const QString &address : {m_systemBus.address(), m_sessionBus.address()})
            open(
                QFileInfo(address.section(QLatin1String("path="), 1).section(QLatin1Char(','), 0, 0)).path());
        open(m_root.path());
    }

    // Copies of the built agent and sw_vers where another user can run them, whatever folder
    // the build lies in; start() runs them for another user from then on. Empty when they are
    // in place, else why not (the test skips with it).
    QString stageForOtherUsers()
    {
        const QString agent = QStringLiteral(ZUNO_AGENT);
        const QString swVers = QStringLiteral(ZUNO_SW_VERS);
        m_programs = std::make_unique<testing::ProgramsForOtherUsers>(QStringList{agent, swVers});
        if (!m_programs->failure().isEmpty())
            return m_programs->failure();
        QFile::remove(m_libexec + QStringLiteral("/sw_vers"));
        QFile::link(m_programs->path(swVers), m_libexec + QStringLiteral("/sw_vers"));
        // The copies' libraries; the fake launchctl stays the tool map's.
        for (const QString &entry : m_programs->environment()) {
            if (entry.startsWith(QLatin1String("LD_LIBRARY_PATH=")))
                m_environment.set("LD_LIBRARY_PATH", QFile::encodeName(entry.section(QLatin1Char('='), 1)));
        }
        return QString();
    }

    // Starts zunoAgent with arguments, as user when one is given (through runuser; the staged
    // copy, see stageForOtherUsers).
    std::unique_ptr<testing::ChildLines> start(const QStringList &arguments = {QStringLiteral("-verbose")},
                                               const QString &user = QString()) const
    {
        const QString agent = QStringLiteral(ZUNO_AGENT);
        if (user.isEmpty())
            return std::make_unique<testing::ChildLines>(agent, arguments);
        return std::make_unique<testing::ChildLines>(
            QStringLiteral("/usr/sbin/runuser"), QStringList{QStringLiteral("-u"), user, QStringLiteral("--"),
                                                             m_programs ? m_programs->path(agent) : agent} +
                                                     arguments);
    }

    // Waits for a report named name (without the prefix) that pred accepts.
    bool waitForReport(const QString &name, const std::function<bool(const QVariantMap &)> &pred = {},
                       std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        return m_daemon->waitForPost(
            [&](const testing::RecordedPost &post) {
                return post.refusal.isEmpty() && post.name == EventPrefix + name &&
                       (!pred || pred(post.userInfo));
            },
            timeout);
    }
    QStringList reportNames() const
    {
        QStringList names;
        for (const auto &post : m_daemon->posts())
            if (post.refusal.isEmpty() && post.name.startsWith(EventPrefix))
                names << post.name.mid(EventPrefix.size());
        return names;
    }

private:
    testing::ScopedTempRoot m_root;
    testing::PrivateBus m_systemBus{testing::PrivateBus::SystemBus | testing::PrivateBus::DaemonBus};
    testing::PrivateBus m_sessionBus{testing::PrivateBus::SessionBus};
    QString m_libexec;
    testing::FakeTool m_launchctl;
    testing::ScopedEnvironment m_environment;
    std::unique_ptr<testing::FakeLogin1> m_login1;
    std::unique_ptr<testing::FakeManagementDaemon> m_daemon;
    std::unique_ptr<testing::ProgramsForOtherUsers> m_programs;
};

// A distributed notification posted on the bus at address by a process of user, which stays on
// the bus (so that its user can be told) until the object goes.
class DistributedPoster {
public:
    DistributedPoster(const QString &user, const QString &address, const QString &name)
    {
        static const char *script =
            "import sys, dbus, dbus.lowlevel\n"
            "bus = dbus.bus.BusConnection(sys.argv[1])\n"
            "m = dbus.lowlevel.SignalMessage('/com/zunosoftware/DistributedNotification',"
            " 'com.zunosoftware.DistributedNotification', 'Posted')\n"
            "m.append(sys.argv[2], '', dbus.Dictionary({}, signature='sv'),"
            " signature='ssa{sv}')\n"
            "bus.send_message(m)\nbus.flush()\nprint('posted', flush=True)\n"
            "sys.stdin.read()\n";
        QStringList command{QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), QLatin1String(script),
                            address, name};
        if (user != platform::currentUserName())
            command = QStringList{QStringLiteral("/usr/sbin/runuser"), QStringLiteral("-u"), user,
                                  QStringLiteral("--")} +
                      command;
        m_poster.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_poster.start(command.takeFirst(), command);
        posted =
            testing::waitUntil([this] { return m_poster.canReadLine() || m_poster.waitForReadyRead(10); },
                               std::chrono::seconds(15));
    }
    ~DistributedPoster()
    {
        m_poster.closeWriteChannel();
        if (!m_poster.waitForFinished(testing::scaledMsecs(std::chrono::seconds(5))))
            m_poster.kill();
        m_poster.waitForFinished();
    }
    bool posted = false;

private:
    QProcess m_poster;
};

} // namespace zuno::agent::testkit

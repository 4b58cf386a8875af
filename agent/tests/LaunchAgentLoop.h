#pragma once
// The agent's event loop in-process: a fake desktop, the management daemon's stand-in on a
// private bus, a manual clock and the client tool's double in the temporary root. Each case
// drives the running loop and reads what reached the daemon.

#include "AgentTestKit.h"
#include "agent/LaunchAgentCommand.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "platform/ConsoleUser.h"
#include "platform/UserDatabase.h"
#include "testing/FakeClientTool.h"
#include "testing/FakeWorkspace.h"
#include "testing/ManualClock.h"
#include "testing/PrivateBus.h"
#include "testing/ScopedEnvironment.h"
#include "testing/Wait.h"
#include "testing/daemon/FakeManagementDaemon.h"

#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace zuno::agent::testkit {

using zuno::testing::FakeWorkspace;

class FixedConsoleUser : public platform::ConsoleUser {
public:
    QString userName() const override { return name; }
    QString name;
};

inline const QString Prefix = QStringLiteral("com.zunosoftware.zuno.");

// The agent of the guest account.
class GuestAgent : public LaunchAgentCommand {
protected:
    void preInitialize() override
    {
        LaunchAgentCommand::preInitialize();
        setUserName("Guest");
    }
};

// The agent of the user NamedAgent::name.
class NamedAgent : public LaunchAgentCommand {
public:
    static inline QString name;

protected:
    void preInitialize() override
    {
        LaunchAgentCommand::preInitialize();
        setUserName(name);
    }
};

class LaunchAgentLoop : public testkit::OsVersionTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        // A user's agent keeps its pid file in the runtime folder: the test's own, whoever runs
        // it and whether a login gave one or not.
        environment.set("XDG_RUNTIME_DIR", QFile::encodeName(root.makePrivateFolder(QStringLiteral("run"))));
        // The process's proxy of the daemon belongs to the earlier test's bus.
        daemonlink::ZUNONotificationCenter::resetDefaultCenter();
        setOsVersion("10.15");
        console.name = platform::currentUserName();
        platform::ConsoleUser::install(&console);
        platform::Clock::install(&clock);
        clientTool = std::make_unique<zuno::testing::FakeClientTool>();
    }
    void TearDown() override
    {
        agent.reset();
        daemonlink::ZUNONotificationCenter::resetDefaultCenter();
        platform::Clock::install(nullptr);
        platform::ConsoleUser::install(nullptr);
    }

    // Makes the agent (of user, when given) and runs its loop while body drives it; the
    // loop's status.
    int run(const std::function<void()> &body, const QStringList &extra = {}, const QString &user = {})
    {
        NamedAgent::name = user;
        agent = user.isNull()
                    ? ZBCommand::create<LaunchAgentCommand>(QStringList{"zunoAgent", "launchAgent"} + extra)
                    : ZBCommand::create<NamedAgent>(QStringList{"zunoAgent", "launchAgent"} + extra);
        QTimer::singleShot(0, [this, body] {
            body();
            agent->exitWithStatus(0);
        });
        return agent->execute();
    }

    // Makes the agent (of the guest account when guest) and runs its loop until the agent
    // ends it; begin runs once the loop turns. A loop still running after 10 s ends with 99.
    int runUntilItEnds(bool guest, const std::function<void()> &begin = {})
    {
        agent = guest ? ZBCommand::create<GuestAgent>(QStringList{"zunoAgent", "launchAgent"})
                      : ZBCommand::create<LaunchAgentCommand>(QStringList{"zunoAgent", "launchAgent"});
        // The timers go with the run, also when the agent ends before they fire.
        QObject run;
        if (begin)
            QTimer::singleShot(0, &run, begin);
        QTimer::singleShot(10000, &run, [this] { agent->exitWithStatus(99); });
        return agent->execute();
    }

    // The names of the reports received so far, without the prefix.
    QStringList reportNames() const
    {
        QStringList names;
        for (const auto &post : daemon.posts())
            if (post.refusal.isEmpty())
                names << QString(post.name).remove(Prefix);
        return names;
    }
    bool waitForReports(int count)
    {
        return zuno::testing::waitUntil([&] { return reportNames().size() >= count; });
    }

    zuno::testing::ScopedEnvironment environment;
    zuno::testing::PrivateBus bus;
    // The daemon's thread times its deliveries by the process's clock: the daemon ends first.
    zuno::testing::ManualClock clock;
    zuno::testing::FakeManagementDaemon daemon;
    FakeWorkspace workspace;
    zuno::testing::FakeDesktopNotifications desktop;
    FixedConsoleUser console;
    std::unique_ptr<zuno::testing::FakeClientTool> clientTool;
    std::unique_ptr<LaunchAgentCommand> agent;
};

} // namespace zuno::agent::testkit

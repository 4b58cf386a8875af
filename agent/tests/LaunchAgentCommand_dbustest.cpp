// The agent's event loop in-process: a fake desktop, the management daemon's stand-in on a
// private bus and a manual clock; each case drives the running loop and reads the reports.

#include "LaunchAgentLoop.h"
#include "platform/ChildProcess.h"
#include "platform/CurrentProcess.h"
#include "platform/ToolMap.h"
#include "platform/ZUNOException.h"
#include "testing/FakeLogin1.h"
#include "testing/FakeTool.h"
#include "testing/PrivateXServer.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <unistd.h>

using namespace zuno;
using namespace zuno::agent;
using zuno::testing::FakeWorkspace;

namespace {

using testkit::GuestAgent;
using testkit::LaunchAgentLoop;
using testkit::Prefix;

// Run by the guest cases as a copy of this program: an earlier agent as far as the pid-file
// check can tell. It ends when its standard input closes.
TEST(EarlierAgent, DISABLED_WaitsForTheEndOfItsInput)
{
    // Disabled so that an ordinary run of the tests does not wait here for its own input; the
    // guest cases ask for it by name.
    while (std::fgetc(stdin) != EOF) {
    }
}

const QVariantMap Chess = FakeWorkspace::application("/usr/games/chess", 4242);
const QVariantMap Editor = FakeWorkspace::application("/usr/bin/editor", 4343);

TEST_F(LaunchAgentLoop, StartUpReportsInOrderWithTheUsername)
{
    // What the workspace says of the process it examined stays with the agent.
    QVariantMap examinedChess = Chess;
    // The identity is put into the application's map here, so that the check of the posts below
    // has something to find if the agent let it through.
    platform::Workspace::setLaunchedProcess(examinedChess, platform::ProcessIdentity{1, 2, 3});
    workspace.applications = {examinedChess, Editor};
    workspace.active = Editor;
    // A user name the agent must replace: each post is checked below for the current user's name
    // instead of "someone".
    const QVariantMap withUser{{"Username", "someone"}};
    run([&] {
        // An agent that does not run as root sends one report more, selfHealAgent: 8 at start-up
        // instead of 7. The event posted next is then the ninth or the eighth.
        const int startUp = platform::realUserId() != 0 ? 8 : 7;
        ASSERT_TRUE(waitForReports(startUp));
        agent->postNotificationToDaemon(Prefix + "kesmarEvent", withUser);
        ASSERT_TRUE(waitForReports(startUp + 1));
    });
    // The order for root: each running application gives a launching and a launched report, then
    // the active one its activation. Without root, selfHealAgent comes second.
    QStringList expected{"workspaceActivated", "agentStart",       "appLaunchingEvent",  "appLaunchedEvent",
                         "appLaunchingEvent",  "appLaunchedEvent", "appActivationEvent", "kesmarEvent"};
    if (platform::realUserId() != 0)
        expected.insert(1, "selfHealAgent");
    EXPECT_EQ(reportNames(), expected);
    for (const auto &post : daemon.posts()) {
        EXPECT_EQ(post.userInfo.value("Username"), platform::currentUserName()) << post.name.toStdString();
        // Taking the identity out of a post must change nothing, which shows that it was not
        // there.
        EXPECT_EQ(post.userInfo, platform::Workspace::withoutLaunchedProcess(post.userInfo))
            << post.name.toStdString();
    }
    // value(0) gives an empty post when none came, so a missing report fails the comparison
    // instead of reading past the list.
    EXPECT_EQ(daemon.posts(Prefix + "appActivationEvent").value(0).userInfo.value("NSApplicationPath"),
              "/usr/bin/editor");
    EXPECT_TRUE(agent->activated());
}

// What the system keeps the watch of launches from seeing goes into the client log: what it
// cannot see at all, once at the start; each loss when it comes. Starts whose user is unknown
// go to the console alone.
TEST_F(LaunchAgentLoop, WhatTheLaunchWatchCannotSeeIsLogged)
{
    workspace.limits = "program starts cannot be followed from the kernel's exec events (the kernel refused: "
                       "fanotify: Operation not permitted), so /proc is looked at once a second instead: a "
                       "program that starts and ends between two looks is not checked at launch";
    const QString lost = "12 program starts went by unexamined (the kernel's queue of exec events was full)";
    const QString unattributed = "30 program starts ended before they were read: whose they were is unknown";
    const auto log = [] { return zuno::testing::readFile(ZBLogging::logFilePath()); };
    run([&] {
        // Sent before the loss that is waited for, so that its absence from the log, checked at
        // the end, does not merely mean that it had not been handled yet.
        workspace.emitLaunchWatchUnattributed(unattributed);
        workspace.emitLaunchWatchLost(lost);
        EXPECT_TRUE(zuno::testing::waitUntil([&] { return log().contains("12 program starts"); }));
    });
    // The limits are logged as one sentence with a fixed opening and a full stop; a count of 1
    // also rules out a repetition.
    EXPECT_EQ(log().count("Not every launch can be checked here: " + workspace.limits.toUtf8() + "."), 1)
        << log().constData();
    EXPECT_EQ(log().count("Program starts may have gone unchecked: " + lost.toUtf8() +
                          ". The applications that started meanwhile and still run were checked."),
              1)
        << log().constData();
    EXPECT_FALSE(log().contains("whose they were is unknown")) << log().constData();
}

// A watch that sees every launch it is meant to says at the start how it follows them.
TEST_F(LaunchAgentLoop, TheStartSaysHowLaunchesAreFollowed)
{
    // The body is empty because the line must come from the start and end of the agent alone, with
    // no event to prompt it.
    run([] {});
    const QByteArray log = zuno::testing::readFile(ZBLogging::logFilePath());
    EXPECT_EQ(
        log.count("Launches are followed through the kernel's exec events, with root's rights (zunoAgent "
                  "runs as root)."),
        1)
        << log.constData();
    EXPECT_FALSE(log.contains("Not every launch can be checked here")) << log.constData();
}

TEST_F(LaunchAgentLoop, SleepWakeAndPowerOff)
{
    run([&] {
        ASSERT_TRUE(agent->rescanTimerRunning());
        workspace.emitWillSleep();
        EXPECT_FALSE(agent->rescanTimerRunning()) << "no rescans while asleep";
        // The workspace holds the machine's sleep until the agent lets go. One release for one
        // sleep: none would hold the machine up.
        EXPECT_EQ(workspace.sleepDelaysReleased, 1) << "the machine may sleep once reported";
        EXPECT_TRUE(daemon.waitForPost([](const auto &p) { return p.name.endsWith("systemSleepEvent"); }));
        // Changed during the sleep, so the wake report must ask for the active application anew to
        // name chess.
        workspace.active = Chess;
        workspace.emitDidWake();
        EXPECT_TRUE(agent->rescanTimerRunning());
        EXPECT_TRUE(daemon.waitForPost([](const auto &p) {
            return p.name.endsWith("systemWakeEvent") &&
                   p.userInfo.value("NSApplicationPath") == "/usr/games/chess";
        }));
        workspace.emitWillPowerOff();
        // The wake had started the timer again, so this shows that the power-off stops it by
        // itself.
        EXPECT_FALSE(agent->rescanTimerRunning());
        EXPECT_TRUE(daemon.waitForPost([](const auto &p) { return p.name.endsWith("systemPowerOffEvent"); }));
    });
}

TEST_F(LaunchAgentLoop, ScreenAndLogoutNamesFollowTheOsVersion)
{
    for (const QByteArray version : {"10.8", "10.10"}) {
        SCOPED_TRACE(version.constData());
        setOsVersion(version);
        // The logout is heard under one name per version: UserWillLogOut on 10.8, LogoutContinued
        // on 10.10.
        const QString heard = version == "10.8" ? platform::DesktopNotifications::UserWillLogOut
                                                : platform::DesktopNotifications::LogoutContinued;
        const QString other = version == "10.8" ? platform::DesktopNotifications::LogoutContinued
                                                : platform::DesktopNotifications::UserWillLogOut;
        // The daemon's posts add up over both versions, so each round counts from where the last
        // one ended.
        const int before = daemon.posts(Prefix + "userLogOut").size();
        run([&] {
            desktop.emitNotification(platform::DesktopNotifications::ScreenSaverDidStart);
            desktop.emitNotification(platform::DesktopNotifications::ScreenIsLocked);
            desktop.emitNotification(platform::DesktopNotifications::ScreenIsUnlocked);
            desktop.emitNotification(platform::DesktopNotifications::ScreenSaverDidStop);
            // The other version's name goes first. If the agent heard it too, the round would add
            // two logouts and miss the before + 1 below.
            desktop.emitNotification(other);
            desktop.emitNotification(heard);
            EXPECT_TRUE(zuno::testing::waitUntil(
                [&] { return daemon.posts(Prefix + "userLogOut").size() > before; }));
        });
        EXPECT_EQ(daemon.posts(Prefix + "userLogOut").size(), before + 1)
            << "one logout, and the agent kept running";
    }
    // Two of each: one per version, as the screen's names do not change between them.
    for (const char *name : {"screensaverActivatedEvent", "screenLockedEvent", "screenUnlockedEvent",
                             "screensaverDeactivatedEvent"})
        EXPECT_EQ(daemon.posts(Prefix + name).size(), 2) << name;
}

TEST_F(LaunchAgentLoop, TheGuestsAgentOnTenNineEndsAtLogoutAndYieldsToAnEarlierOne)
{
    using platform::DesktopNotifications;
    // Each case: the account and version, then whether the agent ended by itself at the
    // logout, and whether an earlier agent of that account, running at start, is left alone
    // (the new one ends at once) or ended (the new one runs).
    const struct {
        bool guest;
        QByteArray version;
        // An agent that ends by itself returns 0. One that stays is ended by the body with 7, so
        // the status tells the two apart.
        bool endsAtLogout;
        bool yieldsToEarlier;
    } cases[] = {
        {true, "10.9", true, true},
        {true, "10.10", false, false},
        {false, "10.9", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.guest ? "guest " : "user ") + c.version.constData());
        setOsVersion(c.version);
        const QString user = c.guest ? QString("Guest") : platform::currentUserName();
        // The console must belong to the agent's own account, or the agent would start inactive
        // and not listen for the logout.
        console.name = user;
        const int logouts = daemon.posts(Prefix + "userLogOut").size();
        const int status = runUntilItEnds(c.guest, [&] {
            desktop.emitNotification(DesktopNotifications::LogoutContinued);
            // Nothing asks this agent to end: if the logout did not end it, the run would not come
            // to status 0.
            if (c.endsAtLogout)
                return;
            // The logout report is awaited before the agent is told to end, so that the end cannot
            // overtake it.
            EXPECT_TRUE(zuno::testing::waitUntil(
                [&] { return daemon.posts(Prefix + "userLogOut").size() > logouts; }));
            agent->exitWithStatus(7);
        });
        EXPECT_EQ(status, c.endsAtLogout ? 0 : 7);
        EXPECT_TRUE(zuno::testing::waitUntil(
            [&] { return daemon.posts(Prefix + "userLogOut").size() == logouts + 1; }));

        // The second half of each case: a copy of this program waits on its input and plays the
        // agent that was there first.
        platform::ChildProcess earlier;
        ASSERT_TRUE(earlier.start(QCoreApplication::applicationFilePath(),
                                  {"--gtest_also_run_disabled_tests",
                                   "--gtest_filter=EarlierAgent.DISABLED_WaitsForTheEndOfItsInput"},
                                  platform::ChildProcess::Options{}));
        // The new agent finds the earlier one through the pid file of the account, so the file
        // must be written before the next run.
        ASSERT_TRUE(AgentPidFile::forUser(user).write(earlier.pid()));
        const int starts = daemon.posts(Prefix + "agentStart").size();
        // The 7 shows that the new agent got as far as running the body; 0 shows that it gave way
        // before.
        EXPECT_EQ(runUntilItEnds(c.guest, [&] { agent->exitWithStatus(7); }), c.yieldsToEarlier ? 0 : 7);
        if (c.yieldsToEarlier) {
            EXPECT_FALSE(earlier.hasExited());
            QFile log(ZBLogging::logFilePath());
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            EXPECT_TRUE(
                log.readAll().contains("zunoAgent for guest account on 10.9 is already running...exiting"));
        } else
            EXPECT_TRUE(zuno::testing::waitUntil([&] { return earlier.hasExited(); }));
        // Only an agent that goes on reports its start. One that yields leaves the count as it
        // was, for example 3 and still 3, where the other goes to 4.
        const int expectedStarts = starts + (c.yieldsToEarlier ? 0 : 1);
        EXPECT_TRUE(zuno::testing::waitUntil(
            [&] { return daemon.posts(Prefix + "agentStart").size() == expectedStarts; }));
        // Needed for the yielding case, where the earlier agent still runs; in the others it has
        // already been ended.
        earlier.kill();
        earlier.waitForExit();
    }
}

TEST_F(LaunchAgentLoop, EveryNameButOneIsLoggedOnRequest)
{
    auto &center = platform::DistributedNotificationCenter::defaultCenter();
    // The test's own observer, under an empty name, hears every post. It tells when the last one
    // has been delivered.
    QStringList heard;
    QObject observing;
    center.addObserver(
        QString(), [&](const auto &n) { heard << n.name; }, &observing);
    ::testing::internal::CaptureStdout();
    run(
        [&] {
            // The one name left out of the log. It is posted first, so that it would have been
            // printed by the time the last name is heard.
            center.postNotificationName("D3ArurazChanged", {}, {}, 0);
            center.postNotificationName("com.example.first", "thing", {{"count", 1}}, 0);
            // Posts arrive in order: once this one is heard, the agent has seen the rest.
            center.postNotificationName("com.example.last", {}, {}, 0);
            EXPECT_TRUE(zuno::testing::waitUntil([&] { return heard.contains("com.example.last"); }));
        },
        {"-allNotifications", "-verbose"});
    const QString out = QString::fromStdString(::testing::internal::GetCapturedStdout());
    const QString line = "Received notification (User: " + platform::currentUserName() + "): name = ";
    EXPECT_TRUE(out.contains("Installing the *any* event handler...")) << out.toStdString();
    // The user info is printed as compact JSON. A post without object or info, as the last one,
    // gives an empty text and {}.
    EXPECT_TRUE(out.contains(line + "com.example.first; object = thing; userInfo = {\"count\":1}"))
        << out.toStdString();
    EXPECT_TRUE(out.contains(line + "com.example.last; object = ; userInfo = {}")) << out.toStdString();
    EXPECT_FALSE(out.contains("D3ArurazChanged")) << out.toStdString();
}

TEST_F(LaunchAgentLoop, AnInactiveAgentHearsOnlyTheSessionsReturnOnce)
{
    // Another user holds the console, so the agent starts inactive.
    console.name = "somebody-else";
    workspace.active = Chess;
    // Launches are followed only while the agent listens for them.
    const auto watching = [&] { return !workspace.watched.isEmpty() && workspace.watched.last(); };
    run([&] {
        EXPECT_FALSE(agent->activated());
        EXPECT_FALSE(watching());
        // Every activation check of an inactive agent installs its listener anew.
        for (int i = 0; i < 3; ++i)
            agent->activatedApplication();
        // These three reach an agent that must not hear them; the check at the end finds no report
        // of any of them.
        workspace.emitLaunch(Editor);
        workspace.emitTerminate(Editor);
        workspace.emitWillSleep();
        // Were the three listeners installed above all still there, this one return would be
        // reported more than once and the final count of 3 exceeded.
        workspace.emitSessionDidBecomeActive();
        EXPECT_TRUE(agent->activated());
        EXPECT_TRUE(watching());
        workspace.emitSessionDidResignActive();
        EXPECT_FALSE(agent->activated());
        EXPECT_FALSE(agent->rescanTimerRunning());
        EXPECT_FALSE(watching());
        workspace.emitSessionDidBecomeActive();
        EXPECT_TRUE(agent->rescanTimerRunning());
        EXPECT_TRUE(watching());
        EXPECT_TRUE(
            daemon.waitForPost([](const auto &p) { return p.name.endsWith("workspaceDeactivated"); }));
        // Waits for at least three; the exact count is taken after the run, when a surplus report
        // would show too.
        EXPECT_TRUE(zuno::testing::waitUntil(
            [&] { return daemon.posts(Prefix + "workspaceActivated").size() >= 3; }));
    });
    EXPECT_FALSE(watching()) << "an agent that ends watches no more";
    EXPECT_EQ(daemon.posts(Prefix + "workspaceActivated").size(), 3) << "construction and two returns";
    EXPECT_EQ(daemon.posts(Prefix + "workspaceDeactivated").size(), 1);
    for (const char *name :
         {"appLaunchedEvent", "appTerminatedEvent", "systemSleepEvent", "appActivationEvent"})
        EXPECT_TRUE(daemon.posts(Prefix + name).isEmpty()) << name;
}

TEST_F(LaunchAgentLoop, TheRescanTimerRunsOnceWhateverStartedIt)
{
    // The rescan reads the process table once per tick.
    class CountingTable : public platform::ProcessTable {
    public:
        // An empty table that reads well: the rescan finds nothing to act on, and the count of
        // reads is all that is measured.
        bool snapshot(QList<platform::ProcessEntry> &entries) const override
        {
            entries.clear();
            ++snapshots;
            return true;
        }
        mutable int snapshots = 0;
    } table;
    // The factory is process-wide and refers to the local table, so it must be taken back before
    // this test returns.
    LaunchAgentCommand::setStrategyFactory(
        [&] { return std::make_unique<EnforceRestrictionsAgentStrategy>(RestrictionServices{&table}); });
    run([&] {
        workspace.emitDidWake();
        workspace.emitSessionDidBecomeActive();
        EXPECT_EQ(table.snapshots, 1) << "the session's return looks at once";
        // The third request for a timer, after the wake and the session's return. With more than
        // one timer running, a single interval would add more than one read: the count goes 1, 2,
        // 3.
        agent->startFewSecondsTimer();
        clock.advance(LaunchAgentCommand::RescanIntervalMs);
        EXPECT_EQ(table.snapshots, 2);
        clock.advance(LaunchAgentCommand::RescanIntervalMs);
        EXPECT_EQ(table.snapshots, 3);
        workspace.emitWillSleep();
        // Three whole intervals without a read: a timer left over from one of the starts would
        // show here.
        clock.advance(3 * LaunchAgentCommand::RescanIntervalMs);
        EXPECT_EQ(table.snapshots, 3) << "sleep stops the one timer";
    });
    LaunchAgentCommand::setStrategyFactory(nullptr);
}

TEST_F(LaunchAgentLoop, AnExceptionLeavingAHandlerEndsTheRun)
{
    class FailingTable : public platform::ProcessTable {
    public:
        bool snapshot(QList<platform::ProcessEntry> &) const override
        {
            // Thrown from inside the rescan, so it must travel from the timer's handler through
            // the agent's event loop to the caller.
            throw ZUNOException("ProcessTableException", "The process table cannot be read.");
        }
    } table;
    LaunchAgentCommand::setStrategyFactory(
        [&] { return std::make_unique<EnforceRestrictionsAgentStrategy>(RestrictionServices{&table}); });
    // The program's handler prints the reason under "There was an error." and ends with 1.
    QString reason;
    // The reason stays empty when nothing is thrown, and the comparison below then fails. The
    // factory is reset between the two, after the catch, so that it happens on both paths.
    try {
        runUntilItEnds(false, [&] { clock.advance(LaunchAgentCommand::RescanIntervalMs); });
    } catch (const ZUNOException &exception) {
        reason = exception.reason();
    }
    LaunchAgentCommand::setStrategyFactory(nullptr);
    EXPECT_EQ(reason, "The process table cannot be read.");
}

TEST_F(LaunchAgentLoop, BadgeNotificationsFromTheUserJoinOneRun)
{
    run([&] {
        for (int i = 0; i < 5; ++i)
            agent->updateBadgeQuantityDelayed(
                {Prefix + "updateBadgeQuantity", {}, {}, platform::realUserId()});
        // A notification from another user and one whose sender is unknown: neither may count as
        // the user's own.
        agent->updateBadgeQuantityDelayed({Prefix + "updateBadgeQuantity", {}, {}, 65534});
        agent->updateBadgeQuantityDelayed({Prefix + "updateBadgeQuantity", {}, {}, std::nullopt});
        // The delay is passed on the manual clock, but the tool is a real process: its run has to
        // be waited for.
        clock.advance(LaunchAgentCommand::BadgeDelayMs);
        EXPECT_TRUE(zuno::testing::waitUntil([&] { return clientTool->tool().runCount() >= 1; }));
        EXPECT_EQ(clientTool->tool().recordedArguments(), QStringList{"notify"});
        // The foreign notifications above could have been hidden by the run that was due anyway.
        // This one comes with nothing pending, so it would start a second run if it were heard.
        agent->updateBadgeQuantityDelayed({Prefix + "updateBadgeQuantity", {}, {}, 65534});
        clock.advance(LaunchAgentCommand::BadgeDelayMs);
    });
    EXPECT_EQ(clientTool->tool().runCount(), 1);
}

TEST_F(LaunchAgentLoop, StopAndManageOnlyFromRoot)
{
    zuno::testing::FakeTool launchctl(root.makePath("tools"), "launchctl");
    platform::overrideTool("/bin/launchctl", launchctl.path());
    const QString stop = Prefix + "stopDaemon";
    const QString manage = Prefix + "manage";
    int status = run([&] {
        // A sender that is not root and a sender that is unknown are both refused, for the stop
        // and for the removal.
        for (const std::optional<uint> uid : {std::optional<uint>(65534), std::optional<uint>()}) {
            agent->stopAgent({stop, {}, {}, uid});
            agent->removeAgent({manage, {}, {}, uid});
        }
        EXPECT_FALSE(launchctl.ran());
        // The same message with uid 0 is obeyed. The agent unloads its launchd job and ends with
        // 0, which ends the run.
        agent->stopAgent({stop, {}, {}, 0u});
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(launchctl.recordedArguments(),
              QStringList({"unload", "/Library/LaunchAgents/com.zunosoftware.zuno.agent.plist"}));
    // The agent of the first run has ended, so the removal needs a run of its own. It removes the
    // job by its label, where the stop unloads it by its file.
    status = run([&] { agent->removeAgent({manage, {}, {}, 0u}); });
    EXPECT_EQ(launchctl.recordedArguments(), QStringList({"remove", "com.zunosoftware.zuno.agent"}));
    platform::overrideTool("/bin/launchctl", QString());
}

TEST_F(LaunchAgentLoop, TheEndRequestReportsTheLogoutAndEnds)
{
    agent = ZBCommand::create<LaunchAgentCommand>(QStringList{"zunoAgent", "launchAgent"});
    // The timer fires once an event loop runs, so both signals arrive while execute() is under
    // way. The termination alone has to end it.
    QTimer::singleShot(0, [&] {
        desktop.emitNotification(platform::DesktopNotifications::LogoutContinued);
        desktop.emitTermination();
    });
    EXPECT_EQ(agent->execute(), 0);
    // The logout and the termination come one after the other, yet they make one report.
    EXPECT_EQ(daemon.posts(Prefix + "userLogOut").size(), 1);
}

TEST_F(LaunchAgentLoop, ReportsReachADaemonThatComesLateOrRestarts)
{
    // A log that cannot be opened yet counts as 0 lines, so the waits below simply look again.
    const auto logLines = [](const char *part) {
        QFile log(ZBLogging::logFilePath());
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count(part)) : 0;
    };
    // The number in each report tells later which ones arrived, and in what order.
    const auto post = [&](int n) { agent->postNotificationToDaemon(Prefix + "kesmarEvent", {{"n", n}}); };
    const auto reached = [&](int n) {
        return daemon.waitForPost([n](const auto &p) { return p.userInfo.value("n").toInt() == n; });
    };
    daemon.vanish();
    run([&] {
        post(1);
        daemon.vend();
        // The agent must have noticed the daemon before the next report, or that one could be
        // dropped like the first.
        ASSERT_TRUE(zuno::testing::waitUntil([&] { return logLines("daemon is on the bus") == 1; }));
        post(2);
        EXPECT_TRUE(reached(2));
        daemon.restart();
        ASSERT_TRUE(zuno::testing::waitUntil([&] { return logLines("daemon is on the bus") == 2; }));
        post(3);
        EXPECT_TRUE(reached(3));
    });
    QList<int> numbers;
    for (const auto &p : daemon.posts(Prefix + "kesmarEvent"))
        numbers << p.userInfo.value("n").toInt();
    EXPECT_EQ(numbers, QList<int>({2, 3})) << "the report without a daemon is dropped, never retried";
    // The daemon was gone before the agent started, so only the restart is logged as a departure.
    // The two arrivals are the late start and the return after the restart.
    EXPECT_EQ(logLines("daemon left the bus"), 1);
    EXPECT_EQ(logLines("daemon is on the bus"), 2);
}

// Whether a window is shown on the X display (a private server: only the test's).
bool windowShownOn(const QByteArray &display)
{
    QProcess search;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The display is set for the search alone; the test's own environment, which the agent
    // inherits, does not name it.
    environment.insert("DISPLAY", QString::fromLatin1(display));
    search.setProcessEnvironment(environment);
    search.start("xdotool", {"search", "--onlyvisible", "--class", "."});
    // A search that times out, fails or prints no window counts as nothing shown.
    return search.waitForFinished(zuno::testing::scaledMsecs(std::chrono::seconds(10))) &&
           search.exitCode() == 0 && !search.readAllStandardOutput().isEmpty();
}

// A root agent shows the message window as its user, through su, which clears the environment:
// the window still reaches the display of the user's console session. The agent's end closes a
// window still open.
TEST_F(LaunchAgentLoop, ARootAgentsMessageWindowReachesItsUsersDisplay)
{
    ZUNO_SKIP_UNLESS_ROOT("an agent with root's rights for nobody");
    zuno::testing::PrivateXServer x;
    ASSERT_TRUE(x.isRunning()) << "Xvfb is needed";
    // nobody may be unable to reach the build folder, so the helper is run from a copy made for
    // other users. Where even that cannot run, the case is skipped.
    const zuno::testing::ProgramsForOtherUsers programs({ZUNO_HELPER});
    if (!programs.failure().isEmpty())
        GTEST_SKIP() << "nobody cannot run zunoHelper: " << programs.failure().toStdString();
    const QString helper = "/Library/Application Support/ZUNO/bin/zunoHelper.app/Contents/MacOS/zunoHelper";
    platform::overrideTool(helper, programs.path(ZUNO_HELPER));
    // su as it runs a command for nobody: as that user, with an environment of its own making
    // (a home, the staged libraries and the test's root; never the display). nobody's session
    // has its runtime folder, which the session's environment names.
    const QString home = root.makePath("home/nobody");
    const QString runtime = root.makePath("run/user/65534");
    for (const QString &folder : {home, runtime}) {
        QDir().mkpath(folder);
        ::chown(QFile::encodeName(folder).constData(), zuno::testing::UnprivilegedId,
                zuno::testing::UnprivilegedId);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    // nobody must be able to pass through the parent folders to reach its own two, which are
    // closed to others.
    for (const QString &folder : {root.path(), root.makePath("run"), root.makePath("run/user")})
        ::chmod(QFile::encodeName(folder).constData(), 0755);
    const zuno::testing::FakeTool su(root.path(), "su");
    su.setReadsStdin(false);
    QByteArray staged =
        "HOME='" + QFile::encodeName(home) + "' ZUNO_ROOT='" + QFile::encodeName(root.path()) + "'";
    for (const QString &entry : programs.environment())
        staged += " '" + entry.toUtf8() + "'";
    // The agent calls su with -l, the user, -c and the command, so $2 is the user and $4 the
    // command. "env -i" drops everything the agent had; the display can then come only from what
    // the agent puts into the command or the helper finds itself.
    su.setScript("exec /usr/bin/env -i " + staged + " /usr/sbin/runuser -u \"$2\" -- /bin/sh -c \"$4\"");
    platform::overrideTool("/usr/bin/su", su.path());
    zuno::testing::FakeLogin1 login1(bus.address());
    ASSERT_TRUE(login1.isRunning());
    login1.addSession("msg", "seat0", zuno::testing::UnprivilegedId, "nobody", true);
    // The session's Display property names the private server: this is where the user's display
    // can be learned.
    login1.setSessionProperties(
        "msg", {{"Type", "x11"}, {"Class", "user"}, {"Display", QString::fromLatin1(x.display())}});

    EXPECT_EQ(run(
                  [&] {
                      agent->displayMessage("Restart tonight");
                      EXPECT_TRUE(zuno::testing::waitUntil([&] { return windowShownOn(x.display()); },
                                                           std::chrono::seconds(90)))
                          << "su ran: " << su.recordedArguments().join(' ').toStdString();
                  },
                  {}, "nobody"),
              0);
    // The fourth argument, the command itself, is left out of the comparison.
    EXPECT_EQ(su.recordedArguments().mid(0, 3), QStringList({"-l", "nobody", "-c"}));
    // Destroys the agent while the window is still open; the run's end alone is not what is tested
    // here.
    agent.reset();
    EXPECT_TRUE(
        zuno::testing::waitUntil([&] { return !windowShownOn(x.display()); }, std::chrono::seconds(10)))
        << "the agent's end closes the window";
    platform::overrideTool("/usr/bin/su", QString());
    platform::overrideTool(helper, QString());
}

} // namespace

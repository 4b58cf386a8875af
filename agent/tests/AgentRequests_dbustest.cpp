// The daemon's requests to the agent in-process: the agent's loop on a private bus with the
// daemon's stand-in and the client tool's double; each case posts requests as the daemon and
// reads the answers the daemon received.

#include "LaunchAgentLoop.h"
#include "agent/OvaneNotifications.h"
#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "platform/CurrentProcess.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <atomic>
#include <future>
#include <thread>

using namespace zuno;
using namespace zuno::agent;
using namespace zuno::daemonlink;
using testkit::Prefix;
using zuno::testing::FakeClientTool;
using zuno::testing::waitUntil;

namespace {

class AgentRequests : public testkit::LaunchAgentLoop {
protected:
    void SetUp() override
    {
        LaunchAgentLoop::SetUp();
        // No directory-user lookup unless a case asks for one.
        daemon.setVrqUrl(QString());
    }

    QVariantMap request(const QString &entityType, const QString &requestType,
                        const QVariantMap &keys = {}) const
    {
        QVariantMap request{{EntityTypeKey, entityType},
                            {RequestTypeKey, requestType},
                            {LocalUsernameKey, platform::currentUserName()}};
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            request.insert(it.key(), it.value());
        return request;
    }
    QVariantMap policy(const QVariantMap &keys = {{EntityIdKey, 12}}) const
    {
        return request(PolicyEntity, TriggerPolicyRequest, keys);
    }
    // Posts as the daemon; the future is ready when the agent has replied to the call.
    std::shared_future<void> send(const QVariantMap &request) { return daemon.postToAgents(request); }
    static bool replied(const std::shared_future<void> &call)
    {
        return waitUntil([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                         std::chrono::seconds(10));
    }
    QList<QVariantMap> answers() const
    {
        QList<QVariantMap> answers;
        for (const auto &post : daemon.posts(AgentResponseEventName))
            if (post.refusal.isEmpty())
                answers << post.userInfo;
        return answers;
    }
    static QStringList types(const QList<QVariantMap> &answers)
    {
        QStringList types;
        for (const QVariantMap &answer : answers)
            types << answer.value(ResponseTypeKey).toString();
        return types;
    }
    // Output chunks joined, each answer of an OutputData kind.
    static QString output(const QList<QVariantMap> &answers)
    {
        QString all;
        for (const QVariantMap &answer : answers)
            if (answer.value(ResponseTypeKey) == OutputDataResponse)
                all += answer.value(DataKey).toString();
        return all;
    }
    bool waitForAnswer(const QString &type, int count = 1)
    {
        return waitUntil([&] { return types(answers()).count(type) >= count; }, std::chrono::seconds(10));
    }
    int logCount(const QString &line) const
    {
        QFile log(ZBLogging::logFilePath());
        return log.open(QIODevice::ReadOnly) ? int(log.readAll().count(line.toUtf8())) : 0;
    }
    // What the agent receives of request: the daemon adds its lookup keys.
    static QVariantMap delivered(QVariantMap request)
    {
        request.insert(VrqUrlKey, QStringLiteral(""));
        request.insert(AllowInvalidCertificateKey, false);
        return request;
    }
    static QStringList policyArguments(const QString &id)
    {
        return {"policy", "-id", id, "-showSteps", "-username", "", "-ovaneOnly", "-forceNoKesmar"};
    }
};

TEST_F(AgentRequests, APolicyRunAnswersEachStepWithItsOwnKeys)
{
    const QList<FakeClientTool::Chunk> chunks = FakeClientTool::defaultPolicyOutput();
    const struct {
        const char *what;
        QVariantMap keys;
        std::function<void()> prepare;
        QString id;           // the "-id" argument; null: the tool never ran
        QString last;         // the last answer
        qint64 errorCode = 0; // of PolicyError
    } cases[] = {
        {"happy, the request's Username replaced",
         {{EntityIdKey, 12}, {UsernameKey, "someone-else"}},
         [] {},
         "12",
         FinishedResponse},
        {"exit 3",
         {{EntityIdKey, 12}},
         [&] { clientTool->setPolicyOutput(chunks, 10, 3); },
         "12",
         PolicyErrorResponse,
         3},
        {"no EntityId", {}, [] {}, "0", FinishedResponse},
        {"EntityId as text", {{EntityIdKey, "12"}}, [] {}, "12", FinishedResponse},
        {"tool missing",
         {{EntityIdKey, 7}},
         [&] { QFile::remove(clientTool->path()); },
         QString(),
         PolicyErrorResponse,
         -1},
    };
    run([&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            clientTool = std::make_unique<FakeClientTool>();
            c.prepare();
            const int before = answers().size();
            const QVariantMap sent = policy(c.keys);
            ASSERT_TRUE(replied(send(sent))) << "the daemon's call returns after the last answer";
            const QList<QVariantMap> got = answers().mid(before);
            ASSERT_FALSE(got.isEmpty());
            EXPECT_EQ(got.last().value(ResponseTypeKey), c.last);
            for (const QVariantMap &answer : got) {
                EXPECT_EQ(answer.value(UsernameKey), platform::currentUserName());
                EXPECT_EQ(answer.value(EntityIdKey), sent.value(EntityIdKey));
                EXPECT_EQ(answer.value(RequestTypeKey), TriggerPolicyRequest);
            }
            if (c.id.isNull()) {
                EXPECT_EQ(types(got), QStringList({MessageReceivedResponse, PolicyErrorResponse}));
            } else {
                const auto runs = clientTool->runs("policy");
                ASSERT_EQ(runs.size(), 1);
                EXPECT_EQ(runs[0].arguments, policyArguments(c.id));
                EXPECT_TRUE(runs[0].stdinAtEnd);
                EXPECT_TRUE(runs[0].path.endsWith(":/usr/local/zuno/bin")) << runs[0].path.toStdString();
                const QStringList kinds = types(got);
                EXPECT_EQ(kinds.mid(0, 2), QStringList({MessageReceivedResponse, StartedResponse}));
                EXPECT_EQ(kinds.count(OutputDataResponse), kinds.size() - 3)
                    << kinds.join(", ").toStdString();
                EXPECT_EQ(got[1].value(ProcessIdKey).toLongLong(), runs[0].pid);
                EXPECT_EQ(output(got), FakeClientTool::joined(chunks)) << "stderr merged, characters whole";
            }
            if (c.last == PolicyErrorResponse) {
                const auto error = got.last().value(ErrorKey).value<ZUNOError>();
                EXPECT_EQ(error.domain(), TaskErrorsDomain);
                EXPECT_EQ(error.code(), c.errorCode);
            }
        }
    });
}

TEST_F(AgentRequests, AKillEndsOnlyTheRunItNames)
{
    const QString Kill = KillRequest;
    // Each case: the kill's ProcessId (nullopt: the running child's), whether the run ends.
    const struct {
        const char *what;
        std::optional<qint64> processId;
        bool ends;
    } cases[] = {
        {"ProcessId 0", 0, true},
        {"the running pid", std::nullopt, true},
        {"another pid", 999999, false},
    };
    clientTool->setPolicyOutput({{"waiting\n"}}, 10, 9);
    clientTool->setPolicyWaitsForEnd(true);
    run([&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            const int before = answers().size();
            const auto call = send(policy());
            ASSERT_TRUE(waitUntil([&] { return types(answers().mid(before)).contains(OutputDataResponse); },
                                  std::chrono::seconds(10)));
            const qint64 pid = answers().mid(before).value(1).value(ProcessIdKey).toLongLong();
            ASSERT_GT(pid, 0);
            // The kill is answered while the run still goes on: the main thread is free.
            ASSERT_TRUE(
                replied(send(request(PolicyEntity, Kill, {{ProcessIdKey, c.processId.value_or(pid)}}))));
            if (!c.ends) {
                EXPECT_FALSE(call.wait_for(std::chrono::seconds(0)) == std::future_status::ready);
                ASSERT_TRUE(replied(send(request(PolicyEntity, Kill, {{ProcessIdKey, pid}}))));
            }
            ASSERT_TRUE(replied(call));
            EXPECT_EQ(answers().last().value(ResponseTypeKey), FinishedResponse)
                << "killed with status 143: Finished";
            EXPECT_EQ(types(answers().mid(before)).count(FinishedResponse), 1);
        }
        // With no run a kill does nothing.
        const int before = answers().size();
        ASSERT_TRUE(replied(send(request(PolicyEntity, Kill, {{ProcessIdKey, 0}}))));
        clientTool->setPolicyWaitsForEnd(false);
        ASSERT_TRUE(replied(send(policy())));
        EXPECT_EQ(types(answers().mid(before)).value(0), MessageReceivedResponse) << "nothing for the kill";
        EXPECT_EQ(answers().last().value(ResponseTypeKey), PolicyErrorResponse)
            << "a later run is not taken for killed";
    });
}

TEST_F(AgentRequests, OverlappingPoliciesRunInTurnWithTheirOwnKeys)
{
    clientTool->setPolicyOutput(FakeClientTool::defaultPolicyOutput(), 30);
    run([&] {
        const auto first = send(policy({{EntityIdKey, 1}}));
        const auto second = send(policy({{EntityIdKey, 2}}));
        ASSERT_TRUE(replied(first));
        ASSERT_TRUE(replied(second));
        const QList<QVariantMap> got = answers();
        QList<qint64> order;
        for (const QVariantMap &answer : got)
            if (answer.value(ResponseTypeKey) != MessageReceivedResponse)
                order << answer.value(EntityIdKey).toLongLong();
        // Each run's answers together: all of 1, then all of 2.
        QList<qint64> sorted = order;
        std::stable_sort(sorted.begin(), sorted.end());
        EXPECT_EQ(order, sorted);
        qsizetype firstFinished = -1;
        for (qsizetype i = 0; i < got.size(); ++i)
            if (got[i].value(ResponseTypeKey) == FinishedResponse && firstFinished < 0)
                firstFinished = i;
        EXPECT_EQ(types(got.mid(0, firstFinished)).count(MessageReceivedResponse), 2)
            << "both accepted at once";
        const auto runs = clientTool->runs("policy");
        ASSERT_EQ(runs.size(), 2);
        for (const QVariantMap &answer : got) {
            if (answer.value(ResponseTypeKey) == StartedResponse) {
                EXPECT_EQ(answer.value(ProcessIdKey).toLongLong(),
                          runs[answer.value(EntityIdKey).toInt() - 1].pid);
            }
        }
        for (const qint64 id : {1, 2}) {
            QList<QVariantMap> own;
            for (const QVariantMap &answer : got)
                if (answer.value(EntityIdKey).toLongLong() == id)
                    own << answer;
            EXPECT_EQ(output(own), FakeClientTool::joined(FakeClientTool::defaultPolicyOutput()));
        }
    });
}

TEST_F(AgentRequests, MdmInventoryNotifyAndUnhandledRequests)
{
    const QString own = platform::currentUserName();
    run([&] {
        // User-level MDM: the sentence anywhere, another text, nothing.
        const struct {
            QByteArray output;
            QString type;
            QString message;
        } mdm[] = {
            {"Enrolling...\nThe computer was successfully enrolled in MDM\n", FinishedResponse, {}},
            {"The computer was not enrolled", ErrorResponse, "The computer was not enrolled"},
            {"", ErrorResponse, ""},
        };
        for (const auto &c : mdm) {
            SCOPED_TRACE(c.output.constData());
            clientTool->setMdmOutput(c.output);
            const int before = answers().size();
            ASSERT_TRUE(replied(send(request(ConfigProfileEntity, EnableUserLevelMdmRequest))));
            ASSERT_TRUE(waitUntil([&] { return answers().size() > before; }));
            const QList<QVariantMap> got = answers().mid(before);
            EXPECT_EQ(types(got), QStringList{c.type}) << "no MessageReceived";
            if (c.type == ErrorResponse) {
                EXPECT_EQ(got[0].value(ErrorMsgKey), c.message);
                const auto error = got[0].value(ErrorKey).value<ZUNOError>();
                EXPECT_EQ(error.domain(), CoreErrorsDomain);
                EXPECT_EQ(error.code(), -1);
            }
        }
        EXPECT_EQ(clientTool->runs("mdm").value(0).arguments, QStringList({"mdm", "-userLevelMdm"}));

        // Inventory: Finished whatever its status.
        clientTool->setKesmarStatus(1);
        int before = answers().size();
        ASSERT_TRUE(replied(send(request(GeneralEntity, KesmarRequest))));
        ASSERT_TRUE(waitUntil([&] { return answers().size() > before; }));
        EXPECT_EQ(types(answers().mid(before)), QStringList{FinishedResponse});

        // Notify: the run has happened when the call returns, and nothing is answered.
        before = answers().size();
        ASSERT_TRUE(replied(send(request(GeneralEntity, TriggerNotifyRequest))));
        EXPECT_EQ(clientTool->runs("notify").size(), 1);

        // Unhandled pairs: their line, nothing run, nothing answered.
        const QVariantMap unhandled[] = {
            request(PolicyEntity, "Other"),
            request(ConfigProfileEntity, "Other"),
            request(GeneralEntity, "Other"),
            request(AppEntity, "Other"),
        };
        for (const QVariantMap &r : unhandled) {
            const QString line = ZUNODaemonMessages::unhandledRequestText(delivered(r));
            ASSERT_TRUE(replied(send(r)));
            EXPECT_EQ(logCount(line), 1) << line.toStdString();
        }
        EXPECT_TRUE(logCount("Policy request type of  \"Other\" is unhandled by the agent: ") == 1);
        EXPECT_EQ(answers().size(), before);
        EXPECT_EQ(clientTool->tool().runCount(), 5);
    });
}

// The notify runs go one at a time, but nothing waits on the one going: requests that come while
// it hangs are answered at once and share the one run that follows it.
TEST_F(AgentRequests, ANotifyRunThatHangsHoldsUpNoLaterRequest)
{
    run([&] {
        clientTool->holdNextNotify();
        // The held run ends with the case whatever it finds, so that the agent's end, which
        // waits for its workers, is not held up.
        const auto release = qScopeGuard([&] { clientTool->releaseNotify(); });
        const auto first = send(request(GeneralEntity, TriggerNotifyRequest));
        ASSERT_TRUE(waitUntil([&] { return clientTool->runs("notify").size() == 1; }));
        ASSERT_TRUE(replied(send(request(GeneralEntity, TriggerNotifyRequest))));
        ASSERT_TRUE(replied(send(request(GeneralEntity, TriggerNotifyRequest))));
        EXPECT_NE(first.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        EXPECT_EQ(clientTool->runs("notify").size(), 1) << "none beside the one that hangs";
        clientTool->releaseNotify();
        ASSERT_TRUE(replied(first)) << "answered after its run and the one that follows it";
        EXPECT_EQ(clientTool->runs("notify").size(), 2);
    });
}

// A notify run that hangs is ended at its bound, on the clock, with one line in the client log;
// the run that the requests meanwhile wait for goes on after it.
TEST_F(AgentRequests, AHungNotifyRunEndsAtItsBoundWithOneLineAndTheNextRunGoesOn)
{
    const QString line = QStringLiteral("The timeout was reached before the command finished executing.");
    run([&] {
        clientTool->holdNextNotify();
        const auto release = qScopeGuard([&] { clientTool->releaseNotify(); });
        send(request(GeneralEntity, TriggerNotifyRequest));
        ASSERT_TRUE(waitUntil([&] { return clientTool->runs("notify").size() == 1; }));
        ASSERT_TRUE(replied(send(request(GeneralEntity, TriggerNotifyRequest))));
        EXPECT_EQ(logCount(line), 0);
        clock.advance(zuno::agent::AgentRequests::kNotifyRunBoundSeconds * 1000 + 1);
        ASSERT_TRUE(waitUntil([&] { return clientTool->runs("notify").size() == 2; }))
            << "the run that waited did not go on";
        ASSERT_TRUE(waitUntil([&] { return logCount(line) >= 1; }));
        EXPECT_EQ(logCount(line), 1);
    });
}

// The agent's end ends a notify run that hangs instead of waiting for it. A watchdog ends the
// run if the end has not come within its deadline, so that the case ends either way.
TEST_F(AgentRequests, TheAgentsEndEndsAHungNotifyRun)
{
    clientTool->holdNextNotify();
    run([&] {
        send(request(GeneralEntity, TriggerNotifyRequest));
        ASSERT_TRUE(waitUntil([&] { return clientTool->runs("notify").size() == 1; }));
    });
    std::promise<void> ended;
    std::atomic<bool> released{false};
    std::thread watchdog([&, done = ended.get_future()] {
        if (done.wait_for(zuno::testing::scaled(std::chrono::seconds(10))) == std::future_status::ready)
            return;
        released = true;
        clientTool->releaseNotify();
    });
    agent.reset();
    ended.set_value();
    watchdog.join();
    EXPECT_FALSE(released) << "the end waited for the hung run";
}

TEST_F(AgentRequests, TheAgentTakesOnlyRequestsForItsUser)
{
    // A policy request with an unhandled type: its log line shows that the agent took it. The
    // daemon delivers every request, as it does to root's observer, whoever runs the test: the
    // agent's own choice is what counts here.
    daemon.setOpenAccess(true);
    const QString own = platform::currentUserName();
    const struct {
        const char *what;
        QString agentUser;
        std::optional<QString> localUsername;
        bool taken;
    } cases[] = {
        {"absent", own, std::nullopt, true},
        {"empty", own, "", true},
        {"own", own, own, true},
        {"Alice to alice", "alice", "Alice", false},
        {"agent root", "root", "someone", true},
        {"agent without a name", "", "someone", true},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap r{{EntityTypeKey, PolicyEntity}, {RequestTypeKey, QStringLiteral("Probe%1").arg(++n)}};
        if (c.localUsername)
            r.insert(LocalUsernameKey, *c.localUsername);
        console.name = c.agentUser;
        run(
            [&] {
                // An agent without a name never owns the console: it subscribes here.
                agent->registerForOvaneMessageRelayedFromDaemon();
                ASSERT_TRUE(replied(send(r)));
            },
            {}, c.agentUser);
        EXPECT_EQ(logCount(ZUNODaemonMessages::unhandledRequestText(delivered(r))), c.taken ? 1 : 0);
    }
}

TEST_F(AgentRequests, OneRegistrationPerDaemonAndOnlyTheDaemonMayCall)
{
    run([&] {
        ASSERT_TRUE(waitUntil([&] { return daemon.observers(AgentRequestEventName).size() == 1; }));
        // Activations after the first keep the one registration.
        workspace.emitSessionDidResignActive();
        workspace.emitSessionDidBecomeActive();
        workspace.emitSessionDidBecomeActive();
        daemon.restart();
        ASSERT_TRUE(waitUntil([&] { return daemon.observers(AgentRequestEventName).size() == 1; }));
        workspace.emitSessionDidBecomeActive();
        ASSERT_TRUE(replied(send(request(GeneralEntity, TriggerNotifyRequest))));
        EXPECT_EQ(daemon.observers(AgentRequestEventName).size(), 1);
        EXPECT_EQ(clientTool->runs("notify").size(), 1) << "answered exactly once";

        // Another connection calling the agent's observer directly.
        const auto record = daemon.observers(AgentRequestEventName).value(0);
        QDBusConnection other = QDBusConnection::connectToBus(qEnvironmentVariable("ZUNO_DAEMON_BUS_ADDRESS"),
                                                              QStringLiteral("zuno-intruder"));
        QDBusMessage call = QDBusMessage::createMethodCall(
            record.service, record.path, "com.zunosoftware.zuno.NotificationObserver", "Deliver");
        call << RequestFromZunoDaemonSelector << QVariantMap(request(GeneralEntity, TriggerNotifyRequest));
        // The agent serves its observer on this thread: the call is waited for in its loop.
        const QDBusPendingCall pending = other.asyncCall(call);
        ASSERT_TRUE(waitUntil([&] { return pending.isFinished(); }));
        EXPECT_EQ(pending.error().name(), AccessDeniedError);
        QDBusConnection::disconnectFromBus(QStringLiteral("zuno-intruder"));
        EXPECT_EQ(clientTool->runs("notify").size(), 1) << "the intruder ran nothing";
    });
}

TEST_F(AgentRequests, ClicksCountFromTheUserAndRootAndNameOnlyPlainPolicyIds)
{
    const QString clicked = Prefix + "didReceiveNotification";
    const uint own = platform::realUserId();
    // Each case: the sender, the policyid, whether a policy run starts.
    const struct {
        const char *what;
        std::optional<uint> sender;
        QVariant policyId;
        bool runs;
    } cases[] = {
        {"own user", own, "12", true},
        {"root", 0u, "12", true},
        {"another user", 65534u, "12", false},
        {"unknown sender", std::nullopt, "12", false},
        {"-1", own, "-1", false},
        {"12abc", own, "12abc", false},
        {"leading blank", own, " 12", false},
        {"empty", own, "", false},
        {"zero", own, "0", false},
        {"beyond 64 bits", own, "99999999999999999999", false},
    };
    // The answers as the agent posts them: the daemon adds a user's poster's names to what it
    // passes on, but not root's.
    daemon.setOpenAccess(true);
    clientTool->setPolicyOutput({{"done\n"}}, 0);
    run([&] {
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            const int runs = clientTool->runs("policy").size();
            const int before = answers().size();
            agent->notificationMessageActivated({clicked, {}, {{"policyid", c.policyId}}, c.sender});
            if (c.runs) {
                ASSERT_TRUE(waitForAnswer(FinishedResponse, types(answers()).count(FinishedResponse) + 1));
                const QList<QVariantMap> got = answers().mid(before);
                EXPECT_EQ(types(got).value(0), MessageReceivedResponse);
                for (const QVariantMap &answer : got) {
                    QStringList keys = answer.keys();
                    keys.removeAll(DataKey);
                    keys.removeAll(ProcessIdKey);
                    EXPECT_EQ(keys, QStringList({EntityIdKey, ResponseTypeKey, UsernameKey}));
                    EXPECT_EQ(answer.value(EntityIdKey).toLongLong(), 12);
                }
                EXPECT_EQ(clientTool->runs("policy").size(), runs + 1);
            }
        }
        // A policy request of the daemon after them: once it is done, every click was seen.
        ASSERT_TRUE(replied(send(policy({{EntityIdKey, 99}}))));
        EXPECT_EQ(clientTool->runs("policy").size(), 3) << "the two clicks that count and the daemon's";
    });
}

TEST_F(AgentRequests, AClickedPolicyWaitsForTheRunningOne)
{
    clientTool->setPolicyOutput({{"waiting\n"}}, 10);
    clientTool->setPolicyWaitsForEnd(true);
    run([&] {
        const auto call = send(policy({{EntityIdKey, 12}}));
        ASSERT_TRUE(waitForAnswer(StartedResponse));
        agent->notificationMessageActivated(
            {Prefix + "didReceiveNotification", {}, {{"policyid", "13"}}, platform::realUserId()});
        ASSERT_TRUE(waitForAnswer(MessageReceivedResponse, 2)) << "accepted at once";
        ASSERT_TRUE(waitUntil([&] { return clientTool->runs("policy").size() == 1; }));
        EXPECT_EQ(types(answers()).count(StartedResponse), 1) << "and waits its turn";
        clientTool->setPolicyWaitsForEnd(false);
        // By its pid: the first run may end by itself before the kill comes, which must then not
        // end the clicked one.
        const qint64 first = clientTool->runs("policy").value(0).pid;
        ASSERT_TRUE(replied(send(request(PolicyEntity, KillRequest, {{ProcessIdKey, first}}))));
        ASSERT_TRUE(replied(call));
        ASSERT_TRUE(waitForAnswer(FinishedResponse, 2));
        const auto runs = clientTool->runs("policy");
        ASSERT_EQ(runs.size(), 2);
        EXPECT_EQ(runs[1].arguments.value(2), "13");
        EXPECT_EQ(answers().last().value(EntityIdKey).toLongLong(), 13);
    });
}

TEST_F(AgentRequests, AnAlertClickWithoutClientPreferencesLowersTheBadgeAndTellsOvane)
{
    // The console user's catalog preferences, below the temporary root, with a count of 3.
    OvanePreferences prefs;
    ASSERT_FALSE(prefs.ovanePreferencesPath().isEmpty());
    QDir().mkpath(QFileInfo(prefs.ovanePreferencesPath()).path());
    prefs.updateOvanePlistWithBadgeQty(3);
    prefs.readPrefs();
    ASSERT_EQ(prefs.ovanePlist().value_or(QVariantMap()).value(OvaneBadgeNbrKey).toLongLong(), 3);

    auto &center = platform::DistributedNotificationCenter::defaultCenter();
    // The fixture's session and system bus are one: each post is heard twice.
    QList<platform::DistributedNotification> heard;
    QObject observing;
    for (const QString &name : {OvaneBadgeUpdateNotification, OvaneNotificationClickedNotification})
        center.addObserver(
            name,
            [&](const auto &n) {
                if (std::none_of(heard.cbegin(), heard.cend(),
                                 [&](const auto &h) { return h.name == n.name; }))
                    heard << n;
            },
            &observing);
    const QVariantMap userInfo{{"ovanealert", true}, {"entityid", "12"}, {"entitytype", "policy"}};
    const int status = run([&] {
        agent->notificationMessageActivated(
            {Prefix + "didReceiveNotification", {}, userInfo, platform::realUserId()});
        EXPECT_TRUE(agent->ovanePath().isEmpty());
        clock.advance(2000);
        ASSERT_TRUE(waitUntil([&] { return heard.size() == 2; }));
    });
    EXPECT_EQ(status, 0) << "the agent kept running";
    EXPECT_EQ(logCount("Ovane's location is unknown: VRQ URL Required"), 1);
    prefs.readPrefs();
    EXPECT_EQ(prefs.ovanePlist().value_or(QVariantMap()).value(OvaneBadgeNbrKey).toLongLong(), 2);
    ASSERT_EQ(heard.size(), 2);
    EXPECT_EQ(heard[0].name, OvaneBadgeUpdateNotification);
    EXPECT_TRUE(heard[0].userInfo.isEmpty());
    EXPECT_EQ(heard[1].name, OvaneNotificationClickedNotification);
    EXPECT_EQ(heard[1].userInfo, userInfo);
}

} // namespace

#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "testing/ChildLines.h"
#include "testing/PrivateBus.h"
#include "testing/ScaledClock.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"
#include "testing/daemon/CapturedLinkLog.h"
#include "testing/daemon/FakeAgent.h"
#include "testing/daemon/FakeManagementDaemon.h"
#include "testing/daemon/LinkTestClient.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

using namespace zuno::daemonlink;
using namespace zuno::testing;
namespace messages = zuno::daemonlink::ZUNODaemonMessages;

namespace {

// A second user besides nobody, one of the base system's accounts.
const QString SecondUser = QStringLiteral("games");

// The test client copied where the other users reach it, whichever folder the build lies in.
const ProgramsForOtherUsers &peerProgram()
{
    // Made on the first call and kept until the process ends, so every Peer starts from the same
    // copy.
    static const ProgramsForOtherUsers programs({ZUNO_DAEMONLINK_PEER});
    return programs;
}

// The test client run as user, by default uid 65534 ("nobody").
class Peer : public ChildLines {
public:
    // setpriv takes on the user and executes env, which executes the client, so the child started
    // here becomes the client itself. The group is 65534 whichever user is given, and root's
    // supplementary groups are dropped.
    explicit Peer(const QStringList &args, const QString &user = QString::number(UnprivilegedId))
        : ChildLines("/usr/bin/setpriv",
                     QStringList{"--reuid=" + user, "--regid=65534", "--clear-groups", "--", "/usr/bin/env"} +
                         peerProgram().environment() + QStringList{peerProgram().path(ZUNO_DAEMONLINK_PEER)} +
                         args)
    {
    }
    // A peer starts as another user, under the sanitizers, on a machine that other tests load:
    // its first line may take longer than a child's usual bound.
    QString nextLine(std::chrono::milliseconds timeout = std::chrono::seconds(30))
    {
        // The qualified name reaches the base class; without it this method would call itself
        // without end.
        return ChildLines::nextLine(timeout);
    }
};

QString json(const QVariantMap &dictionary)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(dictionary)).toJson(QJsonDocument::Compact));
}

// The future is only asked, with a zero timeout, and waitUntil does the waiting. The server
// answers from the event loop of the thread it lives on, so blocking on the future in that thread
// would keep the answer from coming.
bool ready(const std::shared_future<void> &future)
{
    return waitUntil([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
}

const QString Denied = QStringLiteral("error ") + AccessDeniedError;

// A bus with the system bus's rules and the daemon link's policy file; clients of another user
// run as uid 65534.
class DaemonAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZUNO_SKIP_UNLESS_ROOT("the other user's client runs as uid 65534");
        if (!peerProgram().failure().isEmpty())
            GTEST_SKIP() << peerProgram().failure().toStdString();
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        ZUNONotificationCenter::resetDefaultCenter();
    }

    // A member, so each test has a bus of its own that is made before SetUp runs.
    PrivateBus bus{QStringList{ZUNO_BUS_POLICY}};
};

} // namespace

TEST_F(DaemonAccessTest, BusLetsOnlyRootOwnTheNameAndCallObservers)
{
    // Root takes the name first, so the peer's "own" is tried against a name that already has its
    // owner.
    FakeManagementDaemon daemon;
    ASSERT_TRUE(daemon.isVending()) << "root owns the name";
    LinkTestClient catalog;
    int calls = 0;
    catalog.observer().answer(HandleMessageFromZunoDaemonSelector, [&](const QVariantMap &) { ++calls; });

    EXPECT_EQ(Peer({"own"}).nextLine(), "error refused");
    EXPECT_EQ(Peer({"deliver", catalog.uniqueName(), catalog.observer().path()}).nextLine(),
              "error org.freedesktop.DBus.Error.AccessDenied");
    // An error at the caller alone would not show that the message was kept out; the count shows
    // that the handler did not run.
    EXPECT_EQ(calls, 0);
}

TEST_F(DaemonAccessTest, OtherUsersPostOnlyTheirOwnRequestsAndAnswers)
{
    FakeManagementDaemon daemon;
    FakeAgent agent("alice");
    ASSERT_TRUE(agent.registerWithDaemon());
    const QVariantMap notify =
        messages::request(GeneralEntity, -1, TriggerNotifyRequest, {{LocalUsernameKey, "alice"}});

    // Nobody is refused under the two names that carry the daemon's own messages, and refused a
    // request without a user name, which would address every user.
    EXPECT_EQ(Peer({"post", AgentRequestEventName, json(notify)}).nextLine(), Denied);
    EXPECT_EQ(Peer({"post", DaemonResponseEventName, json(notify)}).nextLine(), Denied);
    EXPECT_EQ(Peer({"post", DaemonRequestEventName,
                    json(messages::request(GeneralEntity, -1, TriggerNotifyRequest))})
                  .nextLine(),
              Denied)
        << "a request for every user";
    EXPECT_TRUE(agent.requests().isEmpty());

    // A request that names alice and brings its own URL is accepted, not refused: the daemon
    // overwrites both values before passing it on, so the agent sees nobody and the daemon's URL.
    QVariantMap forged = notify;
    forged.insert(VrqUrlKey, "https://vrq.forged.example/");
    EXPECT_EQ(Peer({"post", DaemonRequestEventName, json(forged)}).nextLine(), "ok");
    ASSERT_EQ(agent.requests().size(), 1);
    EXPECT_EQ(agent.requests().first().value(LocalUsernameKey), "nobody") << "stamped with the poster's user";
    EXPECT_EQ(agent.requests().first().value(VrqUrlKey), "https://127.0.0.1:8443/") << "the daemon's own";
    // Delivery and action are checked apart: the request did reach alice's agent, as the size
    // above shows, yet the agent must not act on one stamped with another user.
    EXPECT_TRUE(agent.actedOn().isEmpty()) << "alice's agent does not act for nobody";
}

TEST_F(DaemonAccessTest, OtherUsersObserveOnlyWhatIsMeantForThem)
{
    FakeManagementDaemon daemon;
    EXPECT_EQ(Peer({"observe", DaemonRequestEventName}).nextLine(), Denied);

    Peer agentOfNobody({"observe", AgentRequestEventName});
    ASSERT_EQ(agentOfNobody.nextLine(), "registered");
    // Both posts are waited for, in this order, so a line for alice would come out before
    // nobody's. Reading one line is therefore enough to show that hers was skipped and not merely
    // late.
    ASSERT_TRUE(ready(daemon.postToAgents(
        messages::request(GeneralEntity, -1, TriggerNotifyRequest, {{LocalUsernameKey, "alice"}}))));
    ASSERT_TRUE(ready(daemon.postToAgents(
        messages::request(GeneralEntity, -1, TriggerNotifyRequest, {{LocalUsernameKey, "nobody"}}))));
    const QString delivered = agentOfNobody.nextLine();
    EXPECT_TRUE(delivered.startsWith("deliver ") && delivered.contains("LocalUsername = nobody"))
        << delivered.toStdString() << " (alice's request came first and must not be there)";
}

namespace {

using Load = ZUNONotificationServer::Load;
// Used by the last test: observers of Held keep their calls open, while the observer of Free
// answers at once.
const QString Held = QStringLiteral("com.zunosoftware.test.held");
const QString Free = QStringLiteral("com.zunosoftware.test.free");
const QString HeldSelector = QStringLiteral("held:");

// The second user's own programs: its agent and its catalog (the peer's victim command).
class Victim {
public:
    // Waits for the peer's first line, so that a run is asked for only once its programs are up;
    // another line, or none, leaves isReady() false.
    Victim() : m_peer({"victim"}, SecondUser) { m_ready = m_peer.nextLine() == "ready"; }

    bool isReady() const { return m_ready; }
    QString nextLine() { return m_peer.nextLine(); }
    // The catalog asks for policy id: the responses it receives up to the run's last one.
    QStringList run(qint64 id)
    {
        m_peer.writeLine(QStringLiteral("run %1").arg(id));
        const QString end = QStringLiteral("response %1 ").arg(id);
        QStringList lines;
        // Ends at this id's finished or policy error response, or at a null line when nothing more
        // comes. Whatever arrived is kept, other ids included, so a stray or absent response makes
        // the comparison with answeredRun() fail.
        for (QString line = m_peer.nextLine(); !line.isNull(); line = m_peer.nextLine()) {
            lines << line;
            if (line == end + FinishedResponse || line == end + PolicyErrorResponse)
                break;
        }
        return lines;
    }

private:
    Peer m_peer;
    bool m_ready = false;
};

// What the catalog of a policy run receives when nothing else comes between.
QStringList answeredRun(qint64 id)
{
    // With id 11 and two output chunks this gives five lines: received, started, two of output and
    // finished, each behind "response 11 ".
    QStringList lines = {MessageReceivedResponse, StartedResponse};
    for (int chunk = 0; chunk < FakeAgent::defaultOutputChunks().size(); ++chunk)
        lines << OutputDataResponse;
    lines << FinishedResponse;
    for (QString &line : lines)
        line = QStringLiteral("response %1 ").arg(id) + line;
    return lines;
}

// Counts the records under AgentRequestEventName alone; what the user observes under other names
// is left out.
int recordsOf(const FakeManagementDaemon &daemon, uint uid)
{
    const auto records = daemon.observers(AgentRequestEventName);
    return int(std::count_if(records.begin(), records.end(),
                             [uid](const auto &record) { return record.uid == uid; }));
}

// A bus policy file that sets one of the bus's bounds.
QString limitFile(const QTemporaryDir &dir, const QString &limit, int value)
{
    const QString path = dir.filePath(limit + QStringLiteral(".conf"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><limit name=\"%1\">%2</limit></busconfig>\n")
                       .arg(limit)
                       .arg(value)
                       .toUtf8());
    return path;
}

// The daemon link under attack, on one bus for the suite with the system bus's rules and
// bounds and the link's policy file, except a bound of RuleBound match rules per connection
// (the system bus has 512: too many callers for a test to make); the daemon's stand-in runs
// as root, the attacker as nobody, the victim as the second user.
class DaemonUnderAttackTest : public ::testing::Test {
protected:
    static constexpr int RuleBound = 16;

    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        s_bus = std::make_unique<PrivateBus>(
            QStringList{ZUNO_BUS_POLICY, limitFile(*s_dir, "max_match_rules_per_connection", RuleBound)});
    }
    static void TearDownTestSuite()
    {
        // The bus goes before the folder that holds its policy file.
        s_bus.reset();
        s_dir.reset();
    }
    void SetUp() override
    {
        ZUNO_SKIP_UNLESS_ROOT("the attacker and the victim run as other users");
        ASSERT_TRUE(s_bus->isRunning()) << "dbus-daemon did not start";
        ZUNONotificationCenter::resetDefaultCenter();
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline std::unique_ptr<PrivateBus> s_bus;
};

} // namespace

// Takes the load of a lone victim as the measure, then goes through the table with a new daemon
// for each entry: run 12 must be answered while the other client is at work, the load must fall
// back to the measure once that client has gone, and run 13 must be answered after it.
TEST_F(DaemonUnderAttackTest, ASecondUsersPolicyRunIsAnsweredDuringAndAfterEachAttack)
{
    // What the daemon holds for the victim alone, once its run has ended.
    Load alone;
    {
        FakeManagementDaemon daemon;
        Victim victim;
        ASSERT_TRUE(victim.isReady());
        ASSERT_EQ(victim.run(11), answeredRun(11));
        // The last response can reach the catalog before the daemon has closed its own posts and
        // calls, so the load is read again until both are zero. What stays in alone is the
        // victim's records and callers.
        ASSERT_TRUE(waitUntil([&] {
            alone = daemon.load();
            return alone.postsInProgress == 0 && alone.callsInFlight == 0;
        }));
    }

    struct Attack {
        const char *title;
        QStringList command;
        QString ready; // the attacker's line once its attack stands
        // The attacker registers before the victim, so that the daemon calls it first.
        bool first;
        std::function<void(FakeManagementDaemon &, Victim &)> during;
    };
    const Attack attacks[] = {
        {"answers forged for the victim's catalog and for every catalog",
         {"forge"},
         "forged 3",
         false,
         [](FakeManagementDaemon &daemon, Victim &) {
             // This peer's posts are picked out by their UsernameKey. Counting them up to 3, the
             // figure in its ready line, keeps the check from passing on an empty list.
             int relayed = 0;
             for (const RecordedPost &relay : daemon.posts(DaemonResponseEventName)) {
                 if (relay.userInfo.value(UsernameKey) != "nobody")
                     continue;
                 ++relayed;
                 EXPECT_EQ(relay.userInfo.value(LocalUsernameKey), "nobody")
                     << "passed on to the poster's user only";
             }
             EXPECT_EQ(relayed, 3);
         }},
        {"an observer that never answers, sent more requests than the bus lets the daemon wait for",
         {"hold", "200"},
         "holding",
         true,
         [](FakeManagementDaemon &daemon, Victim &victim) {
             // Waits until all 200 requests are recorded; read earlier, the load could be low only
             // because they had not arrived. 200 is more than the bus's 128 pending replies, yet
             // at most 8 calls may be open into this one connection.
             ASSERT_TRUE(waitUntil([&] {
                 const auto posts = daemon.posts(DaemonRequestEventName);
                 return std::count_if(posts.begin(), posts.end(), [](const RecordedPost &post) {
                            return post.uid == UnprivilegedId;
                        }) == 200;
             }));
             EXPECT_LE(daemon.load().callsInFlight, ZUNONotificationServer::MaxCallsPerCaller);
             daemon.postToAgents(messages::request(GeneralEntity, NoEntityId, KesmarRequest));
             // The line has to be read here: left waiting, it would come first in run(12) and
             // spoil the comparison.
             EXPECT_EQ(victim.nextLine(), "response -1 " + FinishedResponse)
                 << "a request for every agent reaches the victim's past the one that never answers";
         }},
        {"registrations by the hundred, over-long ones among them",
         {"flood", "8", "20"},
         QStringLiteral("flooded %1 %2 2")
             .arg(ZUNONotificationServer::MaxRecordsPerUser)
             .arg(8 * 20 - ZUNONotificationServer::MaxRecordsPerUser),
         false,
         [](FakeManagementDaemon &daemon, Victim &) {
             // One connection may hold 16 records, so 64 take at least four connections and it is
             // the user's bound that is reached. Of 8 * 20 = 160 registrations the ready line
             // expects 64 and 96, with 2 counted apart.
             EXPECT_EQ(recordsOf(daemon, UnprivilegedId), ZUNONotificationServer::MaxRecordsPerUser);
         }},
    };
    for (const Attack &attack : attacks) {
        SCOPED_TRACE(attack.title);
        // New for each entry, so that its load starts afresh and can be compared with alone. It is
        // declared before the two clients, which are therefore destroyed first.
        FakeManagementDaemon daemon;
        std::unique_ptr<Peer> attacker;
        std::unique_ptr<Victim> victim;
        auto startAttacker = [&] {
            attacker = std::make_unique<Peer>(attack.command);
            return attacker->nextLine() == attack.ready;
        };
        auto startVictim = [&] {
            victim = std::make_unique<Victim>();
            return victim->isReady();
        };
        // The second start runs only when the first has returned true, after its ready line, which
        // is what fixes the order of registration.
        const bool started =
            attack.first ? startAttacker() && startVictim() : startVictim() && startAttacker();
        ASSERT_TRUE(started);

        attack.during(daemon, *victim);
        EXPECT_EQ(victim->run(12), answeredRun(12)) << "during the attack";

        // When the peer ends, its connections leave the bus, and the server drops its records, its
        // unanswered calls and its caller entries. All four figures of the load must then equal
        // the victim's share.
        attacker.reset();
        EXPECT_TRUE(waitUntil([&] { return daemon.load() == alone; }))
            << "the attacker has left; the daemon holds " << daemon.load().records << " records, "
            << daemon.load().callsInFlight << " calls, " << daemon.load().postsInProgress << " posts, "
            << daemon.load().callers << " callers";
        EXPECT_EQ(victim->run(13), answeredRun(13)) << "after the attack";
    }
}

TEST_F(DaemonUnderAttackTest, AnObserverThatNeverAnswersHoldsRootsBroadcastTheDeliveryBoundAtMost)
{
    // Twenty times faster than real time: the bound passes in a second.
    ScaledClock clock(20);
    FakeManagementDaemon daemon;
    CapturedLinkLog log;
    // With 0 the peer sends no requests of its own, so no earlier call counts against its bound
    // and the broadcast does call it.
    Peer attacker({"hold", "0"});
    ASSERT_EQ(attacker.nextLine(), "holding");

    // Read from the scaled clock, so the difference can be compared directly with
    // DeliverTimeoutMs.
    const qint64 start = clock.monotonicMs();
    ASSERT_TRUE(
        ready(daemon.postToAgents(messages::request(GeneralEntity, NoEntityId, TriggerNotifyRequest))))
        << "the broadcast waits for the observer that never answers";
    // Nine tenths of 20000 ms is 18000 ms on this clock, about 0.9 s of real time. Without this
    // lower limit the test would also pass if the observer had been skipped at once.
    EXPECT_GE(clock.monotonicMs() - start, ZUNONotificationServer::DeliverTimeoutMs * 9 / 10)
        << "the observer was called and waited for";
    EXPECT_EQ(log.linesWith("did not answer notification " + AgentRequestEventName + " in time").size(), 1)
        << log.lines().join('\n').toStdString();
}

TEST_F(DaemonUnderAttackTest, ClientsRegisterAgainWithARestartedDaemon)
{
    FakeManagementDaemon daemon;
    Victim victim;
    ASSERT_TRUE(victim.isReady());
    ASSERT_EQ(victim.run(12), answeredRun(12));
    const qsizetype records = daemon.load().records;

    daemon.restart();
    // The load is read only after this line, since until then the new registrations may still be
    // on their way. Fewer records than before would mean a client that did not come back, more a
    // client registered twice.
    ASSERT_EQ(victim.nextLine(), "registered again") << "the agent and the catalog, without a request";
    EXPECT_EQ(daemon.load().records, records);
    EXPECT_EQ(victim.run(13), answeredRun(13));
}

TEST_F(DaemonUnderAttackTest, CallersLeavingAreForgottenPastTheBusBoundOnMatchRules)
{
    FakeManagementDaemon daemon;
    const Load before = daemon.load();
    {
        std::vector<std::unique_ptr<LinkTestClient>> clients;
        // 32 callers on a bus that grants a connection 16 match rules: the daemon cannot hold one
        // rule for each, yet it must know them all and notice each one leaving.
        for (int i = 0; i < 2 * RuleBound; ++i) {
            clients.push_back(std::make_unique<LinkTestClient>());
            ASSERT_TRUE(clients.back()->observe(AgentRequestEventName));
        }
        ASSERT_EQ(daemon.load().callers, 2 * RuleBound);
    }
    // The clients went with the block above; the daemon learns of it from the bus a little later,
    // hence the wait.
    EXPECT_TRUE(waitUntil([&] { return daemon.load() == before; }))
        << daemon.load().callers << " callers and " << daemon.load().records << " records left";
}

TEST_F(DaemonUnderAttackTest, AnObserverTheBusHadNoRoomForStaysRegistered)
{
    // A bus that lets the daemon wait for four replies at once, all four taken by calls that
    // are not answered yet.
    PrivateBus tight(QStringList{ZUNO_BUS_POLICY, limitFile(*s_dir, "max_replies_per_connection", 4)});
    ASSERT_TRUE(tight.isRunning());
    FakeManagementDaemon daemon;
    CapturedLinkLog log;
    // Keeping the replies keeps the calls open. The list stands before the holders, whose handlers
    // write to it by reference.
    QList<ZUNOObserverReply> held;
    std::vector<std::unique_ptr<LinkTestClient>> holders;
    // Four calls into four connections stay below the server's own bounds of 8 per caller and 16
    // per user, so the bus's limit of 4 is the one that is met.
    for (int i = 0; i < 4; ++i) {
        holders.push_back(std::make_unique<LinkTestClient>());
        holders.back()->observer().answerLater(
            HeldSelector, [&held](const QVariantMap &, const ZUNOObserverReply &reply) { held << reply; });
        ASSERT_TRUE(holders.back()->observe(Held, HeldSelector));
    }
    LinkTestClient other;
    int pongs = 0;
    other.observer().answer(HeldSelector, [&pongs](const QVariantMap &) { ++pongs; });
    ASSERT_TRUE(other.observe(Free, HeldSelector));
    const std::shared_future<void> pings = daemon.post(Held, {});
    // Until all four handlers have run, the daemon's places for replies are not known to be taken,
    // and the next post might get through.
    ASSERT_TRUE(waitUntil([&] { return held.size() == 4; }));

    // The fifth call is turned away by the bus with LimitsExceeded. That ends the delivery, so the
    // post completes at once, without a pong and without removing the record.
    ASSERT_TRUE(ready(daemon.post(Free, {})));
    EXPECT_EQ(pongs, 0);
    EXPECT_EQ(log.linesWith(QDBusError::errorString(QDBusError::LimitsExceeded)).size(), 1)
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(daemon.observers(Free).size(), 1) << "kept for the next post";

    for (const ZUNOObserverReply &reply : held)
        reply.finish();
    // Waiting for the first post shows that the daemon has received the four answers and has room
    // again.
    ASSERT_TRUE(ready(pings));
    ASSERT_TRUE(ready(daemon.post(Free, {})));
    // One and not two: the post that was turned away is not delivered later, only the new one is.
    EXPECT_EQ(pongs, 1);
}

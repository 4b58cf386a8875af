#include "daemonlink/ZUNODaemonMessages.h"
#include "daemonlink/ZUNOLinkProtocol.h"
#include "daemonlink/ZUNONotificationCenter.h"
#include "testing/ChildLines.h"
#include "testing/PrivateBus.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"
#include "testing/daemon/FakeAgent.h"
#include "testing/daemon/FakeManagementDaemon.h"
#include "testing/daemon/LinkTestClient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace zuno::daemonlink;
using namespace zuno::testing;
namespace messages = zuno::daemonlink::ZUNODaemonMessages;

namespace {

// The test client run as uid 65534 ("nobody").
class Peer : public ChildLines {
public:
    explicit Peer(const QStringList &args)
        : ChildLines("/usr/bin/setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", "--",
                                                     ZUNO_DAEMONLINK_PEER} +
                                             args)
    {
    }
};

QString json(const QVariantMap &dictionary)
{
    return QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(dictionary)).toJson(QJsonDocument::Compact));
}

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
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        ZUNONotificationCenter::resetDefaultCenter();
    }

    PrivateBus bus{QStringList{ZUNO_BUS_POLICY}};
};

} // namespace

TEST_F(DaemonAccessTest, BusLetsOnlyRootOwnTheNameAndCallObservers)
{
    FakeManagementDaemon daemon;
    ASSERT_TRUE(daemon.isVending()) << "root owns the name";
    LinkTestClient catalog;
    int calls = 0;
    catalog.observer().answer(HandleMessageFromZunoDaemonSelector, [&](const QVariantMap &) { ++calls; });

    EXPECT_EQ(Peer({"own"}).nextLine(), "error refused");
    EXPECT_EQ(Peer({"deliver", catalog.uniqueName(), catalog.observer().path()}).nextLine(),
              "error org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_EQ(calls, 0);
}

TEST_F(DaemonAccessTest, OtherUsersPostOnlyTheirOwnRequestsAndAnswers)
{
    FakeManagementDaemon daemon;
    FakeAgent agent("alice");
    ASSERT_TRUE(agent.registerWithDaemon());
    const QVariantMap notify =
        messages::request(GeneralEntity, -1, TriggerNotifyRequest, {{LocalUsernameKey, "alice"}});

    EXPECT_EQ(Peer({"post", AgentRequestEventName, json(notify)}).nextLine(), Denied);
    EXPECT_EQ(Peer({"post", DaemonResponseEventName, json(notify)}).nextLine(), Denied);
    EXPECT_EQ(Peer({"post", DaemonRequestEventName,
                    json(messages::request(GeneralEntity, -1, TriggerNotifyRequest))})
                  .nextLine(),
              Denied)
        << "a request for every user";
    EXPECT_TRUE(agent.requests().isEmpty());

    QVariantMap forged = notify;
    forged.insert(VrqUrlKey, "https://vrq.forged.example/");
    EXPECT_EQ(Peer({"post", DaemonRequestEventName, json(forged)}).nextLine(), "ok");
    ASSERT_EQ(agent.requests().size(), 1);
    EXPECT_EQ(agent.requests().first().value(LocalUsernameKey), "nobody") << "stamped with the poster's user";
    EXPECT_EQ(agent.requests().first().value(VrqUrlKey), "https://127.0.0.1:8443/") << "the daemon's own";
    EXPECT_TRUE(agent.actedOn().isEmpty()) << "alice's agent does not act for nobody";
}

TEST_F(DaemonAccessTest, OtherUsersObserveOnlyWhatIsMeantForThem)
{
    FakeManagementDaemon daemon;
    EXPECT_EQ(Peer({"observe", DaemonRequestEventName}).nextLine(), Denied);

    Peer agentOfNobody({"observe", AgentRequestEventName});
    ASSERT_EQ(agentOfNobody.nextLine(), "registered");
    ASSERT_TRUE(ready(daemon.postToAgents(
        messages::request(GeneralEntity, -1, TriggerNotifyRequest, {{LocalUsernameKey, "alice"}}))));
    ASSERT_TRUE(ready(daemon.postToAgents(
        messages::request(GeneralEntity, -1, TriggerNotifyRequest, {{LocalUsernameKey, "nobody"}}))));
    const QString delivered = agentOfNobody.nextLine();
    EXPECT_TRUE(delivered.startsWith("deliver ") && delivered.contains("LocalUsername = nobody"))
        << delivered.toStdString() << " (alice's request came first and must not be there)";
}

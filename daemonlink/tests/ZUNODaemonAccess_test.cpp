#include "daemonlink/ZUNODaemonAccess.h"
#include "daemonlink/ZUNODaemonMessages.h"

#include <gtest/gtest.h>

using namespace zuno::daemonlink;
namespace messages = zuno::daemonlink::ZUNODaemonMessages;

namespace {

constexpr uint Alice = 1001;
constexpr uint Bob = 1002;
constexpr uint Nameless = 1003;

QString userNames(uint uid)
{
    switch (uid) {
    case 0:
        return "root";
    case Alice:
        return "alice";
    case Bob:
        return "bob";
    default:
        return {};
    }
}

ZUNOPost postOf(const QString &name, const QVariantMap &userInfo, uint uid)
{
    return ZUNOPost{name, userInfo, ":1.7", uid};
}

} // namespace

TEST(ZUNODaemonAccess, OtherUsersMayPostOnlyRequestsAnswersAndEvents)
{
    const QVariantMap request =
        messages::request(PolicyEntity, 12, TriggerPolicyRequest, {{LocalUsernameKey, "alice"}});
    struct Case {
        QString name;
        uint uid;
        bool admitted;
    };
    const Case cases[] = {
        {DaemonRequestEventName, Alice, true},
        {AgentResponseEventName, Alice, true},
        {messages::eventNotificationName("screenLockedEvent"), Alice, true},
        {AgentRequestEventName, Alice, false},
        {DaemonResponseEventName, Alice, false},
        {"com.zunosoftware.zuno.madeUpEvent", Alice, false},
        {DaemonRequestEventName, Nameless, false},
        {AgentRequestEventName, 0, true},
        {DaemonResponseEventName, 0, true},
    };
    for (const Case &c : cases) {
        ZUNOPost post = postOf(c.name, request, c.uid);
        EXPECT_EQ(ZUNODaemonAccess::admitPost(post, userNames).isEmpty(), c.admitted)
            << c.name.toStdString() << " as " << c.uid;
    }
}

TEST(ZUNODaemonAccess, RequestsOfOtherUsersCarryTheirOwnNameAndNoServerSettings)
{
    ZUNOPost forged = postOf(DaemonRequestEventName,
                             messages::request(PolicyEntity, 12, TriggerPolicyRequest,
                                               {{LocalUsernameKey, "bob"},
                                                {VrqUrlKey, "https://evil.example/"},
                                                {AllowInvalidCertificateKey, true}}),
                             Alice);
    ASSERT_TRUE(ZUNODaemonAccess::admitPost(forged, userNames).isEmpty());
    EXPECT_EQ(forged.userInfo.value(LocalUsernameKey), "alice");
    EXPECT_FALSE(forged.userInfo.contains(VrqUrlKey));
    EXPECT_FALSE(forged.userInfo.contains(AllowInvalidCertificateKey));

    ZUNOPost anyone =
        postOf(DaemonRequestEventName, messages::request(GeneralEntity, -1, KesmarRequest), Alice);
    EXPECT_FALSE(ZUNODaemonAccess::admitPost(anyone, userNames).isEmpty()) << "a request for every user";
    anyone.userInfo.insert(LocalUsernameKey, "");
    EXPECT_FALSE(ZUNODaemonAccess::admitPost(anyone, userNames).isEmpty()) << "an empty LocalUsername";

    ZUNOPost fromRoot =
        postOf(DaemonRequestEventName, messages::request(GeneralEntity, -1, KesmarRequest), 0);
    EXPECT_TRUE(ZUNODaemonAccess::admitPost(fromRoot, userNames).isEmpty());
    EXPECT_FALSE(fromRoot.userInfo.contains(LocalUsernameKey)) << "root's requests stay as they are";
}

TEST(ZUNODaemonAccess, AnswersAndEventsOfOtherUsersCarryTheirOwnName)
{
    for (const QString &name : {AgentResponseEventName, messages::eventNotificationName("agentStart")}) {
        ZUNOPost post = postOf(name, {{UsernameKey, "root"}, {"pid", "77"}}, Bob);
        ASSERT_TRUE(ZUNODaemonAccess::admitPost(post, userNames).isEmpty()) << name.toStdString();
        EXPECT_EQ(post.userInfo.value(UsernameKey), "bob") << name.toStdString();
        EXPECT_EQ(post.userInfo.value("pid"), "77");
    }
}

TEST(ZUNODaemonAccess, AnswersOfOtherUsersGoToTheirOwnCatalogOnly)
{
    struct Case {
        const char *localUsername; // nullptr: missing
        uint poster;
        const char *sent;
    };
    const Case cases[] = {
        {"alice", Bob, "bob"}, {"", Bob, "bob"},      {nullptr, Bob, "bob"},
        {"bob", Bob, "bob"},   {"alice", 0, "alice"},
    };
    for (const Case &c : cases) {
        QVariantMap answer = messages::responseTo(messages::request(PolicyEntity, 12, TriggerPolicyRequest),
                                                  PolicyErrorResponse);
        if (c.localUsername)
            answer.insert(LocalUsernameKey, QString::fromUtf8(c.localUsername));
        ZUNOPost post = postOf(AgentResponseEventName, answer, c.poster);
        ASSERT_TRUE(ZUNODaemonAccess::admitPost(post, userNames).isEmpty());
        EXPECT_EQ(post.userInfo.value(LocalUsernameKey), c.sent)
            << (c.localUsername ? c.localUsername : "missing") << " from " << c.poster;
    }
    ZUNOPost event = postOf(messages::eventNotificationName("agentStart"), {{"pid", "77"}}, Bob);
    ASSERT_TRUE(ZUNODaemonAccess::admitPost(event, userNames).isEmpty());
    EXPECT_FALSE(event.userInfo.contains(LocalUsernameKey)) << "an event report is the daemon's alone";
}

TEST(ZUNODaemonAccess, OtherUsersObserveOnlyWhatIsRoutedToUsers)
{
    EXPECT_TRUE(ZUNODaemonAccess::admitObserver(Alice, AgentRequestEventName).isEmpty());
    EXPECT_TRUE(ZUNODaemonAccess::admitObserver(Alice, DaemonResponseEventName).isEmpty());
    EXPECT_FALSE(ZUNODaemonAccess::admitObserver(Alice, DaemonRequestEventName).isEmpty());
    EXPECT_FALSE(ZUNODaemonAccess::admitObserver(Alice, AgentResponseEventName).isEmpty());
    EXPECT_TRUE(ZUNODaemonAccess::admitObserver(0, DaemonRequestEventName).isEmpty());
}

TEST(ZUNODaemonAccess, RequestsAndResponsesReachOnlyTheirUserAndRoot)
{
    struct Case {
        QString name;
        const char *localUsername; // nullptr: missing
        uint observer;
        bool delivered;
    };
    const Case cases[] = {
        {AgentRequestEventName, "alice", Alice, true}, {AgentRequestEventName, "alice", Bob, false},
        {AgentRequestEventName, "alice", 0, true},     {AgentRequestEventName, "", Bob, true},
        {AgentRequestEventName, nullptr, Bob, true},   {DaemonResponseEventName, "alice", Bob, false},
        {DaemonResponseEventName, "bob", Bob, true},   {AgentRequestEventName, "alice", Nameless, false},
    };
    for (const Case &c : cases) {
        QVariantMap userInfo = messages::request(PolicyEntity, 12, TriggerPolicyRequest);
        if (c.localUsername)
            userInfo.insert(LocalUsernameKey, QString::fromUtf8(c.localUsername));
        EXPECT_EQ(ZUNODaemonAccess::deliversTo(c.observer, postOf(c.name, userInfo, 0), userNames),
                  c.delivered)
            << c.name.toStdString() << " for " << (c.localUsername ? c.localUsername : "missing") << " to "
            << c.observer;
    }
}

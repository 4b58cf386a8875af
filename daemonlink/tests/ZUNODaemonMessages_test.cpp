#include "daemonlink/ZUNODaemonMessages.h"
#include "platform/ZUNOError.h"

#include <gtest/gtest.h>

using namespace zuno::daemonlink;
namespace messages = zuno::daemonlink::ZUNODaemonMessages;

TEST(ZUNODaemonMessages, AgentActsOnRequestsForItsUserForEveryoneOrAsRoot)
{
    struct Case {
        const char *localUsername; // nullptr: the key is missing
        const char *agentUser;
        bool acts;
    };
    const Case cases[] = {
        {"alice", "alice", true}, {"alice", "bob", false}, {"Alice", "alice", false},
        {"alice", "root", true},  {"alice", "", true},     {"", "bob", true},
        {nullptr, "bob", true},   {"root", "bob", false},  {"root", "root", true},
    };
    for (const Case &c : cases) {
        QVariantMap request = messages::request(PolicyEntity, 12, TriggerPolicyRequest);
        if (c.localUsername)
            request.insert(LocalUsernameKey, QString::fromUtf8(c.localUsername));
        EXPECT_EQ(messages::agentActsOnRequest(request, QString::fromUtf8(c.agentUser)), c.acts)
            << "LocalUsername " << (c.localUsername ? c.localUsername : "missing") << ", agent "
            << c.agentUser;
    }
}

TEST(ZUNODaemonMessages, ResponseIsTheRequestWithItsTypeAndKeys)
{
    const QVariantMap request = messages::request(PolicyEntity, 12, TriggerPolicyRequest,
                                                  {{LocalUsernameKey, "alice"}, {OvanePidKey, 77}});
    const QVariantMap response = messages::responseTo(request, StartedResponse, {{ProcessIdKey, 4242}});
    QVariantMap expected = request;
    expected.insert(ResponseTypeKey, StartedResponse);
    expected.insert(ProcessIdKey, 4242);
    EXPECT_EQ(response, expected);
    EXPECT_EQ(request.value(EntityIdKey).typeId(), QMetaType::LongLong);
}

TEST(ZUNODaemonMessages, UnhandledRequestTextsNameTheTypeAndTheWholeRequest)
{
    struct Case {
        QString entityType;
        QString expectedStart;
    };
    const Case cases[] = {
        {PolicyEntity, "Policy request type of  \"Bogus\" is unhandled by the agent: {"},
        {ConfigProfileEntity, "Config profile request type of \"Bogus\" is unhandled by the agent: {"},
        {GeneralEntity, "General request type of \"Bogus\" is unhandled by the agent: {"},
        {"printer", "Request entity type of printer unhandled by the agent: {"},
    };
    for (const Case &c : cases) {
        const QString text = messages::unhandledRequestText(messages::request(c.entityType, -1, "Bogus"));
        EXPECT_TRUE(text.startsWith(c.expectedStart)) << text.toStdString();
        EXPECT_TRUE(text.contains("RequestType = Bogus")) << text.toStdString();
    }
}

TEST(ZUNODaemonMessages, APolicyFailsForItsLastWordsElseForItsError)
{
    const zuno::ZUNOError error(TaskErrorsDomain, 1);
    struct Case {
        QString output;
        QString reason;
    };
    const Case cases[] = {
        {"Installing Foo.pkg...\nError: no room left\n\n", "Error: no room left"},
        {"Error: first\r\nSubmitting log to https://vrq/\r\n  \r\n", "Error: first"},
        {"half\rlast", "last"},
        {"Installing x\nError: disk full\nSubmitting log to server\n \t\n", "Error: disk full"},
        {"Submitting log to https://vrq/\n", error.localizedDescription()},
        {"", error.localizedDescription()},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(messages::policyFailureReason(c.output, error), c.reason) << c.output.toStdString();
        // The line alone, as the catalog's row shows it: nothing when no line says why.
        EXPECT_EQ(messages::policyFailureLine(c.output),
                  c.reason == error.localizedDescription() ? QString("") : c.reason)
            << c.output.toStdString();
    }
}

TEST(ZUNODaemonMessages, IntegerValueTakesIntegersAndNumericTextOnly)
{
    struct Case {
        QVariant value;
        bool ok;
        qint64 expected;
    };
    const Case cases[] = {
        {QVariant(12), true, 12},       {QVariant(qlonglong(-1)), true, -1}, {QVariant(uint(7)), true, 7},
        {QVariant(12.0), true, 12},     {QVariant(12.5), false, 99},         {QVariant(" 42 "), true, 42},
        {QVariant("12abc"), false, 99}, {QVariant(""), false, 99},           {QVariant(true), false, 99},
        {QVariant(), false, 99},
    };
    for (const Case &c : cases) {
        bool ok = !c.ok;
        EXPECT_EQ(messages::integerValue(c.value, 99, &ok), c.expected) << c.value.toString().toStdString();
        EXPECT_EQ(ok, c.ok) << c.value.toString().toStdString();
    }
}

TEST(ZUNODaemonMessages, EighteenEventReportNames)
{
    EXPECT_EQ(messages::eventNames().size(), 18);
    EXPECT_TRUE(messages::isEventNotificationName("com.zunosoftware.zuno.blacklistEvent"));
    EXPECT_TRUE(messages::isEventNotificationName("com.zunosoftware.zuno.agentStart"));
    EXPECT_FALSE(messages::isEventNotificationName(AgentRequestEventName));
    EXPECT_FALSE(messages::isEventNotificationName("com.zunosoftware.zuno.madeUpEvent"));
}

#include "platform/LowLevelIO.h"
#include "support/auth/ZUNOAuthorization.h"
#include "support/auth/ZUNOAuthorizationErrors.h"
#include "support/auth/ZUNOAuthorizationRight.h"
#include "testing/Descriptors.h"
#include "testing/FakePrivilegeBackend.h"
#include "testing/TempRoot.h"
#include "testing/Unprivileged.h"
#include "testing/Wait.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <sys/socket.h>

using namespace zuno;
using namespace zuno::support;
using zuno::testing::FakePrivilegeBackend;

namespace {

// Each test asks the fake backend; the authorizations are made after it, so their sessions
// forward to it.
class AuthorizationTest : public zuno::testing::TempRootTest {
protected:
    FakePrivilegeBackend backend;
    const ZUNOAuthorizationRight kAdminRight{ZUNOExecuteWithPrivilegesRightName, {}};
};

QStringList itemNames(const QList<platform::AuthorizationItem> &items)
{
    QStringList names;
    for (const auto &item : items)
        names << item.name + QLatin1Char('=') + QString::fromUtf8(item.value);
    return names;
}

} // namespace

TEST_F(AuthorizationTest, CredentialsGoWithTheRequestOnlyTogether)
{
    const struct {
        const char *name;
        QString username, password;
        QStringList items;
    } cases[] = {
        {"name and password", "alice", "s3cret", {"username=alice", "password=s3cret"}},
        {"empty password", "alice", "", {"username=alice", "password="}},
        {"name alone", "alice", QString(), {}},
        {"password alone", QString(), "s3cret", {}},
        {"neither", QString(), QString(), {}},
    };
    for (const auto &c : cases) {
        ZUNOAuthorization authorization;
        backend.requests.clear();
        EXPECT_TRUE(authorization.authorizeForRight(&kAdminRight, c.username, c.password, false, true))
            << c.name;
        ASSERT_EQ(backend.requests.size(), 1) << c.name;
        EXPECT_EQ(itemNames(backend.requests[0]), c.items) << c.name;
    }
}

TEST_F(AuthorizationTest, FlagsFollowPromptAndPreauthorize)
{
    const struct {
        bool preauthorize, prompt;
        quint32 flags;
    } cases[] = {
        {false, false, kAuthorizationFlagExtendRights},
        {false, true, kAuthorizationFlagExtendRights | kAuthorizationFlagInteractionAllowed},
        {true, false, kAuthorizationFlagExtendRights | kAuthorizationFlagPreAuthorize},
        {true, true,
         kAuthorizationFlagExtendRights | kAuthorizationFlagInteractionAllowed |
             kAuthorizationFlagPreAuthorize},
    };
    for (const auto &c : cases) {
        const std::string name = std::to_string(c.preauthorize) + "/" + std::to_string(c.prompt);
        EXPECT_EQ(ZUNOAuthorization::requestFlags(c.preauthorize, c.prompt), c.flags) << name;
        ZUNOAuthorization authorization;
        backend.interactionAllowed.clear();
        EXPECT_TRUE(authorization.authorizeForRight(&kAdminRight, c.preauthorize, c.prompt)) << name;
        EXPECT_EQ(backend.interactionAllowed, QList<bool>{c.prompt}) << name;
    }
}

TEST_F(AuthorizationTest, RefusalsAndRequestsWithoutExtendingAreStatusErrors)
{
    ZUNOAuthorization authorization;
    backend.acquireStatus = platform::errAuthorizationCanceled;
    ZUNOError error;
    EXPECT_FALSE(authorization.authorizeForRight(&kAdminRight, false, true, &error));
    EXPECT_EQ(error, osStatusError(platform::errAuthorizationCanceled));
    EXPECT_EQ(error.localizedDescription(),
              "The operation couldn\u2019t be completed. (OSStatus error -60006.)");

    EXPECT_FALSE(authorization.authorizeForRight(nullptr, false, true, &error));
    EXPECT_EQ(error.code(), platform::errAuthorizationInvalidSet);

    // Without extending, only a right already held passes.
    backend.acquireStatus = platform::errAuthorizationSuccess;
    const QStringList admin{ZUNOExecuteWithPrivilegesRightName};
    EXPECT_FALSE(authorization.authorizeForRights(admin, {}, kAuthorizationFlagDefaults, &error));
    EXPECT_EQ(error.code(), platform::errAuthorizationDenied);
    EXPECT_TRUE(authorization.authorizeForRights(admin, {}, kAuthorizationFlagExtendRights));
    EXPECT_TRUE(authorization.authorizeForRights(admin, {}, kAuthorizationFlagDefaults));
}

TEST_F(AuthorizationTest, EachObjectHasItsOwnSession)
{
    ZUNOAuthorization first;
    ZUNOAuthorization second;
    EXPECT_NE(first.externalRef(), second.externalRef());
    ASSERT_TRUE(first.authorizeForRight(&kAdminRight, "alice", "s3cret", false, false));
    ASSERT_TRUE(second.authorizeForRight(&kAdminRight, false, false));
    ASSERT_EQ(backend.requests.size(), 2) << "the first object's right served the second";
    EXPECT_TRUE(backend.requests[1].isEmpty())
        << "the first object's password went with the second's request";
}

TEST_F(AuthorizationTest, ExternalFormInTheSameProcessSharesTheReference)
{
    ZUNOAuthorization original;
    const QByteArray form = original.externalRef();
    ASSERT_EQ(form.size(), 32);
    const auto fromData = ZUNOAuthorization::authorizationFromData(form + QByteArray("tail"));
    const auto decoded = ZUNOAuthorization::decodeData(original.encodedData());
    ASSERT_TRUE(fromData);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(fromData->externalRef(), form);
    EXPECT_EQ(decoded->externalRef(), form);
    EXPECT_EQ(original.encode(), (QVariantMap{{"externalForm", form}}));

    EXPECT_TRUE(original.authorizeForRight(&kAdminRight, false, true));
    EXPECT_TRUE(fromData->authorizeForRight(&kAdminRight, false, true));
    EXPECT_TRUE(decoded->authorizeForRight(&kAdminRight, false, true));
    EXPECT_EQ(backend.requests.size(), 1) << "one acquire serves every object of the reference";
}

TEST_F(AuthorizationTest, FormsThatAreNotAcceptedGiveNoReference)
{
    EXPECT_FALSE(ZUNOAuthorization::authorizationFromData(QByteArray(31, 'x')));
    EXPECT_FALSE(ZUNOAuthorization::authorizationFromData(QByteArray()));
    const QVariantMap coded[] = {
        {},
        {{"externalForm", QByteArray(31, 'x')}},
        {{"externalForm", QString(32, 'x')}},
        {{"externalForm", 32}},
    };
    for (const QVariantMap &form : coded) {
        const auto decoded = ZUNOAuthorization::decode(form);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded->externalRef().isEmpty()) << form.value("externalForm").typeName();
        EXPECT_TRUE(decoded->encode().isEmpty());
    }
    EXPECT_TRUE(ZUNOAuthorization::decodeData("not a property list")->externalRef().isEmpty());
}

TEST_F(AuthorizationTest, WithoutAReferenceEveryOperationFailsWithCodeZero)
{
    const auto none = ZUNOAuthorization::decode({});
    ZUNOAuthorization &authorization = *none;
    const ZUNOError expected(ZUNOAuthorizationErrorDomain, 0);
    const std::pair<const char *, std::function<bool(ZUNOError *)>> operations[] = {
        {"right",
         [&](ZUNOError *e) { return authorization.authorizeForRight(&kAdminRight, false, true, e); }},
        {"rights", [&](ZUNOError *e) { return authorization.authorizeForRights({"x"}, {}, 0, e); }},
        {"define",
         [&](ZUNOError *e) { return authorization.createRightWithName("x", {}, "x", e) != nullptr; }},
        {"execute", [&](ZUNOError *e) { return authorization.executeCommand("/bin/true", {}, nullptr, e); }},
        {"daemon",
         [&](ZUNOError *e) {
             *e = authorization.installDaemonHelperTool("x");
             return e->isNull();
         }},
        {"agent",
         [&](ZUNOError *e) {
             *e = authorization.installAgentHelperTool("x");
             return e->isNull();
         }},
    };
    for (const auto &[name, operation] : operations) {
        ZUNOError error;
        EXPECT_FALSE(operation(&error)) << name;
        EXPECT_EQ(error, expected) << name;
    }
    EXPECT_TRUE(backend.requests.isEmpty());
    EXPECT_TRUE(backend.executions.isEmpty());
}

TEST_F(AuthorizationTest, ToolsRunWithAndWithoutAStream)
{
    ZUNOAuthorization authorization;
    int stream = -1;
    ASSERT_TRUE(authorization.executeCommand("/bin/sh", {"-c", "read x; echo \"got $x\""}, &stream));
    platform::UniqueDescriptor owned(stream);
    ASSERT_TRUE(platform::writeFully(owned.get(), "hi\n"));
    ::shutdown(owned.get(), SHUT_WR);
    EXPECT_EQ(zuno::testing::readToEnd(owned.get()), "got hi\n");

    const QString marker = root.makePath("marker");
    ASSERT_TRUE(authorization.executeCommand("/bin/sh", {"-c", "echo done > \"$0\"", marker}, nullptr));
    EXPECT_TRUE(zuno::testing::waitUntil([&] { return zuno::testing::readFile(marker) == "done\n"; }));
}

TEST_F(AuthorizationTest, AToolThatCannotStartNamesItsArgumentsNotItself)
{
    ZUNOAuthorization authorization;
    backend.executeStatus = platform::errAuthorizationToolExecuteFailure;
    ZUNOError error;
    EXPECT_FALSE(authorization.executeCommand("/usr/bin/secret-tool", {"-c", "a b"}, nullptr, &error));
    EXPECT_EQ(error.domain(), NSOSStatusErrorDomain);
    EXPECT_EQ(error.code(), platform::errAuthorizationToolExecuteFailure);
    EXPECT_EQ(error.localizedDescription(), "Failed to run secure task '-c a b'");
}

TEST(SystemAuthorization, RootRunsAToolThroughItsOwnSession)
{
    ZUNO_SKIP_UNLESS_ROOT("runs a tool as root through the system backend");
    ZUNOAuthorization authorization;
    ASSERT_TRUE(authorization.authorizeForRight(ZUNOAuthorizationRight::executeWithPrivilegesRight().get(),
                                                false, false));
    int stream = -1;
    ASSERT_TRUE(authorization.executeCommand("/bin/sh", {"-c", "id -u"}, &stream));
    platform::UniqueDescriptor owned(stream);
    EXPECT_EQ(zuno::testing::readToEnd(owned.get()), "0\n");
}

TEST_F(AuthorizationTest, AFormFromAnotherProcessIsAcceptedWithNothingGranted)
{
    ZUNOAuthorization original;
    ASSERT_TRUE(original.authorizeForRight(&kAdminRight, false, false));
    const QByteArray form = original.externalRef();
    const int result = zuno::testing::runInChild([&] {
        const auto received = ZUNOAuthorization::authorizationFromData(form);
        if (!received || received->externalRef() != form)
            return 1;
        const QStringList admin{ZUNOExecuteWithPrivilegesRightName};
        if (received->authorizeForRights(admin, {}, kAuthorizationFlagDefaults))
            return 2; // the parent's right came along
        const ZUNOError bless = received->installDaemonHelperTool("com.example.helper");
        return bless == launchdError(kSMErrorAuthorizationFailure) ? 0 : 3;
    });
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(
        original.authorizeForRights({ZUNOExecuteWithPrivilegesRightName}, {}, kAuthorizationFlagDefaults));
}

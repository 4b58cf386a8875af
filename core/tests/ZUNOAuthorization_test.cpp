#include "core/ZUNOAuthorization.h"
#include "platform/ZUNOException.h"
#include "testing/FakePrivilegeBackend.h"
#include "testing/Unprivileged.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zuno;
using namespace zuno::core;
using zuno::testing::FakePrivilegeBackend;

namespace {

QByteArray readToEnd(int fd)
{
    QByteArray data;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof(buffer))) > 0)
        data.append(buffer, n);
    return data;
}

} // namespace

TEST(ZUNOAuthorization, OneSharedInstanceWithA32ByteExternalForm)
{
    EXPECT_EQ(&ZUNOAuthorization::sharedAuthorization(), &ZUNOAuthorization::sharedAuthorization());
    EXPECT_EQ(ZUNOAuthorization::sharedAuthorization().externalRef().size(), 32);
}

TEST(ZUNOAuthorization, ExternalFormReplacesTheReferenceAndShortFormsThrow)
{
    ZUNOAuthorization &authorization = ZUNOAuthorization::sharedAuthorization();
    const QByteArray original = authorization.externalRef();
    const QByteArray other(40, 'x');
    authorization.initWithExternalAuth(other);
    EXPECT_EQ(authorization.externalRef(), other.left(32));
    try {
        authorization.initWithExternalAuth(QByteArray(31, 'y'));
        FAIL() << "no exception";
    } catch (const ZUNOException &e) {
        EXPECT_EQ(e.name(), "AuthorizationError");
        EXPECT_EQ(e.reason(), "Failed to initialize with external authorization (-60001)");
    }
    EXPECT_EQ(authorization.externalRef(), other.left(32));
    authorization.initWithExternalAuth(original);
}

TEST(ZUNOAuthorization, RootIsAuthenticatedWithoutAsking)
{
    ZUNO_SKIP_UNLESS_ROOT("shows what a root process does");
    FakePrivilegeBackend backend;
    EXPECT_TRUE(ZUNOAuthorization::sharedAuthorization().authenticate());
    EXPECT_TRUE(backend.requests.isEmpty());
}

// Each case runs as an unprivileged user, where the rights request reaches the backend.
TEST(ZUNOAuthorization, EnvironmentItemsFollowTheGivenNameAndPassword)
{
    ZUNO_SKIP_UNLESS_ROOT("authenticates as another user");
    const int result = zuno::testing::runUnprivileged([] {
        FakePrivilegeBackend backend;
        ZUNOAuthorization &authorization = ZUNOAuthorization::sharedAuthorization();
        if (!authorization.authenticateUsername("alice", QString()))
            return 1;
        if (!authorization.authenticateUsername(QString(), "secret"))
            return 2;
        if (!authorization.authenticateUsername("alice", "secret"))
            return 3;
        if (backend.requests.size() != 3 || backend.requests[0].size() != 1 ||
            backend.requests[0][0].name != "username" || backend.requests[0][0].value != "alice")
            return 4;
        if (!backend.requests[1].isEmpty())
            return 5;
        if (backend.requests[2].size() != 2 || backend.requests[2][1].name != "password")
            return 6;
        backend.acquireStatus = platform::errAuthorizationDenied;
        ZUNOError error;
        if (authorization.authenticateUsername("bob", "wrong", &error))
            return 7;
        if (error.code() != 1101 || error.localizedDescription() != "Unable to authenticate user: 'bob'")
            return 8;
        if (authorization.authenticate(&error) ||
            error.localizedDescription() != "Unable to authenticate user: '(null)'")
            return 9;
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST(ZUNOAuthorization, ExecuteCommandGivesATwoWayStream)
{
    FakePrivilegeBackend backend;
    int stream = -1;
    ASSERT_TRUE(ZUNOAuthorization::sharedAuthorization().executeCommand(
        "/bin/sh", {"-c", "read x; echo \"got $x\""}, &stream));
    ASSERT_GE(stream, 0);
    ASSERT_EQ(::write(stream, "hi\n", 3), 3);
    ::shutdown(stream, SHUT_WR);
    EXPECT_EQ(readToEnd(stream), "got hi\n");
    ::close(stream);
}

TEST(ZUNOAuthorization, RefusedExecutionNamesTheArgumentsNotTheTool)
{
    FakePrivilegeBackend backend;
    backend.executeStatus = platform::errAuthorizationDenied;
    ZUNOError error;
    EXPECT_FALSE(
        ZUNOAuthorization::sharedAuthorization().executeCommand("/bin/sh", {"-c", "true"}, nullptr, &error));
    EXPECT_EQ(error.localizedDescription(), "Failed to run secure task '-c true' (-60005)");

    // A tool that cannot be started is a failure too, also on the real path.
    backend.executeStatus = 0;
    EXPECT_FALSE(
        ZUNOAuthorization::sharedAuthorization().executeCommand("/nonexistent/tool", {}, nullptr, &error));
    EXPECT_EQ(error.localizedDescription(), "Failed to run secure task '' (-60031)");
}

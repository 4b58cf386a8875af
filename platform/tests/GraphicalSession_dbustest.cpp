// The console's graphical session and the login window's last user, asked of a fake login
// manager.

#include "platform/ChildProcess.h"
#include "platform/GraphicalSession.h"
#include "platform/LoginWindow.h"
#include "platform/UserDatabase.h"
#include "testing/FakeLogin1.h"

#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno::platform;

namespace {

class ConsoleSessionOnBus : public zuno::testing::FakeLogin1Test {};

// A process of the session that shows windows, as a desktop's programs do.
class SessionProcess {
public:
    explicit SessionProcess(const QString &sessionId)
    {
        ChildProcess::Options options;
        options.stdio = ChildProcess::Stdio::Null;
        options.extraEnvironment = {"XDG_SESSION_ID=" + sessionId, "DISPLAY=:77",
                                    "XAUTHORITY=/tmp/zuno-test-xauth", "WAYLAND_DISPLAY="};
        EXPECT_TRUE(m_child.start("/bin/sleep", {"60"}, options));
    }
    ~SessionProcess()
    {
        m_child.terminate();
        m_child.waitForExit();
    }

private:
    ChildProcess m_child;
};

} // namespace

TEST_F(ConsoleSessionOnBus, TheLoginWindowsLastUserFollowsSeat0)
{
    EXPECT_EQ(LoginWindow::instance().lastUser(), "loggedout") << "no seat";
    addConsoleSession("zt1", "x11", "greeter");
    EXPECT_EQ(LoginWindow::instance().lastUser(), "loggedout") << "the login screen";
    setSessionProperties("zt1", {{"Class", "user"}});
    EXPECT_EQ(LoginWindow::instance().lastUser(), currentUserName());
}

TEST(LoginWindow, UnknownWithoutTheLoginManager)
{
    zuno::testing::PrivateBus bus;
    ASSERT_TRUE(bus.isRunning());
    EXPECT_TRUE(LoginWindow::instance().lastUser().isNull());
}

TEST_F(ConsoleSessionOnBus, TheConsolesSessionWithItsDisplay)
{
    // The session is found by the processes that name it: an id of this run's own, so that
    // copies of the test running at once never see each other's.
    const QString id = QStringLiteral("zt%1").arg(::getpid());
    EXPECT_FALSE(activeConsoleSession()) << "no seat";
    addConsoleSession(id, "tty");
    EXPECT_FALSE(activeConsoleSession()) << "a text console";

    setSessionProperties(id, {{"Type", "x11"}});
    auto session = activeConsoleSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->id, id);
    EXPECT_EQ(session->uid, ::getuid());
    EXPECT_EQ(session->userName, currentUserName());
    EXPECT_EQ(session->type, "x11");
    EXPECT_TRUE(session->environment.contains("DISPLAY=:88")) << "the login manager's display";

    SessionProcess process(id);
    session = activeConsoleSession();
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->environment.contains("DISPLAY=:77")) << session->environment.join(' ').toStdString();
    EXPECT_TRUE(session->environment.contains("XAUTHORITY=/tmp/zuno-test-xauth"));
    EXPECT_FALSE(session->environment.join(' ').contains("WAYLAND_DISPLAY")) << "empty values are left out";
}

// The console's graphical session and the login window's last user, asked of a fake login
// manager.

#include "platform/ChildProcess.h"
#include "platform/GraphicalSession.h"
#include "platform/LoginWindow.h"
#include "platform/UserDatabase.h"
#include "testing/FakeLogin1.h"
#include "testing/TempRoot.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace zuno::platform;

namespace {

class ConsoleSessionOnBus : public zuno::testing::FakeLogin1Test {};

// A process of the session that shows windows, as a desktop's programs do.
class SessionProcess {
public:
    SessionProcess(const QString &sessionId, const QStringList &environment)
    {
        ChildProcess::Options options;
        options.stdio = ChildProcess::Stdio::Null;
        options.extraEnvironment = QStringList{"XDG_SESSION_ID=" + sessionId} + environment;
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
    EXPECT_EQ(session->environment, QStringList{"DISPLAY=:88"}) << "the login manager's display";

    zuno::testing::ScopedTempRoot root;
    const QString runtime = root.makePath(QStringLiteral("run/user/%1").arg(::getuid()));
    ASSERT_TRUE(QDir().mkpath(runtime));
    const QString authority = root.writeFile("home/.Xauthority", "cookie");
    SessionProcess process(id, {"DISPLAY=:77", "XAUTHORITY=" + authority, "WAYLAND_DISPLAY="});
    session = activeConsoleSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->environment,
              QStringList({"DISPLAY=:88", "XAUTHORITY=" + authority, "XDG_RUNTIME_DIR=" + runtime}))
        << "the login manager's display, the user's own authority file and runtime folder";

    setSessionProperties(id, {{"Display", ""}});
    session = activeConsoleSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->environment.constFirst(), "DISPLAY=:77")
        << "a local display of the session's own where the login manager names none";
}

TEST_F(ConsoleSessionOnBus, TheSessionsUserChoosesNothingElseOfTheEnvironment)
{
    // A program started as root in the session takes these; its user could point them at
    // another machine's display, a bus or folder of its making, or a file it may not read.
    const QString id = QStringLiteral("zu%1").arg(::getpid());
    addConsoleSession(id, "x11");
    setSessionProperties(id, {{"Display", ""}});
    zuno::testing::ScopedTempRoot root;
    const QString notTheirs =
        ::geteuid() == 0 ? root.writeFile("other/.Xauthority", "cookie") : QStringLiteral("/etc/passwd");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(notTheirs).constData(), 65534, 65534), 0);
    }
    const QString link = root.path() + "/link";
    ASSERT_TRUE(QFile::link(root.writeFile("own", "cookie"), link));
    const QString folder = root.makePath("evil");
    ASSERT_TRUE(QDir().mkpath(folder));

    {
        SessionProcess process(id, {"DISPLAY=attacker.example:0", "XAUTHORITY=" + notTheirs,
                                    "DBUS_SESSION_BUS_ADDRESS=unix:path=" + folder + "/bus",
                                    "XDG_RUNTIME_DIR=" + folder, "WAYLAND_DISPLAY=../../" + folder + "/w"});
        EXPECT_FALSE(activeConsoleSession()) << "no display but a remote one";

        setSessionProperties(id, {{"Display", ":88"}});
        const auto session = activeConsoleSession();
        ASSERT_TRUE(session);
        EXPECT_EQ(session->environment, QStringList{"DISPLAY=:88"})
            << session->environment.join(' ').toStdString();
    }
    SessionProcess linked(id, {"DISPLAY=:88", "XAUTHORITY=" + link});
    const auto session = activeConsoleSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->environment, QStringList{"DISPLAY=:88"}) << "a link is not the user's file";
}

/*
 * Checks when a process counts as having a graphical session, and which display variables it would
 * hand to a child. Both questions are answered from the environment, so each test first saves the
 * real variables, then sets its own, and the saved ones return when the test ends. Unix sockets in
 * a temporary runtime folder stand in for a Wayland compositor. As the environment belongs to the
 * whole process, these tests can't share it with threads that read it meanwhile.
 */
#include "platform/GraphicalSession.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zuno::platform;

namespace {

// Sets the display variables for one test and puts them back afterwards.
class SavedDisplayVariables {
public:
    SavedDisplayVariables()
    {
        // qgetenv gives a null array for an unset variable and an empty one for a variable set to
        // nothing; the destructor passes that difference on to set().
        for (const char *name :
             {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "XAUTHORITY"})
            m_saved[name] = qgetenv(name);
    }
    ~SavedDisplayVariables()
    {
        for (const auto &[name, value] : m_saved)
            set(name.c_str(), value);
    }
    // A null value unsets the variable, while an empty one sets it to nothing. A null char pointer
    // converts to a null array, so the tables below write nullptr for "unset" and "" for "set but
    // empty".
    static void set(const char *name, const QByteArray &value)
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }

private:
    std::map<std::string, QByteArray> m_saved;
};

// A listening Unix socket, as a compositor's.
class ListeningSocket {
public:
    explicit ListeningSocket(const QString &path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The path has to fit sun_path with its terminating zero, as qstrncpy cuts off whatever is
        // longer.
        qstrncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof(address.sun_path));
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
        // Once the socket listens, the kernel completes connections into the backlog, so a client
        // can connect although nothing here ever calls accept().
        EXPECT_EQ(::listen(m_fd, 4), 0);
    }
    ~ListeningSocket() { ::close(m_fd); }

private:
    int m_fd;
};

} // namespace

TEST(GraphicalSession, AProcessHasOneWhenItReachesADisplayOrNeedsNone)
{
    // Read before the variables are cleared; the last check needs the display the test was started
    // with.
    const QByteArray testDisplay = qgetenv("DISPLAY");
    SavedDisplayVariables environment;
    QTemporaryDir runtime;
    SavedDisplayVariables::set("DISPLAY", QByteArray());
    SavedDisplayVariables::set("WAYLAND_DISPLAY", QByteArray());
    // An empty folder of the test's own, so that a compositor running in the developer's session
    // can't be found through it.
    SavedDisplayVariables::set("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());

    // Neither display variable is set during these rows, so only a platform that needs no display
    // server can give true. What follows a colon is the plugin's arguments and does not change the
    // answer.
    const struct {
        const char *platform;
        bool expected;
    } platforms[] = {{nullptr, false},    {"xcb", false},
                     {"offscreen", true}, {"offscreen:configfile=a.json", true},
                     {"vnc", true},       {"wayland", false}};
    for (const auto &p : platforms) {
        SavedDisplayVariables::set("QT_QPA_PLATFORM", p.platform);
        EXPECT_EQ(processHasGraphicalSession(), p.expected) << (p.platform ? p.platform : "unset");
    }

    SavedDisplayVariables::set("QT_QPA_PLATFORM", "xcb");
    SavedDisplayVariables::set("DISPLAY", ":9999");
    EXPECT_FALSE(processHasGraphicalSession()) << "no X server there";

    SavedDisplayVariables::set("DISPLAY", QByteArray());
    // A bare name is looked up in XDG_RUNTIME_DIR, so this means the file wayland-test in the
    // temporary folder, which does not exist yet.
    SavedDisplayVariables::set("WAYLAND_DISPLAY", "wayland-test");
    EXPECT_FALSE(processHasGraphicalSession()) << "no compositor listening";
    {
        ListeningSocket compositor(runtime.filePath("wayland-test"));
        EXPECT_TRUE(processHasGraphicalSession()) << "relative to the runtime folder";
        // With the runtime folder pointing nowhere, only the absolute path itself can lead to the
        // socket.
        SavedDisplayVariables::set("XDG_RUNTIME_DIR", "/nonexistent");
        SavedDisplayVariables::set("WAYLAND_DISPLAY", runtime.filePath("wayland-test").toLocal8Bit());
        EXPECT_TRUE(processHasGraphicalSession()) << "an absolute path";
    }

    // Under the suite's Xvfb the test's own display is a real X server.
    if (testDisplay.isEmpty())
        return;
    // With no Wayland name set, a true result can only come from the X server; the platform is
    // still "xcb" from above.
    SavedDisplayVariables::set("WAYLAND_DISPLAY", QByteArray());
    SavedDisplayVariables::set("DISPLAY", testDisplay);
    EXPECT_TRUE(processHasGraphicalSession());
}

// Unset and empty variables are both left out of the entries. A relative Wayland name is joined to
// the runtime folder, so wayland-1 with /run/user/1000 becomes /run/user/1000/wayland-1, while an
// absolute one stays as it is.
TEST(GraphicalSession, TheDisplayEnvironmentAChildIsGiven)
{
    SavedDisplayVariables environment;
    const struct {
        const char *display, *xAuthority, *wayland, *runtime;
        QStringList expected;
    } cases[] = {
        {":7",
         "/home/u/.Xauthority",
         "wayland-1",
         "/run/user/1000",
         {"DISPLAY=:7", "XAUTHORITY=/home/u/.Xauthority", "WAYLAND_DISPLAY=/run/user/1000/wayland-1"}},
        {nullptr, nullptr, "/tmp/w/wayland-0", "/run/user/1000", {"WAYLAND_DISPLAY=/tmp/w/wayland-0"}},
        // Without a runtime folder a relative name stays as it was given.
        {"", "", "wayland-1", nullptr, {"WAYLAND_DISPLAY=wayland-1"}},
        {":0", nullptr, "", "/run/user/1000", {"DISPLAY=:0"}},
        {nullptr, nullptr, nullptr, nullptr, {}},
    };
    for (const auto &c : cases) {
        // Each round sets all four variables, also those the row leaves unset, so nothing carries
        // over from the row before.
        SavedDisplayVariables::set("DISPLAY", c.display);
        SavedDisplayVariables::set("XAUTHORITY", c.xAuthority);
        SavedDisplayVariables::set("WAYLAND_DISPLAY", c.wayland);
        SavedDisplayVariables::set("XDG_RUNTIME_DIR", c.runtime);
        const auto current = currentDisplayEnvironment();
        EXPECT_EQ(current.displayEntries(), c.expected) << (c.wayland ? c.wayland : "no Wayland");
        // The runtime folder is reported in a field of its own and does not appear among the
        // entries.
        EXPECT_EQ(current.runtimeFolder, QString::fromUtf8(c.runtime));
    }
}

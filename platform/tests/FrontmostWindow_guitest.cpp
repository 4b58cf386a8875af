// The frontmost window's process on a private X server, whose windows and properties the
// test sets as a window manager would.

#include "platform/linux/FrontmostWindow.h"
#include "testing/PrivateXServer.h"
#include "testing/Wait.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace zuno::platform;
using zuno::testing::waitUntil;

namespace {

// The test's own client of the server: windows, their _NET_WM_PID, the root's _NET_ACTIVE_WINDOW.
class WindowManager {
public:
    explicit WindowManager(const QByteArray &display)
    {
        m_connection = xcb_connect(display.constData(), nullptr);
        // The root window of the first screen, where the active window is announced and under
        // which the test's windows are made.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_active = atom("_NET_ACTIVE_WINDOW");
        m_pid = atom("_NET_WM_PID");
    }
    ~WindowManager() { xcb_disconnect(m_connection); }

    // Makes a window that is never mapped, since only its properties matter here. Without a pid
    // the property is left off altogether, which differs from a pid of 0.
    xcb_window_t window(std::optional<quint32> pid)
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (pid)
            xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_pid, XCB_ATOM_CARDINAL, 32, 1,
                                &*pid);
        // Requests wait in the client's buffer; the flush sends the window and its pid off before
        // the caller uses the id.
        xcb_flush(m_connection);
        return window;
    }
    // Names the active window in a property on the root. XCB_WINDOW_NONE is written as a value
    // like any other, so the property then exists and holds None.
    void activate(xcb_window_t window)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_root, m_active, XCB_ATOM_WINDOW, 32, 1,
                            &window);
        // A round trip: the server has made the change before anyone asks for it.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    xcb_atom_t atom(const char *name)
    {
        // The 0 is only_if_exists: on a bare server nobody may have used the name yet, and the
        // atom is then created instead of coming back as None.
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, strlen(name), name), nullptr);
        const xcb_atom_t atom = reply->atom;
        // xcb hands over replies allocated with malloc, so the caller frees them, after copying
        // the atom out.
        std::free(reply);
        return atom;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root;
    xcb_atom_t m_active;
    xcb_atom_t m_pid;
};

// Walks one watcher through a series of active windows. The rows build on each other: the expected
// list holds every pid reported so far, so a window without a pid, or None, adds nothing to it but
// still empties activePid().
TEST(FrontmostWindow, FollowsTheActiveWindowsProcess)
{
    zuno::testing::PrivateXServer server;
    ASSERT_TRUE(server.isRunning()) << "Xvfb is needed";
    WindowManager manager(server.display());
    // Declared before the watcher, whose callback appends to it by reference, so that it outlives
    // the watcher.
    QList<qint64> activated;
    FrontmostWindow frontmost(server.display(), [&](qint64 pid) { activated << pid; });
    ASSERT_TRUE(frontmost.isWatching());
    EXPECT_FALSE(frontmost.activePid()) << "no active window yet";

    const struct {
        const char *what;
        std::optional<quint32> pid; // of the window made active; nothing: no _NET_WM_PID
        bool none;                  // the active window becomes None
        QList<qint64> activated;    // so far
    } cases[] = {
        {"a window with a pid", 4242, false, {4242}},
        {"another one", 4343, false, {4242, 4343}},
        {"a window without a pid", std::nullopt, false, {4242, 4343}},
        {"None", std::nullopt, true, {4242, 4343}},
        {"a window with a pid again", 4444, false, {4242, 4343, 4444}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        manager.activate(c.none ? xcb_window_t(XCB_WINDOW_NONE) : manager.window(c.pid));
        // Waits only where the list is to grow, as in the first row, which expects one entry
        // against none. The third and fourth rows expect no new call, so there is nothing to wait
        // for and the comparison follows at once.
        if (c.activated.size() > activated.size()) {
            EXPECT_TRUE(waitUntil([&] { return activated.size() >= c.activated.size(); }));
        }
        EXPECT_EQ(activated, c.activated);
        EXPECT_EQ(frontmost.activePid(), c.pid ? std::optional<qint64>(*c.pid) : std::nullopt);
    }

    server.stop();
    EXPECT_TRUE(waitUntil([&] { return !frontmost.isWatching(); })) << "the watch ends with the server";
    EXPECT_FALSE(frontmost.activePid());
}

TEST(FrontmostWindow, NothingWithoutADisplay)
{
    // The watcher can be constructed without a display; it then reports that it isn't watching and
    // has no pid.
    FrontmostWindow frontmost(QByteArray(), [](qint64) {});
    EXPECT_FALSE(frontmost.isWatching());
    EXPECT_FALSE(frontmost.activePid());
}

} // namespace

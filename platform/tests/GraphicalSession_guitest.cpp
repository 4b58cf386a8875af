// Whether the windows are composited: on a private X server, where the test plays the
// compositing manager by owning its selection, and on the toolkit's other window systems.

#include "platform/GraphicalSession.h"
#include "testing/PrivateXServer.h"
#include "testing/ScopedEnvironment.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace zuno::platform;

namespace {

// A compositing manager as the display sees one: a client owning _NET_WM_CM_S<screen> until
// it lets go or disconnects.
class CompositorSelection {
public:
    // Prepares the atom and a window but does not take the selection yet; that is left to own(),
    // so a display with this client connected still counts as uncomposited.
    explicit CompositorSelection(const QByteArray &display)
    {
        int screen = 0;
        // xcb_connect also stores the number of the display's screen, which becomes part of the
        // selection's name: screen 0 gives _NET_WM_CM_S0.
        m_connection = xcb_connect(display.constData(), &screen);
        // xcb_connect returns an object even when it fails, so the error has to be asked for. The
        // early return keeps that object, which disconnect() still has to release.
        if (xcb_connection_has_error(m_connection)) {
            ADD_FAILURE() << "cannot connect to " << display.constData() << ": error "
                          << xcb_connection_has_error(m_connection);
            return;
        }
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        m_selection = reply->atom;
        std::free(reply);
        m_window = xcb_generate_id(m_connection);
        // A selection is owned by a window, so one is needed although nothing is ever drawn:
        // input-only, one pixel in size and never mapped.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window,
                          xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    }
    ~CompositorSelection() { disconnect(); }

    void own(bool owned)
    {
        // Setting the owner to None gives the selection up while the client stays connected.
        xcb_set_selection_owner(m_connection, owned ? m_window : xcb_window_t(XCB_WINDOW_NONE), m_selection,
                                XCB_CURRENT_TIME);
        // A round trip: the server has made the change before anyone asks for it.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    // Clears the pointer, so that the destructor can run after a test has disconnected already.
    // The server drops a client's selections when its connection closes.
    void disconnect()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    xcb_window_t m_window = XCB_WINDOW_NONE;
};

TEST(WindowCompositing, OnX11ACompositorIsTheOwnerOfItsSelection)
{
    zuno::testing::PrivateXServer server;
    ASSERT_TRUE(server.isRunning()) << "Xvfb is needed";
    zuno::testing::ScopedEnvironment environment;
    // The function is given only the window system's name and finds the server through this
    // variable, so it has to point at the private server and not at the one the suite may run
    // under.
    environment.set("DISPLAY", server.display());
    const QString x11 = QStringLiteral("xcb");
    EXPECT_FALSE(windowsAreComposited(x11)) << "a bare X server composites nothing";

    CompositorSelection compositor(server.display());
    compositor.own(true);
    EXPECT_TRUE(windowsAreComposited(x11));
    compositor.own(false);
    EXPECT_FALSE(windowsAreComposited(x11)) << "the compositor let go";
    compositor.own(true);
    // Taken again after letting go, and asserted: without an owner at this point, the false result
    // after the disconnect would prove nothing.
    ASSERT_TRUE(windowsAreComposited(x11));
    compositor.disconnect();
    EXPECT_FALSE(windowsAreComposited(x11)) << "the compositor ended";

    server.stop();
    EXPECT_FALSE(windowsAreComposited(x11)) << "a display that does not answer";
    environment.unset("DISPLAY");
    EXPECT_FALSE(windowsAreComposited(x11)) << "no display";
}

// No server is started here: for these systems the expected answer depends on the name alone.
TEST(WindowCompositing, OtherWindowSystemsBlendAsTheyAlwaysDo)
{
    const struct {
        const char *windowSystem;
        bool composited;
    } cases[] = {
        {"wayland", true},  {"wayland-egl", true}, {"offscreen", true},
        {"linuxfb", false}, {"eglfs", false},      {"minimal", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.windowSystem);
        EXPECT_EQ(windowsAreComposited(QString::fromLatin1(c.windowSystem)), c.composited);
    }
}

} // namespace

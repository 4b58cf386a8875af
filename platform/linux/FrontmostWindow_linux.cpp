#include "platform/linux/FrontmostWindow.h"

#include <QObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace zuno::platform {

namespace {

xcb_atom_t internAtom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A 32-bit property of window (a window id or a pid); nothing when unset.
std::optional<quint32> cardinalProperty(xcb_connection_t *connection, xcb_window_t window,
                                        xcb_atom_t property, xcb_atom_t type)
{
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, property, type, 0, 1);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::optional<quint32> value;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const quint32 *>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

} // namespace

class FrontmostWindowPrivate : public QObject {
    Q_OBJECT
public:
    FrontmostWindowPrivate(const QByteArray &display, std::function<void(qint64)> activated)
        : m_activated(std::move(activated))
    {
        if (display.isEmpty())
            return;
        int screenNumber = 0;
        m_connection = xcb_connect(display.constData(), &screenNumber);
        if (xcb_connection_has_error(m_connection)) {
            close();
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screenNumber && screens.rem; ++i)
            xcb_screen_next(&screens);
        if (!screens.rem) {
            close();
            return;
        }
        m_root = screens.data->root;
        m_activeWindow = internAtom(m_connection, "_NET_ACTIVE_WINDOW");
        m_wmPid = internAtom(m_connection, "_NET_WM_PID");
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_notifier =
            std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, &FrontmostWindowPrivate::readEvents);
    }
    ~FrontmostWindowPrivate() override { close(); }

    std::optional<qint64> activePid() const
    {
        if (!m_connection)
            return std::nullopt;
        const auto window = cardinalProperty(m_connection, m_root, m_activeWindow, XCB_ATOM_WINDOW);
        if (!window || *window == XCB_WINDOW_NONE)
            return std::nullopt;
        const auto pid = cardinalProperty(m_connection, *window, m_wmPid, XCB_ATOM_CARDINAL);
        if (!pid || *pid == 0)
            return std::nullopt;
        return qint64(*pid);
    }

    void readEvents()
    {
        bool changed = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                const auto *notify = reinterpret_cast<const xcb_property_notify_event_t *>(event);
                changed = changed || (notify->window == m_root && notify->atom == m_activeWindow);
            }
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection)) {
            close();
            return;
        }
        if (!changed)
            return;
        if (const auto pid = activePid())
            m_activated(*pid);
    }

    void close()
    {
        m_notifier.reset();
        if (m_connection)
            xcb_disconnect(m_connection);
        m_connection = nullptr;
    }

    std::function<void(qint64)> m_activated;
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    xcb_atom_t m_activeWindow = XCB_ATOM_NONE;
    xcb_atom_t m_wmPid = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

FrontmostWindow::FrontmostWindow(const QByteArray &display, std::function<void(qint64)> activated)
    : d(std::make_unique<FrontmostWindowPrivate>(display, std::move(activated)))
{
}

FrontmostWindow::~FrontmostWindow() = default;

bool FrontmostWindow::isWatching() const
{
    return d->m_connection != nullptr;
}

std::optional<qint64> FrontmostWindow::activePid() const
{
    return d->activePid();
}

} // namespace zuno::platform

#include "FrontmostWindow_linux.moc"

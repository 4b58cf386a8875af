#include "platform/linux/FrontmostWindow.h"

#include "platform/ProcessRights.h"

#include <QObject>
#include <QSocketNotifier>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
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

// The X authority file's families of a local display's entries.
constexpr quint16 kFamilyLocal = 256;
constexpr quint16 kFamilyWild = 65535;
const QByteArray kCookieName = "MIT-MAGIC-COOKIE-1";

// The display number of DISPLAY (":1", ":1.0", "unix:1"); null when it names none.
QByteArray displayNumber(const QByteArray &display)
{
    const qsizetype colon = display.lastIndexOf(':');
    if (colon < 0)
        return {};
    const QByteArray number = display.mid(colon + 1).split('.').value(0);
    return number.isEmpty() ? QByteArray() : number;
}

// The cookie of the local display number in the X authority file's text: an entry for this
// host first, else one for any; null when there is none.
QByteArray cookieFor(const QByteArray &text, const QByteArray &number)
{
    char host[256] = {};
    ::gethostname(host, sizeof(host) - 1);
    QByteArray anyHost;
    qsizetype at = 0;
    const auto field = [&](QByteArray &value) {
        if (text.size() - at < 2)
            return false;
        const qsizetype length = (quint8(text.at(at)) << 8) | quint8(text.at(at + 1));
        at += 2;
        if (text.size() - at < length)
            return false;
        value = text.mid(at, length);
        at += length;
        return true;
    };
    while (text.size() - at >= 2) {
        const quint16 family = quint16((quint8(text.at(at)) << 8) | quint8(text.at(at + 1)));
        at += 2;
        QByteArray address, entryNumber, name, data;
        if (!field(address) || !field(entryNumber) || !field(name) || !field(data))
            break;
        if ((family != kFamilyLocal && family != kFamilyWild) || entryNumber != number || name != kCookieName)
            continue;
        if (family == kFamilyWild || address == host)
            return data;
        if (anyHost.isNull())
            anyHost = data;
    }
    return anyHost;
}

} // namespace

class FrontmostWindowPrivate : public QObject {
    Q_OBJECT
public:
    // Far more than an authority file of a few displays takes.
    static constexpr qint64 kMostAuthorityBytes = 64 * 1024;

    FrontmostWindowPrivate(const QByteArray &display, std::function<void(qint64)> activated,
                           const QString &authorityFile)
        : m_activated(std::move(activated))
    {
        if (display.isEmpty())
            return;
        int screenNumber = 0;
        if (authorityFile.isNull()) {
            m_connection = xcb_connect(display.constData(), &screenNumber);
        } else {
            // Without a cookie there, none is sent: the toolkit would look for one as root.
            QByteArray cookie =
                cookieFor(readFileAsUser(authorityFile, kMostAuthorityBytes), displayNumber(display));
            QByteArray name = cookie.isNull() ? QByteArray() : kCookieName;
            xcb_auth_info_t auth{int(name.size()), name.data(), int(cookie.size()), cookie.data()};
            m_connection = xcb_connect_to_display_with_auth_info(display.constData(), &auth, &screenNumber);
        }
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

FrontmostWindow::FrontmostWindow(const QByteArray &display, std::function<void(qint64)> activated,
                                 const QString &authorityFile)
    : d(std::make_unique<FrontmostWindowPrivate>(display, std::move(activated), authorityFile))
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

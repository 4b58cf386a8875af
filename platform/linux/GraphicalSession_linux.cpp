#include "platform/GraphicalSession.h"

#include "platform/PathMap.h"
#include "platform/ProcessRights.h"
#include "platform/UserDatabase.h"
#include "platform/linux/Login1.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace zuno::platform {

namespace {

// Platforms of the toolkit that draw into memory, a frame buffer or a remote viewer.
bool toolkitNeedsNoDisplayServer()
{
    const QString platform = environmentValue("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0);
    return !platform.isEmpty() && platform != QLatin1String("xcb") &&
           !platform.startsWith(QLatin1String("wayland"));
}

// A Wayland compositor takes every client that can connect to its socket.
bool reachesWayland()
{
    const QString socketPath = currentDisplayEnvironment().waylandDisplay;
    // A relative name without a runtime folder names no socket of the session's.
    if (!socketPath.startsWith(QLatin1Char('/')))
        return false;
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= int(sizeof(address.sun_path)))
        return false;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

// An X server is reached once it accepted our credentials (XAUTHORITY), which a bare
// socket connection does not show.
bool reachesX11()
{
    if (environmentValue("DISPLAY").isEmpty())
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const bool connected = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return connected;
}

// An X11 compositing manager owns the selection _NET_WM_CM_S<screen> of the screen it
// composites, as every window manager agrees; here the screen that DISPLAY names.
bool x11CompositorRuns()
{
    if (environmentValue("DISPLAY").isEmpty())
        return false;
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    bool owned = false;
    if (xcb_connection_has_error(connection) == 0) {
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
        xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
        if (atom) {
            xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(
                connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
            owned = owner && owner->owner != XCB_WINDOW_NONE;
            std::free(owner);
        }
        std::free(atom);
    }
    xcb_disconnect(connection);
    return owned;
}

// NAME=value entries of a process's environment; empty when it cannot be read.
QStringList processEnvironment(const QString &pid)
{
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList entries;
    for (const QByteArray &entry : file.readAll().split('\0')) {
        if (!entry.isEmpty())
            entries << QString::fromLocal8Bit(entry);
    }
    return entries;
}

QString valueIn(const QStringList &environment, const QString &name)
{
    const QString prefix = name + QLatin1Char('=');
    for (const QString &entry : environment) {
        if (entry.startsWith(prefix))
            return entry.mid(prefix.size());
    }
    return QString();
}

// The environment of a process that runs in the session and shows windows there (the
// session's leader, a login process, usually has no display variables).
QStringList environmentOfSessionProcess(const QString &sessionId, uint uid)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString &pid : pids) {
        if (QFileInfo(QStringLiteral("/proc/") + pid).ownerId() != uid)
            continue;
        const QStringList environment = processEnvironment(pid);
        if (valueIn(environment, QStringLiteral("XDG_SESSION_ID")) != sessionId)
            continue;
        if (valueIn(environment, QStringLiteral("DISPLAY")).isEmpty() &&
            valueIn(environment, QStringLiteral("WAYLAND_DISPLAY")).isEmpty())
            continue;
        return environment;
    }
    return {};
}

// Whether path names (without following a link) a file of the given type owned by uid.
bool isOwnedBy(const QString &path, uint uid, mode_t type)
{
    struct stat status {};
    return path.startsWith(QLatin1Char('/')) && ::lstat(QFile::encodeName(path).constData(), &status) == 0 &&
           (status.st_mode & S_IFMT) == type && status.st_uid == uid;
}

// An X display on this machine (":0", ":1.0"), never a host on the network.
bool isLocalDisplay(const QString &display)
{
    static const QRegularExpression pattern(QStringLiteral("^:[0-9]+(\\.[0-9]+)?$"));
    return pattern.match(display).hasMatch();
}

// What a program started by root needs to show windows in the session. The session's user
// can set any variable in its own processes, so none is taken as it stands: the X display
// comes from the login manager (a process's only when that names none and it is a local one),
// the runtime folder and the bus in it are the user's fixed ones, and the authority file and
// the Wayland socket count only where the user owns them.
QStringList environmentOfSession(const QString &sessionId, uint uid, const QString &managersDisplay)
{
    const QStringList process = environmentOfSessionProcess(sessionId, uid);
    QStringList environment;
    QString display = managersDisplay;
    if (display.isEmpty())
        display = valueIn(process, QStringLiteral("DISPLAY"));
    if (isLocalDisplay(display))
        environment << QStringLiteral("DISPLAY=") + display;
    const QString authority = valueIn(process, QStringLiteral("XAUTHORITY"));
    if (!environment.isEmpty() && isOwnedBy(authority, uid, S_IFREG))
        environment << QStringLiteral("XAUTHORITY=") + authority;
    const QString runtime = rootPrefix() + QStringLiteral("/run/user/%1").arg(uid);
    if (!isOwnedBy(runtime, uid, S_IFDIR))
        return environment;
    const QString wayland = valueIn(process, QStringLiteral("WAYLAND_DISPLAY"));
    if (!wayland.isEmpty() && !wayland.contains(QLatin1Char('/')) &&
        isOwnedBy(runtime + QLatin1Char('/') + wayland, uid, S_IFSOCK))
        environment << QStringLiteral("WAYLAND_DISPLAY=") + wayland;
    environment << QStringLiteral("XDG_RUNTIME_DIR=") + runtime;
    if (isOwnedBy(runtime + QStringLiteral("/bus"), uid, S_IFSOCK))
        environment << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=unix:path=") + runtime +
                           QStringLiteral("/bus");
    return environment;
}

bool showsDisplay(const QStringList &environment)
{
    return !valueIn(environment, QStringLiteral("DISPLAY")).isEmpty() ||
           !valueIn(environment, QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

} // namespace

QStringList DisplayEnvironment::displayEntries() const
{
    QStringList entries;
    const QPair<QString, QString> values[] = {{QStringLiteral("DISPLAY"), display},
                                              {QStringLiteral("XAUTHORITY"), xAuthority},
                                              {QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay}};
    for (const auto &[name, value] : values) {
        if (!value.isEmpty())
            entries << name + QLatin1Char('=') + value;
    }
    return entries;
}

QString ConsoleSession::environmentValue(const QString &name) const
{
    return valueIn(environment, name);
}

DisplayEnvironment currentDisplayEnvironment()
{
    DisplayEnvironment environment;
    environment.display = environmentValue("DISPLAY");
    environment.xAuthority = environmentValue("XAUTHORITY");
    environment.runtimeFolder = environmentValue("XDG_RUNTIME_DIR");
    environment.waylandDisplay = environmentValue("WAYLAND_DISPLAY");
    const QString &wayland = environment.waylandDisplay;
    if (!wayland.isEmpty() && !wayland.startsWith(QLatin1Char('/')) && !environment.runtimeFolder.isEmpty())
        environment.waylandDisplay = environment.runtimeFolder + QLatin1Char('/') + wayland;
    return environment;
}

bool processHasGraphicalSession()
{
    return toolkitNeedsNoDisplayServer() || reachesWayland() || reachesX11();
}

bool windowsAreComposited(const QString &windowSystem)
{
    if (windowSystem == QLatin1String("xcb"))
        return x11CompositorRuns();
    // A Wayland compositor composites every window; the offscreen platform keeps a window's
    // transparency in its image. The frame-buffer platforms blend nothing.
    return windowSystem.startsWith(QLatin1String("wayland")) || windowSystem == QLatin1String("offscreen");
}

std::optional<ConsoleSession> activeConsoleSession()
{
    const auto active = login1::activeSessionOfSeat0();
    if (!active)
        return std::nullopt;
    ConsoleSession session;
    session.id = active->id;
    session.type = login1::sessionProperty(active->path, QStringLiteral("Type")).toString();
    if (session.type != QLatin1String("x11") && session.type != QLatin1String("wayland"))
        return std::nullopt;
    const auto uid = login1::sessionUid(active->path);
    if (!uid)
        return std::nullopt;
    session.uid = *uid;
    session.userName = userNameForUid(*uid);
    session.sessionClass = login1::sessionProperty(active->path, QStringLiteral("Class")).toString();
    session.environment = environmentOfSession(
        session.id, session.uid, login1::sessionProperty(active->path, QStringLiteral("Display")).toString());
    if (!showsDisplay(session.environment))
        return std::nullopt;
    return session;
}

} // namespace zuno::platform

#pragma once
// Graphical login sessions: whether this process has one to show its windows in, whether
// its windows are composited there, and the session active at the machine's console, where
// a program started outside any session shows its windows.

#include <QString>
#include <QStringList>
#include <optional>

namespace zuno::platform {

// True when this process can show windows: it reaches the display server that its
// environment names (WAYLAND_DISPLAY, DISPLAY), or the toolkit is told to draw without one
// (QT_QPA_PLATFORM names a platform such as offscreen). Decided without a toolkit, so a
// program can ask before it makes its application object, which ends a process that has
// no display.
bool processHasGraphicalSession();

// True when a window of this process that leaves parts of itself transparent shows what lies
// behind them: a compositor blends the windows of the display. Without one (an X11 window
// manager that does not composite, or none) the X server shows those parts black, so a
// window that is not a rectangle must draw opaque. windowSystem is the toolkit's name for
// the window system the process draws on (QGuiApplication::platformName()). Asked afresh at
// each call: a compositor may start or end during a session.
bool windowsAreComposited(const QString &windowSystem);

// The display this process's environment names, for a program it starts that is to show its
// windows there: the way to root may clear the environment, so the caller passes these on.
// Each value is empty when its variable is unset or empty.
struct DisplayEnvironment {
    QString display;    // DISPLAY
    QString xAuthority; // XAUTHORITY
    // WAYLAND_DISPLAY, a relative socket name made absolute in the runtime folder when there
    // is one (a child may have another runtime folder, or none).
    QString waylandDisplay;
    QString runtimeFolder; // XDG_RUNTIME_DIR, as it is given
    // DISPLAY, XAUTHORITY and WAYLAND_DISPLAY as NAME=value entries, the empty ones left out.
    QStringList displayEntries() const;
};
DisplayEnvironment currentDisplayEnvironment();

// A graphical session at the console and what a program needs to show windows in it.
struct ConsoleSession {
    QString id;
    uint uid = 0;
    QString userName;
    // "x11" or "wayland".
    QString type;
    // "user" for a user's session, "greeter" for the login screen.
    QString sessionClass;
    // NAME=value entries of the session's display (DISPLAY or WAYLAND_DISPLAY, XAUTHORITY),
    // its bus (DBUS_SESSION_BUS_ADDRESS) and its runtime folder (XDG_RUNTIME_DIR).
    QStringList environment;
    // The value of one of those entries; empty when the session has none.
    QString environmentValue(const QString &name) const;
};

// The graphical session active at the console (seat0); nothing when the console shows none
// (a text console, nobody there), its display cannot be found or the login manager does not
// answer.
std::optional<ConsoleSession> activeConsoleSession();

} // namespace zuno::platform

#pragma once
// The process of the frontmost window on an X11 display: the root window's
// _NET_ACTIVE_WINDOW, which the window manager keeps, and that window's _NET_WM_PID. Wayland
// tells no program which window is in front, so there it answers nothing.
//
// Threads: made and used on a thread with an event loop; the handler runs from it. A server
// that goes away ends the watch quietly.

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace zuno::platform {

class FrontmostWindowPrivate;

class FrontmostWindow {
public:
    // display as DISPLAY spells it; nothing is watched when it is empty or does not answer.
    // authorityFile, when given, is where the display's cookie lies (as XAUTHORITY names it),
    // read with the real user's rights; else the toolkit's own search finds it.
    FrontmostWindow(const QByteArray &display, std::function<void(qint64 pid)> activated,
                    const QString &authorityFile = QString());
    ~FrontmostWindow();
    FrontmostWindow(const FrontmostWindow &) = delete;
    FrontmostWindow &operator=(const FrontmostWindow &) = delete;

    bool isWatching() const;
    // The pid of the frontmost window, read now; nothing when there is none or it has no pid.
    std::optional<qint64> activePid() const;

private:
    std::unique_ptr<FrontmostWindowPrivate> d;
};

} // namespace zuno::platform

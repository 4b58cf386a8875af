#pragma once
// The screen saver of the user's desktop on the session bus: ActiveChanged(b) of
// org.freedesktop.ScreenSaver and of org.gnome.ScreenSaver, matched by interface and member
// alone (desktops serve it at different paths). A desktop that serves both signals each
// change twice; the handler hears each change of state once.
//
// Threads: made and used on a thread with an event loop; the handler runs from it.

#include <functional>
#include <memory>

namespace zuno::platform {

class ScreenSaverWatcherPrivate;

class ScreenSaverWatcher {
public:
    explicit ScreenSaverWatcher(std::function<void(bool active)> changed);
    ~ScreenSaverWatcher();
    ScreenSaverWatcher(const ScreenSaverWatcher &) = delete;
    ScreenSaverWatcher &operator=(const ScreenSaverWatcher &) = delete;

private:
    std::unique_ptr<ScreenSaverWatcherPrivate> d;
};

} // namespace zuno::platform

#pragma once
// What the login window knows of the console: the user it last let in, which reads
// "loggedout" while nobody is logged in there. The default source asks the login manager;
// tests install a source of their own or fake the login manager on a private bus.

#include <QString>

namespace zuno::platform {

class LoginWindow {
public:
    virtual ~LoginWindow() = default;
    // The console's user; "loggedout" when nobody is logged in (no session at the console,
    // or only the login screen's); a null string when that cannot be known.
    virtual QString lastUser() const = 0;

    // The process's source (the login manager's unless a test installed another).
    static LoginWindow &instance();
    // Installs a source for the process; nullptr restores the default. Not owned.
    static void install(LoginWindow *source);
};

} // namespace zuno::platform

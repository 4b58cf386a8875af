#pragma once
// Who is logged in at the machine's console. The default source asks the login manager
// each time; tests install a source of their own or fake the login manager on a private bus.

#include <QString>

namespace zuno::platform {

class ConsoleUser {
public:
    virtual ~ConsoleUser() = default;
    // The short name of the console user; "" when nobody is logged in or nobody answers.
    virtual QString userName() const = 0;

    // The process's source (the login manager's unless a test installed another).
    static ConsoleUser &instance();
    // Installs a source for the process; nullptr restores the default. Not owned.
    static void install(ConsoleUser *source);
};

} // namespace zuno::platform

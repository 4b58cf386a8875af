#pragma once
// The computer's name as users see it, and the name stored in the system's configuration.
// The default source asks the host-name service; tests install a source of their own.

#include <QString>

namespace zuno::platform {

class ComputerName {
public:
    virtual ~ComputerName() = default;
    // The name users gave the machine, else its host name; "" when it has neither.
    virtual QString machineName() const = 0;
    // The host name stored in the system's configuration file; "" when none is stored.
    virtual QString configuredName() const = 0;

    // The process's source (the host's own unless a test installed another).
    static ComputerName &instance();
    // Installs a source for the process; nullptr restores the default. Not owned.
    static void install(ComputerName *source);
};

} // namespace zuno::platform

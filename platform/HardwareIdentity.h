#pragma once
// The identity this computer gives the management server. It must be the same for every
// process and every user of the machine, and readable without privileges.

#include <QString>

namespace zuno::platform {

// The machine's UUID: upper-case hexadecimal in groups of 8-4-4-4-12, read from the
// machine id ("/private/etc/machine-id" through the path map); "" when that is missing or
// malformed.
QString platformUUID();

} // namespace zuno::platform

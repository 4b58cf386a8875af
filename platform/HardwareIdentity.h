#pragma once
// The identity this computer gives the management server. It must be the same for every
// process and every user of the machine, and readable without privileges.

#include <QString>

namespace zuno::platform {

// The machine's UUID: upper-case hexadecimal in groups of 8-4-4-4-12, an application-specific
// id derived from the machine id ("/private/etc/machine-id" through the path map), which
// itself is confidential and never shown; "" when that is missing or malformed.
QString platformUUID();

} // namespace zuno::platform

#pragma once
// The kind of machine the system runs on, as the kernel names it.

#include <QString>

namespace zuno::platform {

// The hardware name that "uname -m" prints ("x86_64", "aarch64"); "" when the system does not
// tell.
QString machineType();

} // namespace zuno::platform

#pragma once
// Random UUIDs as text.

#include <QString>

namespace zuno::support::ZUNOUUID {

// A new random UUID: upper-case hexadecimal groups of 8-4-4-4-12 joined by "-".
QString stringFromRandomUUID();

} // namespace zuno::support::ZUNOUUID

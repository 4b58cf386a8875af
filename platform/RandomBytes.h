#pragma once
// Bytes from the system's cryptographically strong random source.

#include <QByteArray>

namespace zuno::platform {

// count random bytes; an empty array when the random source fails.
QByteArray secureRandomBytes(int count);

} // namespace zuno::platform

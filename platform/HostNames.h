#pragma once
// The addresses that the resolver gives for a host name.

#include <QString>

namespace zuno::platform {

// The first address, IPv4 or IPv6, in numeric form, that the resolver gives for hostName as a
// peer of a stream connection (a numeric address gives itself); a null string when it gives
// none.
QString firstAddress(const QString &hostName);

} // namespace zuno::platform

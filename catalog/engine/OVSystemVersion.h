#pragma once
// The running system's version as the catalog items ask it.

#include <QString>

namespace ovane {

// Whether the running system's version (sw_vers, through the tool map) is at least version,
// compared part by part ("10.10" is later than "10.9").
bool systemVersionIsAtLeast(const QString &version);

} // namespace ovane

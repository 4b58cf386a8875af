#pragma once
// File-manager helper group BASICS.

#include <QString>

namespace zuno::support::BASICS {

// YES when something exists at the path and is a directory (a link to one counts).
bool isDirectory(const QString &path);

} // namespace zuno::support::BASICS

#pragma once
// Files of KEY=value lines in the os-release style (/etc/os-release, /etc/machine-info): a
// value may stand in single or double quotes, and a backslash escapes the character after it.

#include <QString>

namespace zuno::platform {

// The value of the first line that sets key; a null string when the file cannot be read or
// sets no such key.
QString environmentFileValue(const QString &path, const QString &key);

} // namespace zuno::platform

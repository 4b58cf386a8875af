#pragma once
// Writing strings to files.

#include <QString>

namespace zuno::support::ZUNOFileHelpers {

// Appends self's UTF-8 bytes to the file, creating it when missing; YES when all were written.
bool appendToFile(const QString &self, const QString &path);

} // namespace zuno::support::ZUNOFileHelpers

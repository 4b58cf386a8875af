#pragma once
// Building command lines for /bin/sh.

#include <QString>

namespace zuno::core::ZUNOShell {

// text as one word for the shell, in single quotes: nothing in it is expanded.
QString singleQuoted(const QString &text);

} // namespace zuno::core::ZUNOShell

#pragma once
// Argument lists as one command text for the POSIX shell.

#include <QString>
#include <QStringList>

namespace zuno::agent::ZUNOArguments {

// Every element in single quotes (a quote inside written as '\''), joined by one blank, so
// that /bin/sh reads each element back unchanged; "" for the empty list.
QString argumentString(const QStringList &self);

} // namespace zuno::agent::ZUNOArguments

#pragma once
// Shell wildcard matching of UTF-8 texts, independent of the process locale: a bracket
// expression matches one character, never one byte of a character.

#include <QByteArray>

namespace zuno::platform {

// Whether text matches the shell pattern ("*" matches any run including "/", "?" one
// character, "[...]" one character of a set, "\" quotes the next character); both UTF-8.
bool shellPatternMatches(const QByteArray &pattern, const QByteArray &text);

} // namespace zuno::platform

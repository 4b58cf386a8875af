#pragma once
// Looks at property-list bytes before libplist parses them. libplist parses binary lists,
// frees every list and writes XML recursively, expands a binary object each time it is
// referenced, and asserts on a key that holds U+0000: input that would crash or hang it is
// turned away here, so that it is "not a property list" like any other damaged file.

#include "platform/PropertyList.h"

#include <QByteArray>

namespace zuno::platform {

// True when libplist may be given data: nested at most MaxPropertyListDepth deep, no key
// with U+0000, no text that libplist would cut at U+0000, and (binary) no cycle and no
// more objects after expansion than a list of that size could hold written out.
bool isSafeForLibplist(const QByteArray &data);

} // namespace zuno::platform

#pragma once
// Helpers on lists of texts.

#include <QStringList>

namespace zuno::agent::ZBArrayUtils {

// Each text stripped of white space and line breaks at both ends, the empty ones left out,
// in the same order.
QStringList removeWhiteSpaceFromArray(const QStringList &texts);

} // namespace zuno::agent::ZBArrayUtils

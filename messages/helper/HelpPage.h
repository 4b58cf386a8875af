#pragma once
// zunoHelper's help page, printed by "-help".

#include <QString>

namespace zuno::helper {

QString helpPage();

} // namespace zuno::helper

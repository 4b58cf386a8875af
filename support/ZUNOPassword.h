#pragma once
// Random passwords and character lists.

#include <QString>
#include <QStringList>

namespace zuno::support::ZUNOPassword {

// 20 characters cycling lower-case, upper-case (no "A"), digit and symbol, drawn without
// repetition inside each class from the system's cryptographic generator.
QString securePassword();
// One one-character string per UTF-16 unit of self, in order.
QStringList characterArray(const QString &self);

} // namespace zuno::support::ZUNOPassword

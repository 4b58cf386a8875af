#pragma once
// XML entities of the five special characters; decoding undoes encoding exactly.

#include <QString>

namespace zuno::support::ZUNOXml {

QString xmlEntityEncode(const QString &self);
QString xmlEntityDecode(const QString &self);

} // namespace zuno::support::ZUNOXml

#include "support/ZUNOXml.h"

#include "core/ZUNOString.h"

namespace zuno::support::ZUNOXml {

QString xmlEntityEncode(const QString &self)
{
    return core::ZUNOString::xmlEntityEncode(self);
}

QString xmlEntityDecode(const QString &self)
{
    return core::ZUNOString::xmlEntityDecode(self);
}

} // namespace zuno::support::ZUNOXml

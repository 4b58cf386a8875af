#include "platform/UserDirectory.h"

namespace zuno::platform {

QString realNameOfGecos(const QString &gecos)
{
    return gecos.section(QLatin1Char(','), 0, 0);
}

} // namespace zuno::platform

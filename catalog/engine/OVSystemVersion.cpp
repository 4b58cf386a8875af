#include "catalog/engine/OVSystemVersion.h"

#include "core/ZUNOOsInfo.h"

namespace ovane {

bool systemVersionIsAtLeast(const QString &version)
{
    uint major = 0;
    uint minor = 0;
    uint bugFix = 0;
    zuno::core::ZUNOOsInfo::getSystemVersionMajor(&major, &minor, &bugFix);
    return zuno::core::ZUNOOsInfo::isVersion(QStringLiteral("%1.%2.%3").arg(major).arg(minor).arg(bugFix),
                                             version);
}

} // namespace ovane

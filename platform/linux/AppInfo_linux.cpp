#include "platform/AppInfo.h"

#include <QFileInfo>

namespace zuno::platform {

QString AppInfo::executablePath() const
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace zuno::platform

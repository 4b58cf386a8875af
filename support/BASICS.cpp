#include "support/BASICS.h"

#include <QFileInfo>

namespace zuno::support::BASICS {

bool isDirectory(const QString &path)
{
    return QFileInfo(path).isDir();
}

} // namespace zuno::support::BASICS

#include "platform/AppInfo.h"

#include <QFileInfo>

namespace zuno::platform {

namespace {

// The executable's path as it was when the program started: once an update replaces the
// file, the kernel's link names it "... (deleted)" and no longer leads to the new one.
const QString &startupExecutablePath()
{
    static const QString path = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return path;
}

// Read when the library is loaded, before anything can replace the file.
[[maybe_unused]] const QString &g_recordedAtStart = startupExecutablePath();

} // namespace

QString AppInfo::executablePath() const
{
    return startupExecutablePath();
}

} // namespace zuno::platform

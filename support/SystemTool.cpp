#include "SystemTool.h"
#include "ToolMap.h"

#include <QProcess>

namespace zuno::support {

std::optional<QByteArray> runSystemTool(const QString &macTool, const QStringList &arguments)
{
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(platform::toolPath(macTool), arguments, QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return std::nullopt;
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

} // namespace zuno::support

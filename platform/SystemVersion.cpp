/*
 * Runs the mapped tool to its end and returns its standard output as text.
 */
#include "platform/SystemVersion.h"

#include "platform/ToolMap.h"
#include "platform/ToolRun.h"

namespace zuno::platform {

QString swVersOutput(const QStringList &arguments)
{
    const ToolRun run = runToCompletion(toolPath(QStringLiteral("/usr/bin/sw_vers")), arguments);
    if (!run.started)
        return QString();
    const QString output = QString::fromUtf8(run.standardOutput);
    // Null is kept for a failed start.
    return output.isNull() ? QStringLiteral("") : output;
}

} // namespace zuno::platform

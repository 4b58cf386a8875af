#include "support/SystemTool.h"

#include "core/ZUNOLocalTask.h"
#include "core/ZUNOTaskResults.h"

namespace zuno::support {

QString runSystemTool(const QString &macTool, const QStringList &arguments)
{
    core::ZUNOLocalTask task(macTool, arguments);
    core::ZUNOTaskResults results;
    task.setDelegate(&results);
    task.setNoOutputAccumulation(true);
    if (task.runWithInputData(QByteArray()).isNull())
        return QString();
    const QString output = results.stdoutText();
    return output.isNull() ? QStringLiteral("") : output;
}

} // namespace zuno::support

/*
 * Asks the user's systemd manager through systemctl whether the label's unit is loaded, and queues
 * a stop only then.
 */
#include "standins/LaunchdUserUnits.h"

#include "platform/ToolMap.h"
#include "platform/ToolRun.h"

namespace zuno::standins {

bool stopLoadedUserUnit(const QString &label)
{
    const QString systemctl = platform::toolPath(QStringLiteral("/bin/systemctl"));
    const QString unit = label + QStringLiteral(".service");
    const platform::ToolRun state = platform::runToCompletion(
        systemctl, {QStringLiteral("--user"), QStringLiteral("show"), QStringLiteral("--property=LoadState"),
                    QStringLiteral("--value"), unit});
    // "systemctl show" also exits with 0 for a unit it does not know and prints "not-found", so
    // the printed state has to be compared too.
    if (!state.started || state.status != 0 || state.endedBySignal ||
        state.standardOutput.trimmed() != QByteArrayLiteral("loaded"))
        return false;
    const platform::ToolRun stop = platform::runToCompletion(
        systemctl, {QStringLiteral("--user"), QStringLiteral("--no-block"), QStringLiteral("stop"), unit});
    // With --no-block, true means that the stop was queued, not that the unit has ended.
    return stop.started && stop.status == 0 && !stop.endedBySignal;
}

} // namespace zuno::standins

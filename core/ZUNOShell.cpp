#include "core/ZUNOShell.h"

namespace zuno::core::ZUNOShell {

QString singleQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace zuno::core::ZUNOShell

#include "clientlib/ZUNOTask/ZUNOArguments.h"

namespace zuno::agent::ZUNOArguments {

QString argumentString(const QStringList &self)
{
    if (self.isEmpty())
        return QStringLiteral("");
    QStringList quoted;
    quoted.reserve(self.size());
    for (QString element : self)
        quoted << QLatin1Char('\'') + element.replace(QLatin1Char('\''), QLatin1String("'\\''")) +
                      QLatin1Char('\'');
    return quoted.join(QLatin1Char(' '));
}

} // namespace zuno::agent::ZUNOArguments

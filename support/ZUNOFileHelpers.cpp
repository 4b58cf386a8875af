#include "support/ZUNOFileHelpers.h"

#include <QFile>

namespace zuno::support::ZUNOFileHelpers {

bool appendToFile(const QString &self, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray bytes = self.toUtf8();
    return file.write(bytes) == bytes.size() && file.flush();
}

} // namespace zuno::support::ZUNOFileHelpers

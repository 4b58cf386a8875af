#include "platform/Localized.h"

#include <QReadWriteLock>

namespace zuno::platform {

namespace {
QReadWriteLock g_lock;
QHash<QString, QString> g_table;
} // namespace

QString localized(const QString &english)
{
    QReadLocker lock(&g_lock);
    return g_table.value(english, english);
}

void setLocalizedTable(const QHash<QString, QString> &table)
{
    QWriteLocker lock(&g_lock);
    g_table = table;
}

} // namespace zuno::platform

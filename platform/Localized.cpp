/*
 * Looks texts up in one process-wide table under a read-write lock, and fills formats only after
 * they are translated.
 */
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

QString localizedFormat(const QString &english, const QStringList &arguments)
{
    const QString format = localized(english);
    QString text;
    qsizetype from = 0;
    for (const QString &argument : arguments) {
        const qsizetype at = format.indexOf(QLatin1String("%@"), from);
        if (at < 0)
            break;
        text += QStringView(format).mid(from, at - from);
        text += argument;
        from = at + 2;
    }
    // With "%@ of %@" and only "3", the tail from 2 is added unfilled, giving "3 of %@"; arguments
    // beyond the placeholders are dropped.
    text += QStringView(format).mid(from);
    return text;
}

void setLocalizedTable(const QHash<QString, QString> &table)
{
    QWriteLocker lock(&g_lock);
    g_table = table;
}

} // namespace zuno::platform

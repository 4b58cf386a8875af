#include "agent/BSDProcessList.h"

#include <QVariantMap>

namespace zuno::agent {

std::optional<QVariantList> BSDProcessList::getProcessList(const platform::ProcessTable &table)
{
    QList<platform::ProcessEntry> entries;
    if (!table.snapshot(entries) || entries.isEmpty())
        return std::nullopt;
    QVariantList list;
    list.reserve(entries.size());
    for (const platform::ProcessEntry &entry : entries) {
        list.append(QVariantMap{{QStringLiteral("path"), entry.path},
                                {QStringLiteral("pid"), qint32(entry.pid)},
                                {QStringLiteral("uid"), qint32(entry.uid)}});
    }
    return list;
}

bool BSDProcessList::processListContainsPid(const QVariantList &list, qint32 pid)
{
    for (const QVariant &item : list) {
        const QVariant value = item.toMap().value(QStringLiteral("pid"));
        if (value.isValid() && value.toInt() == pid)
            return true;
    }
    return false;
}

} // namespace zuno::agent

/*
 * Looks up groups in the system's database by id or name, and maps the administrator group ids and
 * names that callers pass to this host's equivalents. An id other than kAdminGroupId, or a name
 * without a mapping, passes through unchanged.
 */
#include "platform/Groups.h"

#include "platform/linux/DatabaseEntry.h"

#include <QFile>
#include <grp.h>

namespace zuno::platform {

namespace {

DatabaseEntry<group> lookUpName(const QByteArray &name)
{
    return DatabaseEntry<group>(
        [&](group *e, char *b, size_t s, group **f) { return getgrnam_r(name.constData(), e, b, s, f); });
}

// Debian has no group 80; "adm" is its group of administrators who read system files.
quint32 admGroupId()
{
    const auto adm = lookUpName("adm");
    // Without an "adm" group the id stays kAdminGroupId.
    return adm.get() ? adm.get()->gr_gid : kAdminGroupId;
}

} // namespace

quint32 hostGroupId(quint32 systemGroupId)
{
    if (systemGroupId != kAdminGroupId)
        return systemGroupId;
    // Looked up once per process, on first need; later changes to the group database go unnoticed.
    static const quint32 adm = admGroupId();
    return adm;
}

QString hostGroupName(const QString &systemGroupName)
{
    if (systemGroupName == QLatin1String("wheel"))
        return QStringLiteral("root");
    if (systemGroupName == QLatin1String("admin"))
        return kAdminGroupName;
    return systemGroupName;
}

QString groupNameForGid(quint32 gid)
{
    const DatabaseEntry<group> entry(
        [&](group *e, char *b, size_t s, group **f) { return getgrgid_r(gid, e, b, s, f); });
    // An unknown gid gives a null string, whereas gidForGroupName answers nullopt.
    return entry.get() ? QFile::decodeName(entry.get()->gr_name) : QString();
}

std::optional<quint32> gidForGroupName(const QString &name)
{
    const auto entry = lookUpName(QFile::encodeName(name));
    if (!entry.get())
        return std::nullopt;
    return entry.get()->gr_gid;
}

} // namespace zuno::platform

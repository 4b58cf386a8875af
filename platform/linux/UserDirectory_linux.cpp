#include "platform/Injectable.h"
#include "platform/PathMap.h"
#include "platform/UserDirectory.h"
#include "platform/linux/DatabaseEntry.h"

#include <QFile>
#include <QRegularExpression>
#include <cstdio>
#include <grp.h>
#include <memory>
#include <pwd.h>

namespace zuno::platform {
namespace {

constexpr qint64 DefaultUidMin = 1000;
constexpr qint64 OverflowUid = 65534;

UserRecord recordOf(const passwd &entry)
{
    return UserRecord{QString::fromLocal8Bit(entry.pw_name), static_cast<uint>(entry.pw_uid),
                      QString::fromLocal8Bit(entry.pw_gecos), QString::fromLocal8Bit(entry.pw_dir),
                      QString::fromLocal8Bit(entry.pw_shell)};
}

using FilePointer = std::unique_ptr<FILE, int (*)(FILE *)>;

FilePointer openMapped(const QString &macPath)
{
    return FilePointer(std::fopen(QFile::encodeName(mapPath(macPath)).constData(), "re"), &std::fclose);
}

class NssUserDirectory : public UserDirectory {
public:
    std::optional<UserRecord> searchAccount(const QString &name) const override
    {
        const QByteArray login = name.toLocal8Bit();
        const DatabaseEntry<passwd> entry([&](passwd *pw, char *buffer, size_t size, passwd **result) {
            return getpwnam_r(login.constData(), pw, buffer, size, result);
        });
        if (!entry.get())
            return std::nullopt;
        return recordOf(*entry.get());
    }

    QList<UserRecord> localAccounts() const override
    {
        QList<UserRecord> records;
        const FilePointer file = openMapped(QStringLiteral("/private/etc/passwd"));
        if (!file)
            return records;
        // fgetpwent keeps its entry in static storage: each one is copied before the next read.
        while (const passwd *entry = fgetpwent(file.get()))
            records.append(recordOf(*entry));
        return records;
    }

    QStringList localGroupMembers(const QString &group) const override
    {
        const FilePointer file = openMapped(QStringLiteral("/private/etc/group"));
        if (!file)
            return {};
        const QByteArray wanted = group.toLocal8Bit();
        while (const struct group *entry = fgetgrent(file.get())) {
            if (wanted != entry->gr_name)
                continue;
            QStringList members;
            for (char **member = entry->gr_mem; member && *member; ++member)
                members.append(QString::fromLocal8Bit(*member));
            return members;
        }
        return {};
    }
};

qint64 uidMin()
{
    QFile file(mapPath(QStringLiteral("/private/etc/login.defs")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return DefaultUidMin;
    static const QRegularExpression line(QStringLiteral("^\\s*UID_MIN\\s+(\\d+)\\s*$"));
    while (!file.atEnd()) {
        const QRegularExpressionMatch match = line.match(QString::fromLocal8Bit(file.readLine()).trimmed());
        if (match.hasMatch())
            return match.captured(1).toLongLong();
    }
    return DefaultUidMin;
}

} // namespace

UserDirectory &UserDirectory::instance()
{
    return Injectable<UserDirectory, NssUserDirectory>::instance();
}

void UserDirectory::install(UserDirectory *directory)
{
    Injectable<UserDirectory, NssUserDirectory>::install(directory);
}

bool isHiddenUserId(qint64 uid)
{
    return uid < uidMin() || uid == OverflowUid;
}

} // namespace zuno::platform

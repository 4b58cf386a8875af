#include "platform/UserDatabase.h"

#include "platform/linux/DatabaseEntry.h"

#include <QFile>
#include <pwd.h>
#include <unistd.h>

namespace zuno::platform {

QString userNameForUid(uint uid)
{
    const DatabaseEntry<passwd> entry(
        [&](passwd *e, char *b, size_t s, passwd **f) { return getpwuid_r(uid, e, b, s, f); });
    return entry.get() ? QString::fromLocal8Bit(entry.get()->pw_name) : QString();
}

QString currentUserName()
{
    return userNameForUid(::getuid());
}

std::optional<uint> uidForUserName(const QString &name)
{
    const QByteArray encoded = QFile::encodeName(name);
    const DatabaseEntry<passwd> entry([&](passwd *e, char *b, size_t s, passwd **f) {
        return getpwnam_r(encoded.constData(), e, b, s, f);
    });
    if (!entry.get())
        return std::nullopt;
    return entry.get()->pw_uid;
}

QString hostUserName(const QString &systemUserName)
{
    return systemUserName == QLatin1String("System") ? QStringLiteral("root") : systemUserName;
}

} // namespace zuno::platform

#include "platform/UserDatabase.h"

#include "platform/ProcessRights.h"
#include "platform/linux/DatabaseEntry.h"

#include <QFile>
#include <pwd.h>
#include <unistd.h>

namespace zuno::platform {

namespace {

// One field of uid's entry in the user database; a null string when there is no entry.
QString passwordEntryField(uint uid, char *passwd::*field)
{
    const DatabaseEntry<passwd> entry(
        [&](passwd *e, char *b, size_t s, passwd **f) { return getpwuid_r(uid, e, b, s, f); });
    return entry.get() ? QString::fromLocal8Bit(entry.get()->*field) : QString();
}

} // namespace

QString userNameForUid(uint uid)
{
    return passwordEntryField(uid, &passwd::pw_name);
}

QString currentUserName()
{
    // The user this process acts for: a set-uid agent's own user even once root is its real user.
    return userNameForUid(startingUserId());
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

QString homeFolderForUid(uint uid)
{
    return passwordEntryField(uid, &passwd::pw_dir);
}

} // namespace zuno::platform
